#!/usr/bin/env bash
# Runs a Windows program under Wine in a real console: a pane of a private tmux server of the
# given size. Waits for the program with a time limit, types into the console when asked, and
# leaves nothing running. Exits with the program's exit code (124 when it did not end in time).
#
#   run-console.sh [--size COLSxROWS] [--timeout SECONDS] [--dir DIR]
#                  [--stdin FILE] [--stdout FILE] [--screen FILE] [--results FILE]
#                  [--type TEXT KEYS]... -- PROGRAM.exe [ARGS...]
#
# --type TEXT KEYS: once TEXT shows on the screen, send KEYS (tmux send-keys words, such as
#   'hello' Enter) and wait for the next TEXT. --screen saves the final screen. --results prints
#   a file the program wrote (relative to --dir) after it ends.
set -uo pipefail

size=80x25 timeout=900 dir=$PWD stdin="" stdout="" screen="" results=""
types=()
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --stdin) stdin=$2; shift 2 ;;
    --stdout) stdout=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --type) types+=("$2" "$3"); shift 3 ;;
    --) shift; break ;;
    *) echo "run-console: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] || { echo "run-console: no program" >&2; exit 2; }

: "${WINEPREFIX:?set WINEPREFIX to the prefix of the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/console-lib.sh"

# Paths given relative to where the runner started stay valid after it moves to --dir.
program=$(realpath -- "$1")
shift
set -- "$program" "$@"
for f in dir stdin stdout screen; do
  [ -n "${!f}" ] && printf -v "$f" '%s' "$(realpath -m -- "${!f}")"
done
mkdir -p "$dir"
cd "$dir" || exit 2
status_file=$(mktemp "$dir/.status.XXXXXX")
rm -f "$status_file"
redirect=""
[ -n "$stdin" ] && redirect+=" <$(printf %q "$stdin")"
[ -n "$stdout" ] && redirect+=" >$(printf %q "$stdout")"
command="wine $(printf '%q ' "$@")$redirect; echo \$? > $(printf %q "$status_file")"

console_start "${size%x*}" "${size#*x}" "$command"
trap console_stop EXIT

deadline=$((SECONDS + timeout))
i=0
while [ $i -lt ${#types[@]} ]; do
  if ! console_wait_for "${types[$i]}" $((deadline - SECONDS)); then
    echo "run-console: '${types[$i]}' never showed on the screen" >&2
    console_capture >&2
    exit 124
  fi
  # shellcheck disable=SC2086
  console_keys ${types[$((i + 1))]}
  i=$((i + 2))
done

while [ ! -s "$status_file" ]; do
  if [ $SECONDS -ge $deadline ]; then
    echo "run-console: $1 did not end within ${timeout}s; its screen:" >&2
    console_capture >&2
    exit 124
  fi
  sleep 0.5
done
code=$(cat "$status_file")
rm -f "$status_file"
[ -n "$screen" ] && console_capture > "$screen"
[ -n "$results" ] && [ -f "$results" ] && cat "$results"
exit "$code"
