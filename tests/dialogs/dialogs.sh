#!/usr/bin/env bash
# Message boxes on a virtual X display, answered as a user would: dialog_boxes.exe shows four
# boxes in turn; this script finds each by its caption among the program's own windows, gives it
# the focus and presses a key. The program checks the answers (Yes 6, No 7) and writes its verdict
# to dialog_results.txt. A box that never shows fails the test, listing the windows shown.
#   dialogs.sh DIALOG_BOXES.EXE WORK
set -uo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
program_exe=$(realpath -- "$1")
work=$2
if [ -z "${DISPLAY:-}" ]; then
  # xvfb-run -a takes the first display free when it looks: another test's (the linux build's
  # xterm test, which may run at the same time) takes turns with it by a lock.
  exec flock "$(dirname "$0")/../../build/x-display.lock" \
    xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$program_exe" "$work"
fi
mkdir -p "$work" && cd "$work" || exit 2

# start: dialog_boxes.exe started afresh.
start() {
  rm -f dialog_results.txt
  wine "$program_exe" >program.log 2>&1 &
  program=$!
}
start
trap 'kill "$program" 2>/dev/null' EXIT

# The shown windows of the program whose caption matches the pattern.
boxes() {
  comm -12 <(xdotool search --onlyvisible --classname '^dialog_boxes\.exe$' 2>/dev/null | sort) \
           <(xdotool search --onlyvisible --name "$1" 2>/dev/null | sort)
}

shown_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "  window $w captioned '$(xdotool getwindowname "$w")'"
  done
}

# answer CAPTION-PATTERN KEY: waits for the box, answers it, and waits until it has gone.
answer() {
  local deadline=$((SECONDS + 60)) box="" tries=0
  while [ -z "$box" ]; do
    if ! kill -0 "$program" 2>/dev/null; then
      echo "FAIL: dialog_boxes.exe ended before a box captioned '$1' showed"; return 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "FAIL: no box captioned '$1' showed; the windows shown:"
      shown_windows
      return 1
    fi
    box=$(boxes "$1" | head -n1)
    [ -n "$box" ] || sleep 0.2
  done
  while boxes "$1" | grep -qx "$box"; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL: the box captioned '$1' never took the key $2"; return 1; }
    # Until the box has the focus a key goes nowhere; the same box is pressed again.
    if [ $((tries % 10)) -eq 0 ]; then
      xdotool windowfocus "$box" 2>/dev/null && sleep 0.2 && xdotool key "$2"
    fi
    tries=$((tries + 1))
    sleep 0.2
  done
  echo "answered the box captioned '$1' with $2"
}

# A null caption shows as " " and an empty one as nothing. Where Wine could make no window at all
# (seen once in many runs on a loaded machine: every box failed at once, each question -1, the
# program ended before a box showed), the program runs once more; any other failure fails.
for attempt in 1 2; do
  if answer '^ $' Return && answer '^ $' y && answer '^$' n && answer '^con32 notice$' Return; then
    break
  fi
  cat dialog_results.txt 2>/dev/null
  if [ "$attempt" -eq 1 ] && ! kill -0 "$program" 2>/dev/null &&
     [ "$(grep -c ': 4294967295' dialog_results.txt 2>/dev/null)" -eq 2 ]; then
    echo "Wine made none of the boxes: dialog_boxes.exe once more"
    start
    continue
  fi
  exit 1
done

deadline=$((SECONDS + 30))
while kill -0 "$program" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if kill -0 "$program" 2>/dev/null; then
  echo "FAIL: dialog_boxes.exe did not end after the last box"; exit 1
fi
wait "$program"
code=$?
program=""
# The program writes its verdict in text mode: CR LF line ends.
results=$(tr -d '\r' < dialog_results.txt 2>/dev/null)
echo "$results"
[ "$code" -eq 0 ] || { echo "FAIL: dialog_boxes.exe exited with $code"; exit 1; }
{ grep -qx 'PASS yes: 6' <<<"$results" && grep -qx 'PASS no: 7' <<<"$results" &&
  grep -qx '0 wrong' <<<"$results"; } || { echo "FAIL: wrong answers"; exit 1; }
echo "PASS: every box answered as expected"
