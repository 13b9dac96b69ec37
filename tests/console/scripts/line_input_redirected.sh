#!/usr/bin/env bash
# Lines and numbers read from a redirected standard input, as programs are fed and graded:
# once from a file and once from a pipe, each ending without a final line break. Each number
# and line comes out as typed, the overflow message goes to the redirected standard output,
# and at the end of the input every read returns at once.
set -uo pipefail
mkdir -p "$WORK"
cd "$WORK" || exit 1
x100=$(printf 'x%.0s' $(seq 100))
printf '42\r\n-7\nff\n  2147483648\nhello world\n%s\nlast' "$x100" > input.txt

expected_results="unsigned 42 clear
signed -7 clear
hex FF clear
signed 0 set
line 11 [hello world]
line 79 [${x100:0:79}]
line 4 [last]
line 0 []
signed 0 clear
unsigned 0 set
hex 0 set"
expected_out=$(printf ' <32-bit integer overflow>\r\n' | od -c)

failed=0
check() {  # check KIND: compares what the run left with the expectations
  local results
  results=$(tr -d '\r' 2>/dev/null < lines_results.txt)  # written in text mode
  if [ "$results" != "input $1"$'\n'"$expected_results" ]; then
    echo "$1: results differ:"; diff <(echo "input $1"$'\n'"$expected_results") <(echo "$results")
    failed=1
  fi
  if [ "$(od -c < out.txt)" != "$expected_out" ]; then
    echo "$1: standard output differs:"; od -c out.txt; failed=1
  fi
}

rm -f lines_results.txt out.txt
"$RUN_CONSOLE" --dir "$WORK" --timeout 1200 --stdin "$WORK/input.txt" --stdout "$WORK/out.txt" \
  -- "$BIN/line_input.exe" stream
code=$?
[ "$code" -eq 0 ] || { echo "file: line_input.exe exited with $code"; failed=1; }
check file

# The pipe: a named one, so that the runner's redirection hands the program a pipe.
rm -f lines_results.txt out.txt input.fifo
mkfifo input.fifo
cat input.txt > input.fifo &
writer=$!
"$RUN_CONSOLE" --dir "$WORK" --timeout 1200 --stdin "$WORK/input.fifo" --stdout "$WORK/out.txt" \
  -- "$BIN/line_input.exe" stream
code=$?
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
[ "$code" -eq 0 ] || { echo "pipe: line_input.exe exited with $code"; failed=1; }
check pipe

[ $failed -eq 0 ] && echo "redirected lines and numbers as expected"
exit $failed
