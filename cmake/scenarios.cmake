# Scenario files as CTest tests, run by the scenario runner (scripts/con32-run) with the Python
# found here.
#
#   con32_add_scenarios(FOLDER DIR | SCENARIOS FILE... PREFIX PREFIX LABEL LABEL
#                       [ARGS RUNNER-OPTION...])
#
# adds one test for each DIR/*.scenario (or each FILE, relative to the calling folder), named
# PREFIX and the file's name; in the windows build inside the Wine session of the wine_session_*
# fixtures. Each test's run folders stay in runs/TEST of the build folder.

# (CON32_RUN and the Python: cmake/runner.cmake.)

function(con32_add_scenarios)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "FOLDER;PREFIX;LABEL" "SCENARIOS;ARGS")
    set(scenarios ${arg_SCENARIOS})
    if(arg_FOLDER)
        file(GLOB scenarios CONFIGURE_DEPENDS ${arg_FOLDER}/*.scenario)
    endif()
    foreach(scenario ${scenarios})
        get_filename_component(scenario ${scenario} ABSOLUTE)
        get_filename_component(name ${scenario} NAME_WE)
        add_test(NAME ${arg_PREFIX}${name}
                 COMMAND ${CON32_RUN} --work ${CMAKE_CURRENT_BINARY_DIR}/runs/${arg_PREFIX}${name} ${arg_ARGS} ${scenario})
        # The runner holds each run to its scenario's time limit; this one only catches the runner.
        set_tests_properties(${arg_PREFIX}${name} PROPERTIES LABELS ${arg_LABEL} TIMEOUT 300)
        if(CON32_PLATFORM STREQUAL "win32")
            set_tests_properties(${arg_PREFIX}${name} PROPERTIES FIXTURES_REQUIRED wine)
        endif()
    endforeach()
endfunction()
