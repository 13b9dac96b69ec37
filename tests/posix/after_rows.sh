#!/bin/sh
# after_rows.sh [--alternate-screen] COUNT PROGRAM [ARGUMENT...]: writes COUNT rows that PROGRAM
# does not write on the terminal, as a shell's earlier lines, and runs PROGRAM below them. In a
# tmux pane, --alternate-screen turns the pane's alternate screen on first, as terminals have it
# (the scenario runner's panes have it off, so that a program's last screen stays to be read).
if [ "$1" = --alternate-screen ]; then
  tmux set-option -p alternate-screen on || exit 100
  shift
fi
row=1
while [ "$row" -le "$1" ]; do
  echo "shell row $row: the program never wrote this row" >/dev/tty
  row=$((row + 1))
done
shift
exec "$@"
