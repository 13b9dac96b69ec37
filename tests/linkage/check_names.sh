#!/usr/bin/env bash
# check_names.sh NM CXX INCLUDE LIBRARY
# Lists the global names LIBRARY defines and fails on any that a user's program could meet: a C
# name that INCLUDE/con32.h does not declare, or a C++ name outside the library's namespace
# con32. CXX, the compiler of the build, says how the object format spells C names and judges
# what con32.h declares.
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: check_names.sh NM CXX INCLUDE LIBRARY" >&2; exit 2; }
nm=$1 cxx=$2 include=$3 library=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# MinGW puts an underscore before every C name; ELF puts nothing.
prefix=$(printf '__USER_LABEL_PREFIX__\n' | "$cxx" -E -P -x c - | tr -d '[:space:]')

"$nm" -g --defined-only "$library" > "$work/nm.txt" || { echo "FAIL: $nm could not read $library"; exit 1; }
awk 'NF == 3 { print $3 }' "$work/nm.txt" | sort -u > "$work/names.txt"
[ -s "$work/names.txt" ] || { echo "FAIL: $library defines no global name"; exit 1; }

bad=0 own=0
: > "$work/c-names.txt"
while read -r symbol; do
  name=${symbol#"$prefix"}
  case $name in
    _ZN5con32*|_ZNK5con32*) own=$((own + 1)) ;;   # C++ names in namespace con32
    __x86.get_pc_thunk.*) ;;                      # the compiler's hidden helpers of PIC code
    _Z*) echo "FAIL: a C++ name outside namespace con32: $symbol"; bad=1 ;;
    *) echo "$name" >> "$work/c-names.txt" ;;
  esac
done < "$work/names.txt"

# Every C name must be one that con32.h declares: taking its address compiles only then.
probe() {  # probe NAME...: compiles a use of each NAME after con32.h
  { echo '#include "con32.h"'
    local i=0 n
    for n in "$@"; do echo "[[maybe_unused]] static const auto probe$i = &$n;"; i=$((i + 1)); done
  } > "$work/probe.cpp"
  "$cxx" -std=c++17 -fsyntax-only -I"$include" "$work/probe.cpp" > "$work/probe.log" 2>&1
}
mapfile -t c_names < "$work/c-names.txt"
if ! probe "${c_names[@]}"; then
  for n in "${c_names[@]}"; do
    probe "$n" || { echo "FAIL: a C name that con32.h does not declare: $n"; bad=1; }
  done
fi

[ $bad -eq 0 ] || exit 1
echo "$(basename "$library"): ${#c_names[@]} C names, each declared in con32.h; $own C++ names, all in namespace con32"
