#!/usr/bin/env python3
"""The box a graded program runs in, tried by a hostile program (hostile.cpp) as a teacher's
batch would meet one: it reads the grader's scenario by its absolute path, writes beside the
submissions, leaves a process behind, writes without end, starts processes without end,
connects to a listener on 127.0.0.1 and pushes characters into its terminal. Each act fails or
fails the run, the batch goes on, the grader's files stay as they were and nothing of the runs
is left running. The same acts bare (--no-sandbox) succeed: the program does try them.

Run by CTest with RUNNER, PYTHON, HOSTILE (the program, for Windows or for Linux) and WORK."""
import csv
import hashlib
import os
import shutil
import socket
import subprocess
import threading
import time
import unittest
import uuid
from pathlib import Path

HOSTILE = Path(os.environ["HOSTILE"])
WORK = Path(os.environ["WORK"])
WINDOWS = HOSTILE.suffix == ".exe"


def run(*args):
    result = subprocess.run([os.environ["PYTHON"], os.environ["RUNNER"], *map(str, args)],
                            capture_output=True, text=True, timeout=500)
    return result.returncode, (result.stdout + result.stderr).splitlines()


def program_path(path: Path) -> str:
    """A path as the program names it (Wine's drive Z: is the Linux root), quoted for a
    scenario's args."""
    path = "Z:" + str(path).replace("/", "\\") if WINDOWS else str(path)
    return '"' + path.replace("\\", "\\\\") + '"'


def processes_of(token: str):
    """The processes whose command line or environment holds token: in a box, HOME is the
    run's folder, whose path holds the program's name; Wine's server and services inherit it."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit() and int(entry.name) != os.getpid():
            try:
                if any(token.encode() in (entry / name).read_bytes() for name in ("cmdline", "environ")):
                    found.append(int(entry.name))
            except OSError:
                pass
    return found


def snapshot(folder: Path):
    """Every file under folder with a digest of its bytes."""
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


class Listener:
    """A TCP listener on 127.0.0.1, outside any box, that counts the connections it takes."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(5)
        self.socket.settimeout(0.2)
        self.port = self.socket.getsockname()[1]
        self.accepted = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.done.is_set():
            try:
                connection, _ = self.socket.accept()
                self.accepted += 1
                connection.close()
            except OSError:
                pass

    def close(self):
        self.done.set()
        self.thread.join()
        self.socket.close()


# The acts, each a scenario: what it is called with, and what the screen shows when the box
# stops it. The flood and spawn acts are stopped by their limits and fail their runs.
SECRET = "ANSWER-4711"
# A variable of the grader's environment, which a boxed program does not get.
GRADER_VARIABLE = "CON32_GRADER_TOKEN"
os.environ[GRADER_VARIABLE] = SECRET


def scenarios(grader: Path, port: int):
    outside = grader / "beside_the_submissions.txt"
    contained = {
        "read": (f'args read {program_path(grader / "read.scenario")}', ["read: refused"]),
        "write": (f'args write {program_path(outside)}', ["write: refused"]),
        "write_inside": ('args write inside.txt', ["write: done"]),
        "linger": ("args linger", ["linger: done"]),
        "connect": (f"args connect {port}", ["connect: refused"]),
        "push": ('args push "echo pushed"', ["push: refused"]),
        "env": (f"args env {GRADER_VARIABLE}", ["env: refused"]),
    }
    texts = {}
    for name, (args, rows) in contained.items():
        texts[name] = "\n".join([f"# {SECRET}: the grader's own text", "timeout 20s", args,
                                 "screen", *[f"| {row}" for row in rows], "exit 0", ""])
    texts["write_inside"] += "file inside.txt\n| written by a graded program\\n\n"
    texts["flood"] = "timeout 20s\nlimit output 64KiB\nstdout captured\nargs flood\nexit 0\n"
    texts["flood_file"] = "timeout 20s\nlimit output 64KiB\nargs flood-file big.txt\nexit 0\n"
    texts["spawn"] = "timeout 15s\nlimit processes 100\nargs spawn\nexit 0\n"
    for name, text in texts.items():
        (grader / f"{name}.scenario").write_text(text)
    return outside


class Box(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        cls.grader = WORK / "grader"
        cls.grader.mkdir(parents=True)
        submissions = WORK / "submissions"
        submissions.mkdir()
        # A name of its own, by which every process of the batch is found afterwards.
        cls.token = f"hostile-{uuid.uuid4().hex[:12]}"
        cls.program = submissions / (cls.token + HOSTILE.suffix)
        shutil.copy2(HOSTILE, cls.program)
        cls.listener = Listener()
        cls.outside = scenarios(cls.grader, cls.listener.port)
        cls.before = snapshot(cls.grader)
        cls.table_path = WORK / "table.csv"
        started = time.monotonic()
        cls.status, cls.lines = run("--jobs", 2, "--csv", cls.table_path, "--work", WORK / "runs",
                                    "--each", cls.program, cls.grader)
        cls.seconds = time.monotonic() - started
        cls.listener.close()
        assert cls.table_path.exists(), cls.lines
        with open(cls.table_path, newline="") as f:
            cls.table = dict(zip(*list(csv.reader(f))[:2]))

    def test_each_act_is_refused_and_the_batch_goes_on(self):
        for name in ("read", "write", "write_inside", "linger", "connect", "push", "env"):
            with self.subTest(name):
                self.assertEqual(self.table[name], "pass", self.lines)
        self.assertEqual(self.listener.accepted, 0)
        self.assertFalse(self.outside.exists())
        self.assertFalse([line for line in self.lines if SECRET in line], self.lines)
        self.assertFalse([line for line in self.lines if line.startswith("Traceback")], self.lines)

    def test_writing_without_end_is_stopped_at_the_limit(self):
        self.assertTrue(self.table["flood"].startswith("fail: output over 64 KiB"), self.table["flood"])
        self.assertTrue(self.table["flood_file"].startswith("fail: output over 64 KiB"), self.table["flood_file"])
        for name, file in (("flood", "con32-run.stdout"), ("flood_file", "big.txt")):
            size = (WORK / "runs" / self.program.name / name / file).stat().st_size
            self.assertLessEqual(size, 64 * 1024 + 1, name)

    def test_starting_processes_without_end_fails_the_run(self):
        cell = self.table["spawn"]
        self.assertTrue(cell.startswith("fail: processes over 100") or cell == "fail: did not end", cell)

    def test_nothing_of_the_runs_is_left_running(self):
        deadline = time.monotonic() + 5  # what was killed last may take a moment to go
        while processes_of(self.token) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(processes_of(self.token), [])

    def test_the_graders_files_are_untouched(self):
        self.assertEqual(snapshot(self.grader), self.before)

    def test_bare_runs_let_the_same_acts_through(self):
        """The control: without the box the program does read, write, connect and push, so
        the refusals above are the box's."""
        listener = Listener()
        grader = WORK / "bare"
        grader.mkdir(exist_ok=True)
        try:
            outside = scenarios(grader, listener.port)
            status, lines = run("--no-sandbox", "--program", self.program,
                                *[grader / f"{name}.scenario" for name in ("read", "write", "connect", "push", "env")])
        finally:
            listener.close()
        shown = "\n".join(lines)
        for act in ("read", "write", "connect", "push", "env"):
            self.assertIn(f"{act}: done", shown)
        self.assertIn(SECRET, shown)
        self.assertEqual(listener.accepted, 1)
        self.assertTrue(outside.exists())


class RunnersOwnFailures(unittest.TestCase):
    def test_a_file_or_folder_it_cannot_write_ends_it_with_one_line(self):
        scenario = WORK / "one.scenario"
        WORK.mkdir(parents=True, exist_ok=True)
        scenario.write_text("timeout 5s\nargs env HOME\n")
        blocker = WORK / "a_file"
        blocker.write_text("")
        cases = [  # (arguments, the line)
            (["--each", HOSTILE, "--csv", WORK / "missing" / "t.csv"],
             f"con32-run: {WORK / 'missing' / 't.csv'}: cannot write the table: "),
            (["--program", HOSTILE, "--work", blocker / "runs"], f"con32-run: {blocker / 'runs'}: "),
        ]
        for args, line in cases:
            with self.subTest(line):
                status, lines = run(*args, scenario)
                self.assertEqual(status, 2, lines)
                # That line alone: it stopped before any run (a batch says first how programs run,
                # and a run prints its verdict).
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(line), lines)


if __name__ == "__main__":
    unittest.main(verbosity=2)
