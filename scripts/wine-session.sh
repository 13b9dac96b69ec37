#!/usr/bin/env bash
# wine-session.sh start PROGRAM | stop
# start: makes the prefix if need be (failing when it cannot), then starts PROGRAM
#   (tests/console/wine_session.cpp) in the background and waits a while until it runs, so Wine's
#   server and services stay up between the tests; each test then pays only for its own start.
# stop: ends every Wine process of the prefix.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
  start)
    "$here/wine-prefix.sh" || exit 1
    dir="$WINEPREFIX/session"
    mkdir -p "$dir"
    rm -f "$dir/wine_session.ready"
    # Nothing started here may keep this script's output open: CTest waits for the end of it.
    program=$(realpath "$2")
    (cd "$dir" && exec setsid wine "$program") </dev/null >/dev/null 2>&1 &
    # The session only saves time: without it every test starts Wine on its own, so a session
    # that does not come up is reported and the tests go on.
    for _ in $(seq 1 60); do
      [ -f "$dir/wine_session.ready" ] && { echo "wine session up"; exit 0; }
      sleep 1
    done
    echo "wine session did not come up; each test starts Wine on its own"
    exit 0
    ;;
  stop)
    wineserver -k 2>/dev/null
    exit 0
    ;;
  *)
    echo "usage: wine-session.sh start PROGRAM | stop" >&2
    exit 2
    ;;
esac
