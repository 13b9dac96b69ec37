#!/usr/bin/env bash
# Keys pressed in xterm as a person presses them: xterm (Debian's, in its default settings, in a
# UTF-8 locale) on a virtual X display of its own, keys sent as X key events with xdotool, and
# con32-keys in it saying what PollKey returned, read from xterm's log of what it was sent. Each
# key waits for the line of the one before it (a poll discards keys typed ahead).
#   xterm_keys.sh CON32-KEYS KEY-LINE-KEY WORK
# Checks: the keys' four fields, with the modifiers that xterm tells apart only in the modes the
# port asks for while keys are read (Ctrl+Tab, Ctrl+1, Shift+Enter) and NUMLOCK_ON on the keypad;
# Num Lock on (proved first: xterm's keypad then types '+' even in application mode, unless told
# otherwise); one CR LF a line break; then key_line_key: a key, a line that Shift+Enter ends as
# Enter does (the modes off while a line is read), a key again (on again); then con32-keys again,
# which Ctrl+C ends as an interrupt (130) though xterm sends it as a key; the terminal's settings
# (stty -g), xterm's way of sending Alt (an eighth bit) and Ctrl+Tab (a plain Tab) as they were
# once the programs have ended.
set -uo pipefail
keys=$(realpath -- "$1")
key_line_key=$(realpath -- "$2")
work=$3
if [ -z "${CON32_XTERM_DISPLAY:-}" ]; then
  # Always a display of its own: keys sent to a person's display would go to their windows.
  # xvfb-run -a takes the first display free when it looks: another test's (the windows build's
  # message boxes, which may run at the same time) takes turns with it by a lock.
  exec flock "$(dirname "$0")/../../build/x-display.lock" env CON32_XTERM_DISPLAY=1 \
    xvfb-run -a -s '-screen 0 1024x768x24' bash "$0" "$keys" "$key_line_key" "$work"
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
"$2"
echo $? >status2
# Ctrl+C goes to the terminal's foreground process group, this shell in it: a trap keeps the
# shell (its children get the signal's default action).
trap 'true' INT
"$1"
echo $? >status3
trap - INT
stty -g >after
stty raw -echo; head -c 2 >alt_after; head -c 1 >tab_after; stty "$before"
echo >finished
SESSION

# The non-ASCII keys on keycodes of their own in the display's keymap: a key that the keymap
# lacks xdotool maps for a moment and unmaps at once, and xterm, slow to read the first change,
# may read the mapping after it has been undone and drop the key.
xkbcomp -xkb "$DISPLAY" keymap.xkb 2>/dev/null || { echo "FAIL: xkbcomp could not read the keymap"; exit 1; }
sed -i '/^xkb_symbols /a\    key <I253> { [ eacute ] };\n    key <I254> { [ udiaeresis ] };' keymap.xkb
xkbcomp keymap.xkb "$DISPLAY" 2>/dev/null || { echo "FAIL: xkbcomp could not set the keymap"; exit 1; }

xterm -geometry 80x30 -l -lf "$work/xterm.log" -e sh "$work/session.sh" "$keys" "$key_line_key" \
  2>xterm.stderr &
xterm=$!
trap 'kill "$xterm" 2>/dev/null' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- what con32-keys wrote (xterm's log, escape sequences left out):"
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b[=>]//g' xterm.log 2>/dev/null | tr -d '\r'
  if [ -s xterm.stderr ]; then
    echo "--- what xterm said:"
    cat xterm.stderr
  fi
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
  [ -n "$window" ] || kill -0 "$xterm" 2>/dev/null || fail "xterm ended before its window showed"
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
  a          "char 61 'a'  scan 1E  vk 0041  state 00000000"
  eacute     "char 82      scan 00  vk 00E7  state 00000000"
  udiaeresis "char 81      scan 00  vk 00E7  state 00000000"
  alt+a      "char 61 'a'  scan 1E  vk 0041  state 00000002"
  alt+1      "char 00      scan 78  vk 0031  state 00000002"
  alt+minus  "char 00      scan 82  vk 00BD  state 00000002"
  Up         "char 00      scan 48  vk 0026  state 00000100"
  ctrl+Left  "char 00      scan 73  vk 0025  state 00000108"
  ctrl+Tab   "char 00      scan 0F  vk 0009  state 00000008"
  ctrl+1     "char 00      scan 02  vk 0031  state 00000008"
  shift+Return "char 0D      scan 1C  vk 000D  state 00000010"
  KP_Add     "char 2B '+'  scan 4E  vk 006B  state 00000020"
  KP_Subtract "char 2D '-'  scan 4A  vk 006D  state 00000020"
  KP_1       "char 31 '1'  scan 4F  vk 0061  state 00000020"
  KP_Enter   "char 0D      scan 1C  vk 000D  state 00000100"
  Escape     "char 1B      scan 01  vk 001B  state 00000000"
)
lines=0
# key_case KEY EXPECTED: presses KEY and checks the next key line (without what comes before
# "char" on its row).
key_case() {
  local attempt deadline
  lines=$((lines + 1))
  # xterm under load has been seen to drop a non-ASCII key (twice in a row once), the keymap's
  # own included: a key that gave no line in 10 s is pressed again, up to three times. A press
  # that comes through late gives its line twice; the second is passed over.
  for attempt in 1 2 3; do
    [ "$attempt" = 1 ] || echo "$1: no line in 10 s, pressed again"
    press "$1"
    deadline=$((SECONDS + 10))
    until [ "$(grep -ac 'state ' xterm.log)" -ge $lines ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
    [ "$(grep -ac 'state ' xterm.log)" -lt $lines ] || break
  done
  wait_until "[ \$(grep -ac 'state ' xterm.log) -ge $lines ]" "line for $1"
  got=$(grep -a 'state ' xterm.log | sed -n "${lines}p" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/^.*char /char /' |
    tr -d '\r')
  [ "$got" = "$2" ] || fail "$1: expected '$2', got '$got'"
  echo "$1: $got"
  if [ "$attempt" != 1 ]; then
    sleep 1
    lines=$(grep -ac 'state ' xterm.log)
  fi
}
for ((i = 0; i < ${#cases[@]}; i += 2)); do key_case "${cases[i]}" "${cases[i + 1]}"; done

wait_until '[ -s status ]' "end of con32-keys"
[ "$(cat status)" = 0 ] || fail "con32-keys exited with $(cat status)"

# key_line_key: the modes on for a key, off for a line, on again.
key_case ctrl+Tab "char 00      scan 0F  vk 0009  state 00000008"
wait_until 'grep -aq "Line? " xterm.log' "line prompt of key_line_key"
press a
press shift+Return
# What xterm was sent, without escape sequences and CRs.
shown() { sed 's/\x1b\[[0-9;?<>]*[a-zA-Z~]//g; s/\x1b[=>]//g' xterm.log | tr -d '\r'; }
wait_until 'shown | grep -aq "^line"' "line of key_line_key"
got=$(shown | grep -a '^line' | head -n1)
[ "$got" = "line 61" ] || fail "Shift+Enter did not end the line as Enter does: '$got'"
echo "shift+Return in a line: $got"
key_case ctrl+1 "char 00      scan 02  vk 0031  state 00000008"
wait_until '[ -s status2 ]' "end of key_line_key"
[ "$(cat status2)" = 0 ] || fail "key_line_key exited with $(cat status2)"

# Ctrl+C, which xterm sends as a sequence of its own in modifyOtherKeys mode (the terminal raises
# no interrupt for it), ends a program that waits for keys as it does everywhere else.
# shellcheck disable=SC2016  # wait_until evaluates the test afresh at each try
wait_until '[ "$(grep -ac "Esc ends" xterm.log)" -ge 2 ]' "prompt of con32-keys again"
sleep 0.3
press ctrl+c
wait_until '[ -s status3 ]' "end of con32-keys after Ctrl+C"
[ "$(cat status3)" = 130 ] || fail "Ctrl+C did not end con32-keys as an interrupt: it exited with $(cat status3)"
echo "ctrl+c: con32-keys ended by the interrupt (status 130)"
[ "$(cat before)" = "$(cat after)" ] || fail "terminal settings changed: $(cat before) -> $(cat after)"
echo "settings kept"
if grep -aq $'\r\r' xterm.log; then fail "a line break reached xterm with more than one CR"; fi
echo "each line break one CR LF"
sleep 0.3
press alt+a
# shellcheck disable=SC2016  # wait_until evaluates the test afresh at each try
wait_until '[ -s alt_after ] && [ "$(stat -c %s alt_after)" -ge 2 ]' "Alt+a after the programs"
press ctrl+Tab
wait_until '[ -s finished ]' "end of the session"
[ "$(od -An -tx1 alt_after | tr -d ' ')" = "c3a1" ] ||
  fail "Alt+a after the program sent $(od -An -tx1 alt_after), not xterm's own eighth bit (c3 a1)"
echo "xterm's Alt as it was: Alt+a sends c3 a1 again"
[ "$(od -An -tx1 tab_after | tr -d ' ')" = "09" ] ||
  fail "Ctrl+Tab after the programs sent $(od -An -tx1 tab_after), not a Tab (xterm's modifyOtherKeys left on)"
echo "xterm's modifyOtherKeys as it was: Ctrl+Tab sends a Tab again"
echo "PASS"
