#!/usr/bin/env bash
# Gradescope runs this once, as root, when it builds the autograder's image (Ubuntu 22.04), with
# the autograder's zip unpacked in /autograder/source: setup.sh, run_autograder, con32-run (the
# one file con32 installs as bin/con32-run) and scenarios/ (the assignment's scenarios).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update
# Python and tmux for every run, bubblewrap for the box the programs run in, Wine for Windows
# programs (wine32 runs the 32-bit ones).
apt-get install -y --no-install-recommends python3 tmux bubblewrap wine wine64 wine32:i386
install -m 755 /autograder/source/con32-run /usr/local/bin/con32-run
# The Wine prefix of boxed runs, made once here instead of in every submission's run.
con32-run --make-wine-prefix
