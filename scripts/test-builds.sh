#!/usr/bin/env bash
# Runs the tests of each build given, the builds side by side (each build's tests as many at
# once as its options say), whatever the tests of another build did, then prints one line a
# build: how many of its tests passed and failed, or that they did not run. What ctest says comes
# as it comes, each line marked with its build, a failing test's output in full. Exits 1 when
# any test failed or any build's tests did not run, else 0. The name lint in place of a build
# runs the linters (scripts/lint.sh) beside the builds: its line says what they found, and a
# finding fails the run as a failed test does.
#
#   scripts/test-builds.sh "[nice] PRESET [CTEST-OPTION...]"...
#   scripts/test-builds.sh --run "[nice] PRESET [CTEST-OPTION...]"   one build's tests, then 0
#   scripts/test-builds.sh --summary PRESET...                        the lines, and the status
#
# PRESET is a test preset of CMakePresets.json, whose build is built already, or lint; nice
# gives its tests the processors after the others'. --run and --summary are the two halves, for
# make test, which starts each build's tests as soon as that build is built: each build's output
# and status are kept in build/test-logs (TEST_LOGS names another folder). Tests of different
# builds that share something outside their build trees take turns by locks of their own (a
# virtual X display, the bare roots' tarball, the grader's user), which hold across the builds'
# ctest runs.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
logs=${TEST_LOGS:-build/test-logs}

# run "[nice] PRESET [OPTION...]": the build's tests, its lines marked, into $logs/PRESET.log and
# its ctest status into $logs/PRESET.status.
run() {
  local preset options later=()
  read -r preset options <<< "$1"
  if [ "$preset" = nice ]; then
    later=(nice -n 10)
    read -r preset options <<< "$options"
  fi
  rm -f "$logs/$preset.log" "$logs/$preset.status"
  # A line is written whole, so the builds' lines do not mix.
  if [ "$preset" = lint ]; then
    "${later[@]}" "${LINT:-scripts/lint.sh}" 2>&1 | tee "$logs/lint.log" | sed -u "s/^/[lint] /"
    echo "${PIPESTATUS[0]}" >"$logs/lint.status"
    return
  fi
  # shellcheck disable=SC2086  # the options are words of their own
  "${later[@]}" ctest --preset "$preset" --progress $options 2>&1 | tee "$logs/$preset.log" |
    sed -u "s/^/[$preset] /"
  echo "${PIPESTATUS[0]}" >"$logs/$preset.status"
}

# summary PRESET...: a line a build, from its log; 1 when any test failed or did not run.
summary() {
  local preset ran counts failed total line lines=() status=0
  for preset in "$@"; do
    ran=$(cat "$logs/$preset.status" 2>/dev/null || echo "none")
    if [ "$preset" = lint ]; then
      # The linters' own last line sums up what they found.
      line=$(tail -n 1 "$logs/lint.log" 2>/dev/null)
      [ "$ran" != none ] || line="lint: did not run"
      [[ $line == "lint: "* ]] || line="lint: ended with status $ran"
      lines+=("$line")
      [ "$ran" = 0 ] || status=1
      continue
    fi
    # ctest ends with "N% tests passed, F tests failed out of T".
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' \
      "$logs/$preset.log" 2>/dev/null | tail -1)
    if [ "$ran" = none ]; then
      lines+=("$preset: its tests did not run (its build did not get that far)")
      status=1
      continue
    fi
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
  # The failing tests' output again, at the end where a log cut short still shows it, and the
  # linters' findings.
  for preset in "$@"; do
    if [ "$preset" = lint ]; then
      [ "$(cat "$logs/lint.status" 2>/dev/null)" = 0 ] || lint_findings "$logs/lint.log"
    else
      failures "$preset" "$logs/$preset.log" 2>/dev/null
    fi
  done
  echo
  printf '%s\n' "${lines[@]}"
  return $status
}

# failures PRESET LOG: each failed test's output in LOG (what follows its result line, up to the
# next test's line), its last 60 lines.
failures() {
  awk -v preset="$1" '
    function flush() {
      if (name == "") return
      print ""; print "--- " preset ": " name " failed; its output" (n > 60 ? ", its last 60 lines" : "") ":"
      for (i = (n > 60 ? n - 59 : 1); i <= n; i++) print kept[i]
      name = ""; n = 0
    }
    /^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^[0-9]+% tests passed/ {
      flush()
      if ($0 ~ /\*\*\*(Failed|Timeout|Exception)/) { name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ \.+.*$/, "", name) }
      next
    }
    name != "" { kept[++n] = $0 }
    END { flush() }' "$2"
}

# lint_findings LOG: what the linters printed before their last line, its last 60 lines.
lint_findings() {
  local said
  said=$(sed '$d' "$1" 2>/dev/null)
  [ -n "$said" ] || return 0
  echo
  if [ "$(wc -l <<<"$said")" -gt 60 ]; then
    echo "--- lint: its findings, its last 60 lines:"
  else
    echo "--- lint: its findings:"
  fi
  tail -n 60 <<<"$said"
}

mkdir -p "$logs"
case "${1:-}" in
  --run)
    run "$2"
    exit 0
    ;;
  --summary)
    shift
    summary "$@"
    exit
    ;;
esac
presets=()
for spec in "$@"; do
  read -r preset options <<< "$spec"
  [ "$preset" != nice ] || read -r preset options <<< "$options"
  presets+=("$preset")
  rm -f "$logs/$preset.status"
  run "$spec" &
done
wait
summary "${presets[@]}"
