#!/usr/bin/env python3
"""Recording a scenario as a teacher does: con32-run --record in a terminal (a tmux pane of the
test's own), keys typed into it one by one as a person would, once the program has answered the
last; the scenario written is the one expected, passes against the program it was recorded from
and fails against a program that differs in what it checks. Programs of this system (shell
scripts, in the box): a prompt for a name (native_subject.sh) and a menu of single keys
(native_menu.sh); where SUBMISSIONS names the windows build's programs, its model solution
under Wine instead.

Run by CTest with RUNNER (scripts/con32-run), PYTHON, WORK and, in the windows build,
SUBMISSIONS."""
import os
import re
import shlex
import shutil
import subprocess
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
WORK = Path(os.environ["WORK"])


def command(*args):
    return [os.environ["PYTHON"], os.environ["RUNNER"], *map(str, args)]


def program(name: str, text: str) -> Path:
    path = WORK / name
    path.write_text(text)
    path.chmod(0o755)
    return path


class Terminal:
    """A terminal of the test's own (a pane of a tmux server), 100x40, running one command."""

    def __init__(self, name: str, argv):
        self.tmux = ["tmux", "-S", str(WORK / f"tmux-{name}"), "-f", "/dev/null"]
        line = " ".join(shlex.quote(str(a)) for a in argv)
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "100", "-y", "40",
                                    f"{line}; echo status=$?; sleep 120"], check=True)

    def screen(self) -> str:
        return subprocess.run(self.tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout

    def shows(self, text: str, seconds: float = 30) -> str:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.1)
        raise AssertionError(f"{text!r} did not show:\n{self.screen()}")

    def press(self, key: str, then: str) -> None:
        """Presses a key (as tmux names it), then waits until the screen shows then."""
        subprocess.run(self.tmux + ["send-keys", key], check=True)
        self.shows(then)
        time.sleep(0.3)

    def close(self) -> None:
        subprocess.run(self.tmux + ["kill-server"], capture_output=True)


WINDOWS = bool(os.environ.get("SUBMISSIONS"))
shell_scripts = unittest.skipIf(WINDOWS, "the linux build records the shell scripts")


class Recording(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)

    def record(self, name: str, program: Path, first: str, keys, size: str = "40x12") -> str:
        """Records name.scenario from program with keys (tmux's name, what shows after it), the
        first once the program shows first; the file, and what the terminal showed at the end."""
        path = WORK / f"{name}.scenario"
        terminal = Terminal(name, command("--record", path, "--program", program, "--size", size))
        try:
            terminal.shows(first)
            for key, then in keys:
                terminal.press(key, then)
            screen = terminal.shows("status=", 60)
        finally:
            terminal.close()
        self.assertIn("status=0", screen)
        self.assertIn(f"PASS {name} ", screen)  # the check run once it was written
        return path.read_text(), screen

    def check_scenario(self, name: str, text: str, steps: str, expected: str, right: Path, wrong: Path,
                       reason: str) -> None:
        first, size, timeout, *rest = text.splitlines(keepends=True)
        self.assertRegex(first, rf"^# Recorded with con32-run --record from {re.escape(str(right))} on "
                                r"\d{4}-\d\d-\d\d \d\d:\d\d\.$")
        self.assertEqual(size, "size 40x12\n")
        self.assertRegex(timeout, r"^timeout ([1-5]0s|[0-9]+m)\n$")
        self.assertEqual("".join(rest), steps + expected)
        path = WORK / f"{name}.scenario"
        passed = subprocess.run(command("--program", right, path), capture_output=True, text=True)
        self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)
        failed = subprocess.run(command("--program", wrong, path), capture_output=True, text=True)
        self.assertEqual(failed.returncode, 1, failed.stdout + failed.stderr)
        self.assertIn(f"FAIL {name}: {reason}", failed.stdout)

    @shell_scripts
    def test_a_line_typed_at_a_prompt(self):
        text = (HERE / "native_subject.sh").read_text()
        right, wrong = program("greet", text), program("hullo", text.replace("Hello", "Hullo"))
        keys = [("A", "Name? A"), ("d", "Name? Ad"), ("x", "Name? Adx"), ("BSpace", "Name? Ad\n"),
                ("a", "Name? Ada"), ("Enter", "status=")]
        written, _ = self.record("greeting", right, "Name?", keys)
        self.check_scenario("greeting", written, 'wait "Name?"\nline "Ada"\n',
                            "screen\n| Name? Ada\n| Hello, Ada!\ncursor 0 2\nexit 0\n", right, wrong, "screen")

    @shell_scripts
    def test_ctrl_c_ends_the_program_as_it_would(self):
        text = (HERE / "native_subject.sh").read_text()
        right, wrong = program("greet", text), program("hullo", text.replace("Name? ", "Name?  "))
        written, _ = self.record("stopped", right, "Name?", [("B", "Name? B"), ("o", "Name? Bo"), ("C-c", "status=")])
        self.check_scenario("stopped", written, 'wait "Name?"\ntype "Bo"\nkey Ctrl+C\n',
                            "screen\n| Name? Bo^C\ncursor 10 0\nexit 130\n", right, wrong, "screen")

    @shell_scripts
    def test_single_keys(self):
        text = (HERE / "native_menu.sh").read_text()
        right, wrong = program("menu", text), program("wrong_menu", text.replace("added", "adding"))
        keys = [("a", "added"), ("l", "listed"), ("C-^", "none a scenario can name"), ("x", "no such choice"),
                ("q", "status=")]
        written, _ = self.record("menu", right, "q)uit?", keys)
        self.check_scenario("menu", written,
                            'wait "q)uit?"\nkey a\nwait "Menu?"\nkey l\nwait "listed"\nkey x\n'
                            'wait "choice"\nkey q\n',
                            "screen\n| Menu: a)dd, l)ist, q)uit?\n| added\n| Menu?\n| listed\n| Menu?\n"
                            "| no such choice\n| Menu?\n| bye\ncursor 0 8\nexit 0\n",
                            right, wrong, "screen")

    @shell_scripts
    def test_stopped_writes_nothing(self):
        right = program("menu", (HERE / "native_menu.sh").read_text())
        path = WORK / "stopped.scenario"
        terminal = Terminal("stop", command("--record", path, "--program", right, "--size", "40x12"))
        try:
            terminal.shows("q)uit?")
            terminal.press("a", "added")
            terminal.press("C-]", "status=")
            screen = terminal.screen()
        finally:
            terminal.close()
        self.assertIn("the recording was stopped", screen)
        self.assertIn("status=1", screen)
        self.assertEqual(list(WORK.glob("*.scenario*")), [])

    @unittest.skipUnless(WINDOWS, "the windows build's programs")
    def test_a_windows_program_under_wine(self):
        """The assignment's model solution (right.exe), which reads its line with the console's
        own line editing under Wine (the pane raw): the line as it received it."""
        submissions = Path(os.environ["SUBMISSIONS"])
        right, wrong = submissions / "right.exe", submissions / "wrong_screen.exe"
        keys = [("A", "Name? A"), ("d", "Name? Ad"), ("x", "Name? Adx"), ("BSpace", "Name? Ad\n"),
                ("a", "Name? Ada"), ("Enter", "status=")]
        written, _ = self.record("greeting", right, "Name?", keys)
        self.check_scenario("greeting", written, 'wait "Name?"\nline "Ada"\n',
                            "screen\n| Name? Ada\n| Hello, Ada!\ncursor 0 2\nexit 0\n", right, wrong, "screen")


if __name__ == "__main__":
    unittest.main(verbosity=2)
