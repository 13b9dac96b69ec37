#!/usr/bin/env bash
# msvc_linker.sh LIBRARY IMPORT WORK: the library links with an MSVC-compatible linker (lld-link) at its
# defaults, SAFESEH check included, every member of it, against kernel32 and user32 alone: each
# object carries the SAFESEH mark, and nothing needs MinGW's runtime or libgcc (a helper such as
# __udivdi3 or ___chkstk_ms would be an undefined symbol here).
set -uo pipefail
# IMPORT is the folder of the build's kernel32.lib and user32.lib (cmake/import_libs.sh).
[ $# -eq 3 ] || { echo "usage: msvc_linker.sh LIBRARY IMPORT WORK" >&2; exit 2; }
library=$1 sdk=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# Every global name the library defines, so that the link takes every member.
i686-w64-mingw32-nm -g --defined-only "$library" | awk 'NF == 3 { print "/include:" $3 }' | sort -u > includes.rsp
members=$(i686-w64-mingw32-ar t "$library" | wc -l)
{ [ -s includes.rsp ] && [ "$members" -gt 0 ]; } || { echo "FAIL: $library lists no names or members"; exit 1; }

if ! lld-link /nologo /dll /noentry /nodefaultlib /machine:x86 /out:all.dll @includes.rsp \
     "$library" "$sdk/kernel32.lib" "$sdk/user32.lib" > link.log 2>&1; then
  echo "FAIL: lld-link at its defaults refused the library:"
  cat link.log
  exit 1
fi
# The link ran the SAFESEH check over every object it took: all of the library's.
lld-link /nologo /dll /noentry /nodefaultlib /machine:x86 /out:all.dll @includes.rsp /verbose \
  "$library" "$sdk/kernel32.lib" "$sdk/user32.lib" > verbose.log 2>&1
name=$(basename "$library")
taken=$(grep -c "Loaded $name(" verbose.log)  # a line for each member it took
[ "$taken" -eq "$members" ] || { echo "FAIL: the link took $taken of the library's $members members"; cat verbose.log; exit 1; }
echo "lld-link at its defaults linked all $members members of $(basename "$library") against kernel32 and user32 alone"
