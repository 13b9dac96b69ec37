#!/bin/sh
# settings_kept.sh [--signal NAME [--at-line]] PROGRAM [ARGUMENT...]: runs PROGRAM in this
# terminal and then says whether the terminal's settings are what they were before it, whatever
# ended it: "exit N" and "settings kept", or the settings that differ. The shell outlives a
# Ctrl+C typed for the program.
#
# With --signal, the signal NAME is sent to the program once it has changed the terminal's
# settings (it reads keys or lines; with --at-line, once it reads a line: the settings changed
# and canonical), and the program runs as a job of its own, as an interactive shell runs it.
# TSTP stops it: this then says whether the settings it found were back while it was stopped
# ("stopped: settings kept") and continues it with fg.
trap : INT
signal=
# shellcheck disable=SC2016  # a test that the loop below evaluates afresh each time
ready='[ "$(stty -g </dev/tty)" != "$before" ]'
if [ "$1" = --signal ]; then
  signal=$2
  shift 2
  if [ "$1" = --at-line ]; then
    ready="$ready && stty -a </dev/tty | grep -q -- ' icanon'"
    shift
  fi
fi
before=$(stty -g)
if [ -z "$signal" ]; then
  "$@"
  code=$?
else
  pidfile=$(mktemp)
  (
    until [ -s "$pidfile" ] && eval "$ready"; do
      [ -e "$pidfile" ] || exit 0  # the program ended first
      sleep 0.02
    done
    kill -s "$signal" "$(cat "$pidfile")"
  ) &
  watcher=$!
  # The shell's own notes on its jobs go nowhere; the program's standard error stays.
  exec 3>&2 2>/dev/null
  set -m
  sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@" 2>&3
  code=$?
  if [ "$signal" = TSTP ] && [ "$code" -eq $((128 + 20)) ]; then
    if [ "$(stty -g)" = "$before" ]; then echo "stopped: settings kept"; else echo "stopped: settings changed"; fi
    fg >/dev/null
    code=$?
  fi
  set +m
  exec 2>&3 3>&-
  rm -f "$pidfile"
  wait "$watcher"
fi
after=$(stty -g)
echo
echo "exit $code"
if [ "$before" = "$after" ]; then
  echo "settings kept"
else
  echo "settings changed: $before -> $after"
fi
