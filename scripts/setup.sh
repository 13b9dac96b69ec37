#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian machine, and nothing when it is all there:
# a second run installs nothing and changes nothing. Run as root (CI does); otherwise it uses
# sudo when it has to change something.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib binutils
  g++-mingw-w64-i686 nasm
  googletest
  wine wine32:i386 wine64
  tmux python3 xvfb xauth xdotool
  clang libclang-rt-14-dev
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=""
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# apt_install [-t RELEASE] PACKAGE...: one index update per run, the first time it is needed.
apt_install() {
  echo "setup: installing $*"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    updated=""
  fi
  if [ -z "$updated" ]; then
    $sudo apt-get update -qq
    updated=yes
  fi
  $sudo apt-get install -y -qq --no-install-recommends "$@" </dev/null >/dev/null
}

# One query for the whole list: dpkg-query takes a quarter of a second a call.
# Packages of the machine's own architecture may carry it as a suffix (Multi-Arch: same).
present=$(dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
  awk -v native=":$(dpkg --print-architecture)" '$2 == "installed" { sub(native "$", "", $1); print $1 }')
missing=()
for p in "${packages[@]}"; do grep -qxF -- "$p" <<<"$present" || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"

# --- i386 programs -------------------------------------------------------------------------
# Both builds make i386 programs: the host tests run as 32-bit Linux programs, and Wine's loader
# for 32-bit Windows programs is one too. Some virtual machines run no 32-bit code at all; there
# the kernel hands i386 programs to qemu's user-mode emulator (binfmt_misc, registered once per
# boot). It must be a current qemu: the one of Debian 12's own release spends about a minute at
# the start of every Wine process, the one of its backports suite well under a second.
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/qemu-i386
qemu=/usr/bin/qemu-i386
elf_i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
elf_i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# Whether this kernel runs i386 code itself: a three-instruction program that exits with 42,
# run while no emulator is registered for it.
runs_i386_natively() {
  local dir status
  dir=$(mktemp -d)
  printf '.globl _start\n_start: movl $1, %%eax\n movl $42, %%ebx\n int $0x80\n' |
    as --32 -o "$dir/probe.o" - && ld -m elf_i386 -o "$dir/probe" "$dir/probe.o"
  status=0
  "$dir/probe" 2>/dev/null || status=$?
  rm -rf "$dir"
  [ "$status" -eq 42 ]
}

# A qemu-user of version 9 or later (Debian ships it with static binaries as /usr/bin/qemu-*).
current_qemu() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Status} ${Version}' qemu-user 2>/dev/null) || return 1
  [ "${state%% *}" = installed ] && dpkg --compare-versions "${state#* }" ge 1:9 && [ -x "$qemu" ]
}

# The backports suite of this Debian release, on the mirror the machine's sources already name.
add_backports() {
  local site
  [ -n "$codename" ] || { echo "setup: cannot tell this Debian release" >&2; return 1; }
  if apt-get indextargets --no-release-info --format '$(RELEASE)' | grep -qx "$codename-backports"; then
    return 0
  fi
  site=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(SITE)' |
    awk -v r="$codename" '$1 == "deb" && $2 == r { print $3; exit }')
  [ -n "$site" ] || { echo "setup: no apt source names the $codename release" >&2; return 1; }
  echo "setup: adding $codename-backports from $site"
  echo "deb $site $codename-backports main" |
    $sudo tee /etc/apt/sources.list.d/con32-backports.list >/dev/null
  updated=""
}

registered_here() {
  [ -e "$entry" ] && grep -qx enabled "$entry" && grep -qx "interpreter $qemu" "$entry"
}

if registered_here && current_qemu; then
  :  # set up by an earlier run: emulated, with the current emulator
else
  native=""
  if [ -e "$entry" ] && grep -qx enabled "$entry"; then
    # Some other emulator is registered: judge the kernel with it switched off for a moment.
    echo 0 | $sudo tee "$entry" >/dev/null
    runs_i386_natively && native=yes
    echo 1 | $sudo tee "$entry" >/dev/null
  else
    runs_i386_natively && native=yes
  fi
  if [ -z "$native" ]; then
    if ! current_qemu; then
      add_backports
      apt_install -t "$codename-backports" qemu-user
    fi
    [ -e "$binfmt/register" ] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
    if ! registered_here; then
      echo "setup: running i386 programs through $qemu"
      # With the F flag the kernel keeps the old emulator open: the old entry goes first.
      [ -e "$entry" ] && echo -1 | $sudo tee "$entry" >/dev/null
      printf '%s' ":qemu-i386:M::$elf_i386_magic:$elf_i386_mask:$qemu:F" |
        $sudo tee "$binfmt/register" >/dev/null
    fi
    /usr/lib/wine/wine --version >/dev/null 2>&1 ||
      { echo "setup: i386 programs cannot run here, even through $qemu" >&2; exit 1; }
  fi
fi
