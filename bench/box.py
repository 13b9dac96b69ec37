#!/usr/bin/env python3
"""What the box costs a graded run, printed, never asserted: one scenario run boxed and bare,
alternating, RUNS times each (default 7), and the medians of the runner's whole time (its own
start, the console's, the program's, the steps and the checks), their difference and ratio, and what the difference comes to for a batch of forty programs with
three scenarios each at --jobs 2. Bare Windows runs find Wine's server up (a session), as
they would on a teacher's machine that runs Wine anyway; a boxed run starts its own.

Run after `make windows linux`: bench/box.py"""
import os
import re
import statistics
import subprocess
import sys
import time
from pathlib import Path

root = Path(__file__).resolve().parent.parent
runs = int(os.environ.get("RUNS", "7"))
os.environ["WINEPREFIX"] = str(root / "build" / "wineprefix")
os.environ["WINEDEBUG"] = "-all"
scenario = root / "tests" / "runner" / "scenarios" / "greeting.scenario"
programs = [("Windows program under Wine", root / "build/windows/tests/runner/submissions/right.exe"),
            ("Linux program", root / "tests/runner/native_subject.sh")]


def run_seconds(program: Path, boxed: bool) -> float:
    args = [sys.executable, str(root / "scripts" / "con32-run"), "--program", str(program), str(scenario)]
    if not boxed:
        args.insert(2, "--no-sandbox")
    started = time.monotonic()
    out = subprocess.run(args, capture_output=True, text=True).stdout
    seconds = time.monotonic() - started
    if not re.search(r"^PASS greeting ", out, re.M):
        sys.exit(f"the run did not pass:\n{out}")
    return seconds


missing = [str(p) for _, p in programs if not p.exists()]
if missing:
    sys.exit(f"build first (make windows): {', '.join(missing)}")
subprocess.run([str(root / "scripts" / "wine-session.sh"), "start"], check=True, capture_output=True)
try:
    print(f"one run of {scenario.name}, median of {runs} alternating runs each:")
    for title, program in programs:
        boxed, bare = [], []
        for _ in range(runs):
            boxed.append(run_seconds(program, True))
            bare.append(run_seconds(program, False))
        b, n = statistics.median(boxed), statistics.median(bare)
        batch = (b - n) * 40 * 3 / 2
        print(f"  {title}: boxed {b:.2f} s, bare {n:.2f} s: {b - n:+.2f} s a run "
              f"(ratio {b / n:.2f}); forty programs, three scenarios, --jobs 2: {batch:+.0f} s")
finally:
    subprocess.run([str(root / "scripts" / "wine-session.sh"), "stop"], capture_output=True)
