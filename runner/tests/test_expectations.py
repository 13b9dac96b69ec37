"""Each kind of expectation against runs that hold to it and runs that do not, what it shows
when they do not, and what the update mode writes back: written back and read again, it holds
for the run it came from."""
import unittest

from tests.scratch import scratch
from con32run.commands.expectations import KINDS
from con32run.patterns import bytes_match, parse_pattern, row_line, rows_match
from con32run.results import Run
from con32run.scenario import parse_scenario


def expectation(text: str):
    folder = scratch()
    path = folder / "case.scenario"
    path.write_text("stdout captured\n" + text)
    return parse_scenario(path).expectations[0]


def run(**fields) -> Run:
    r = Run(complete=True, exit_code=0, screen=["Name? Ada", "Hello, Ada!"], cursor=(0, 2),
            output="Name? Hello, Ada!\r\n", files={"out.txt": "1\n2\n"})
    for k, v in fields.items():
        setattr(r, k, v)
    return r


class Placeholders(unittest.TestCase):
    def test_rows(self):
        cases = [  # (expected row, actual row, matches)
            ("EAX={hex8}", "EAX=0000FFEC", True),
            ("EAX={hex8}", "EAX=FFEC", False),
            ("n={int}", "n=-42", True),
            ("n={int}", "n=4x", False),
            ("{any}!", "Hello, Ada!", True),
            ("x{{y}", "x{y}", True),
            ("{/[AB]+/} done", "ABBA done", True),
            ("{/[AB]+/} done", "ABC done", False),
            ("a.b", "axb", False),  # a literal dot
        ]
        for expected, actual, matches in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertEqual(rows_match([row_line(expected, "x", False)], [actual]), matches)

    def test_an_ellipsis_row_takes_any_rows(self):
        rows = [row_line(r, "x", False) for r in ("first", "{...}", "last")]
        self.assertTrue(rows_match(rows, ["first", "last"]))
        self.assertTrue(rows_match(rows, ["first", "a", "b", "last"]))
        self.assertFalse(rows_match(rows, ["first", "a"]))

    def test_bytes(self):
        cases = [
            ("Hi\\r\\n", "Hi\r\n", True),
            ("Hi\\n", "Hi\r\n", False),
            ("\\xC3\\xA9", "\xc3\xa9", True),
            ("é", "\xc3\xa9", True),  # text stands for its UTF-8 bytes
            ("{int}\\x20", "12 ", True),
        ]
        for expected, actual, matches in cases:
            with self.subTest(expected):
                self.assertEqual(bytes_match(parse_pattern(expected, "x", True), actual), matches)


class Kinds(unittest.TestCase):
    cases = [  # (scenario lines, a run that misses them, the first line of what is shown)
        ("exit 0\n", dict(exit_code=3), "exit code 3, expected 0"),
        ("cursor 0 2\n", dict(cursor=(6, 4)), "the cursor at column 6 row 4, expected column 0 row 2"),
        ("screen\n| Name? {any}\n| Hello, Ada!\n", dict(screen=["Name? Ada", "Hullo, Ada!"]),
         "the screen (rows from 0) differs (- expected, + actual):"),
        ("output\n| Name? Hello, Ada!\\r\\n\n", dict(output="Name? Hello, Ada! \r\n"),
         "the output (lines from 1) differs (- expected, + actual):"),
        ("output\n| Name? Hello, Ada!\\r\\n\n", dict(output=None), "the output was not written"),
        ("file out.txt\n| 1\\n\n| 2\\n\n", dict(files={"out.txt": "1\n3\n"}),
         "the file out.txt (lines from 1) differs (- expected, + actual):"),
        ("colours\n| \\e[31mred\n", dict(colours=["\x1b[32mred"]),
         "the screen's colours (rows from 0) differs (- expected, + actual):"),
    ]

    def test_each_holds_for_a_right_run_and_shows_a_wrong_one(self):
        for text, wrong, shown in self.cases:
            with self.subTest(text):
                e = expectation(text)
                right = run(colours=["\x1b[31mred"])
                self.assertIsNone(e.check(right))
                self.assertEqual(e.check(run(**wrong))[0], shown)

    def test_what_is_written_back_holds_for_the_run_it_came_from(self):
        for text, wrong, _ in self.cases:
            with self.subTest(text):
                e = expectation(text)
                actual = run(**wrong)
                lines = e.written(actual)
                if lines is None:  # nothing to write: the output was never written
                    continue
                again = expectation("\n".join(lines) + "\n")
                self.assertIsNone(again.check(actual), lines)

    def test_rows_that_still_match_keep_their_placeholders(self):
        e = expectation("screen\n| Name? {any}\n| Hello, Ada!\n")
        self.assertEqual(e.written(run(screen=["Name? Bob", "Hullo, Bob!"])),
                         ["screen", "| Name? {any}", "| Hullo, Bob!"])

    def test_what_a_scenario_expects_nothing_of_gets_everything(self):
        r = run(screen=["{x}"], output="a\r\nb ")
        self.assertEqual(KINDS["screen"]().written(r), ["screen", "| {{x}"])
        self.assertEqual(KINDS["output"]().written(r), ["output", "| a\\r\\n", "| b\\x20"])


if __name__ == "__main__":
    unittest.main()
