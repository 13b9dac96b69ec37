#!/usr/bin/env bash
# Makes the Wine prefix of the build tree (WINEPREFIX) once, so that tests never touch a user's
# own prefix and the first test does not pay for the prefix's creation.
#
# The prefix is a 64-bit one, made by the 64-bit loader: Wine's server, services and console
# host are then 64-bit programs, and only the 32-bit programs under test are i386 code, which
# matters where i386 code is emulated. 32-bit programs start with `wine` as usual.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
ready="$WINEPREFIX/.con32-ready"
loader=/usr/lib/wine/wine64
if [ -f "$ready" ] && grep -qx '#arch=win64' "$WINEPREFIX/system.reg" 2>/dev/null; then
  exit 0
fi
if [ -e "$WINEPREFIX" ]; then
  echo "wine: replacing $WINEPREFIX, which is not a complete 64-bit prefix"
  wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
fi
echo "wine: creating the prefix $WINEPREFIX (once)"
mkdir -p "$WINEPREFIX"
# wineboot's exit status says little: it can end before the prefix is filled in. The prefix is
# judged by its registry (a complete one holds thousands of keys); an incomplete one is updated
# again, with the update stamp removed so that wineboot redoes it.
for attempt in 1 2 3; do
  rm -f "$WINEPREFIX/.update-timestamp"
  "$loader" wineboot --init </dev/null >/dev/null 2>&1
  wineserver --wait
  keys=$(grep -c '^\[' "$WINEPREFIX/system.reg" 2>/dev/null)
  if [ "${keys:-0}" -gt 1000 ]; then
    touch "$ready"
    exit 0
  fi
  echo "wine: the prefix is incomplete (${keys:-0} registry keys); attempt $attempt again"
done
echo "wine: the prefix $WINEPREFIX could not be created" >&2
exit 1
