#!/usr/bin/env python3
"""A batch as a teacher with a course of many runs meets it, with programs of this system
(shell scripts, in the box): stopped by a signal or killed outright halfway, it keeps what had
finished, and --resume completes it to the reports of a whole batch; its shards merged are the
whole; a program that writes without end keeps every report and the terminal small; and a
terminal shows how far the batch has got.

Run by CTest with RUNNER (scripts/con32-run), PYTHON, WORK and, for the windows build, which
runs NothingOutlives alone (the rest is the same in every build), SUBMISSIONS."""
import csv
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCENARIOS = HERE / "scenarios"
WORK = Path(os.environ["WORK"])
RIGHT = (HERE / "native_subject.sh").read_text()
PROGRAMS = {
    "right": RIGHT,
    "wrong": RIGHT.replace("Hello", "Hullo"),
    "slow_a": "sleep 1\n" + RIGHT,
    "slow_b": "sleep 1\n" + RIGHT.replace("Hello", "Hi"),
    "slow_c": "sleep 1\n" + RIGHT,
    "silent": "sleep 2\n",
}
FLOOD = "#!/bin/sh\nprintf 'Name? '\nwhile :; do echo 'Hello, Ada! and on and on'; done\n"


def command(*args):
    return [os.environ["PYTHON"], os.environ["RUNNER"], *map(str, args)]


def run(*args, timeout=600):
    result = subprocess.run(command(*args), capture_output=True, text=True, timeout=timeout)
    return result.returncode, result.stdout + result.stderr


def programs(names=None):
    folder = WORK / "programs"
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for name, text in PROGRAMS.items():
        if names is None or name in names:
            path = folder / name
            path.write_text("#!/bin/sh\n" + text)
            path.chmod(0o755)
            paths.append(path)
    return paths


def reports(folder: Path):
    """The reports' options into folder."""
    folder.mkdir(parents=True, exist_ok=True)
    return ["--csv", folder / "table.csv", "--json", folder / "results.json", "--junit", folder / "junit.xml"]


def read(folder: Path):
    """The table and the JSON records, without what differs from one run to the next (times)."""
    with open(folder / "table.csv", newline="") as f:
        table = list(csv.reader(f))
    data = json.loads((folder / "results.json").read_text())
    for r in data["records"]:
        r.pop("time")
    return table, data


def run_records(work: Path) -> int:
    journal = work / "con32-run.journal"
    if not journal.exists():
        return 0
    return sum(1 for line in journal.read_text().splitlines() if '"kind": "run"' in line)


class Batches(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.programs = programs()
        status, cls.said = run("--jobs", 2, "--work", WORK / "whole", *reports(WORK / "whole-reports"),
                               "--each", *cls.programs, SCENARIOS)
        assert status == 1, cls.said
        cls.whole = read(WORK / "whole-reports")

    def test_a_batch_stopped_halfway_keeps_what_finished_and_resume_completes_it(self):
        cases = [("SIGINT", signal.SIGINT, 130), ("SIGTERM", signal.SIGTERM, 130), ("SIGHUP", signal.SIGHUP, 130),
                 ("SIGKILL", signal.SIGKILL, -signal.SIGKILL)]
        for name, sent, status in cases:
            with self.subTest(name):
                work, out = WORK / f"stopped-{name}", WORK / f"stopped-{name}-reports"
                options = ["--jobs", 2, "--work", work, *reports(out), "--each", *self.programs, SCENARIOS]
                process = subprocess.Popen(command(*options), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                           text=True)
                deadline = time.monotonic() + 300
                while run_records(work) < 3 and time.monotonic() < deadline and process.poll() is None:
                    time.sleep(0.2)
                process.send_signal(sent)
                said = process.communicate(timeout=300)[0]
                self.assertEqual(process.returncode, status, said)
                kept = run_records(work)
                self.assertGreaterEqual(kept, 3, said)
                self.assertLess(kept, 12, said)  # it was stopped halfway
                if sent != signal.SIGKILL:
                    table, data = read(out)
                    incomplete = f"incomplete: {kept} of 12 runs"
                    self.assertEqual(data["incomplete"], incomplete)
                    self.assertEqual(table[-1], [incomplete])
                    self.assertIn(f"({incomplete})", said.splitlines()[-2] + said.splitlines()[-1])
                status, said = run("--resume", *options)
                self.assertEqual(status, 1, said)
                self.assertEqual(sum(1 for line in said.splitlines() if line.startswith(("PASS", "FAIL"))), 12)
                self.assertEqual(read(out), self.whole)
                self.assertEqual(run_records(work), 12)  # the runs that had finished ran once

    def test_a_changed_program_runs_again_on_resume(self):
        work = WORK / "changed"
        shutil.copytree(WORK / "whole", work)
        changed = programs(["wrong"])[0]
        changed.write_text("#!/bin/sh\n" + RIGHT)
        try:
            status, said = run("--resume", "--work", work, *reports(WORK / "changed-reports"),
                               "--each", *self.programs, SCENARIOS)
            table, _ = read(WORK / "changed-reports")
            self.assertEqual(next(row for row in table if row[0] == "wrong")[1:3], ["pass", "pass"])
            self.assertEqual(run_records(work), 12 + 2)
        finally:
            changed.write_text("#!/bin/sh\n" + PROGRAMS["wrong"])

    def test_shards_merged_are_the_whole(self):
        folders = []
        for part in (1, 2, 3):
            folders.append(WORK / f"shard{part}")
            status, said = run("--shard", f"{part}/3", "--jobs", 2, "--work", folders[-1], "--each",
                               *self.programs, SCENARIOS)
            self.assertIn(status, (0, 1), said)
            self.assertLess(run_records(folders[-1]), 12)
        status, said = run("--merge", *folders, *reports(WORK / "merged-reports"))
        self.assertEqual(status, 1, said)
        self.assertEqual(read(WORK / "merged-reports"), self.whole)
        status, said = run("--merge", folders[0], folders[2], *reports(WORK / "partial-reports"))
        self.assertEqual(status, 2, said)
        self.assertIn("lack the batch's parts 2/3", said)


# A program that never ends, and leaves a process of its own behind that ignores hang-ups and
# has a session of its own, as a daemon would.
HANGS = ("#!/bin/sh\nprintf 'Name? '\nsetsid sh -c 'trap \"\" HUP INT TERM; while :; do sleep 1; done' &\n"
         "trap '' HUP INT TERM\nwhile :; do sleep 1; done\n")


def processes_of(token: str):
    """The processes whose command line or environment holds token (the programs' folder, which
    every pane's command names), with their command lines."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit() and int(entry.name) != os.getpid():
            try:
                texts = [(entry / name).read_bytes() for name in ("cmdline", "environ")]
                if any(token.encode() in text for text in texts):
                    found.append((int(entry.name), texts[0].replace(b"\0", b" ").decode(errors="replace")))
            except OSError:
                pass
    return found


def left_by(pid: int):
    """The run folders (/tmp/con32-run-*) and control groups (con32-run-PID-N) of the runner pid."""
    folders = []
    for folder in Path(tempfile.gettempdir()).glob("con32-run-*"):
        try:
            if (folder / ".con32-run-owner").read_text().split()[0] == str(pid):
                folders.append(folder)
        except (OSError, IndexError):
            pass
    groups = []
    for base, names, _ in os.walk("/sys/fs/cgroup"):
        if base.count("/") > 6:
            names[:] = []
            continue
        groups += [os.path.join(base, n) for n in names if n.startswith(f"con32-run-{pid}-")]
    return folders + groups


class NothingOutlives(unittest.TestCase):
    """With the build's programs where SUBMISSIONS names them (the windows build's, under Wine,
    whose server and services are processes of the runs too), else shell scripts."""

    def test_a_batch_stopped_at_any_moment_or_killed_leaves_nothing_running(self):
        folder = WORK / "outlives-programs"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        if os.environ.get("SUBMISSIONS"):
            hangs, right = folder / "hang.exe", folder / "right.exe"
            for program in (hangs, right):
                shutil.copy2(Path(os.environ["SUBMISSIONS"]) / program.name, program)
        else:
            hangs, right = folder / "hangs", folder / "right"
            hangs.write_text(HANGS)
            right.write_text("#!/bin/sh\n" + RIGHT)
            for program in (hangs, right):
                program.chmod(0o755)
        # Every process of the runs has the programs' folder or a run folder of the batches in
        # its command line or environment (HOME, in a box).
        token = str(WORK / "outlives-")
        # From before the runner has begun (its start, its checks) through a run's start (a pane
        # coming up) to runs going on.
        cases = [(signal.SIGINT, delay) for delay in (0.0, 0.3, 0.6, 1.0, 1.5, 2.5, 4.0)]
        cases += [(signal.SIGKILL, delay) for delay in (0.6, 1.5, 3.0)]
        for sent, delay in cases:
            with self.subTest(signal=sent.name, delay=delay):
                work = WORK / f"outlives-{sent.name}-{delay}"
                shutil.rmtree(work, ignore_errors=True)
                options = ["--jobs", 2, "--work", work, "--csv", work.with_suffix(".csv"), "--each", hangs, right,
                           SCENARIOS]
                process = subprocess.Popen(command(*options), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                           text=True)
                time.sleep(delay)
                process.send_signal(sent)
                said = process.communicate(timeout=120)[0]
                # A signal that comes while the interpreter itself starts (on a loaded machine,
                # as late as 0.3 s) ends it with Python's own fatal error, before any of
                # con32-run's code has run; from then on, con32-run's handling shows no traceback.
                if "Fatal Python error: init_import_site" not in said:
                    self.assertNotIn("Traceback", said)
                deadline = time.monotonic() + 5
                while (processes_of(token) or left_by(process.pid)) and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(processes_of(token), [], said)
                self.assertEqual(left_by(process.pid), [], said)
        # A batch killed once a run has finished: what had finished stays, and the rest is run.
        work = WORK / "outlives-resumed"
        shutil.rmtree(work, ignore_errors=True)
        process = subprocess.Popen(command("--jobs", 2, "--work", work, "--csv", work.with_suffix(".csv"), "--each",
                                           hangs, right, SCENARIOS),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while run_records(work) == 0 and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        process.kill()
        process.wait()
        self.assertGreater(run_records(work), 0, "no run had finished in 120 s")
        status, said = run("--resume", "--jobs", 2, "--work", work, "--csv", work.with_suffix(".csv"),
                           "--each", hangs, right, SCENARIOS)
        self.assertEqual(status, 1, said)
        self.assertEqual(run_records(work), 4, said)
        self.assertEqual(processes_of(token), [])


class Flood(unittest.TestCase):
    def test_a_program_that_writes_without_end_keeps_every_report_small(self):
        flood = WORK / "flood" / "flood"
        flood.parent.mkdir(parents=True, exist_ok=True)
        flood.write_text(FLOOD)
        flood.chmod(0o755)
        out = WORK / "flood-reports"
        # The scenarios with a shorter time limit: the flood in the pane goes on until it.
        scenarios = WORK / "flood-scenarios"
        scenarios.mkdir(exist_ok=True)
        for scenario in SCENARIOS.glob("*.scenario"):
            text = scenario.read_text()
            self.assertIn("\ntimeout 30s\n", text, scenario)
            (scenarios / scenario.name).write_text(text.replace("\ntimeout 30s\n", "\ntimeout 5s\n"))
        status, said = run("--work", WORK / "flood-work", *reports(out), "--html", out / "page.html",
                           "--gradescope", out / "gradescope", "--each", flood, programs(["right"])[0], scenarios)
        self.assertEqual(status, 1, said)
        self.assertIn("output over 1 MiB", said)
        sizes = {str(p.relative_to(out)): p.stat().st_size for p in out.rglob("*") if p.is_file()}
        self.assertEqual(sorted(sizes), ["gradescope/results.json", "junit.xml", "page.html", "results.json",
                                         "table.csv"])
        for name, size in sizes.items():
            self.assertLess(size, 200 << 10, name)
        self.assertLess(len(said.encode()), 200 << 10)
        # The whole output stays in the run's folder.
        kept = WORK / "flood-work" / "flood" / "piped" / "con32-run.stdout"
        self.assertGreaterEqual(kept.stat().st_size, 1 << 20)


class Terminal(unittest.TestCase):
    def test_a_terminal_shows_how_far_the_batch_has_got(self):
        socket = WORK / "tmux-status"
        pane = ["tmux", "-S", str(socket), "-f", "/dev/null"]
        runner = " ".join(f"'{a}'" for a in command("--work", WORK / "status-work", "--csv", WORK / "status.csv",
                                                    "--each", *programs(["slow_a", "slow_b", "slow_c"]), SCENARIOS))
        subprocess.run(pane + ["new-session", "-d", "-x", "120", "-y", "30", f"{runner}; sleep 60"], check=True)
        try:
            seen = set()
            deadline = time.monotonic() + 300
            while time.monotonic() < deadline:
                screen = subprocess.run(pane + ["capture-pane", "-p"], capture_output=True, text=True).stdout
                seen |= {line.strip() for line in screen.splitlines() if line.startswith("[")}
                if "table written" in screen:
                    break
                time.sleep(0.3)
            counts = [line for line in seen if " runs] " in line]
            self.assertTrue(any(line.startswith("[1/6 runs]") or line.startswith("[2/6 runs]") for line in counts),
                            seen)
            self.assertTrue(any("left" in line for line in counts), seen)
            final = subprocess.run(pane + ["capture-pane", "-p"], capture_output=True, text=True).stdout
            self.assertNotIn(" runs] ", final)  # the status line goes once the batch is over
        finally:
            subprocess.run(pane + ["kill-server"], capture_output=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
