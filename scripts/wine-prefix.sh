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
# wineboot's own exit status says little (under emulation it may report a time-out while the
# prefix is being made all the same); the prefix is judged by its registry instead.
wineboot --init </dev/null >/dev/null 2>&1 || true
wineserver --wait || true
if [ ! -s "$WINEPREFIX/system.reg" ]; then
  echo "wine: the prefix $WINEPREFIX was not created" >&2
  exit 1
fi
touch "$ready"
