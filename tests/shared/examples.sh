#!/usr/bin/env bash
# The examples built as a user builds them, from the installed package and outside this tree:
# examples/cpp with CMake and find_package(con32), examples/asm with nasm and the linker, for
# Windows (MinGW) or, with SYSTEM=Linux, for Linux (g++ -m32, nasm -f elf32). Each then runs
# against its sum.scenario under the installed scenario runner (bin/con32-run, which needs no
# build tree): one expected output serves both builds. What a scenario cannot say is checked
# here: how the assembly example's register values relate (its stack pointer 12 bytes below its
# frame pointer, the saved frame pointer equal to it, the return point after the dump's).
# On Windows also examples/masm, assembled with asmc and linked both by MinGW and by lld-link
# (tests/masm/build_example.sh), each run typed at in a real console by its scenario.
set -uo pipefail
# BUILD is the build tree, ROOT the repository, WORK a scratch folder of the test's own.
# shellcheck disable=SC2153  # BUILD and ROOT come from the environment
build=$BUILD root=$ROOT
prefix="$WORK/prefix"
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

step() {  # step WHAT COMMAND...: runs a build step, shows its output only when it fails
  local what=$1
  shift
  "$@" > step.log 2>&1 || { echo "FAIL: $what"; cat step.log; exit 1; }
}
warned() {  # warned WHAT: fails when the last step warned (a link: an executable stack, say)
  ! grep -qi "warning" step.log || { echo "FAIL: $1 warned"; cat step.log; exit 1; }
}
step "install" cmake --install "$build" --prefix "$prefix"
mkdir -p asm
if [ "$SYSTEM" = Linux ]; then
  toolchain=host-i386.cmake exe=""
  step "assemble examples/asm" nasm -f elf32 "$root/examples/asm/sum.asm" -o asm/sum.o
  step "link examples/asm" gcc -m32 -no-pie asm/sum.o -L"$prefix/lib" -lcon32 -o asm/sum
  warned "link examples/asm"
  # Whatever the linker says: the program's stack is not executable.
  readelf -lW asm/sum | grep GNU_STACK | grep -qv RWE || { echo "FAIL: examples/asm has an executable stack"; exit 1; }
else
  toolchain=mingw-i686.cmake exe=.exe
  step "assemble examples/asm" nasm -f win32 --gprefix _ "$root/examples/asm/sum.asm" -o asm/sum.obj
  step "link examples/asm" i686-w64-mingw32-gcc -static asm/sum.obj -L"$prefix/lib" -lcon32 -o asm/sum.exe
  warned "link examples/asm"
  bash "$root/tests/masm/build_example.sh" "$root/examples/masm/fahrenheit.asm" "$prefix" masm || exit 1
fi
step "configure examples/cpp" cmake -S "$root/examples/cpp" -B cpp \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -Dcon32_DIR="$prefix/lib/cmake/con32"
step "build examples/cpp" cmake --build cpp

"$prefix/bin/con32-run" --work runs/cpp --program "cpp/sum$exe" "$root/examples/cpp/sum.scenario" || exit 1
"$prefix/bin/con32-run" --work runs/asm --program "asm/sum$exe" "$root/examples/asm/sum.scenario" || exit 1

if [ "$SYSTEM" != Linux ]; then
  for linker in mingw lld; do
    echo "examples/masm linked by $linker:"
    "$prefix/bin/con32-run" --work "runs/masm-$linker" --program "masm/fahrenheit-$linker.exe" \
      "$root/examples/masm/fahrenheit.scenario" || exit 1
  done
fi

out=runs/asm/sum/con32-run.stdout
field() { grep -ao "$1=[0-9A-F]\{8\}" "$out" | head -1 | cut -d= -f2; }
ebp=$(field EBP) esp=$(field ESP) eip=$(field EIP)
return=$(grep -ao '^[0-9A-F]\{8\}  ebp+4 ' "$out" | cut -c1-8)
saved=$(grep -ao '^[0-9A-F]\{8\}  ebp+0 ' "$out" | cut -c1-8)
failed=0
fail() { echo "FAIL: assembly: $*"; failed=1; }
# main pushed three registers after setting EBP; ShowNumber returns into main after the
# register dump's return point, and its frame holds main's EBP.
[ $((0x$ebp - 0x$esp)) -eq 12 ] || fail "ESP $esp is not EBP $ebp - 12"
[ $((0x$return)) -gt $((0x$eip)) ] || fail "return point $return not after EIP $eip"
[ "$saved" = "$ebp" ] || fail "the saved EBP $saved is not main's EBP $ebp"
[ $failed -eq 0 ] || exit 1
echo "the examples as expected; the output of sum (C++ and NASM):"
tr -d '\r' < runs/cpp/sum/con32-run.stdout
tr -d '\r' < "$out"
