#!/usr/bin/env bash
# A user's programs, C++ (own_names.cpp) and NASM (own_names.asm), whose own globals carry the
# names the library once gave its storage and helpers: each links against libcon32.a as a user
# links it, then runs under Wine with piped input and must keep its globals.
# Environment: CXX, CC (MinGW), INCLUDE (con32.h's folder), LIB (libcon32.a), SRC (this folder),
# WORK (a scratch folder), WINEPREFIX.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

step() {  # step WHAT COMMAND...: a build step; its output only when it fails
  local what=$1
  shift
  "$@" > step.log 2>&1 || { fail "$what"; cat step.log; return 1; }
}
# run NAME INPUT LINE...: runs NAME.exe with INPUT piped in; its output must hold each LINE
run() {
  local name=$1 input=$2
  shift 2
  printf '%b' "$input" > "$name-in.txt"
  wine "$name.exe" < "$name-in.txt" > "$name-out.txt" 2> "$name-err.txt"
  local code=$?
  [ $code -eq 0 ] || fail "$name.exe exited with $code"
  local line missing=0
  for line in "$@"; do
    grep -qxF -- "$line" <(tr -d '\r' < "$name-out.txt") || { fail "$name: no line '$line'"; missing=1; }
  done
  echo "--- $name.exe wrote:"
  tr -d '\r' < "$name-out.txt"
  if [ $missing -eq 1 ] || [ $code -ne 0 ]; then
    echo "--- and to its standard error (status $code):"
    cat "$name-err.txt"
  fi
}

if step "link own_names.cpp" "$CXX" -static -I"$INCLUDE" "$SRC/own_names.cpp" "$LIB" -o cpp.exe; then
  run cpp 'hello\n-42\nff\n' 'line: hello!' '-42' '000000FF' 'Stack Frame ' 'own helper' \
    'globals kept'
fi
if step "assemble own_names.asm" nasm -f win32 "$SRC/own_names.asm" -o asm.obj &&
   step "link own_names.asm" "$CC" -static asm.obj "$LIB" -o asm.exe; then
  run asm 'typed\n' 'typed!' 'Stack Frame ' 'own helper' 'globals kept'
fi
exit $failed
