#!/usr/bin/env python3
"""What confinement costs a graded run, printed, never asserted: one scenario run in the box,
as the grader's user (as root, with bwrap hidden from the runner in a mount namespace of this
bench's own, as in a container that refuses the box) and bare, in turn, RUNS times each (default
7), and the medians of the runner's whole time (its own start, the console's, the program's, the
steps and the checks), and what the differences come to for a batch of forty programs with three
scenarios each (at --jobs 2 for the box and bare; the grader's user runs one at a time). Bare
Windows runs find Wine's server up (a session), as they would on a teacher's machine that runs
Wine anyway; a boxed run, and one as the grader's user, starts its own.

Run after `make windows linux`: bench/box.py (the grader's user only as root)."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

root = Path(__file__).resolve().parent.parent
runs = int(os.environ.get("RUNS", "7"))
os.environ["WINEPREFIX"] = str(root / "build" / "wineprefix")
os.environ["WINEDEBUG"] = "-all"
programs = [("Windows program under Wine", root / "build/windows/tests/runner/submissions/right.exe"),
            ("Linux program", root / "tests/runner/native_subject.sh")]
# The grader's user may read neither the scenario nor the program where they are: copies in a
# folder of root's alone.
private = Path(tempfile.mkdtemp(prefix="box-bench-"))
scenario = private / "greeting.scenario"
shutil.copy(root / "tests" / "runner" / "scenarios" / "greeting.scenario", scenario)
BWRAP = shutil.which("bwrap")


def run_seconds(program: Path, mode: str) -> float:
    args = [sys.executable, str(root / "scripts" / "con32-run"), "--program", str(program), str(scenario)]
    if mode == "bare":
        args.insert(2, "--no-sandbox")
    if mode == "grader":
        hidden = " ".join(f"'{a}'" for a in args)
        args = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                f"mount --bind /dev/null {BWRAP} && exec {hidden}"]
    started = time.monotonic()
    out = subprocess.run(args, capture_output=True, text=True).stdout
    seconds = time.monotonic() - started
    if not re.search(r"^PASS greeting ", out, re.M):
        sys.exit(f"the run ({mode}) did not pass:\n{out}")
    if mode == "grader" and "as the grader's user" not in out:
        sys.exit(f"the run did not go as the grader's user:\n{out}")
    return seconds


missing = [str(p) for _, p in programs if not p.exists()]
if missing:
    sys.exit(f"build first (make windows): {', '.join(missing)}")
modes = ["box", "bare"] + (["grader"] if os.geteuid() == 0 and BWRAP else [])
subprocess.run([str(root / "scripts" / "wine-session.sh"), "start"], check=True, capture_output=True)
try:
    print(f"one run of {scenario.name}, median of {runs} runs in each mode, in turn:")
    for title, program in programs:
        copy = private / program.name
        shutil.copy(program, copy)
        times = {mode: [] for mode in modes}
        if "grader" in modes:
            run_seconds(copy, "grader")  # the grader's user and its Wine prefix, made once
        for _ in range(runs):
            for mode in modes:
                times[mode].append(run_seconds(copy, mode))
        median = {mode: statistics.median(t) for mode, t in times.items()}
        bare = median["bare"]
        shown = [f"bare {bare:.2f} s"]
        for mode, jobs in (("box", 2), ("grader", 1)):
            if mode in median:
                batch = (median[mode] * 40 * 3 / jobs) - (bare * 40 * 3 / 2)
                name = "in the box" if mode == "box" else "as the grader's user"
                shown.append(f"{name} {median[mode]:.2f} s ({median[mode] - bare:+.2f} s a run; forty programs, "
                             f"three scenarios: {batch:+.0f} s at --jobs {jobs})")
        print(f"  {title}: " + "; ".join(shown))
finally:
    subprocess.run([str(root / "scripts" / "wine-session.sh"), "stop"], capture_output=True)
    shutil.rmtree(private, ignore_errors=True)
