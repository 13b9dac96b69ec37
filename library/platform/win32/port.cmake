# The win32 port: the real kernel32 and user32, for the windows build (MinGW-w64 i686). Programs
# run on Windows, and here under Wine. (What a port.cmake does: the top CMakeLists.txt.)
con32_add_library(${CON32_SOURCES} ${CON32_PLATFORM_SOURCES})
# No C or C++ runtime: no exceptions, no unwinding tables, no stack-protector calls, so a
# program can link the library with -nostdlib and kernel32/user32 alone.
target_compile_options(con32 PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-asynchronous-unwind-tables
      -fno-stack-protector -fno-threadsafe-statics>)
# Arguments pushed rather than stored into a reserved area: about a tenth less code. MinGW
# reserves the area only for its stack probes, which no frame of the library needs (none
# reaches the guard page's 4 KiB, and the build fails before one does).
target_compile_options(con32 PRIVATE -mno-accumulate-outgoing-args -mno-stack-arg-probe
    -Werror=frame-larger-than=4096)
# Each object says it installs no exception handler (@feat.00 bit 0, as MSVC's and clang's
# objects say), which holds: no exceptions, no SEH. Without the mark, Visual Studio's linker
# and lld-link refuse the library for a 32-bit program (/SAFESEH is on by default there).
target_compile_options(con32 PRIVATE -Wa,--defsym,@feat.00=1)
target_link_libraries(con32 INTERFACE kernel32 user32)

set(CON32_PORT_PROGRAMS ON)

# No MinGW DLLs to carry along: a program runs on any Windows, and under Wine.
function(con32_program target)
    target_link_options(${target} PRIVATE -static)
endfunction()

# A console program whose entry routine is the process's entry point. It needs no C or C++
# runtime: it links the library, kernel32 and user32 alone. The link keeps only the functions
# called (--gc-sections), no symbols (-s), and no relocations: an executable always loads at its
# own base address.
function(con32_entry_program target entry)
    target_link_options(${target} PRIVATE -nostdlib -static -Wl,--subsystem,console
        -Wl,-e,_${entry} -Wl,--gc-sections -s -Wl,--disable-reloc-section)
    target_link_libraries(${target} PRIVATE kernel32 user32 gcc)
endfunction()

# --- Installed besides what every port installs ---------------------------------------------
# MASM-syntax programs, and the name an MSVC-compatible linker looks for (link's "con32.lib";
# MinGW's -lcon32 finds libcon32.a).
install(FILES include/con32.inc DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES $<TARGET_FILE:con32> DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME con32.lib)
# kernel32.lib and user32.lib in the Windows SDK's form (lib/import), so that an MSVC-compatible
# linker links MASM programs where there is no Windows SDK: lld-link on Linux, as the scenario
# runner's masm-win32 recipe does. Visual Studio's own come first for its users.
set(CON32_IMPORT_LIBRARIES ${CMAKE_BINARY_DIR}/import/kernel32.lib ${CMAKE_BINARY_DIR}/import/user32.lib)
add_custom_command(OUTPUT ${CON32_IMPORT_LIBRARIES}
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/import_libs.sh ${CMAKE_BINARY_DIR}/import
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/import_libs.sh
    COMMENT "kernel32.lib and user32.lib in the Windows SDK's form")
add_custom_target(import-libraries ALL DEPENDS ${CON32_IMPORT_LIBRARIES})
install(FILES ${CON32_IMPORT_LIBRARIES} DESTINATION ${CMAKE_INSTALL_LIBDIR}/import)

# The Windows package (make package): con32-<version>-win32.zip, what the install puts there
# but the scenario runner, with the examples and a text for Windows users at its top. These two
# come only into the package (EXCLUDE_FROM_ALL: not into an install's prefix).
install(DIRECTORY examples/ DESTINATION examples COMPONENT package EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.asm" PATTERN "*.cpp" PATTERN "*.scenario"
                       PATTERN "CMakeLists.txt")
# Its README.txt names the package's folder, with the version.
configure_file(packaging/README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "con32-${PROJECT_VERSION}-win32")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL Unspecified demo package)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package)
include(CPack)
