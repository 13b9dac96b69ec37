#!/usr/bin/env bash
# Runs the tests of each build given, one build after the other, whatever the tests of the
# builds before did, then prints one line a build: how many of its tests passed and failed, or
# that they did not run. Exits 1 when any test failed or any build's tests did not run, else 0.
#
#   scripts/test-builds.sh "PRESET [CTEST-OPTION...]"...
#
# PRESET is a test preset of CMakePresets.json, whose build is built already (make test builds
# them all first).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

lines=() status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for run in "$@"; do
  read -r preset options <<< "$run"
  # shellcheck disable=SC2086  # the options are words of their own
  ctest --preset "$preset" --progress $options 2>&1 | tee "$log"
  ran=${PIPESTATUS[0]}
  # ctest ends with "N% tests passed, F tests failed out of T".
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -1)
  if [ -z "$counts" ]; then
    lines+=("$preset: its tests did not run (ctest ended with status $ran)")
    status=1
    continue
  fi
  read -r failed total <<< "$counts"
  line="$preset: $((total - failed)) passed, $failed failed"
  # An error of ctest's own can fail it with no test counted failed: that fails too.
  [ "$ran" -eq 0 ] || [ "$failed" -ne 0 ] || line+=" (ctest ended with status $ran)"
  lines+=("$line")
  if [ "$failed" -ne 0 ] || [ "$ran" -ne 0 ]; then status=1; fi
done
echo
printf '%s\n' "${lines[@]}"
exit $status
