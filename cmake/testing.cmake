# The helpers of the test folders (tests/README.md: which folder tests what, and how to add a
# case). Each folder's CMakeLists.txt says with them what it builds and runs.

# --- Programs that tests run --------------------------------------------------------------------
#   con32_test_program(NAME SOURCE...)
# A program linked with the library as a user's program is (con32_program: on Windows without
# MinGW's DLLs), seeing the repository's root and its own folder for includes.
function(con32_test_program name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/library ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE con32)
    con32_program(${name})
endfunction()

#   con32_test_programs(DIR)
# Each DIR/*.cpp a program of its own, named as its file (con32_test_program), and a link to
# con32-keys: the programs that the scenarios of this folder name, all in its build folder.
function(con32_test_programs folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    foreach(source ${sources})
        get_filename_component(name ${source} NAME_WE)
        con32_test_program(${name} ${source})
    endforeach()
    con32_link_program(con32-keys)
endfunction()

#   con32_link_program(TARGET)
# A link to TARGET's program in this folder's build folder, where the scenarios that name it
# find it with the programs built here (--programs): con32-keys, which the top folder builds.
function(con32_link_program target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${target}_in_${folder}" link)
    add_custom_target(${link} ALL
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}>
                ${CMAKE_CURRENT_BINARY_DIR}/$<TARGET_FILE_NAME:${target}>)
    add_dependencies(${link} ${target})
endfunction()

#   con32_wrapper_script(NAME LINE)
# NAME, an executable shell script in this folder's build folder that runs LINE (generator
# expressions allowed, such as $<TARGET_FILE:program>): a program under a set-up of its own.
# The runner's box shows a program none of the trees' other files, so the scenarios of a
# wrapper script run outside it (--no-sandbox).
function(con32_wrapper_script name line)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name} CONTENT "#!/bin/sh\n${line}\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

# --- GoogleTest suites ----------------------------------------------------------------------------
#   con32_gtest_suite(NAME LABEL LABEL SOURCES SOURCE...)
# NAME, a GoogleTest program of SOURCES linked with the library. Each of its suites (the first name
# of a TEST or TEST_F at a line's start) is one CTest test of that name, which runs the suite's
# tests in one process: where i386 code is emulated, a process a test cost about as much again as
# the tests themselves. A suite that runs no test fails (its name misread). GoogleTest is built
# from the source that Debian's googletest package installs, for -m32 like everything here, once a
# build.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
function(con32_gtest_suite name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "SOURCES")
    if(NOT TARGET GTest::gtest_main)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/library)
    target_compile_options(${name} PRIVATE -Wall -Wextra -fno-omit-frame-pointer)
    target_link_libraries(${name} PRIVATE con32 GTest::gtest_main)
    # GoogleTest's header, which is most of what each test source costs to compile, compiled
    # once for all of them.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <functional> <string> <vector>)
    # The suites as the sources name them, read again when a source changes.
    set(suites "")
    foreach(source ${arg_SOURCES})
        get_filename_component(source ${source} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        file(STRINGS ${source} lines REGEX "^TEST(_F)?\\([A-Za-z0-9_]+,")
        foreach(line ${lines})
            string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
            list(APPEND suites ${suite})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    foreach(suite ${suites})
        add_test(NAME ${suite} COMMAND ${name} --gtest_filter=${suite}.*)
        set_tests_properties(${suite} PROPERTIES LABELS ${arg_LABEL} FAIL_REGULAR_EXPRESSION "Running 0 tests")
    endforeach()
endfunction()

# --- Scenarios -----------------------------------------------------------------------------------
#   con32_add_scenarios(FOLDER DIR [PREFIX PREFIX] LABEL LABEL [ARGS RUNNER-OPTION...])
# One CTest test for each DIR/*.scenario, named PREFIX and the file's name, run by the scenario
# runner (scripts/con32-run, with the Python of cmake/runner.cmake) with the options ARGS: a
# scenario dropped into DIR runs at the next build. Where the port's programs need fixtures
# (the Wine session of the windows build), each test requires them. Each test's run folders
# stay in runs/TEST of the build folder.
function(con32_add_scenarios)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "FOLDER;PREFIX;LABEL" "ARGS")
    file(GLOB scenarios CONFIGURE_DEPENDS ${arg_FOLDER}/*.scenario)
    foreach(scenario ${scenarios})
        get_filename_component(name ${scenario} NAME_WE)
        add_test(NAME ${arg_PREFIX}${name}
                 COMMAND ${CON32_RUN} --work ${CMAKE_CURRENT_BINARY_DIR}/runs/${arg_PREFIX}${name} ${arg_ARGS} ${scenario})
        # The runner holds each run to its scenario's time limit; this one only catches the runner.
        set_tests_properties(${arg_PREFIX}${name} PROPERTIES LABELS ${arg_LABEL} TIMEOUT 300)
        if(CON32_PORT_FIXTURES)
            set_tests_properties(${arg_PREFIX}${name} PROPERTIES FIXTURES_REQUIRED "${CON32_PORT_FIXTURES}")
        endif()
    endforeach()
endfunction()

# --- The longest tests first --------------------------------------------------------------------
#   con32_test_costs(TEST:SECONDS...)
# CTest starts the tests of a parallel run longest first by the times it recorded, which a build
# tree has none of at its first run: there, the folders name their longest tests with their
# seconds on two cores (other builds' tests going on beside them), so that none of them starts
# last and holds the end of the run. A fixture's set-up counts the tests that wait for it.
function(con32_test_costs)
    foreach(entry ${ARGN})
        string(REPLACE ":" ";" entry ${entry})
        list(GET entry 0 test)
        list(GET entry 1 seconds)
        if(TEST ${test})
            set_tests_properties(${test} PROPERTIES COST ${seconds})
        endif()
    endforeach()
endfunction()
