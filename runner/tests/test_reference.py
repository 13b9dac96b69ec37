"""The reference the runner carries: --help names every option, --help TOPIC prints the scenario
format, the reports and the builds for a terminal, and its example is a scenario the runner
reads."""
import datetime
import io
import re
import unittest
from contextlib import redirect_stderr, redirect_stdout

from tests.scratch import scratch
from con32run import cli
from con32run.record import Look, Script, scenario_lines, write_recording
from con32run.results import Run
from con32run.scenario import parse_scenario
from con32run.update import rewrite
from con32run.reference import SCENARIOS, TOPICS, as_terminal_text


def printed(argv):
    """What the runner prints for argv, and its exit status."""
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        try:
            status = cli.main(argv)
        except SystemExit as stop:
            status = stop.code
    return status, out.getvalue(), err.getvalue()


class Help(unittest.TestCase):
    def test_help_names_every_option(self):
        status, out, _ = printed(["--help"])
        self.assertEqual(status, 0)
        options = [o for action in cli.parser()._actions for o in action.option_strings if o.startswith("--")]
        self.assertGreaterEqual(len(options), 15)
        for option in options:
            self.assertIn(option, out)

    def test_help_topics(self):
        cases = [  # (topic, text its reference holds)
            ("scenarios", ["  points N", "  {hex8}, {hexN}", "  wait TEXT [LIMIT]", "    | Name? Ada",
                           "      byte of the crash's status, such as 29 where i386 code is emulated:",
                           "      exit 0 catches every crash)"]),
            ("reports", ["  --gradescope DIR", "  output_size, output_cut", "  exit_code"]),
            ("builds", ["    nasm -f win32 --gprefix _ -I{con32}/include/ SOURCE.asm -o SOURCE.obj",
                        "    # the link, where they define _start or start"]),
        ]
        for topic, lines in cases:
            with self.subTest(topic):
                status, out, _ = printed(["--help", topic])
                self.assertEqual(status, 0)
                self.assertEqual(out, as_terminal_text(TOPICS[topic]))
                for line in lines:
                    self.assertIn(line, out.splitlines())

    def test_an_unknown_topic_is_refused(self):
        status, out, err = printed(["--help", "keys"])
        self.assertEqual((status, out), (2, ""))
        self.assertIn("invalid choice: 'keys'", err)

    def test_the_reference_for_a_terminal(self):
        cases = [  # (Markdown, as printed)
            ("A `code` span and `\\|` bars.", "A code span and | bars."),
            ("abcdefghi " * 7 + "`not broken`", ("abcdefghi " * 7).strip() + "\nnot broken"),
            ("| Command | What |\n|---|---|\n| `size WxH` | the size (`80x25`) |\n| `a \\| b` | c |",
             "  size WxH\n      the size (80x25)\n  a | b\n      c"),
            ("```text\nsize 40x10\n| Name?\n```", "    size 40x10\n    | Name?"),
            ("abcdefghi " * 12, ("abcdefghi " * 8).strip() + "\n" + ("abcdefghi " * 4).strip()),  # 79 wide
            ("the options --programs and --no-sandbox " * 3,
             "the options --programs and --no-sandbox the options --programs and --no-sandbox\n"
             "the options --programs and --no-sandbox"),
        ]
        for markdown, text in cases:
            with self.subTest(markdown[:30]):
                self.assertEqual(as_terminal_text(markdown), text + "\n")

    def test_the_printed_reference_fits_a_terminal(self):
        for topic, markdown in TOPICS.items():
            long = [line for line in as_terminal_text(markdown).splitlines() if len(line) > 79]
            # Only a single word longer than the width may stand out (none today).
            self.assertEqual([line for line in long if " " in line.strip()], [], topic)


class Example(unittest.TestCase):
    def test_the_example_of_the_reference_is_a_scenario(self):
        example = re.search(r"```text\n(.*?)```", SCENARIOS, re.S).group(1)
        folder = scratch()
        (folder / "greeting.scenario").write_text(example)
        s = parse_scenario(folder / "greeting.scenario")
        self.assertEqual((s.size, s.timeout, s.points), ((40, 10), 10.0, 2.0))
        self.assertEqual([step.kind for step in s.steps], ["wait", "line"])
        self.assertEqual([e.word for e in s.expectations], ["screen", "cursor", "exit"])

    def test_the_recorded_example_is_what_a_recording_writes(self):
        example = re.findall(r"```text\n(.*?)```", SCENARIOS, re.S)[1]
        script = Script()
        prompt = Look(["Name?"], (6, 0))
        for key in "Adx":
            script.character(key, prompt, True)
        script.key("Backspace", prompt, True)
        script.character("a", prompt, True)
        script.key("Enter", prompt, True)
        run = Run(complete=True, exit_code=0, screen=["Name? Ada", "Hello, Ada!"], cursor=(0, 2))
        path = scratch() / "greeting.scenario"
        write_recording(path, scenario_lines("./greeting", (40, 10), 12, script.steps,
                                             datetime.datetime(2025, 3, 4, 9, 5)), run, parse_scenario, rewrite)
        self.assertEqual(path.read_text(), example)


if __name__ == "__main__":
    unittest.main()
