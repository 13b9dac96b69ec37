#!/usr/bin/env python3
"""What a large batch costs the runner, printed and never asserted: 200 runs (50 programs, 4
scenarios) of quick programs of this system (shell scripts, in the box), most right, some
wrong, one that writes without end and one that hangs, at --jobs 2: the batch's time, the time
a run, the runner's peak memory and the size of each report; then the same batch stopped with
SIGINT halfway and resumed, and whether its reports are those of the batch run whole.

    python3 bench/batch.py [FOLDER]      (FOLDER: where it works, build/bench-batch by default)

Needs tmux and bubblewrap (make test's set-up installs them); RUNNER names another con32-run."""
import csv
import json
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RUNNER = os.environ.get("RUNNER", str(ROOT / "scripts" / "con32-run"))
FOLDER = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "bench-batch").absolute()
RIGHT = "printf 'Name? '\nread -r name\nprintf 'Hello, %s!\\r\\n' \"$name\"\n"
PROGRAMS = {f"right{k:02d}": RIGHT for k in range(40)}
PROGRAMS.update({f"wrong{k}": RIGHT.replace("Hello", "Hullo") for k in range(8)})
PROGRAMS["flood"] = "printf 'Name? '\nwhile :; do echo 'Hello, Ada! and on'; done\n"
PROGRAMS["hang"] = "sleep 600\n"
SCENARIOS = {
    "typed": 'timeout 10s\nwait "Name?"\nline "Ada"\nscreen\n| Name? Ada\n| Hello, Ada!\nexit 0\n',
    "piped": 'stdin pipe "Ada\\n"\nstdout captured\ntimeout 10s\noutput\n| Name? Hello, Ada!\\r\\n\nexit 0\n',
    "file": 'stdin text "Bob\\n"\nstdout captured\ntimeout 10s\noutput\n| Name? Hello, Bob!\\r\\n\nexit 0\n',
    "points": 'points 2\nstdin text "Cy\\n"\ntimeout 10s\nscreen\n| Name? Hello, Cy!\nexit 0\n',
}
REPORTS = {"--csv": "table.csv", "--json": "results.json", "--junit": "junit.xml", "--html": "page.html"}


def prepare() -> list:
    shutil.rmtree(FOLDER, ignore_errors=True)
    (FOLDER / "programs").mkdir(parents=True)
    (FOLDER / "scenarios").mkdir()
    for name, text in PROGRAMS.items():
        path = FOLDER / "programs" / name
        path.write_text("#!/bin/sh\n" + text)
        path.chmod(0o755)
    for name, text in SCENARIOS.items():
        (FOLDER / "scenarios" / f"{name}.scenario").write_text(text)
    return sorted((FOLDER / "programs").iterdir())


def batch(name: str, programs: list, *extra, stop_after: int = 0):
    """Runs the batch into FOLDER/name; its time, the runner's peak memory (KiB) and what it
    printed. stop_after: SIGINT once that many runs are in the journal."""
    work, out = FOLDER / name / "work", FOLDER / name / "reports"
    out.mkdir(parents=True, exist_ok=True)
    options = [opt for option, file in REPORTS.items() for opt in (option, str(out / file))]
    argv = [sys.executable, RUNNER, "--jobs", "2", "--work", str(work), *options, "--gradescope",
            str(out / "gradescope"), *extra, "--each", *map(str, programs), str(FOLDER / "scenarios")]
    started = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    peak = 0
    journal = work / "con32-run.journal"
    while process.poll() is None:
        try:
            status = Path(f"/proc/{process.pid}/status").read_text()
            peak = max(peak, int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmHWM"))))
        except (OSError, StopIteration):
            pass
        if stop_after and journal.exists() and journal.read_text().count('"kind": "run"') >= stop_after:
            process.send_signal(signal.SIGINT)
            stop_after = 0
        time.sleep(0.2)
    said = process.communicate()[0]
    return time.monotonic() - started, peak, said


def read(folder: Path):
    """The table and each record's verdict: what a stopped and resumed batch must give as the
    whole one did (a screen that a program filled without end is caught where it stood)."""
    with open(folder / "table.csv", newline="") as f:
        table = list(csv.reader(f))
    data = json.loads((folder / "results.json").read_text())
    verdicts = [(r["program"], r["scenario"], r["verdict"], r["reasons"], r["earned"]) for r in data["records"]]
    return table, verdicts


def main() -> None:
    programs = prepare()
    runs = len(programs) * len(SCENARIOS)
    seconds, peak, said = batch("whole", programs)
    print(f"{runs} runs ({len(programs)} programs x {len(SCENARIOS)} scenarios) at --jobs 2: {seconds:.1f} s, "
          f"{seconds / runs:.2f} s a run; the runner's peak memory {peak / 1024:.1f} MiB")
    print(f"  {said.strip().splitlines()[-1]}; printed {len(said.encode()) / 1024:.1f} KiB")
    out = FOLDER / "whole" / "reports"
    for path in sorted(out.rglob("*")):
        if path.is_file():
            print(f"  {path.relative_to(out)}: {path.stat().st_size / 1024:.1f} KiB")
    first, _, said = batch("stopped", programs, stop_after=runs // 2)
    print(f"stopped with SIGINT after {runs // 2} runs: {first:.1f} s, then {said.strip().splitlines()[-1]}")
    second, _, said = batch("stopped", programs, "--resume")
    same = read(FOLDER / "stopped" / "reports") == read(out)
    print(f"resumed: {second:.1f} s ({first + second:.1f} s in all); "
          f"the table and the verdicts those of the whole batch: {'yes' if same else 'NO'}")


if __name__ == "__main__":
    main()
