#!/usr/bin/env bash
# Project.exe in an 80x25 console: the eight rows, the cursor after the prompt, still waiting
# after a second, a key ends it with exit code 0 and the key is not echoed.
set -uo pipefail
source "$LIB"
mkdir -p "$WORK"
status="$WORK/status"
rm -f "$status"
fail() { echo "FAIL: $*"; console_capture | sed 's/^/  | /'; exit 1; }

console_start 80 25 "wine $(printf %q "$EXE"); echo \$? > $(printf %q "$status")"
trap console_stop EXIT

console_wait_for "Press any key to continue..." 900 || fail "the prompt never showed"
sleep 1
screen=$(console_capture)
row() { sed -n "$(($1 + 1))p" <<<"$screen" | sed 's/ *$//'; }

[ "$(row 0)" = "MASM program example" ] || fail "row 0: $(row 0)"
[ "$(row 1)" = "My name is --Velmorantix-- and this is my second assembly class" ] || fail "row 1"
[ -z "$(row 2)" ] || fail "row 2 not empty"
hex='[0-9A-F]{8}'
grep -Eqx "  EAX=0000FFEC  EBX=$hex  ECX=$hex  EDX=$hex" <<<"$(row 3)" || fail "row 3: $(row 3)"
grep -Eqx "  ESI=$hex  EDI=$hex  EBP=$hex  ESP=$hex" <<<"$(row 4)" || fail "row 4: $(row 4)"
grep -Eqx "  EIP=$hex  EFL=$hex  CF=0  SF=1  ZF=0  OF=0  AF=1  PF=0" <<<"$(row 5)" || fail "row 5: $(row 5)"
efl=$(grep -Eo "EFL=$hex" <<<"$(row 5)" | cut -d= -f2)
# The six flags of the last addition, bit 1, and nothing else among the arithmetic flags.
[ $((0x$efl & 0x8D7)) -eq $((0x092)) ] || fail "EFL $efl does not carry SF and AF alone"
[ -z "$(row 6)" ] || fail "row 6 not empty"
[ "$(row 7)" = "Press any key to continue..." ] || fail "row 7: $(row 7)"
[ "$(console_cursor)" = "28 7" ] || fail "cursor at $(console_cursor), not after the prompt"
[ ! -e "$status" ] || fail "the program ended without a key"

console_keys x
for _ in $(seq 1 600); do [ -s "$status" ] && break; sleep 0.5; done
[ -s "$status" ] || fail "a key did not end the program"
[ "$(cat "$status")" = 0 ] || fail "exit code $(cat "$status")"
after=$(console_capture)
[ "$(sed -n 8p <<<"$after" | sed 's/ *$//')" = "Press any key to continue..." ] || fail "the key was echoed"
grep -q x <<<"$(sed -n '8,$p' <<<"$after")" && fail "the key was echoed"
echo "PASS: demo screen, EFL=$efl"
printf '%s\n' "$screen" | sed -n '1,8p'
