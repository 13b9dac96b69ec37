#!/usr/bin/env bash
# Keys pressed in xterm as a person presses them: xterm (Debian's, in its default settings, in a
# UTF-8 locale) on a virtual X display of its own, keys sent as X key events with xdotool, and
# con32-keys in it saying what PollKey returned, read from xterm's log of what it was sent. Each
# key waits for the line of the one before it (a poll discards keys typed ahead).
#   xterm_keys.sh CON32-KEYS WORK
# Checks: the keys' four fields; Num Lock on (proved first: xterm's keypad then types '+' even in
# application mode, unless told otherwise); one CR LF a line break; the terminal's settings (stty
# -g) and xterm's way of sending Alt (an eighth bit) as they were once the program has ended.
set -uo pipefail
keys=$(realpath -- "$1")
work=$2
if [ -z "${CON32_XTERM_DISPLAY:-}" ]; then
  # Always a display of its own: keys sent to a person's display would go to their windows.
  exec env CON32_XTERM_DISPLAY=1 xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$keys" "$work"
fi
export LC_ALL=C.UTF-8
unset XTERM_LOCALE XENVIRONMENT
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2

# The program in xterm, between looks at the terminal's settings and at raw bytes typed.
cat >session.sh <<'SESSION'
before=$(stty -g)
echo "$before" >before
printf '\033='                                     # the keypad in application mode, as xterm has it
stty raw -echo; head -c 1 >numlock_probe; stty "$before"; printf '\033>'
"$1"
echo $? >status
stty -g >after
stty raw -echo; head -c 2 >alt_after; stty "$before"
echo >finished
SESSION

xterm -geometry 80x30 -l -lf "$work/xterm.log" -e sh "$work/session.sh" "$keys" 2>xterm.stderr &
xterm=$!
trap 'kill "$xterm" 2>/dev/null' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- what con32-keys wrote (xterm's log, escape sequences left out):"
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b[=>]//g' xterm.log 2>/dev/null | tr -d '\r'
  exit 1
}

# wait_until TEST WHAT: until the shell test holds, for at most 20 s; else fails, naming WHAT.
wait_until() {
  local deadline=$((SECONDS + 20))
  until eval "$1"; do
    kill -0 "$xterm" 2>/dev/null || fail "xterm ended while waiting for $2"
    [ $SECONDS -lt $deadline ] || fail "no $2 within 20 s"
    sleep 0.1
  done
}

window=""
deadline=$((SECONDS + 20))
while [ -z "$window" ]; do
  window=$(xdotool search --onlyvisible --pid "$xterm" 2>/dev/null | head -n1)
  [ -n "$window" ] || { [ $SECONDS -lt $deadline ] || fail "no xterm window within 20 s"; sleep 0.2; }
done
# xterm ignores key events sent to a window (xdotool key --window): the window gets the focus
# and the keys go to whatever has it.
xdotool windowfocus --sync "$window" || fail "xterm's window took no focus"
press() { xdotool key "$1" || fail "xdotool could not press $1"; }

sleep 0.5
press Num_Lock
press KP_Add
wait_until '[ -s numlock_probe ]' "byte from keypad +"
[ "$(od -An -c numlock_probe | tr -d ' ')" = "+" ] ||
  fail "Num Lock is not on: keypad + in application mode sent $(od -An -c numlock_probe)"

wait_until 'grep -q "Esc ends" xterm.log 2>/dev/null' "prompt of con32-keys"
# X key, then what PollKey must return for it (as con32-keys shows it).
cases=(
  eacute     "char 82      scan 00  vk 00E7  state 00000000"
  udiaeresis "char 81      scan 00  vk 00E7  state 00000000"
  alt+a      "char 61 'a'  scan 1E  vk 0041  state 00000002"
  alt+1      "char 00      scan 78  vk 0031  state 00000002"
  alt+minus  "char 00      scan 82  vk 00BD  state 00000002"
  Up         "char 00      scan 48  vk 0026  state 00000100"
  ctrl+Left  "char 00      scan 73  vk 0025  state 00000108"
  KP_Add     "char 2B '+'  scan 4E  vk 006B  state 00000000"
  KP_Subtract "char 2D '-'  scan 4A  vk 006D  state 00000000"
  KP_Enter   "char 0D      scan 1C  vk 000D  state 00000100"
  Escape     "char 1B      scan 01  vk 001B  state 00000000"
)
lines=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  press "${cases[i]}"
  lines=$((lines + 1))
  wait_until "[ \$(grep -ac 'state ' xterm.log) -ge $lines ]" "line for ${cases[i]}"
  got=$(grep -a 'state ' xterm.log | sed -n "${lines}p" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r')
  [ "$got" = "${cases[i + 1]}" ] || fail "${cases[i]}: expected '${cases[i + 1]}', got '$got'"
  echo "${cases[i]}: $got"
done

wait_until '[ -s status ]' "end of con32-keys"
[ "$(cat status)" = 0 ] || fail "con32-keys exited with $(cat status)"
[ "$(cat before)" = "$(cat after)" ] || fail "terminal settings changed: $(cat before) -> $(cat after)"
echo "settings kept"
if grep -aq $'\r\r' xterm.log; then fail "a line break reached xterm with more than one CR"; fi
echo "each line break one CR LF"
sleep 0.3
press alt+a
wait_until '[ -s finished ]' "end of the session"
[ "$(od -An -tx1 alt_after | tr -d ' ')" = "c3a1" ] ||
  fail "Alt+a after the program sent $(od -An -tx1 alt_after), not xterm's own eighth bit (c3 a1)"
echo "xterm's Alt as it was: Alt+a sends c3 a1 again"
echo "PASS"
