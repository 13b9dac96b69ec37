#!/usr/bin/env bash
# platform-examples.sh CON32-RUN [OUT]: writes the examples of grading on the teachers' platforms
# for examples/assignment, whose students hand in NASM source for Windows (nasm-win32), as
# con32-run makes them: OUT/gradescope/setup.sh and run_autograder (the scripts of the
# autograder's zip) and OUT/github-classroom/classroom.yml (the template repository's workflow).
# CON32-RUN is a con32-run installed beside the Windows con32 (make install: PREFIX/bin/con32-run).
# OUT is examples/ by default; a test keeps the files there the same as these.
set -euo pipefail
{ [ $# -ge 1 ] && [ $# -le 2 ]; } || { echo "usage: platform-examples.sh CON32-RUN [OUT]" >&2; exit 2; }
runner=$1
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/examples}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$runner" --build nasm-win32 --gradescope-autograder "$work/autograder.zip" \
  --classroom-template "$work/template" "$root/examples/assignment" >/dev/null
mkdir -p "$out/gradescope" "$out/github-classroom"
python3 - "$work/autograder.zip" "$out/gradescope" <<'PYTHON'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in ("setup.sh", "run_autograder"):
        with open(f"{sys.argv[2]}/{name}", "wb") as f:
            f.write(z.read(name))
PYTHON
chmod 755 "$out/gradescope/setup.sh" "$out/gradescope/run_autograder"
cp "$work/template/.github/workflows/classroom.yml" "$out/github-classroom/classroom.yml"
