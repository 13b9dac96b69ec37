#!/usr/bin/env bash
# The time a second `make demo` takes to its prompt: make demo in an 80x25 tmux pane, timed from
# the command's start until "Press any key to continue..." shows, then a key ends it. A first run,
# not counted, builds and makes what is missing; each counted run starts PAUSE seconds (5 by
# default) after the last ended, as a user's next make demo would. Prints each run and the median
# (RUNS=N runs, 5 by default). From the top of a clone: bench/make_demo.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
PAUSE=${PAUSE:-5}
socket="con32-make-demo-$$"
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all

console_stop() { tmux -L "$socket" kill-server 2>/dev/null; }
console_shows() { tmux -L "$socket" capture-pane -p -t 0 2>/dev/null | grep -qF -- "$1"; }
trap console_stop EXIT

# One run: prints the seconds to the prompt, or fails after 600 s without it.
measure() {
  local start end
  start=$(date +%s.%N)
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$root" \
    "make demo; echo make-demo-ended; sleep 600" \; set-option status off
  until console_shows "Press any key to continue..."; do
    awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - s > 600) }' &&
      { echo "make demo showed no prompt within 600 s" >&2; console_stop; return 1; }
    sleep 0.02
  done
  end=$(date +%s.%N)
  tmux -L "$socket" send-keys -t 0 x
  for _ in $(seq 100); do console_shows make-demo-ended && break; sleep 0.1; done
  console_stop
  sleep "$PAUSE"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}

measure >/dev/null || exit 1
: >"${TMPDIR:-/tmp}/make-demo-$$.txt"
for ((i = 1; i <= runs; i++)); do
  t=$(measure) || exit 1
  echo "run $i: $t s"
  echo "$t" >>"${TMPDIR:-/tmp}/make-demo-$$.txt"
done
sort -g "${TMPDIR:-/tmp}/make-demo-$$.txt" |
  awk '{ v[NR] = $1 } END { printf "second make demo to its prompt: median %.2f s (min %.2f, max %.2f, %d runs)\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR], NR }'
rm -f "${TMPDIR:-/tmp}/make-demo-$$.txt"
