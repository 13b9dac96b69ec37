# Functions for driving a program in a real console: a private tmux server whose one pane gives
# Wine a terminal of a chosen size. Sourced by run-console.sh and the end-to-end test scripts.

console_socket=""

# console_start COLUMNS ROWS COMMAND: starts COMMAND in a detached pane of that size. One
# console runs at a time per Wine prefix: where i386 code is emulated, programs started side by
# side only slow each other down past their time limits. The lock goes with the calling shell.
console_start() {
  if [ -z "${console_lock_fd:-}" ]; then
    exec {console_lock_fd}>"$WINEPREFIX/.console-lock"
    flock "$console_lock_fd"
  fi
  console_socket="con32-$$-$RANDOM"
  # The tmux server must not inherit the lock, or it would hold it for as long as it lives. The
  # pane keeps to one screen (no alternate screen), so what a program left stays there to read.
  tmux -L "$console_socket" -f /dev/null start-server \; set-option -g status off \; \
    set-option -g alternate-screen off \; new-session -d -x "$1" -y "$2" \
    -e "WINEPREFIX=$WINEPREFIX" -e "WINEDEBUG=$WINEDEBUG" "$3; sleep 600" {console_lock_fd}>&-
  tmux -L "$console_socket" resize-window -x "$1" -y "$2" >/dev/null 2>&1 || true
}

# The pane's screen, one line a row.
console_capture() { tmux -L "$console_socket" capture-pane -p -t 0; }

# The cursor as "column row", from 0.
console_cursor() { tmux -L "$console_socket" display-message -p -t 0 '#{cursor_x} #{cursor_y}'; }

# console_wait_for TEXT SECONDS: waits until TEXT shows on the screen.
console_wait_for() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    console_capture | grep -qF -- "$1" && return 0
    sleep 0.3
  done
  return 1
}

# console_keys KEYS...: types as at the keyboard (tmux send-keys words).
console_keys() { tmux -L "$console_socket" send-keys -t 0 "$@"; }

console_stop() {
  [ -n "$console_socket" ] && tmux -L "$console_socket" kill-server 2>/dev/null
  console_socket=""
}
