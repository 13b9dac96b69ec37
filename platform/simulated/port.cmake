# The simulated port: a model console and system, for the host build's unit tests. Nothing
# runs on it but those tests. (What a port.cmake does: the top CMakeLists.txt.)
#
# The model is a library of its own, so that libcon32.a holds the same code as in the other
# builds.
con32_add_library(${CON32_SOURCES})
add_library(con32_simulated STATIC ${CON32_PLATFORM_SOURCES})
target_include_directories(con32_simulated PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(con32_simulated PRIVATE ${CON32_COMPILE_OPTIONS})
target_link_libraries(con32 PUBLIC con32_simulated)

set(CON32_PORT_PROGRAMS OFF)

# The unit tests, the machine set-up's decisions, and libFuzzer targets over the model (the
# host-sanitize preset: clang).
option(CON32_FUZZ "build the fuzz targets (clang only)" OFF)
set(CON32_PORT_FIXTURES "")
set(CON32_PORT_TESTS tests/linkage tests/host tests/setup tests/scripts tests/runner/install)
if(CON32_FUZZ)
    list(APPEND CON32_PORT_TESTS fuzz)
endif()
