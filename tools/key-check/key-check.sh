#!/usr/bin/env bash
# Checks the keys a terminal emulator reports against what Windows gives for the same keys: the
# terminal on a virtual X display of its own, con32-keys in it, each key of a list typed as a real
# X key event (xdotool), and the line con32-keys shows for it compared with the Windows value.
#   key-check.sh [--terminal xterm|rxvt|kitty] [--keys FILE] [--work DIR] CON32-KEYS
# Prints each key that differs (or gave no event, or more than one), then "N of M exact"; exits 0
# when all were exact, 1 when some were not, 2 when it could not run. The list (FILE, by default
# the file keys beside this script) says for each key the state of Num Lock to type it in and the
# Windows value; its last key must end con32-keys (Esc).
# Needs Xvfb, xdotool, numlockx, xmodmap (x11-xserver-utils), script (util-linux) and the
# terminal: xterm, rxvt-unicode or kitty (which draws with OpenGL: Mesa's software renderer does).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
terminal=xterm keys_file=$here/keys work=""
while [ $# -gt 1 ]; do
  case $1 in
  --terminal) terminal=$2; shift 2 ;;
  --keys) keys_file=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '2,11s/^# \{0,1\}//p' "$0" >&2; exit 2; }
program=$(realpath -- "$1") || exit 2
keys_file=$(realpath -- "$keys_file") || exit 2
for tool in Xvfb xvfb-run xdotool numlockx xmodmap script; do
  command -v $tool >/dev/null || { echo "key-check: $tool is missing" >&2; exit 2; }
done
case $terminal in
xterm) command -v xterm >/dev/null ;;
rxvt) command -v urxvt >/dev/null ;;
kitty) command -v kitty >/dev/null ;;
*) echo "key-check: no such terminal: $terminal (xterm, rxvt or kitty)" >&2; exit 2 ;;
esac || { echo "key-check: $terminal is not installed" >&2; exit 2; }

if [ -z "${KEY_CHECK_DISPLAY:-}" ]; then
  # Always a display of its own: keys typed on a person's display would go to their windows.
  exec env KEY_CHECK_DISPLAY=1 xvfb-run -a -s '-screen 0 1280x1024x24' \
    bash "$0" --terminal "$terminal" --keys "$keys_file" --work "$work" "$program"
fi
export LC_ALL=C.UTF-8 SHELL=/bin/sh
unset XTERM_LOCALE XENVIRONMENT
made=""
if [ -z "$work" ]; then
  work=$(mktemp -d) || exit 2
  made=1
fi
mkdir -p "$work" && cd "$work" || exit 2
rm -f shown

# The list: key, Num Lock, Windows value.
names=() locks=() wanted=()
while read -r name lock value; do
  case $name in '' | '#'*) continue ;; esac
  case $lock in on | off) ;; *) echo "key-check: $keys_file: $name: Num Lock must be on or off" >&2; exit 2 ;; esac
  names+=("$name") locks+=("$lock") wanted+=("$value")
done <"$keys_file"
[ ${#names[@]} -gt 0 ] || { echo "key-check: $keys_file lists no key" >&2; exit 2; }

# Keys that the keyboard map lacks (é on a US map) get spare key codes first, so that xdotool does
# not change the map for them while the terminal reads keys. (xterm drops a non-ASCII key typed as
# the very first key soon after it has started, about one run in ten, into a program that only
# reads bytes as into con32-keys: the list begins with ASCII keys.)
mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" && $2 > 200 { print $2 }')
for name in "${names[@]}"; do
  sym=${name##*+}
  map=$(xmodmap -pke)
  grep -qw -- "$sym" <<<"$map" && continue
  [ ${#spare[@]} -gt 0 ] || { echo "key-check: no spare key code for $sym" >&2; exit 2; }
  xmodmap -e "keycode ${spare[0]} = $sym" || exit 2
  spare=("${spare[@]:1}")
done
numlockx off

# con32-keys in the terminal, under script, which keeps what it shows.
run="script -qfc $(printf %q "$program") $work/shown"
case $terminal in
xterm) xterm -geometry 100x40 -e sh -c "$run" 2>terminal.stderr & ;;
rxvt) urxvt -geometry 100x40 -e sh -c "$run" 2>terminal.stderr & ;;
kitty) kitty --config NONE -o clear_all_shortcuts=yes -o linux_display_server=x11 \
         sh -c "$run" 2>terminal.stderr & ;;
esac
term_pid=$!
trap 'kill $term_pid 2>/dev/null; [ -n "$made" ] && rm -rf "$work"' EXIT

give_up() {
  echo "key-check: $*" >&2
  [ -s terminal.stderr ] && sed 's/^/  /' terminal.stderr >&2
  exit 2
}

# wait_until TEST SECONDS: whether the shell test held within the time.
wait_until() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || return 1
    kill -0 $term_pid 2>/dev/null || return 1
    sleep 0.05
  done
}

window=""
# shellcheck disable=SC2016  # wait_until evaluates it afresh at each try, and it sets window
wait_until 'window=$(xdotool search --onlyvisible --pid "$term_pid" 2>/dev/null | head -n1); [ -n "$window" ]' 60 ||
  give_up "no window of $terminal within 60 s"
# Terminals ignore keys sent to a window: the window takes the focus, and keys go to it.
xdotool windowfocus --sync "$window" || give_up "$terminal's window took no focus"
wait_until 'grep -aq "Esc ends" shown 2>/dev/null' 60 || give_up "con32-keys showed no prompt within 60 s"

# The lines con32-keys showed for keys, without escape sequences.
key_lines() { grep -a 'state ' shown | sed 's/\x1b\[[0-9;?<>=]*[a-zA-Z~]//g; s/\x1b[=>]//g' | tr -d '\r'; }
count() { grep -ac 'state ' shown; }

exact=0 differ=() lock=off seen=0
for ((i = 0; i < ${#names[@]}; ++i)); do
  name=${names[i]}
  if [ "${locks[i]}" != "$lock" ]; then
    numlockx "${locks[i]}"
    lock=${locks[i]}
  fi
  xdotool key -- "$name" || give_up "xdotool could not type $name"
  # Each key waits for the line of the one before it: a poll drops keys typed ahead of it.
  if ! wait_until "[ \$(count) -gt $seen ]" "${KEY_CHECK_WAIT:-5}"; then
    differ+=("$name: no event (Windows: ${wanted[i]})")
    continue
  fi
  sleep 0.2  # a second event, if the key gave one
  now=$(count)
  got=$(key_lines | sed -n "$((seen + 1))p")
  if [ $((now - seen)) -gt 1 ]; then
    differ+=("$name: $((now - seen)) events, the first: $got (Windows: ${wanted[i]})")
  elif [ "$got" = "${wanted[i]}" ]; then
    exact=$((exact + 1))
  else
    differ+=("$name: $got (Windows: ${wanted[i]})")
  fi
  seen=$now
done
wait_until "! kill -0 $term_pid 2>/dev/null" 20 || differ+=("con32-keys did not end after the last key")

case $terminal in
xterm) version=$(xterm -version) ;;
rxvt) version=$(urxvt -help 2>&1 | head -n1) ;;
kitty) version=$(kitty --version) ;;
esac
echo "$version, ${#names[@]} keys:"
for d in "${differ[@]}"; do echo "  differs: $d"; done
echo "${exact} of ${#names[@]} exact"
[ $exact -eq ${#names[@]} ]
