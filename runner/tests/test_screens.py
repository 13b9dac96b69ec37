"""Screens as the HTML report draws them: the terminal's colour sequences read into cells (the
colours carried from row to row, other sequences passed over), and the expected screen, laid
against the actual one when the run was judged, with the cells that differ found then and kept
with the run in the journal, which the reports are written from."""
import json
import unittest

from tests.scratch import scratch
from con32run.cells import PLAIN, Style, coloured_cells, select
from con32run.reporters.screens import drawing
from con32run.results import Run
from con32run.run import judge
from con32run.scenario import parse_scenario


class Sequences(unittest.TestCase):
    def test_each_selection_of_colours_and_attributes(self):
        red = Style(fg="#800000")
        cases = [  # (style before, parameters, style after)
            (PLAIN, "31", red),
            (PLAIN, "93;44", Style(fg="#ffff00", bg="#000080")),
            (PLAIN, "97;101", Style(fg="#ffffff", bg="#ff0000")),
            (red, "39", PLAIN),
            (Style(bg="#000080"), "49", PLAIN),
            (red, "", PLAIN),
            (red, "0", PLAIN),
            (PLAIN, "1;4;7", Style(bold=True, underline=True, reverse=True)),
            (Style(bold=True, reverse=True), "22;27", PLAIN),
            (PLAIN, "38;5;208", Style(fg="#ff8700")),
            (PLAIN, "48;5;244", Style(bg="#808080")),
            (PLAIN, "38;5;9", Style(fg="#ff0000")),
            (PLAIN, "38;2;1;2;3", Style(fg="#010203")),
            (PLAIN, "38:2:1:2:3", Style(fg="#010203")),
            (PLAIN, "38;7;1;31", PLAIN),  # a form not known: the rest cannot be read
        ]
        for before, parameters, after in cases:
            with self.subTest(parameters):
                self.assertEqual(select(before, parameters), after)

    def test_colours_go_on_from_row_to_row_and_other_sequences_are_passed_over(self):
        rows = coloured_cells(["\x1b[93m\x1b[44mab", "c\x1b[39m\x1b[49md\x1b]8;;x\x07e\x1b[2Kf"])
        yellow_on_blue = Style(fg="#ffff00", bg="#000080")
        self.assertEqual([(c.char, c.style) for c in rows[0][0]], [("a", yellow_on_blue), ("b", yellow_on_blue)])
        self.assertEqual([(c.char, c.style) for c in rows[1][0]],
                         [("c", yellow_on_blue), ("d", PLAIN), ("e", PLAIN), ("f", PLAIN)])
        self.assertEqual([end for _, end in rows], [yellow_on_blue, PLAIN])


def scenario(text: str):
    folder = scratch()
    (folder / "case.scenario").write_text(text)
    s = parse_scenario(folder / "case.scenario")
    (folder / "case.scenario").unlink()
    folder.rmdir()
    return s


def drawn(s, run: Run):
    """The run judged by the scenario, as the batch judges it, kept in the journal, then drawn."""
    kept = Run.from_json(json.loads(json.dumps(judge(s, run).kept().to_json())))
    return drawing(s.size, kept)


class Differences(unittest.TestCase):
    def test_the_cells_that_differ(self):
        cases = [  # (expected rows, actual rows, (row, column) of each cell that differs)
            (["Name? Ada", "Hello, Ada!"], ["Name? Ada", "Hello, Ada!"], set()),
            (["Name? Ada", "Hello, Ada!"], ["Name? Ada", "Hullo, Ada!"], {(1, 1)}),
            (["Name? Ada"], ["Name? Ada", "x"], {(1, 0)}),  # a row below the last expected is blank
            (["Sum: {int}"], ["Sum: 42"], set()),  # a placeholder that holds: drawn as the program showed it
            (["Sum: {int}!"], ["Sum: 42"], {(0, 5), (0, 6), (0, 7), (0, 8), (0, 9), (0, 10)}),
            (["top", "{...}", "end"], ["top", "a", "b", "end"], set()),
            (["top", "{...}", "end"], ["top", "a", "b", "and"], {(3, 0)}),
            (["a row longer than the twelve columns"], ["a row"], {(0, x) for x in range(6, 12)}),
        ]
        for expected, actual, differing in cases:
            with self.subTest(expected=expected, actual=actual):
                s = scenario("size 12x4\nscreen\n" + "".join(f"| {row}\n" for row in expected))
                d = drawn(s, Run(screen=actual, complete=True))
                self.assertEqual(d.differing, differing)
                self.assertEqual((len(d.actual), {len(r) for r in d.actual}), (4, {12}))
                self.assertEqual((len(d.expected), {len(r) for r in d.expected}), (4, {12}))

    def test_no_expected_screen_where_the_scenario_does_not_check_it(self):
        d = drawn(scenario("size 10x2\nexit 0\n"), Run(screen=["hi"], complete=True))
        self.assertIsNone(d.expected)
        self.assertEqual("".join(c.char for c in d.actual[0]), "hi" + " " * 8)
        self.assertEqual(d.differing, set())

    def test_colours_differ_only_where_both_screens_have_them(self):
        s = scenario("size 10x2\ncolours\n| \\e[31mred\n")
        same_text = drawn(s, Run(screen=["red"], colours=["\x1b[32mred"], complete=True))
        self.assertEqual(same_text.differing, {(0, x) for x in range(3)})
        # A run that never ended has no colours read: its text alone is compared.
        ended_early = drawn(s, Run(screen=["red"]))
        self.assertEqual(ended_early.differing, set())
        self.assertEqual(ended_early.expected[0][0].style, Style(fg="#800000"))


if __name__ == "__main__":
    unittest.main()
