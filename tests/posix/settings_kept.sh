#!/bin/sh
# settings_kept.sh [--signal NAME] PROGRAM [ARGUMENT...]: runs PROGRAM in this terminal and then
# says whether the terminal's settings are what they were before it, whatever ended it: "exit N"
# and "settings kept", or the settings that differ. The shell outlives a Ctrl+C typed for the
# program.
#
# With --signal, the signal NAME is sent to the program once it has changed the terminal's
# settings (it reads keys or lines). TSTP stops it; once it has stopped, this says whether the
# settings it found were back meanwhile ("stopped: settings kept"), as a shell writes a line
# about a job it stops, and continues it (CONT, as fg does).
trap : INT
signal=
if [ "$1" = --signal ]; then
  signal=$2
  shift 2
fi
before=$(stty -g)
if [ -z "$signal" ]; then
  "$@"
  code=$?
else
  pidfile=$(mktemp)
  (
    settings() { stty -g </dev/tty; }
    until [ -s "$pidfile" ] && [ "$(settings)" != "$before" ]; do sleep 0.02; done
    pid=$(cat "$pidfile")
    kill -s "$signal" "$pid"
    if [ "$signal" = TSTP ]; then
      until [ "$(cut -d' ' -f3 "/proc/$pid/stat")" = T ]; do sleep 0.02; done
      if [ "$(settings)" = "$before" ]; then echo "stopped: settings kept"; else echo "stopped: settings changed"; fi
      kill -s CONT "$pid"
    fi
  ) &
  watcher=$!
  sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@"
  code=$?
  kill "$watcher" 2>/dev/null
  rm -f "$pidfile"
fi
after=$(stty -g)
echo
echo "exit $code"
if [ "$before" = "$after" ]; then
  echo "settings kept"
else
  echo "settings changed: $before -> $after"
fi
