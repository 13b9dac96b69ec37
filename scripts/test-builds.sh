#!/usr/bin/env bash
# Runs the tests of each build given, the builds side by side (each build's tests as many at
# once as its options say), whatever the tests of another build did, then prints one line a
# build: how many of its tests passed and failed, or that they did not run. What ctest says comes
# as it comes, each line marked with its build, a failing test's output in full. Exits 1 when
# any test failed or any build's tests did not run, else 0.
#
#   scripts/test-builds.sh "[nice] PRESET [CTEST-OPTION...]"...
#
# PRESET is a test preset of CMakePresets.json, whose build is built already (make test builds
# them all first); nice gives its tests the processors after the others'. Tests of different builds that share something outside their build trees
# take turns by locks of their own (a virtual X display, the bare roots' tarball, the grader's
# user), which hold across the builds' ctest runs.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
presets=()
for run in "$@"; do
  read -r preset options <<< "$run"
  later=()
  if [ "$preset" = nice ]; then
    later=(nice -n 10)
    read -r preset options <<< "$options"
  fi
  presets+=("$preset")
  (
    # Each line as it comes, marked with its build (a line is written whole, so the builds'
    # lines do not mix).
    # shellcheck disable=SC2086  # the options are words of their own
    "${later[@]}" ctest --preset "$preset" --progress $options 2>&1 | tee "$logs/$preset.log" |
      sed -u "s/^/[$preset] /"
    echo "${PIPESTATUS[0]}" >"$logs/$preset.status"
  ) &
done
wait

lines=() status=0
for preset in "${presets[@]}"; do
  ran=$(cat "$logs/$preset.status" 2>/dev/null || echo 1)
  # ctest ends with "N% tests passed, F tests failed out of T".
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' \
    "$logs/$preset.log" | tail -1)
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
