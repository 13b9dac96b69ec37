#!/usr/bin/env bash
# wine-session.sh start | stop
# start: makes the prefix if need be (failing when it cannot), then starts Wine's server so that
#   it stays up until stopped (or 30 minutes idle), and with it Wine's services (brought up by a
#   first program): each test then pays only for its own program's start, about a second against
#   three or four.
# stop: ends every Wine process of the prefix.
set -uo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
  start)
    "$here/wine-prefix.sh" || exit 1
    # Nothing started here may keep this script's output open: CTest waits for the end of it.
    # (Status 2: a server of this prefix runs already, and it is used as it is.) The server stays
    # 30 minutes after the last program: across the gaps between tests (for minutes on end only
    # boxed programs run, each under a server of its own), and not for ever should the stop never
    # come (a run interrupted or killed). A server that went away meanwhile would be started
    # again by the next program, carrying that program's environment: were it con32-run's, its
    # batch would end the server with it at its end, and any other test's program with it.
    wineserver -p1800 </dev/null >/dev/null 2>&1
    # The session only saves time: without it every test starts Wine on its own, so a session
    # that does not come up is reported and the tests go on.
    if wine cmd /c exit </dev/null >/dev/null 2>&1; then
      echo "wine session up"
    else
      echo "wine session did not come up; each test starts Wine on its own"
    fi
    exit 0
    ;;
  stop)
    wineserver -k 2>/dev/null
    exit 0
    ;;
  *)
    echo "usage: wine-session.sh start | stop" >&2
    exit 2
    ;;
esac
