#!/usr/bin/env bash
# Makes the Wine prefix of the build tree (WINEPREFIX) once, so that tests never touch a user's
# own prefix and the first test does not pay for the prefix's creation.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
ready="$WINEPREFIX/.con32-ready"
[ -f "$ready" ] && exit 0
echo "wine: creating the prefix $WINEPREFIX (once; slow where i386 code is emulated)"
mkdir -p "$WINEPREFIX"
wineboot --init </dev/null >/dev/null 2>&1
wineserver --wait
touch "$ready"
