#!/usr/bin/env bash
# The two examples built as a user builds them, from the installed package and outside this
# tree: examples/cpp with CMake and find_package(con32), examples/asm with nasm and the MinGW
# linker. Each runs once with piped input and its output is checked byte for byte; only the
# values that differ from run to run or from build to build (stack addresses, return points,
# the flags beyond the arithmetic ones) are taken from the output, after a check of their form
# and of how they relate.
set -uo pipefail
# BIN is <build tree>/tests/console and SRC <repository>/tests/console.
build=$(cd "$BIN/../.." && pwd)
root=$(cd "$SRC/../.." && pwd)
prefix="$WORK/prefix"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

step() {  # step WHAT COMMAND...: runs a build step, shows its output only when it fails
  local what=$1
  shift
  "$@" > step.log 2>&1 || { echo "FAIL: $what"; cat step.log; exit 1; }
}
step "install" cmake --install "$build" --prefix "$prefix"
step "configure examples/cpp" cmake -S "$root/examples/cpp" -B cpp \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -Dcon32_DIR="$prefix/lib/cmake/con32"
step "build examples/cpp" cmake --build cpp
mkdir -p asm
step "assemble examples/asm" nasm -f win32 --gprefix _ "$root/examples/asm/sum.asm" -o asm/sum.obj
step "link examples/asm" i686-w64-mingw32-gcc -static asm/sum.obj -L"$prefix/lib" -lcon32 -o asm/sum.exe

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# compare NAME LINE...: the bytes of NAME-out.txt against the LINEs, each ended by "\r\n"
compare() {
  local name=$1
  shift
  printf '%s\r\n' "$@" > "$name-expected.txt"
  if ! cmp -s "$name-expected.txt" "$name-out.txt"; then
    fail "$name: the output differs"
    echo "expected:"; od -An -c "$name-expected.txt"
    echo "got:"; od -An -c "$name-out.txt"
  fi
}
# field NAME FILE: the eight hex digits after the first NAME=
field() { grep -ao "$1=[0-9A-F]\{8\}" "$2" | head -1 | cut -d= -f2; }
hex8='^[0-9A-F]{8}$'

# --- C++: an invalid line first, then two numbers ---------------------------------------------
printf 'twelve\n-20\n7\n' > cpp-in.txt
"$RUN_CONSOLE" --dir "$WORK" --timeout 1200 --stdin cpp-in.txt --stdout cpp-out.txt -- cpp/sum.exe
code=$?
[ "$code" -eq 0 ] || fail "sum.exe (C++) exited with $code"
address=$(grep -ao 'Dump of offset [0-9A-F]\{8\}' cpp-out.txt | cut -c16-)
grep -Eq '^[0-9A-F]{7}[048C]$' <<<"$address" || fail "C++: the dump's address '$address' is no aligned address"
compare cpp \
  'First number:  <invalid integer>' \
  'First number: Second number: Sum: -13' \
  'Its bits: 1111 1111 1111 1111 1111 1111 1111 0011' \
  '' \
  "Dump of offset $address" \
  '-------------------------------' \
  'FFFFFFEC  00000007  '

# --- Assembly -------------------------------------------------------------------------------
printf '1234\n' > asm-in.txt
"$RUN_CONSOLE" --dir "$WORK" --timeout 1200 --stdin asm-in.txt --stdout asm-out.txt -- asm/sum.exe
code=$?
[ "$code" -eq 0 ] || fail "sum.exe (assembly) exited with $code"
ebp=$(field EBP asm-out.txt) esp=$(field ESP asm-out.txt)
eip=$(field EIP asm-out.txt) efl=$(field EFL asm-out.txt)
return=$(grep -ao '^[0-9A-F]\{8\}  ebp+4 ' asm-out.txt | cut -c1-8)
for v in ebp esp eip efl return; do
  grep -Eq "$hex8" <<<"${!v}" || fail "assembly: no $v in the output"
done
if [ $failed -eq 0 ]; then
  # main pushed three registers after setting EBP; the flags are those of 120 + 3 (PF alone);
  # ShowNumber returns into main after the register dump's return point.
  [ $((0x$ebp - 0x$esp)) -eq 12 ] || fail "assembly: ESP $esp is not EBP $ebp - 12"
  [ $((0x$efl & 0x8D7)) -eq $((0x006)) ] || fail "assembly: EFL $efl does not hold PF alone"
  [ $((0x$return)) -gt $((0x$eip)) ] || fail "assembly: return point $return not after EIP $eip"
fi
compare asm \
  '' \
  '  EAX=0000007B  EBX=00000014  ECX=00000003  EDX=00000000' \
  "  ESI=00001000  EDI=FFFFFFFF  EBP=$ebp  ESP=$esp" \
  "  EIP=$eip  EFL=$efl  CF=0  SF=0  ZF=0  OF=0  AF=0  PF=1" \
  '' \
  'Number: In hex: 000004D2' \
  'Stack Frame for ShowNumber' \
  '' \
  '000004D2  ebp+8 (parameter)' \
  "$return  ebp+4 (return address)" \
  "$ebp  ebp+0 (saved ebp) <--- ebp" \
  '000009A4  ebp-4 (local variable)' \
  '00000014  ebp-8 (saved register) <--- esp' \
  ''

[ $failed -eq 0 ] || exit 1
echo "both examples as expected; their output:"
tr -d '\r' < cpp-out.txt
tr -d '\r' < asm-out.txt
