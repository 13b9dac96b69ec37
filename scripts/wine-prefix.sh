#!/usr/bin/env bash
# Makes the Wine prefix of the build tree (WINEPREFIX) once, so that tests never touch a user's
# own prefix and the first test does not pay for the prefix's creation. The runner makes it
# (con32-run --make-wine-prefix), as it makes the prefix of boxed runs: a 64-bit prefix, marked
# as con32's. A folder that con32 did not make is never replaced: the script stops and says so.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/con32-run" --make-wine-prefix "$WINEPREFIX"
