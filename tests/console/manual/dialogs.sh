#!/usr/bin/env bash
# Run by hand, after `make windows`, with no other Wine program of the prefix running:
#   WINEPREFIX=$PWD/build/wineprefix BIN=$PWD/build/windows/tests/console \
#     WORK=$PWD/build/dialogs bash tests/console/manual/dialogs.sh
# It is not among the tests of `make test`: where i386 code runs under qemu's user-mode
# emulation, Wine's desktop process (explorer.exe) crashes as it starts, so no window can show.
#
# Message boxes on a real (virtual) X display: dialog_boxes.exe shows four boxes in turn; this
# script finds each by its caption, focuses it and presses a key as a user would. A box whose
# caption is not the expected one is never found, and the test fails. The program checks the
# answers (Yes 6, No 7) and writes its verdict. One run: starting Wine is slow here.
# Wine shows windows on the display its server started with, so Wine must start afresh here.
set -uo pipefail
if [ -z "${CON32_ON_XVFB:-}" ]; then
  CON32_ON_XVFB=1 exec xvfb-run -a bash "$0" "$@"
fi
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
mkdir -p "$WORK" && cd "$WORK" || exit 2
rm -f dialog_results.txt

# One Wine program at a time per prefix, as with the console tests (scripts/console-lib.sh);
# the program itself does not hold the lock.
exec {lock}>"$WINEPREFIX/.console-lock"
flock "$lock"
wine "$BIN/dialog_boxes.exe" >program.log 2>&1 {lock}>&- &
program=$!
trap 'kill "$program" 2>/dev/null' EXIT

# The shown top-level windows of the program whose caption matches the pattern.
boxes() {
  xdotool search --all --onlyvisible --classname '^dialog_boxes\.exe$' --name "$1" 2>/dev/null
}

# answer CAPTION-PATTERN KEY: waits for the box, answers it, and waits until it has gone.
answer() {
  local deadline=$((SECONDS + 900)) box="" tries=0
  while [ -z "$box" ]; do
    if ! kill -0 "$program" 2>/dev/null; then
      echo "dialog_boxes.exe ended before a box captioned '$1' showed"; return 1
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "no box captioned '$1' showed; shown windows:"
      for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        echo "  $w '$(xdotool getwindowname "$w")'"
      done
      return 1
    fi
    box=$(boxes "$1" | head -n1)
    [ -n "$box" ] || sleep 1
  done
  while boxes "$1" | grep -qx "$box"; do
    [ $SECONDS -lt $deadline ] || { echo "the box captioned '$1' never took the key $2"; return 1; }
    # Until the box takes the focus a key goes nowhere; the same box is pressed again.
    if [ $((tries % 10)) -eq 0 ]; then
      xdotool windowfocus "$box" && sleep 0.5 && xdotool key "$2"
    fi
    tries=$((tries + 1))
    sleep 0.5
  done
  echo "answered the box captioned '$1' with $2"
}

answer '^ $' Return && answer '^ $' y && answer '^$' n && answer '^con32 notice$' Return
if [ $? -ne 0 ]; then
  cat dialog_results.txt 2>/dev/null
  exit 1
fi

deadline=$((SECONDS + 300))
while kill -0 "$program" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 1; done
if kill -0 "$program" 2>/dev/null; then
  echo "dialog_boxes.exe did not end"; exit 1
fi
wait "$program"
code=$?
program=""
cat dialog_results.txt 2>/dev/null
[ "$code" -eq 0 ] || { echo "dialog_boxes.exe exited with $code"; exit 1; }
grep -qx 'PASS yes: 6' dialog_results.txt && grep -qx 'PASS no: 7' dialog_results.txt &&
  grep -qx '0 wrong' dialog_results.txt || exit 1
echo "every box answered as expected"
