#!/usr/bin/env bash
# Lines and numbers typed at a real console (tmux send-keys): a short line; a line too long for
# its buffer, cut, with the rest drained so that the next line arrives whole; a line that just
# fits; a signed number that overflows, whose message shows under the echoed line; the smallest
# signed number, a hexadecimal and an unsigned number. One run: starting a process is slow here.
# (The prompts are matched without their blank: the captured screen drops trailing blanks.)
set -uo pipefail
mkdir -p "$WORK"
rm -f "$WORK/lines_results.txt" "$WORK/screen.txt"
"$RUN_CONSOLE" --dir "$WORK" --timeout 1200 --screen "$WORK/screen.txt" \
  --type 'short>' 'hello Space there Enter' \
  --type 'long>' 'abcdefghijklmnopqrstuvwxyz0123 Enter' \
  --type 'whole>' 'second Space line Enter' \
  --type 'exact>' 'ABCDEFGHIJKLMNOPQRS Enter' \
  --type 'overflow>' '99999999999 Enter' \
  --type 'min>' 'Space -2147483648 Enter' \
  --type 'hex>' 'Space Space 1a2B Enter' \
  --type 'unsigned>' '4294967295 Enter' \
  -- "$BIN/line_input.exe" typed
code=$?
failed=0
[ "$code" -eq 0 ] || { echo "line_input.exe exited with $code"; failed=1; }

expected_results='line 11 [hello there]
line 19 [abcdefghijklmnopqrs]
mode same
line 11 [second line]
line 19 [ABCDEFGHIJKLMNOPQRS]
signed 0 set
signed -2147483648 clear
hex 1A2B clear
unsigned 4294967295 clear'
expected_screen='short> hello there
long> abcdefghijklmnopqrstuvwxyz0123
whole> second line
exact> ABCDEFGHIJKLMNOPQRS
overflow> 99999999999
 <32-bit integer overflow>
min>  -2147483648
hex>   1a2B
unsigned> 4294967295
done'

results=$(tr -d '\r' 2>/dev/null < "$WORK/lines_results.txt")  # written in text mode
if [ "$results" != "$expected_results" ]; then
  echo "results differ:"; diff <(echo "$expected_results") <(echo "$results"); failed=1
fi
screen=$(sed -e 's/ *$//' "$WORK/screen.txt" 2>/dev/null)  # blank rows at the end drop off
if [ "$screen" != "$expected_screen" ]; then
  echo "screen differs:"; diff <(echo "$expected_screen") <(echo "$screen"); failed=1
fi
[ $failed -eq 0 ] && echo "typed lines and numbers as expected"
exit $failed
