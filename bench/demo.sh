#!/usr/bin/env bash
# Figures for the demonstration program under Wine, printed, never asserted. Each is taken
# against a yardstick in the same run: the medians of RUNS (default 5) alternating runs of each,
# and their ratio.
#  - start to prompt in an 80x25 console: Project.exe against a program without a runtime that
#    writes one line;
#  - processor time while waiting 5 s for a key, summed over the program and every Wine process
#    serving it (server, console host, services): Project.exe against a program that waits in a
#    blocking console read;
#  - ClearConsole on an 80x9001 buffer against a bare loop of the same console calls;
#  - the size of Project.exe against the program without a runtime.
# Run after `make windows`: bench/demo.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD
# The build tree's own prefix, whatever WINEPREFIX the user has for programs of their own.
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
runs=${RUNS:-5}
work=$root/build/bench
exe=$root/build/windows/Project/Project.exe
lib=$root/build/windows/libcon32.a
{ [ -f "$exe" ] && [ -f "$lib" ]; } || { echo "build the windows build first (make windows)"; exit 1; }
scripts/wine-session.sh start || exit 1
mkdir -p "$work"
cd "$work" || exit 1

for entry in Minimal Blocking; do
  i686-w64-mingw32-gcc-posix -nostdlib -s -Wl,-e,_${entry}Entry -Wl,--subsystem,console \
    "$root/bench/minimal.S" -lkernel32 -o "${entry,,}.exe" || exit 1
done
i686-w64-mingw32-g++-posix -O2 -static -I "$root/include" "$root/bench/clear_bench.cpp" "$lib" \
  -o clear_bench.exe || exit 1

# --- A console: a private tmux server with one pane ---------------------------------------------
socket="con32-bench-$$"
console_start() {  # COLUMNS ROWS COMMAND
  tmux -L "$socket" -f /dev/null new-session -d -x "$1" -y "$2" \
    -e "WINEPREFIX=$WINEPREFIX" -e "WINEDEBUG=$WINEDEBUG" "$3; sleep 600" \; set-option status off
}
console_stop() { tmux -L "$socket" kill-server 2>/dev/null; sleep 0.3; }
console_shows() { tmux -L "$socket" capture-pane -p -t 0 2>/dev/null | grep -qF -- "$1"; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# The processor time, in ms, of every process of this Wine prefix (from /proc, in ticks of 10 ms).
wine_cpu_ms() {
  local total=0 p ticks
  for p in /proc/[0-9]*; do
    grep -qzx "WINEPREFIX=$WINEPREFIX" "$p/environ" 2>/dev/null || continue
    ticks=$(awk '{ print $14 + $15 }' "$p/stat" 2>/dev/null) || continue
    total=$((total + ${ticks:-0}))
  done
  echo $((total * 10))
}

# One run: PROGRAM in an 80x25 console. Prints the seconds from the start until the prompt shows,
# then the processor time of the next 5 s.
measure() {
  local start end c0 c1
  start=$(date +%s.%N)
  console_start 80 25 "wine $(printf %q "$1")"
  until console_shows "Press any key to continue..."; do
    awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - s > 60) }' && { echo "nan nan"; console_stop; return; }
    sleep 0.02
  done
  end=$(date +%s.%N)
  c0=$(wine_cpu_ms); sleep 5; c1=$(wine_cpu_ms)
  console_stop
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $((c1 - c0))"
}

# Wine's server and services stay up for the whole run (the session the tests use).
trap 'console_stop; "$root/scripts/wine-session.sh" stop' EXIT
measure "$work/minimal.exe" >/dev/null  # a first start of each warms the caches
measure "$exe" >/dev/null
: >project.txt; : >minimal.txt; : >blocking.txt
for ((i = 0; i < runs; i++)); do
  measure "$exe" >>project.txt
  measure "$work/minimal.exe" >>minimal.txt
  measure "$work/blocking.exe" >>blocking.txt
done
start_project=$(cut -d' ' -f1 project.txt | median)
start_minimal=$(cut -d' ' -f1 minimal.txt | median)
cpu_project=$(cut -d' ' -f2 project.txt | median)
cpu_blocking=$(cut -d' ' -f2 blocking.txt | median)

rm -f clear_bench.txt clear_bench.status
console_start 80 25 "wine clear_bench.exe; echo \$? >clear_bench.status"
for _ in $(seq 1 600); do [ -s clear_bench.status ] && break; sleep 1; done
console_stop
[ "$(cat clear_bench.status 2>/dev/null)" = 0 ] ||
  echo "clear_bench.exe did not run through (status $(cat clear_bench.status 2>/dev/null || echo none))"
clear_library=$(cut -d' ' -f1 clear_bench.txt 2>/dev/null | median)
clear_bare=$(cut -d' ' -f2 clear_bench.txt 2>/dev/null | median)

size_project=$(stat -c %s "$exe")
size_minimal=$(stat -c %s minimal.exe)

echo "medians of $runs alternating runs each:"
printf '  %-46s %10s %10s %7s\n' "" Project.exe yardstick ratio
printf '  %-46s %8s s %8s s %7s\n' "start to prompt (one line, no runtime)" \
  "$start_project" "$start_minimal" "$(ratio "$start_project" "$start_minimal")"
printf '  %-46s %7s ms %7s ms %7s\n' "processor time waiting 5 s (blocking read)" \
  "$cpu_project" "$cpu_blocking" "$(ratio "$cpu_project" "$cpu_blocking")"
printf '  %-46s %7s ms %7s ms %7s\n' "ClearConsole 80x9001 (bare loop of the calls)" \
  "${clear_library:-?}" "${clear_bare:-?}" "$(ratio "${clear_library:-0}" "${clear_bare:-0}")"
printf '  %-46s %8s B %8s B %7s\n' "size (one line, no runtime)" \
  "$size_project" "$size_minimal" "$(ratio "$size_project" "$size_minimal")"
