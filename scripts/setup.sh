#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian machine, and nothing when it is all there.
# Run as root (CI does); otherwise it uses sudo when it has to install.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib
  g++-mingw-w64-i686 nasm
  googletest
  wine wine32:i386
  tmux xvfb xauth xdotool
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

install() {
  echo "setup: installing $*"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    updated=""
  fi
  if [ -z "${updated:-}" ]; then
    $sudo apt-get update -qq
    updated=yes
  fi
  $sudo apt-get install -y -qq --no-install-recommends "$@" </dev/null >/dev/null
}

[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"

# Both builds make i386 programs: the host tests run as 32-bit Linux programs and Wine's loader
# is one too. Some virtual machines run no 32-bit code; there the kernel hands i386 programs to
# qemu's user-mode emulator, registered once per boot.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed' ||
    install qemu-user-static
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$binfmt/qemu-i386" ]; then
    echo "setup: running i386 programs through qemu-i386"
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
      $sudo tee "$binfmt/register" >/dev/null
  fi
  /usr/lib/wine/wine --version >/dev/null 2>&1 || { echo "setup: i386 programs cannot run here" >&2; exit 1; }
fi
