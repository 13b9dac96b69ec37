"""Scenario files: what each command sets, and a clear error, naming the line, for each
mistake."""
import unittest

from tests.scratch import scratch
from con32run.commands.expectations import Cursor, ExitCode, File, Output, Screen
from con32run.commands.settings import DEFAULT_LIMITS
from con32run.scenario import find_scenarios, parse_scenario
from con32run.errors import ScenarioError


def parse(text: str):
    folder = scratch()
    path = folder / "case.scenario"
    path.write_text(text)
    return parse_scenario(path)


class Commands(unittest.TestCase):
    def test_settings(self):
        s = parse('program prog.exe "a b" c\nsize 40x10\ntimeout 1.5s\nrepeat 3\npoints 2.5\n'
                  'stdin pipe "Ada\\n"\nstdout captured\nlimit output 64KiB\nlimit processes 20\n')
        self.assertEqual((s.program, s.args, s.size, s.timeout, s.repeat, s.points),
                         ("prog.exe", ["a b", "c"], (40, 10), 1.5, 3, 2.5))
        self.assertEqual((s.stdin, s.stdout), (("pipe", "Ada\n"), ("captured", "")))
        self.assertEqual(s.limits, {"output": 64 << 10, "memory": DEFAULT_LIMITS["memory"], "processes": 20})

    def test_defaults(self):
        s = parse("exit 0\n")
        self.assertEqual((s.points, s.limits, s.size), (1.0, DEFAULT_LIMITS, (80, 25)))

    def test_steps_and_expectations_in_order(self):
        s = parse('wait "Name?" 5s\nline "Ada"\nkey Ctrl+C Shift+Tab x\nsleep 500ms\nrunning\n'
                  "screen\n| Name? Ada\n|\n| {...}\ncursor 0 2\nstdout captured\n"
                  "output\n| Hi\\r\\n\nfile out.txt\n| x\nexit 3\n")
        self.assertEqual([step.kind for step in s.steps], ["wait", "line", "key", "sleep", "running"])
        self.assertEqual(s.steps[2].keys, ["C-c", "BTab", "x"])
        self.assertEqual([type(e) for e in s.expectations], [Screen, Cursor, Output, File, ExitCode])
        screen = s.expectations[0]
        self.assertEqual((screen.first, screen.end), (5, 9))
        self.assertEqual(len(screen.rows), 3)
        self.assertIsNone(screen.rows[2])

    def test_mistakes_name_their_line(self):
        cases = [
            ("size 80by25", "case.scenario:1: size takes COLUMNSxROWS"),
            ('wait "Name?', "case.scenario:1: a quoted text is not closed"),
            ("key Ctrl+Nope", "case.scenario:1: unknown key 'Nope'"),
            ("screen\n| {hex9x}", "case.scenario:2: unknown placeholder {hex9x}"),
            ("stdout captured\noutput\n| \\q", "case.scenario:3: unknown escape \\q"),
            ("output\n| x", "case.scenario: output is checked only with stdout captured"),
            ("exit 0\nexit 1", "case.scenario:2: exit is given twice"),
            ("file a\n| x\nfile a", "case.scenario:3: file a is given twice"),
            ("file ../answers.txt", "case.scenario:1: file takes a path inside the run's folder"),
            ("| Name?", "case.scenario:1: a | line belongs under screen, colours, output or file"),
            ("points many", "case.scenario:1: points takes a number"),
            ("points 1\npoints 2", "case.scenario:2: points is given twice"),
            ("limit output 0", "case.scenario:1: '0' is no size"),
            ("limit output 1MB", "case.scenario:1: '1MB' is no size"),
            ("limit disk 1MiB", "case.scenario:1: write limit output SIZE"),
            ("limit memory 1GiB\nlimit memory 2GiB", "case.scenario:2: limit memory is given twice"),
            ("limit processes 0", "case.scenario:1: limit processes takes a count"),
            ("timeout soon", "case.scenario:1: 'soon' is no duration"),
            ("frobnicate", "case.scenario:1: unknown command 'frobnicate'"),
        ]
        for text, message in cases:
            with self.subTest(text):
                with self.assertRaises(ScenarioError) as caught:
                    parse(text + "\n")
                self.assertIn(message, str(caught.exception))

    def test_a_folder_stands_for_its_scenarios_and_names_stay_apart(self):
        folder = scratch()
        (folder / "b.scenario").write_text("exit 0\n")
        (folder / "a.scenario").write_text("exit 0\n")
        (folder / "notes.txt").write_text("not a scenario\n")
        self.assertEqual([s.name for s in find_scenarios([str(folder)])], ["a", "b"])
        other = scratch()
        (other / "a.scenario").write_text("exit 1\n")
        with self.assertRaises(ScenarioError) as caught:
            find_scenarios([str(folder), str(other)])
        self.assertIn("another scenario is named a as well", str(caught.exception))
        with self.assertRaises(ScenarioError):
            find_scenarios([str(scratch())])


if __name__ == "__main__":
    unittest.main()
