#!/usr/bin/env bash
# Project.exe with hostile standard handles, one process a case, in a real console pane so that
# a handle left alone is the console: standard input closed; standard input from /dev/null and
# standard output closed; standard input from a pipe that closes in the middle of a line and
# standard output on a full disk. Each ends with exit code 0 and none waits for ever.
set -uo pipefail
source "$(dirname "$RUN_CONSOLE")/console-lib.sh"
exe=$(realpath "$BIN/../../Project/Project.exe")
mkdir -p "$WORK"
cd "$WORK" || exit 1
rm -f ./*.status
q=$(printf %q "$exe")
cat > cases.sh <<CASES
run() { bash -c "\$2"; echo \$? > "\$1.status"; }
run closed-in "wine $q <&-"
run null-in-closed-out "wine $q </dev/null >&-"
run pipe-in-full-out "printf 'ab' | wine $q >/dev/full"
CASES
console_start 80 25 "cd $(printf %q "$WORK") && bash cases.sh"
trap console_stop EXIT

deadline=$((SECONDS + 1350))
failed=0
for c in closed-in null-in-closed-out pipe-in-full-out; do
  pressed=""
  while [ ! -s "$c.status" ] && [ $SECONDS -lt $deadline ]; do
    # Input closed while the output is the console: should the system hand the program the
    # console's input instead, the prompt waits for a key as it does at the console.
    if [ "$c" = closed-in ] && [ -z "$pressed" ] && console_capture | grep -qF "Press any key"; then
      sleep 5
      if [ ! -s "$c.status" ]; then console_keys x; pressed=" (it waited for a key at the console)"; fi
    fi
    sleep 1
  done
  if [ ! -s "$c.status" ]; then
    echo "FAIL $c: Project.exe did not end"; console_capture | sed 's/^/  | /'; exit 1
  fi
  code=$(cat "$c.status")
  if [ "$code" = 0 ]; then echo "PASS $c: exit code 0$pressed"
  else echo "FAIL $c: exit code $code"; failed=1; fi
done
exit $failed
