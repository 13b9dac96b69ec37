# con32-run built as one file (a zipapp of runner/con32run) for installing as bin/con32-run, and
# the Python that runs it and the tests.

# The system's own Python where there is one: a python3 that comes first on the PATH may be a
# version manager's shim, which works or not depending on the shell that runs it.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)
set(CON32_RUN ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/con32-run)

file(GLOB_RECURSE CON32_RUN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runner/con32run/*.py)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/con32-run
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/runner/build_zipapp.py ${CMAKE_CURRENT_BINARY_DIR}/con32-run
    DEPENDS ${CON32_RUN_SOURCES} ${PROJECT_SOURCE_DIR}/runner/build_zipapp.py
            ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "con32-run as one file")
add_custom_target(con32-run-one-file ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/con32-run)
