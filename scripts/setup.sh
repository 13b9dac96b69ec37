#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian machine, and nothing when it is all there:
# a second run installs nothing and changes nothing. Run as root (CI does); otherwise it uses
# sudo when it has to change something.
#
# What it may change on the machine: the i386 architecture added to dpkg, the packages below,
# the release's backports suite as an apt source (con32-backports.list) and asmc-linux from it,
# and, only where the kernel runs no i386 code itself, qemu-user from that suite and a
# binfmt_misc entry for i386 programs.
#
# Every way it stops says why: the command that failed and what that command printed.
set -Eeuo pipefail
shopt -s inherit_errexit  # a command that fails inside $(...) stops the script too

# SETUP_ROOT puts the system's files under another folder, for the set-up's own tests; the
# commands come from PATH, where those tests put stand-ins.
root="${SETUP_ROOT:-}"

packages=(
  cmake make g++ g++-multilib binutils
  g++-mingw-w64-i686 nasm lld llvm
  googletest
  wine wine32:i386 wine64
  tmux python3 python3-venv python3-setuptools python3-wheel
  xvfb xauth xdotool bubblewrap xterm chromium debootstrap lintian
  clang libclang-rt-14-dev
  clang-format flake8 shellcheck
)
# The MASM-syntax assembler of the MASM example; Debian has it only in the backports suite.
backported=asmc-linux

# A command that fails unexpectedly ends the script with its line and text; commands whose
# output is kept quiet go through `quietly`, which shows that output when they fail.
trap 'status=$?; echo "setup: stopped (status $status) at line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
  echo "setup: $*" >&2
  exit 1
}

# quietly COMMAND...: runs COMMAND with its output held back; when it fails, says which command
# it was and shows what it printed, then stops.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 </dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    echo "setup: this command failed (status $status): $*" >&2
    sed 's/^/    /' "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null ||
    fail "not running as root, and sudo is not installed: run this as root (or install sudo)"
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
updated=""
[ -r "$root/etc/os-release" ] || fail "$root/etc/os-release is missing: this is not a Debian machine"
# shellcheck source=/dev/null  # the machine's own file
codename=$(. "$root/etc/os-release" && echo "${VERSION_CODENAME:-}")

# apt_install [-t RELEASE] PACKAGE...: one index update per run, the first time it is needed.
apt_install() {
  echo "setup: installing $*"
  local foreign
  foreign=$(dpkg --print-foreign-architectures)
  if ! grep -qx i386 <<<"$foreign"; then
    quietly "${sudo[@]}" dpkg --add-architecture i386
    updated=""
  fi
  if [ -z "$updated" ]; then
    quietly "${sudo[@]}" apt-get update -q
    updated=yes
  fi
  quietly "${sudo[@]}" apt-get install -y -q --no-install-recommends "$@"
}

# The backports suite of this Debian release, on the mirror the machine's sources already name.
add_backports() {
  local targets site
  [ -n "$codename" ] || fail "cannot tell this Debian release (no VERSION_CODENAME in /etc/os-release)"
  # shellcheck disable=SC2016  # apt's own placeholders, not the shell's
  targets=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(SITE)')
  if awk -v r="$codename-backports" '$2 == r { found = 1 } END { exit !found }' <<<"$targets"; then
    return 0
  fi
  site=$(awk -v r="$codename" '$1 == "deb" && $2 == r { print $3; exit }' <<<"$targets")
  [ -n "$site" ] || fail "no apt source names the $codename release, so there is no mirror to" \
                         "take $codename-backports from: add one to /etc/apt/sources.list"
  echo "setup: adding $codename-backports from $site"
  echo "deb $site $codename-backports main" |
    "${sudo[@]}" tee "$root/etc/apt/sources.list.d/con32-backports.list" >/dev/null
  updated=""
}

# The packages installed, by name: one query for all of them (dpkg-query takes a quarter of a
# second a call). The query lists every package dpkg knows, as naming packages would make it
# fail when one of them is unknown, as wine32:i386 is before the i386 architecture is added.
# Packages of the machine's own architecture may carry it as a suffix (Multi-Arch: same).
installed_packages() {
  local native listing
  native=$(dpkg --print-architecture)
  listing=$(dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n')
  awk -v native=":$native" '$2 == "installed" { sub(native "$", "", $1); print $1 }' <<<"$listing"
}

present=$(installed_packages)
missing=()
for p in "${packages[@]}"; do grep -qxF -- "$p" <<<"$present" || missing+=("$p"); done
# The suite goes in before the one index update that serves both installs.
grep -qxF -- "$backported" <<<"$present" || add_backports
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
grep -qxF -- "$backported" <<<"$present" || apt_install -t "$codename-backports" "$backported"

# --- i386 programs -------------------------------------------------------------------------
# Both builds make i386 programs: the host tests run as 32-bit Linux programs, and Wine's loader
# for 32-bit Windows programs is one too. Some virtual machines run no 32-bit code at all; there
# the kernel hands i386 programs to qemu's user-mode emulator (binfmt_misc, registered once per
# boot). It must be a current qemu: the one of Debian 12's own release spends about a minute at
# the start of every Wine process, the one of its backports suite well under a second.
binfmt=$root/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
qemu=/usr/bin/qemu-i386
elf_i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
elf_i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# The probe that tells whether this kernel runs i386 code itself: a three-instruction program
# that exits with 42. A probe that cannot be built tells nothing, and stops the set-up instead of
# passing for "no".
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
build_i386_probe() {
  local out
  # shellcheck disable=SC2016  # assembly: $1 and $42 are its immediates
  printf '.globl _start\n_start: movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' >"$probe_dir/probe.s"
  if ! out=$(as --32 -o "$probe_dir/probe.o" "$probe_dir/probe.s" 2>&1 &&
             ld -m elf_i386 -o "$probe_dir/probe" "$probe_dir/probe.o" 2>&1); then
    echo "setup: cannot build the i386 probe with as and ld (binutils), so cannot tell whether" \
         "this machine runs i386 code:" >&2
    # shellcheck disable=SC2001  # every line indented, as quietly shows a command's output
    sed 's/^/    /' <<<"$out" >&2
    exit 1
  fi
}

# Run while no emulator is registered for i386 programs.
runs_i386_natively() {
  local status=0
  "$probe_dir/probe" 2>/dev/null || status=$?
  [ "$status" -eq 42 ]
}

# A qemu-user of version 9 or later (Debian ships it with static binaries as /usr/bin/qemu-*).
current_qemu() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Status} ${Version}' qemu-user 2>/dev/null) || return 1
  [ "${state%% *}" = installed ] && dpkg --compare-versions "${state#* }" ge 1:9 &&
    [ -x "$root$qemu" ]
}

registered_here() {
  [ -e "$entry" ] && grep -qx enabled "$entry" && grep -qx "interpreter $qemu" "$entry"
}

if registered_here && current_qemu; then
  :  # set up by an earlier run: emulated, with the current emulator
else
  native=""
  build_i386_probe
  if [ -e "$entry" ] && grep -qx enabled "$entry"; then
    # Some other emulator is registered: judge the kernel with it switched off for a moment.
    echo 0 | "${sudo[@]}" tee "$entry" >/dev/null
    if runs_i386_natively; then native=yes; fi
    echo 1 | "${sudo[@]}" tee "$entry" >/dev/null
  else
    if runs_i386_natively; then native=yes; fi
  fi
  if [ -z "$native" ]; then
    echo "setup: this machine runs no i386 code itself; i386 programs will run through qemu-user"
    if ! current_qemu; then
      add_backports
      apt_install -t "$codename-backports" qemu-user
      current_qemu || fail "qemu-user from $codename-backports is not version 9 or later"
    fi
    [ -e "$binfmt/register" ] || quietly "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
    if ! registered_here; then
      echo "setup: running i386 programs through $qemu"
      # With the F flag the kernel keeps the old emulator open: the old entry goes first.
      if [ -e "$entry" ]; then echo -1 | "${sudo[@]}" tee "$entry" >/dev/null; fi
      printf '%s' ":qemu-i386:M::$elf_i386_magic:$elf_i386_mask:$qemu:F" |
        "${sudo[@]}" tee "$binfmt/register" >/dev/null
    fi
    "$root/usr/lib/wine/wine" --version >/dev/null 2>&1 ||
      fail "i386 programs cannot run here, even through $qemu ($root/usr/lib/wine/wine --version fails)"
  fi
fi

# --- The box -------------------------------------------------------------------------------
# con32-run runs each program in a box (bubblewrap), which needs a kernel that lets root make
# namespaces: a plain chroot and some containers refuse it. Tried once; where it is refused, one
# line says so (make demo runs without it, but most tests run programs in it).
if ! refused=$(bwrap --ro-bind / / --unshare-all --die-with-parent true 2>&1 </dev/null); then
  echo "setup: programs cannot run in con32-run's box here (${refused%%$'\n'*}): the tests that" \
       "run programs in it will fail; they need a kernel that lets root make namespaces, which a" \
       "plain chroot does not"
fi
