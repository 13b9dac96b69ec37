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

# What only the tests need (a build without them, such as the release's, makes neither).
if(BUILD_TESTING)
    # The tests start con32-run and scripts of their own by `#!/usr/bin/env python3` hundreds of
    # times: the test presets (CMakePresets.json) put python/ of the build folder first on the PATH,
    # where python3 is this Python, so that they do not start a shim each time (pyenv's costs 0.3 s
    # of processor a start, in seven shell scripts).
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/python/python3
         CONTENT "#!/bin/sh\nexec '${Python3_EXECUTABLE}' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

    # The runner's modules compiled once a change, beside their sources, where Python puts them
    # itself when it may write there: the tests start con32-run from the tree some hundreds of times,
    # where compiling them again at each start (PYTHONDONTWRITEBYTECODE set, or a folder it may not
    # write) costs a third of its start.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/con32-run-bytecode.stamp
        COMMAND ${Python3_EXECUTABLE} -m compileall -q ${PROJECT_SOURCE_DIR}/runner/con32run
        COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/con32-run-bytecode.stamp
        DEPENDS ${CON32_RUN_SOURCES}
        COMMENT "con32-run's bytecode")
    add_custom_target(con32-run-bytecode ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/con32-run-bytecode.stamp)
endif()
