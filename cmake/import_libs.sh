#!/usr/bin/env bash
# import_libs.sh DIR: writes DIR/kernel32.lib and DIR/user32.lib, import libraries in the form the
# Windows SDK's have (short import members), for the functions of MinGW's import libraries.
# MinGW's own members carry no SAFESEH mark, so an MSVC-compatible linker at its defaults refuses
# them for a 32-bit program; Visual Studio users link the SDK's, which it accepts.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: import_libs.sh DIR" >&2; exit 2; }
mingw_lib=/usr/i686-w64-mingw32/lib
mkdir -p "$1"
for dll in kernel32 user32; do
  { echo "LIBRARY ${dll^^}.dll"
    echo "EXPORTS"
    i686-w64-mingw32-nm --defined-only "$mingw_lib/lib$dll.a" | sed -n 's/^[0-9a-f]* I __imp__//p' | sort -u
  } > "$1/$dll.def"
  # -k: the DLL exports ExitProcess, which the program calls as _ExitProcess@4.
  llvm-dlltool -m i386 -k -d "$1/$dll.def" -l "$1/$dll.lib"
done
