# The posix port: a POSIX terminal and the C library, for the linux build (g++ -m32, i386 ELF).
# Programs run natively in any terminal. (What a port.cmake does: the top CMakeLists.txt.)
# The port keeps a console of its own, on the model's cells and calendar (platform/model).
file(GLOB CON32_MODEL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/library/platform/model/*.cpp)
list(APPEND CON32_PLATFORM_SOURCES ${CON32_MODEL_SOURCES})
con32_add_library(${CON32_SOURCES} ${CON32_PLATFORM_SOURCES})
# No exceptions and no run-time type information, as on Windows; the C library is the system's
# interface here. Times past 2038 and files past 2 GiB on i386 too.
target_compile_options(con32 PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-threadsafe-statics>)
target_compile_definitions(con32 PRIVATE _FILE_OFFSET_BITS=64 _TIME_BITS=64)

set(CON32_PORT_PROGRAMS ON)

# libgcc's helpers (the calendar's 64-bit division) linked in: g++ would take them from
# libgcc_s.so, a library more for the programs that packages carry to need.
function(con32_program target)
    target_link_options(${target} PRIVATE -static-libgcc)
endfunction()

# The C library starts the entry routine as main (it ends with exit, which puts the terminal's
# settings back). The routine names its data by absolute address: no PIE.
function(con32_entry_program target entry)
    target_link_options(${target} PRIVATE -no-pie -Wl,--defsym=main=${entry} -Wl,--gc-sections -s)
endfunction()
