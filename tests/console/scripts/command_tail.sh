#!/usr/bin/env bash
# The command tail of a real process: Wine starts the program with its name in quotes, so the
# tail begins with the blank after the closing quote, and the arguments follow as Wine joined
# them (quoted where they hold blanks). One run: starting a process is slow here.
set -uo pipefail
mkdir -p "$WORK"
rm -f "$WORK/out.txt"
"$RUN_CONSOLE" --dir "$WORK" --timeout 1200 --stdout "$WORK/out.txt" -- \
  "$BIN/command_tail.exe" one "two  three" four
code=$?
[ "$code" -eq 0 ] || { echo "command_tail.exe exited with $code"; exit 1; }

expected=$(printf '%s\r\n' 'whole: [ one "two  three" four] clear' 'cut: [ one ] clear')
actual=$(cat "$WORK/out.txt")
if [ "$actual" != "$expected" ]; then
  echo "expected:"; printf '%s' "$expected" | od -c
  echo "got:"; od -c "$WORK/out.txt"
  exit 1
fi
echo "command tail as expected"
