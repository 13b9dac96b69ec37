#!/usr/bin/env bash
# The demonstration program in a tmux pane, started as nohup leaves a program (its hang-up
# signal ignored), waiting for its key when its window is killed, as a user closes a terminal
# window: the program ends, and does not go on polling a terminal that is no longer there.
#   hang_up.sh PROJECT WORK
# Checks: it shows its prompt; once the window has gone, it ends within 60 s (generous on a
# slow, loaded machine) and has used less than 10 s of processor time in all. (Its status, 129,
# is its parent's to see, here the tmux server's: PosixFaults.AHungUpTerminalEndsTheProgram
# checks it.)
set -uo pipefail
project=$(realpath -- "$1")
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
socket="$work/tmux.socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# The shell in the pane notes its process number, which the program then takes over.
cat >run.sh <<'RUN'
echo $$ >pid
trap '' HUP
exec "$1"
RUN
# A window of its own for the program, beside one that keeps the server when it is killed.
tmux -S "$socket" -f /dev/null new-session -d -s keep -x 80 -y 25 "sleep 600" || fail "no tmux"
tmux -S "$socket" new-window -d -t keep -n project "sh $work/run.sh $project" || fail "no window"

deadline=$((SECONDS + 30))
until tmux -S "$socket" capture-pane -p -t keep:project 2>/dev/null | grep -q "Press any key"; do
  [ $SECONDS -lt $deadline ] || fail "no prompt within 30 s"
  sleep 0.2
done
pid=$(cat pid)
[ -d "/proc/$pid" ] || fail "the program had ended before its window was killed"
tmux -S "$socket" kill-window -t keep:project

# Its processor time (user and system, in clock ticks) as long as it runs.
tick=$(getconf CLK_TCK)
ticks=0
deadline=$((SECONDS + 60))
while stat=$(cat "/proc/$pid/stat" 2>/dev/null) && [ "$(echo "$stat" | awk '{print $3}')" != Z ]; do
  ticks=$(echo "$stat" | awk '{print $14 + $15}')
  if [ $SECONDS -ge $deadline ]; then
    kill -9 "$pid" 2>/dev/null
    fail "still running 60 s after its terminal hung up, after $((ticks / tick)) s of processor time"
  fi
  sleep 0.1
done
[ $((ticks / tick)) -lt 10 ] || fail "ended, but after $((ticks / tick)) s of processor time"
echo "the program ended once its terminal hung up, after $ticks of $tick clock ticks a second"
