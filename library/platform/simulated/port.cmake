# The simulated port: a model console and system, for the host build's unit tests. Nothing
# runs on it but those tests. (What a port.cmake does: the top CMakeLists.txt.)
#
# The model is a library of its own, so that libcon32.a holds the same code as in the other
# builds. Its console's cells and its calendar are the model's that the posix port keeps too
# (platform/model).
file(GLOB CON32_MODEL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/library/platform/model/*.cpp)
list(APPEND CON32_PLATFORM_SOURCES ${CON32_MODEL_SOURCES})
con32_add_library(${CON32_SOURCES})
add_library(con32_simulated STATIC ${CON32_PLATFORM_SOURCES})
target_include_directories(con32_simulated PUBLIC ${PROJECT_SOURCE_DIR}/library)
target_compile_options(con32_simulated PRIVATE ${CON32_COMPILE_OPTIONS})
target_link_libraries(con32 PUBLIC con32_simulated)

set(CON32_PORT_PROGRAMS OFF)
