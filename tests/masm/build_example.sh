#!/usr/bin/env bash
# build_example.sh SOURCE CON32 OUT: builds the MASM example SOURCE against the con32 package in
# CON32 (its include/ and lib/: an install's prefix or the unpacked Windows package) as its
# header says, with asmc and each linker: OUT/NAME-mingw.exe (MinGW's ld) and OUT/NAME-lld.exe
# (lld-link at its defaults, against the package's import libraries of the Windows SDK's form). A step that
# fails or warns fails the build; the sizes of both programs are printed.
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: build_example.sh SOURCE CON32 OUT" >&2; exit 2; }
source=$1 con32=$2 out=$3
name=$(basename "$source" .asm)
for tool in asmc lld-link i686-w64-mingw32-gcc i686-w64-mingw32-objcopy; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
mkdir -p "$out"

step() {  # step WHAT COMMAND...: fails when the command fails or says anything of a warning
  local what=$1
  shift
  if ! "$@" > "$out/step.log" 2>&1; then
    echo "FAIL: $what"; cat "$out/step.log"; exit 1
  fi
  if grep -qi "warning" "$out/step.log"; then
    echo "FAIL: $what warned"; cat "$out/step.log"; exit 1
  fi
}

step "assemble $name.asm" asmc -q -coff -safeseh "-I$con32/include" "-Fo$out/$name.obj" "$source"

cp "$out/$name.obj" "$out/$name-mingw.obj"
step "strip the linker directives for ld" i686-w64-mingw32-objcopy -R .drectve "$out/$name-mingw.obj"
step "link $name with MinGW" i686-w64-mingw32-gcc -nostdlib -e _main@0 -Wl,--subsystem,console,--gc-sections -s \
  "$out/$name-mingw.obj" "-L$con32/lib" -lcon32 -lkernel32 -luser32 -o "$out/$name-mingw.exe"

# The package's own import libraries of the SDK's form (lib/import).
step "link $name with lld-link" lld-link /nologo /subsystem:console "/out:$out/$name-lld.exe" "$out/$name.obj" \
  "$con32/lib/con32.lib" "$con32/lib/import/kernel32.lib" "$con32/lib/import/user32.lib"

echo "$name.asm built: $(stat -c %s "$out/$name-mingw.exe") bytes linked by MinGW," \
     "$(stat -c %s "$out/$name-lld.exe") bytes by lld-link"
