#!/usr/bin/env python3
"""The scenario runner's own tests. subject.cpp is built as a right program and as one program
for each fault (submissions/*.exe); graded against scenarios/, the right one passes and each
wrong one fails where its fault shows, with the difference shown, while the batch goes on past
a program that hangs and one that crashes. Several at once give the results of one at a time;
the update mode writes what a program did; a program of this system runs without Wine.

Run by CTest with RUNNER (scripts/con32-run), PYTHON, SUBMISSIONS and WORK."""
import csv
import os
import re
import shutil
import subprocess
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCENARIOS = HERE / "scenarios"
SUBMISSIONS = Path(os.environ["SUBMISSIONS"])
WORK = Path(os.environ["WORK"])


def run(*args, cwd=None):
    """Runs the runner; its exit status and the lines it printed."""
    result = subprocess.run([os.environ["PYTHON"], os.environ["RUNNER"], *map(str, args)],
                            capture_output=True, text=True, timeout=400, cwd=cwd)
    return result.returncode, (result.stdout + result.stderr).splitlines()


def native_program(name, script):
    """A shell script of this system's, written into WORK, for runs without Wine."""
    WORK.mkdir(parents=True, exist_ok=True)
    path = WORK / name
    path.write_text("#!/bin/sh\n" + script)
    path.chmod(0o755)
    return path


def section(lines, title):
    """The lines printed under the verdict that starts with title."""
    start = next(k for k, line in enumerate(lines) if line.startswith(title))
    end = next((k for k in range(start + 1, len(lines)) if not lines[k].startswith("    ")), len(lines))
    return lines[start:end]


def batch(jobs):
    """Every submission against every scenario: exit status, printed lines, the CSV table."""
    table = WORK / f"jobs{jobs}.csv"
    table.unlink(missing_ok=True)
    status, lines = run("--jobs", jobs, "--csv", table,
                        "--each", *sorted(SUBMISSIONS.glob("*.exe")), SCENARIOS)
    with open(table, newline="") as f:
        return status, lines, list(csv.reader(f))


class Grading(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        WORK.mkdir(parents=True, exist_ok=True)
        cls.status, cls.lines, cls.table = batch(3)

    def test_the_table_gives_each_program_its_verdicts(self):
        self.assertEqual(self.table, [
            ["program", "greeting", "piped", "passed", "points"],
            ["crash.exe", "fail: screen, cursor, exit code", "fail: exit code", "0/2", "0/3"],
            ["hang.exe", "fail: did not end", "fail: did not end", "0/2", "0/3"],
            ["right.exe", "pass", "pass", "2/2", "3/3"],
            ["wrong_cursor.exe", "fail: cursor", "pass", "1/2", "1/3"],
            ["wrong_exit.exe", "fail: exit code", "fail: exit code", "0/2", "0/3"],
            ["wrong_output.exe", "pass", "fail: output", "1/2", "2/3"],
            ["wrong_prompt.exe", 'fail: never showed "Name?"', "fail: output", "0/2", "0/3"],
            ["wrong_screen.exe", "fail: screen", "fail: output", "0/2", "0/3"],
        ])
        self.assertEqual(self.lines[-1], "4 passed, 12 failed")
        self.assertEqual(self.status, 1)
        shown = [line.split() for line in self.lines if line.startswith(("program ", "right.exe "))]
        self.assertEqual(shown, [["program", "greeting", "piped", "passed", "points"],
                                 ["right.exe", "pass", "pass", "2/2", "3/3"]])

    def test_each_failure_shows_what_differs(self):
        cases = [
            ("wrong_screen.exe: greeting", ["    -    1 | Hello, Ada!", "    +    1 | Hullo, Ada!"]),
            ("wrong_cursor.exe: greeting", ["    the cursor at column 6 row 4, expected column 0 row 2"]),
            ("wrong_output.exe: piped", [r"    -    1 | Name? Hello, Ada!\r\n",
                                         r"    +    1 | Name? Hello, Ada! \r\n"]),
            ("wrong_exit.exe: greeting", ["    exit code 3, expected 0"]),
            ("wrong_prompt.exe: greeting", ['    "Name?" did not show on the screen within 5 s (line 5)',
                                            "         0 | Your name:"]),
            ("hang.exe: greeting", ["    the program did not end within 10 s", "         1 | Hello, Ada!"]),
        ]
        for title, shown in cases:
            with self.subTest(title):
                lines = section(self.lines, f"FAIL {title}:")
                for line in shown:
                    self.assertIn(line, lines)

    def test_one_at_a_time_gives_the_same_results(self):
        status, lines, table = batch(1)
        self.assertEqual((status, lines[-1], table), (self.status, self.lines[-1], self.table))


class Runs(unittest.TestCase):
    def test_a_right_program_passes(self):
        status, lines = run("--program", SUBMISSIONS / "right.exe", SCENARIOS)
        self.assertEqual((status, lines[-1]), (0, "2 passed, 0 failed"), lines)

    def test_a_program_of_this_system_runs_without_wine(self):
        status, lines = run("--program", HERE / "native_subject.sh", SCENARIOS)
        self.assertEqual((status, lines[-1]), (0, "2 passed, 0 failed"), lines)

    def test_a_scenario_named_by_a_relative_path_finds_its_input_file(self):
        folder = WORK / "relative"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "name.txt").write_text("Ada\n")
        (folder / "from_file.scenario").write_text(
            (SCENARIOS / "piped.scenario").read_text().replace('stdin pipe "Ada\\n"', "stdin file name.txt"))
        status, lines = run("--program", HERE / "native_subject.sh", "relative/from_file.scenario", cwd=WORK)
        self.assertEqual((status, lines[-1]), (0, "1 passed, 0 failed"), lines)

    def test_keys_for_a_program_that_has_ended_fail_the_run(self):
        # It asks, but ends without reading the answer.
        program = native_program("no_reader.sh", "printf 'Name? '\n")
        folder = WORK / "ended"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "answer.scenario").write_text('timeout 10s\nwait "Name?"\nsleep 1s\nline "Ada"\nexit 0\n')
        status, lines = run("--program", program, folder)
        self.assertEqual((status, lines[-1]), (1, "0 passed, 1 failed"), lines)
        self.assertIn("FAIL answer: ended early", lines)
        self.assertIn("    the program had ended before the keys of line 4 were typed", lines)

    def test_a_program_that_ends_its_own_console_fails_and_the_batch_goes_on(self):
        # Killing its process group takes the pane, and with it the console the runner reads.
        program = native_program("console_killer.sh", "printf 'Name? '\nsleep 0.5\nkill -KILL 0\n")
        status, lines = run("--each", program, HERE / "native_subject.sh", "--csv", WORK / "killer.csv",
                            SCENARIOS / "greeting.scenario")
        self.assertEqual(status, 1, lines)
        self.assertFalse([line for line in lines if line.startswith("Traceback")], lines)
        self.assertEqual(lines[-1], "1 passed, 1 failed")

    def test_update_writes_what_the_program_did(self):
        folder = WORK / "update"
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(SCENARIOS, folder)
        scenario = folder / "greeting.scenario"
        greeting = (SCENARIOS / "greeting.scenario").read_text()
        # Without expectations: the update writes them all.
        bare = re.sub(r"(?ms)^screen\n.*", "", greeting)
        scenario.write_text(bare)
        status, lines = run("--update", "--program", SUBMISSIONS / "right.exe", scenario)
        self.assertEqual(status, 0, lines)
        self.assertEqual(scenario.read_text(), greeting)
        # A wrong row and exit code are written anew; a row whose placeholder still matches stays.
        kept = greeting.replace("| Hello, Ada!", "| Hello, {any}")
        scenario.write_text(kept.replace("| Name? Ada", "| Name? Bob").replace("exit 0", "exit 4"))
        status, lines = run("--update", "--program", SUBMISSIONS / "right.exe", scenario)
        self.assertIn(f"UPDATED greeting: screen, exit code written into {scenario}", lines)
        self.assertEqual(scenario.read_text(), kept)
        status, lines = run("--program", SUBMISSIONS / "right.exe", folder)
        self.assertEqual((status, lines[-1]), (0, "2 passed, 0 failed"), lines)


class Scenarios(unittest.TestCase):
    def test_a_scenario_it_cannot_read_stops_it_before_any_run(self):
        cases = [
            ("size 80by25", "bad.scenario:1: size takes COLUMNSxROWS"),
            ('wait "Name?', "bad.scenario:1: a quoted text is not closed"),
            ("key Ctrl+Nope", "bad.scenario:1: unknown key 'Nope'"),
            ("screen\n| {hex9x}", "bad.scenario:2: unknown placeholder {hex9x}"),
            ("stdout captured\noutput\n| \\q", "bad.scenario:3: unknown escape \\q"),
            ("output\n| x", "bad.scenario: output is checked only with stdout captured"),
            ("exit 0\nexit 1", "bad.scenario:2: exit is given twice"),
            ("| Name?", "bad.scenario:1: a | line belongs under screen, colours, output or file"),
        ]
        folder = WORK / "bad"
        folder.mkdir(parents=True, exist_ok=True)
        for text, message in cases:
            with self.subTest(text):
                (folder / "bad.scenario").write_text(text + "\n")
                status, lines = run("--program", SUBMISSIONS / "right.exe", folder / "bad.scenario")
                self.assertEqual(status, 2)
                self.assertIn(message, lines[-1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
