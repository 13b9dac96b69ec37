#!/usr/bin/env bash
# The Windows package as a user gets it: cpack makes con32-<version>-win32.zip, which holds what
# it should under one top folder (and not the scenario runner, a Linux tool); unpacked into an
# empty folder, the MASM example builds from that folder alone (its include/, lib/ and
# examples/; asmc, MinGW and lld-link) and runs by its scenario with either linker, and the
# packaged Project.exe runs by the demonstration's scenario.
set -uo pipefail
# BIN is <build tree>/tests/console and SRC <repository>/tests/console.
build=$(cd "$BIN/../.." && pwd)
root=$(cd "$SRC/../.." && pwd)
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

cpack --config "$build/CPackConfig.cmake" -B "$WORK/out" > cpack.log 2>&1 || { echo "FAIL: cpack"; cat cpack.log; exit 1; }
zips=(out/con32-*-win32.zip)
{ [ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ]; } || { echo "FAIL: cpack made no one con32-<version>-win32.zip:"; ls -R out; exit 1; }
zip=${zips[0]}
top=$(basename "$zip" .zip)

# Its entries: each of these, nothing outside the top folder, and no con32-run.
"$PYTHON" -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip" > entries.txt ||
  { echo "FAIL: $zip is no zip file"; exit 1; }
failed=0
for entry in README.txt include/con32.h include/con32.inc lib/con32.lib lib/libcon32.a \
             lib/cmake/con32/con32Config.cmake bin/Project.exe bin/con32-keys.exe \
             examples/masm/fahrenheit.asm examples/masm/fahrenheit.scenario \
             examples/asm/sum.asm examples/asm/sum.scenario \
             examples/cpp/sum.cpp examples/cpp/CMakeLists.txt examples/cpp/sum.scenario; do
  grep -qx "$top/$entry" entries.txt || { echo "FAIL: $zip lacks $top/$entry"; failed=1; }
done
grep -v "^$top/" entries.txt && { echo "FAIL: the entries above are outside $top/"; failed=1; }
grep "/con32-run$" entries.txt && { echo "FAIL: the scenario runner is in the package"; failed=1; }
[ $failed -eq 0 ] || exit 1

mkdir unpacked
"$PYTHON" -m zipfile -e "$zip" unpacked || { echo "FAIL: cannot unpack $zip"; exit 1; }
package=unpacked/$top
cmp -s "$package/lib/con32.lib" "$package/lib/libcon32.a" || { echo "FAIL: con32.lib is not libcon32.a"; exit 1; }

bash "$root/tests/masm/build_example.sh" "$package/examples/masm/fahrenheit.asm" "$package" masm || exit 1
for linker in mingw lld; do
  echo "examples/masm of the package, linked by $linker:"
  "$PYTHON" "$CON32_RUN" --work "runs/masm-$linker" --program "masm/fahrenheit-$linker.exe" \
    "$package/examples/masm/fahrenheit.scenario" || exit 1
done
"$PYTHON" "$CON32_RUN" --work runs/project --program "$package/bin/Project.exe" \
  "$root/tests/demo/screen.scenario" || exit 1
echo "PASS: $(basename "$zip") unpacked; its MASM example built from it and ran with either linker"
