#!/usr/bin/env bash
# Makes the Wine prefix of the build tree (WINEPREFIX) once, so that tests never touch a user's
# own prefix and the first test does not pay for the prefix's creation. The runner makes it
# (con32-run --make-wine-prefix), as it makes the prefix of boxed runs: a 64-bit prefix, marked
# as con32's. A folder that con32 did not make is never replaced: the script stops and says so.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
here=$(cd "$(dirname "$0")" && pwd)

# A prefix that is complete already is left as it is, judged here as the runner judges it
# (wineprefix.complete: con32's mark of a complete prefix, and the architecture of the loader
# that runs it) without starting Python.
loader=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then loader=$candidate; break; fi
done
case "${loader##*/}" in *64*) arch=win64 ;; *) arch=win32 ;; esac
if [ -n "$loader" ] && [ -e "$WINEPREFIX/.con32-ready" ] &&
   [ "$(grep -m1 '^#arch=' "$WINEPREFIX/system.reg" 2>/dev/null)" = "#arch=$arch" ]; then
  exit 0
fi
exec "$here/con32-run" --make-wine-prefix "$WINEPREFIX"
