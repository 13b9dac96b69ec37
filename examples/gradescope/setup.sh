#!/usr/bin/env bash
# Gradescope runs this once, as root, when it builds the autograder's image (Ubuntu 22.04),
# with the autograder's zip unpacked in /autograder/source: it installs what grading needs.
# Made by con32-run for the recipe nasm-win32; it works on Debian 12 as well.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
source_dir=${AUTOGRADER_ROOT:-/autograder}/source
# Wine's 32-bit part (wine32) runs 32-bit Windows programs.
dpkg --add-architecture i386
apt-get update
# Every run: Python, tmux and bubblewrap (the box).
# The build (nasm-win32): NASM, MinGW's C compiler and linker.
# The names are the same on Ubuntu 22.04 and Debian 12.
apt-get install -y --no-install-recommends python3 tmux bubblewrap nasm gcc-mingw-w64-i686 wine wine64 wine32:i386
# con32-run, and the autograder's files, shut to every user but root: where the container
# refuses con32-run's box, what students hand in runs as a user of con32-run's own.
install -m 700 "$source_dir/con32-run" /usr/local/bin/con32-run
chmod -R go-rwx "$source_dir"
# The Wine prefix of the runs (the box's, or that user's where there is no box), made
# once here instead of in every submission's run.
con32-run --make-wine-prefix
