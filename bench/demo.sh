#!/usr/bin/env bash
# Figures for the demonstration program, printed, never asserted:
#  - the size of Project.exe;
#  - the time from start to the prompt on the screen under Wine, against a minimal console
#    program that writes one line, and their ratio;
#  - the processor time Project.exe uses while it waits 5 seconds for a key;
#  - the time of ClearConsole on an 80x9001 buffer of the real console.
# Run after `make windows`: bench/demo.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" WINEDEBUG=-all
scripts/wine-prefix.sh
source scripts/console-lib.sh
work=$root/build/bench
mkdir -p "$work"
exe=$root/build/windows/Project/Project.exe
lib=$root/build/windows/libcon32.a
[ -f "$exe" ] || { echo "build the windows build first (make windows)"; exit 1; }

i686-w64-mingw32-gcc-posix -nostdlib -Wl,-e,_MinimalEntry -Wl,--subsystem,console \
  bench/minimal.S -lkernel32 -o "$work/minimal.exe"
i686-w64-mingw32-g++-posix -O2 -static -I include bench/clear_bench.cpp "$lib" -o "$work/clear_bench.exe"

printf 'Project.exe size: %d bytes\n' "$(stat -c %s "$exe")"
printf 'minimal.exe size: %d bytes\n' "$(stat -c %s "$work/minimal.exe")"

# Sets elapsed to the seconds from the start of COMMAND in an 80x25 console until TEXT is on
# the screen; the console stays up for the caller.
time_to_text() {
  local start end
  start=$(date +%s.%N)
  console_start 80 25 "$1"
  if console_wait_for "$2" 1800; then
    end=$(date +%s.%N)
    elapsed=$(echo "$start $end" | awk '{printf "%.2f", $2 - $1}')
  else
    elapsed=nan
  fi
}

time_to_text "wine $exe" "Press any key to continue..."
t_project=$elapsed
# The processor time of the waiting program over 5 seconds, from /proc (ticks of 1/100 s),
# summed over every process whose command line names it (the pane's shell and tmux among them
# add nothing while they wait), so that it does not matter which of them is Wine's.
pids=$(pgrep -f "Project\.exe")
cpu() { local t=0 p; for p in $pids; do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0))); done; echo $t; }
if [ -n "$pids" ]; then
  c0=$(cpu); sleep 5; c1=$(cpu)
  cpu_ms=$(( (c1 - c0) * 10 ))
else
  cpu_ms="unknown"
fi
console_keys x; sleep 2; console_stop
time_to_text "wine $work/minimal.exe" "Press any key to continue..."
t_minimal=$elapsed
console_stop
echo "start to prompt: Project.exe ${t_project} s, minimal program ${t_minimal} s," \
     "ratio $(awk -v a="$t_project" -v b="$t_minimal" 'BEGIN{printf "%.2f", a/b}')"
echo "processor time while waiting 5 s for a key: ${cpu_ms} ms"

rm -f "$work/clear_bench.txt"
# The runner takes the console lock itself: this shell lets go of it first.
exec {console_lock_fd}>&-
unset console_lock_fd
"$root/scripts/run-console.sh" --size 80x25 --timeout 900 --dir "$work" -- "$work/clear_bench.exe"
echo "ClearConsole on 80x9001 cells: $(cat "$work/clear_bench.txt" 2>/dev/null || echo '?') ms"
