#!/usr/bin/env bash
# Runs the fuzz targets for a given time each and prints, for each, the executions, the
# executions per second, the corpus it grew to and its findings (inputs that made it crash,
# fail a check, time out or run out of memory; each saved in the work folder).
#
#   tests/fuzz/run.sh [--brief] [--bin DIR] [--work DIR] SECONDS [TARGET...]
#
# TARGET is a name under tests/fuzz/ (parse_decimal, line_input, keys, command_tail, text); all
# of them by default. --bin: where the fuzz_* programs are (build/host-sanitize/tests/fuzz).
# --work: where the grown corpora, findings and logs go (build/fuzz-work); the seeds under
# tests/fuzz/corpus are only read. --brief: one line a target, and a finding's report. Exits 1
# when anything was found.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
brief="" bin="$root/build/host-sanitize/tests/fuzz" work="$root/build/fuzz-work"
while [ $# -gt 0 ]; do
  case "$1" in
    --brief) brief=1; shift ;;
    --bin) bin=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
seconds=$1
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/corpus/*/; do targets+=("$(basename "$f")"); done
fi

# The targets' own sanitizer defaults hold (fuzz_support.cpp); leak checking stays off.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# How many files a folder holds (hidden ones aside, as ls lists them).
entries() { find "$1" -mindepth 1 -maxdepth 1 ! -name '.*' -printf '.' | wc -c; }

found=0 total_runs=0
[ -n "$brief" ] || printf '%-14s %12s %9s %8s %8s\n' target executions "exec/s" corpus findings
for t in "${targets[@]}"; do
  program="$bin/fuzz_$t"
  [ -x "$program" ] || { echo "fuzz: no program $program (build the host-sanitize preset)" >&2; exit 2; }
  dir="$work/$t"
  mkdir -p "$dir/corpus" "$dir/findings"
  before=$(entries "$dir/findings")
  log="$dir/last.log"
  start=$SECONDS
  # A run that stops answering (the sanitizer's runtime can, after an internal failure) is ended
  # two minutes after its time and counts as a finding.
  timeout -k 10 $((seconds + 120)) \
    "$program" -max_total_time="$seconds" -timeout=30 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "$here/corpus/$t" >"$log" 2>&1
  status=$?
  elapsed=$((SECONDS - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  total_runs=$((total_runs + runs))
  new=$(( $(entries "$dir/findings") - before ))
  # A run that ended badly without leaving an input is a finding too.
  [ "$status" -ne 0 ] && [ "$new" -eq 0 ] && new=1
  corpus=$(entries "$dir/corpus")
  if [ -n "$brief" ]; then
    echo "fuzz $t: $runs executions in ${elapsed}s, $new findings"
  else
    printf '%-14s %12s %9s %8s %8s\n' "$t" "$runs" "$((runs / (elapsed > 0 ? elapsed : 1)))" \
      "$corpus" "$new"
  fi
  if [ "$new" -ne 0 ]; then
    found=1
    echo "--- $t: exit status $status; the end of its log ($log):"
    grep -v '^#[0-9]' "$log" | tail -25
    find "$dir/findings" -mindepth 1 -maxdepth 1 ! -name '.*' | sort | sed 's/^/    finding: /'
  fi
done
[ -n "$brief" ] || echo "total: $total_runs executions"
exit $found
