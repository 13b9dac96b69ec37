"""Each report written from one small graded batch (batch_fixture.py) and read back as its
readers would: JUnit XML by an XML parser, the JSON and Gradescope files by json, the HTML page
by an HTML parser, which finds its table, its screens drawn as stretches of cells and the cells
marked. A program's markup stays text everywhere; every report gives the same points; a page of
forty failures, one of them a flood, stays small; a report that cannot be written says which
file and why."""
import ast
import io
import json
import os
import unittest
import xml.etree.ElementTree as ET
from contextlib import redirect_stderr
from html.parser import HTMLParser
from pathlib import Path

from tests.scratch import scratch
from con32run import cli
from con32run.reporters import REPORTERS, gradescope, junit, page, records, table
from con32run.results import Result, Results
from con32run.errors import RunnerError

from tests.batch_fixture import FLOOD_LINE, HOSTILE_ROW, LONG_OUTPUT, Batch, LargeBatch

POINTS = {"right": (3.5, 3.5), "wrong": (0, 3.5), "hang": (0, 3.5), "hostile": (0, 3.5)}


class Element:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children, self.parts = [], []

    @property
    def classes(self):
        return (self.attrs.get("class") or "").split()

    def text(self):
        return "".join(p if isinstance(p, str) else p.text() for p in self.parts)

    def find(self, tag=None, cls=None):
        """Every element under this one with the tag and class given."""
        found = []
        for child in self.children:
            if (tag is None or child.tag == tag) and (cls is None or cls in child.classes):
                found.append(child)
            found += child.find(tag, cls)
        return found


class Tree(HTMLParser):
    """A page as elements, the way a browser's parser would nest them (the page closes every
    element it opens but the void ones)."""
    VOID = {"meta", "br", "link", "img", "input", "hr"}

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.root = self.current = Element("#root", [], None)
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        element = Element(tag, attrs, self.current)
        self.current.children.append(element)
        self.current.parts.append(element)
        if tag not in self.VOID:
            self.current = element

    def handle_endtag(self, tag):
        assert self.current.tag == tag, f"</{tag}> closes <{self.current.tag}>"
        self.current = self.current.parent

    def handle_data(self, data):
        self.current.parts.append(data)


class Reports(unittest.TestCase):
    def setUp(self):
        self.batch = Batch()
        self.folder = scratch("con32-run-reports-")

    def tearDown(self):
        self.batch.remove()
        for path in sorted(self.folder.rglob("*"), reverse=True):
            path.rmdir() if path.is_dir() else path.unlink()
        self.folder.rmdir()


class JUnit(Reports):
    def read(self):
        path = self.folder / "results.xml"
        junit.write(self.batch.results, str(path))
        return ET.parse(path).getroot()

    def test_a_suite_a_program_a_case_a_scenario(self):
        root = self.read()
        self.assertEqual((root.tag, root.get("tests"), root.get("failures"), root.get("errors")),
                         ("testsuites", "12", "9", "0"))
        suites = root.findall("testsuite")
        self.assertEqual([s.get("name") for s in suites], list(POINTS))
        for suite in suites:
            with self.subTest(suite.get("name")):
                cases = suite.findall("testcase")
                self.assertEqual([c.get("name") for c in cases], ["greeting", "piped", "colours"])
                self.assertEqual({c.get("classname") for c in cases}, {suite.get("name")})
                failed = sum(1 for c in cases if c.find("failure") is not None)
                self.assertEqual(suite.get("failures"), str(failed))
                properties = {p.get("name"): p.get("value") for p in suite.find("properties")}
                earned, possible = POINTS[suite.get("name")]
                self.assertEqual((properties["earned"], properties["points"]), (f"{earned:g}", f"{possible:g}"))
                self.assertAlmostEqual(float(suite.get("time")), sum(float(c.get("time")) for c in cases), 2)

    def test_a_failure_gives_its_reasons_and_the_difference(self):
        cases = [  # (program, scenario, message, a line of its text)
            ("wrong", "greeting", "screen, cursor", "+    1 | Hullo, Ada!"),
            ("wrong", "piped", "output", "+    1 | Name? Hello, Ada! \\r\\n"),
            ("hang", "greeting", "did not end", "the program did not end within 10 s"),
            ("hostile", "colours", "colours", "run 2 of 3 (1 of 3 failed)"),
            ("hostile", "greeting", "screen, cursor, exit code", "exit code 3, expected 0"),
        ]
        suites = {s.get("name"): s for s in self.read().findall("testsuite")}
        for program, scenario, message, line in cases:
            with self.subTest(f"{program}: {scenario}"):
                case = next(c for c in suites[program].findall("testcase") if c.get("name") == scenario)
                failure = case.find("failure")
                self.assertEqual(failure.get("message"), message)
                self.assertIn(line, failure.text.split("\n"))
        for case in suites["right"].findall("testcase"):
            self.assertIsNone(case.find("failure"))

    def test_the_screen_is_the_system_out_even_what_xml_cannot_hold(self):
        suites = {s.get("name"): s for s in self.read().findall("testsuite")}
        greeting = suites["hostile"].find("testcase")
        # The control character U+0001 has no place in XML 1.0: it is written as its escape.
        self.assertEqual(greeting.find("system-out").text,
                         "Name? Ada\n" + HOSTILE_ROW.replace("\x01", "\\x01") + "\n")
        self.assertIn(HOSTILE_ROW.replace("\x01", "\\x01"), greeting.find("failure").text)


class Json(Reports):
    def read(self):
        path = self.folder / "results.json"
        records.write(self.batch.results, str(path))
        return json.loads(path.read_text(encoding="utf-8"))

    def test_totals_and_a_record_a_program_and_scenario(self):
        data = self.read()
        self.assertEqual({k: data[k] for k in ("format", "passed", "failed", "points", "earned")},
                         {"format": records.FORMAT, "passed": 3, "failed": 9, "points": 14, "earned": 3.5})
        self.assertEqual([(r["program"], r["scenario"]) for r in data["records"]],
                         [(p, s) for p in POINTS for s in ("greeting", "piped", "colours")])
        self.assertEqual({r["path"] for r in data["records"]}, {str(p) for p in self.batch.programs.values()})

    def test_the_fields_of_a_record(self):
        cases = [  # (program, scenario, fields)
            ("right", "greeting", dict(verdict="pass", reasons=[], details=[], points=2, earned=2,
                                       screen=["Name? Ada", "Hello, Ada!"], cursor={"column": 0, "row": 2},
                                       exit_code=0, output=None, output_size=None, colours=None)),
            ("wrong", "greeting", dict(verdict="fail", reasons=["screen", "cursor"], earned=0,
                                       cursor={"column": 5, "row": 1}, time=0.25, run=1)),
            ("wrong", "piped", dict(output="Name? Hello, Ada! \r\n", output_size=20, output_cut=False)),
            ("hang", "greeting", dict(reasons=["did not end"], cursor=None, exit_code=None,
                                      details=["the program did not end within 10 s"], screen=["Name? Ada"])),
            ("hostile", "piped", dict(output=LONG_OUTPUT[:4096], output_size=len(LONG_OUTPUT), output_cut=True)),
            ("hostile", "colours", dict(runs=3, failed_runs=1, run=2, points=0.5, time=0.75,
                                        colours=["\x1b[93m\x1b[44mBlue"], screen=["Blue"])),
            ("hostile", "greeting", dict(screen=["Name? Ada", HOSTILE_ROW], exit_code=3)),
        ]
        found = {(r["program"], r["scenario"]): r for r in self.read()["records"]}
        for program, scenario, fields in cases:
            with self.subTest(f"{program}: {scenario}"):
                record = found[(program, scenario)]
                self.assertEqual({k: record[k] for k in fields}, fields)
        documented = {"program", "path", "scenario", "scenario_file", "verdict", "reasons", "details",
                      "points", "earned", "time", "runs", "failed_runs", "run", "screen", "colours",
                      "cursor", "output", "output_size", "output_cut", "exit_code"}
        for record in found.values():
            self.assertEqual(set(record), documented)


class Gradescope(Reports):
    def read(self, results=None, visibility="visible"):
        gradescope.write(results or self.batch.results, str(self.folder / "results"), visibility)
        return json.loads((self.folder / "results" / "results.json").read_text(encoding="utf-8"))

    def test_a_test_a_program_and_scenario_with_its_points(self):
        data = self.read()
        self.assertEqual(data["score"], 3.5)
        tests = data["tests"]
        self.assertEqual(len(tests), 12)
        for t in tests:
            self.assertEqual(set(t), {"name", "score", "max_score", "status", "output", "output_format", "visibility"})
            self.assertEqual((t["output_format"], t["visibility"]), ("text", "visible"))
            self.assertIn(t["status"], ("passed", "failed"))
            self.assertEqual(t["score"], t["max_score"] if t["status"] == "passed" else 0)
        shown = {t["name"]: t for t in tests}
        self.assertEqual((shown["right: greeting"]["score"], shown["right: colours"]["max_score"]), (2, 0.5))
        self.assertEqual(sum(t["score"] for t in tests), data["score"])

    def test_what_a_student_reads_under_a_failed_test(self):
        cases = [  # (test, lines it shows)
            ("wrong: greeting", ["failed: screen, cursor", "+    1 | Hullo, Ada!",
                                 "the cursor at column 5 row 1, expected column 0 row 2", "exit code 0"]),
            ("wrong: piped", ["failed: output", "the output, as a scenario writes it:",
                              "  Name? Hello, Ada! \\r\\n", "the screen is blank", "exit code 0"]),
            ("hostile: greeting", ["the cursor at column 3 row 1, expected column 0 row 2",
                                   "exit code 3, expected 0"]),
            ("hang: greeting", ["failed: did not end", "the screen:", "     0 | Name? Ada"]),
            ("hostile: piped", [f"  ... ({len(LONG_OUTPUT)} bytes in all)"]),
            ("hostile: colours", ["failed in run 2 of 3: colours"]),
        ]
        shown = {t["name"]: t["output"].split("\n") for t in self.read()["tests"]}
        for name, lines in cases:
            with self.subTest(name):
                for line in lines:
                    self.assertIn(line, shown[name])
                # Said once: the cursor and the exit code where what differed names them.
                for start in ("the cursor", "exit code"):
                    self.assertLessEqual(sum(1 for line in shown[name] if line.startswith(start)), 1)

    def test_one_program_names_its_tests_by_scenario_and_visibility_is_chosen(self):
        one = Results([r for r in self.batch.results if r.label == "wrong"])
        data = self.read(one, "after_published")
        self.assertEqual([t["name"] for t in data["tests"]], ["greeting", "piped", "colours"])
        self.assertEqual({t["visibility"] for t in data["tests"]} | {data["visibility"]}, {"after_published"})


class Html(Reports):
    def read(self):
        path = self.folder / "results.html"
        page.write(self.batch.results, str(path))
        return Tree(path.read_text(encoding="utf-8")).root

    def sections(self, root):
        return {s.find("h2")[0].text(): s for s in root.find("section", "failure")}

    @staticmethod
    def grid(screen):
        """A drawn screen as rows of cells, each cell its (text, classes, style): a row is drawn
        as stretches of cells that look the same, each giving its characters its look."""
        return [[(ch, set(c.classes), c.attrs.get("style", "")) for c in row.find("span", "c") for ch in c.text()]
                for row in screen.find("span", "r")]

    def test_a_row_is_drawn_as_stretches_each_as_long_as_its_look(self):
        screens = [s for section in self.sections(self.read()).values() for s in section.find("div", "screen")]
        self.assertEqual(len(screens), 15)
        for screen in screens:
            for row in screen.find("span", "r"):
                looks = [(c.attrs["class"], c.attrs.get("style")) for c in row.find("span", "c")]
                self.assertTrue(all(a != b for a, b in zip(looks, looks[1:])), looks)
                self.assertTrue(all(c.text() for c in row.find("span", "c")))
        # wrong's greeting, row 1 of the actual screen: "Hullo, Ada!" against "Hello, {/[A-Z][a-z]+/}!",
        # the cursor at column 5.
        actual = self.sections(self.read())["wrong: greeting"].find("div", "screen")[1]
        row = actual.find("span", "r")[1]
        self.assertEqual([(c.text(), c.attrs["class"]) for c in row.find("span", "c")],
                         [("H", "c"), ("u", "c d"), ("llo", "c"), (",", "c cur"), (" ", "c"),
                          ("Ada!" + " " * 12, "c d"), (" " * 17, "c")])

    def test_the_table_gives_each_program_its_verdicts_and_points(self):
        root = self.read()
        tables = root.find("table", "results")
        self.assertEqual(len(tables), 1)
        rows = tables[0].find("tr")
        self.assertEqual([c.text() for c in rows[0].find("th")],
                         ["program", "greeting2 points", "piped1 point", "colours0.5 points", "passed", "points"])
        body = {r.find("th")[0].text(): [c.text() for c in r.find("td")] for r in rows[1:]}
        self.assertEqual(body["right"], ["pass", "pass", "pass", "3/3", "3.5/3.5"])
        self.assertEqual(body["wrong"], ["FAILscreen, cursor", "FAILoutput", "FAILcolours", "0/3", "0/3.5"])
        self.assertEqual(list(body), list(POINTS))
        # Each FAIL leads to its failure's section.
        anchors = {a.attrs["href"][1:] for a in tables[0].find("a")}
        self.assertEqual(anchors, {s.attrs["id"] for s in root.find("section", "failure")})
        self.assertEqual(len(anchors), 9)

    def test_a_failure_draws_both_screens_with_the_differing_cells_marked(self):
        sections = self.sections(self.read())
        expected, actual = (self.grid(s) for s in sections["wrong: greeting"].find("div", "screen"))
        for g in (expected, actual):
            self.assertEqual((len(g), {len(row) for row in g}), (4, {40}))  # the scenario's 40x4
        # Row 1 expected "Hello, {/[A-Z][a-z]+/}!" (it did not match: drawn as written), actual
        # "Hullo, Ada!"; row 0 is the same in both.
        self.assertEqual("".join(c[0] for c in expected[1]).rstrip(), "Hello, {/[A-Z][a-z]+/}!")
        self.assertEqual("".join(c[0] for c in actual[1]).rstrip(), "Hullo, Ada!")
        marked = {(y, x) for y, row in enumerate(actual) for x, c in enumerate(row) if "d" in c[1]}
        self.assertEqual(marked, {(y, x) for y, row in enumerate(expected) for x, c in enumerate(row) if "d" in c[1]})
        self.assertIn((1, 1), marked)
        self.assertNotIn((1, 0), marked)
        self.assertFalse([cell for cell in marked if cell[0] != 1])

        # The cursor: where it was (column 5 row 1), and where it was expected (column 0 row 2).
        def cursors(cells):
            return [(y, x) for y, row in enumerate(cells) for x, c in enumerate(row) if "cur" in c[1]]
        self.assertEqual(cursors(actual), [(1, 5)])
        self.assertEqual(cursors(expected), [(2, 0)])

    def test_a_row_its_placeholder_matched_is_drawn_as_the_program_showed_it(self):
        sections = self.sections(self.read())
        # hostile's greeting fails on its exit code and cursor too; its row 0 matched.
        expected, actual = (self.grid(s) for s in sections["hostile: greeting"].find("div", "screen"))
        self.assertEqual([c[0] for c in expected[0]], [c[0] for c in actual[0]])
        self.assertFalse([c for c in expected[0] if "d" in c[1]])

    def test_colours_are_drawn_and_a_cell_of_another_colour_is_marked(self):
        sections = self.sections(self.read())
        expected, actual = (self.grid(s) for s in sections["wrong: colours"].find("div", "screen"))
        self.assertEqual(len(expected[0]), 12)
        # Row 0: yellow on blue expected, yellow on red shown, to the end of the row; the
        # colours go on into row 1 up to the end of "plain", after which both are the
        # terminal's own.
        self.assertEqual({c[2] for c in expected[0]} - {"background-color:#000080"},
                         {"color:#ffff00;background-color:#000080"})
        self.assertEqual({c[2] for c in actual[0]} - {"background-color:#800000"},
                         {"color:#ffff00;background-color:#800000"})
        self.assertEqual([c[2] for c in actual[1][:6]], ["color:#ffff00;background-color:#800000"] * 5 + [""])
        marked = [["d" in c[1] for c in row] for row in actual]
        self.assertEqual(marked, [[True] * 12, [True] * 5 + [False] * 7, [False] * 12])

    def test_what_a_program_showed_stays_text(self):
        root = self.read()
        for tag in ("script", "link", "img", "iframe", "object", "embed", "b"):
            self.assertEqual(root.find(tag), [], tag)
        section = self.sections(root)["hostile: greeting"]
        actual = self.grid(section.find("div", "screen")[1])
        self.assertEqual("".join(c[0] for c in actual[1]).rstrip(), HOSTILE_ROW.replace("\x01", "\ufffd"))
        self.assertIn(HOSTILE_ROW.replace("\x01", "\ufffd"), section.find("pre")[0].text())

    def test_the_page_needs_no_other_file(self):
        root = self.read()
        for element in root.find():
            for name, value in element.attrs.items():
                self.assertNotIn(name, ("src", "srcset", "action"))
                if name == "href":
                    self.assertTrue(value.startswith("#"), value)
        style = "".join(s.text() for s in root.find("style"))
        self.assertNotIn("url(", style)
        self.assertNotIn("@import", style)

    def test_the_output_and_exit_code_of_a_failure(self):
        sections = self.sections(self.read())
        facts = {dt.text(): dd.text() for dt, dd in zip(*(sections["hostile: greeting"].find(t) for t in ("dt", "dd")))}
        self.assertEqual((facts["exit code"], facts["cursor"]), ("3", "column 3 row 1 (expected column 0 row 2)"))
        facts = {dt.text(): dd.text() for dt, dd in zip(*(sections["hang: greeting"].find(t) for t in ("dt", "dd")))}
        self.assertEqual(facts["exit code"], "did not end")
        self.assertNotIn("cursor", facts)
        output = sections["hostile: piped"].find("pre")[-1].text()
        self.assertTrue(output.startswith("Name? xxx"), output[:20])
        self.assertTrue(output.endswith(f"... ({len(LONG_OUTPUT)} bytes in all)"), output[-40:])


class Size(unittest.TestCase):
    def test_a_flood_and_forty_failures_keep_the_page_small(self):
        cases = [  # (programs of each kind, failures, screens drawn, the most bytes of the page)
            ({"flood": 1, "right": 1}, 4, 6, 200 << 10),
            ({"right": 40, "wrong": 8, "flood": 1, "hang": 1}, 40, 60, 1 << 20),  # bench/batch.py's
        ]
        for programs, failures, screens, most in cases:
            with self.subTest(programs):
                batch = LargeBatch(programs)
                self.addCleanup(batch.remove)
                text = page.document(batch.results)
                self.assertLess(len(text.encode()), most)
                sections = Html.sections(None, Tree(text).root)
                self.assertEqual((len(sections), sum(len(s.find("div", "screen")) for s in sections.values())),
                                 (failures, screens))
                expected, actual = (Html.grid(s) for s in sections["flood: typed"].find("div", "screen"))
                self.assertEqual(["".join(c[0] for c in row) for row in actual], [FLOOD_LINE.ljust(80)] * 25)
                marked = {x for x, c in enumerate(actual[5]) if "d" in c[1]}
                self.assertEqual(marked, {x for x, ch in enumerate(FLOOD_LINE) if ch != " "})
                self.assertEqual(marked, {x for x, c in enumerate(expected[5]) if "d" in c[1]})


class Table(Reports):
    def test_the_printed_table_gives_each_verdict(self):
        # A batch stopped before wrong's and hang's greeting ran, and hang not graded by colours.
        kept = [Result(r.order, r.program, r.label, r.scenario, [] if r.scenario.name == "greeting" and
                       r.label in ("wrong", "hang") else r.runs, r.runs_wanted)
                for r in self.batch.results if (r.label, r.scenario.name) != ("hang", "colours")]
        lines = table.printed(Results(kept))
        self.assertEqual([line.split() for line in lines], [
            ["program", "greeting", "piped", "colours", "passed", "points"],
            ["right", "pass", "pass", "pass", "3/3", "3.5/3.5"],
            ["wrong", "not", "run", "FAIL", "FAIL", "0/3", "0/3.5"],
            ["hang", "not", "run", "FAIL", "0/2", "0/3"],
            ["hostile", "FAIL", "FAIL", "FAIL", "0/3", "0/3.5"],
            ["incomplete:", "15", "of", "17", "runs"]])
        self.assertEqual(lines[3].index("FAIL"), lines[0].index("piped"))


class Together(Reports):
    def test_every_report_gives_each_program_the_same_points(self):
        results = self.batch.results
        data = records.document(results)
        suites = junit.document(results).findall("testsuite")
        scores = gradescope.document(results)["tests"]
        rows = {r[0]: r[-1] for r in table.rows(results)[1:]}
        root = Tree(page.document(results)).root
        cells = {r.find("th")[0].text(): r.find("td")[-1].text() for r in root.find("tr")[1:]}
        for program, (earned, possible) in POINTS.items():
            with self.subTest(program):
                shown = f"{earned:g}/{possible:g}"
                self.assertEqual((rows[program], cells[program]), (shown, shown))
                self.assertEqual(sum(r["earned"] for r in data["records"] if r["program"] == program), earned)
                self.assertEqual(sum(t["score"] for t in scores if t["name"].startswith(program + ": ")), earned)
                suite = next(s for s in suites if s.get("name") == program)
                self.assertEqual({p.get("name"): p.get("value") for p in suite.find("properties")}["earned"],
                                 f"{earned:g}")

    def test_no_reporter_takes_from_another(self):
        folder = Path(page.__file__).parent
        # Every module of the package draws a report, but the package's own and the helpers'.
        reporters = {p.stem for p in folder.glob("*.py")} - {"__init__", "common", "screens", "reporter"}
        self.assertTrue({"table", "junit", "records", "page", "gradescope", "printed"} <= reporters, reporters)
        # Each module that declares a report is found, in the reports' order.
        self.assertEqual([(r.option, Path(r.write.__code__.co_filename).stem) for r in REPORTERS],
                         [("--csv", "table"), ("--junit", "junit"), ("--json", "records"),
                          ("--gradescope", "gradescope"), ("--html", "page")])
        for name in sorted(reporters):
            with self.subTest(name):
                tree = ast.parse((folder / f"{name}.py").read_text())
                taken = {n.module for n in ast.walk(tree) if isinstance(n, ast.ImportFrom) and n.level == 1}
                self.assertFalse(taken & reporters, taken)


class Failures(Reports):
    def test_a_report_that_cannot_be_written_names_its_file(self):
        taken = self.folder / "taken"
        taken.mkdir()
        a_file = self.folder / "a_file"
        a_file.write_text("")
        cases = [  # (writer, where, message)
            (junit.write, taken, f"{taken}: cannot write the JUnit report: Is a directory"),
            (records.write, taken, f"{taken}: cannot write the JSON report: Is a directory"),
            (page.write, self.folder / "none" / "x.html",
             f"{self.folder}/none/x.html: cannot write the HTML report: No such file or directory"),
            (lambda results, where: gradescope.write(results, where), a_file / "results",
             f"{a_file}/results: cannot make the folder of the Gradescope results: Not a directory"),
        ]
        for write, where, message in cases:
            with self.subTest(message):
                with self.assertRaises(RunnerError) as caught:
                    write(self.batch.results, str(where))
                self.assertEqual(str(caught.exception), message)

    def test_the_runner_refuses_a_report_it_could_not_write_before_any_run(self):
        program = self.folder / "program.sh"
        program.write_text("#!/bin/sh\necho never run\n")
        program.chmod(0o755)
        scenario = self.folder / "one.scenario"
        scenario.write_text("exit 0\n")
        a_file = self.folder / "a_file"
        a_file.write_text("")
        cases = [  # (options, the line printed)
            (["--junit", f"{self.folder}/none/x.xml"],
             f"{self.folder}/none/x.xml: cannot write the JUnit report: its folder {self.folder}/none does not exist"),
            (["--html", str(self.folder)], f"{self.folder}: cannot write the HTML report: it is a folder"),
            (["--gradescope", str(a_file)], f"{a_file}: cannot write the Gradescope results there: it is not a folder"),
            (["--json", "same", "--junit", "same"], "two reports would be written to the same file: give each its own"),
            (["--gradescope-visibility", "hidden"], "--gradescope-visibility goes with --gradescope DIR"),
        ]
        for options, line in cases:
            with self.subTest(options):
                err = io.StringIO()
                with redirect_stderr(err):
                    status = cli.main(["--no-sandbox", "--program", str(program), str(scenario), *options])
                self.assertEqual((status, err.getvalue()), (2, f"con32-run: {line}\n"))
        self.assertEqual(sorted(os.listdir(self.folder)), ["a_file", "one.scenario", "program.sh"])


if __name__ == "__main__":
    unittest.main()
