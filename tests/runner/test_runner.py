#!/usr/bin/env python3
"""The scenario runner's own tests. subject.cpp is built as a right program and as one program
for each fault (submissions/*.exe); graded against scenarios/, the right one passes and each
wrong one fails where its fault shows, with the difference shown, while the batch goes on past
a program that hangs and one that crashes. The same batch writes every report (JUnit XML, JSON,
Gradescope's results.json, the HTML page), each read back as its readers read it, the page also
rendered by a real browser (headless Chromium) into a picture. Several at once give the results
of one at a time; the update mode writes what a program did; a program of this system runs
without Wine. CTest runs each class as a test of its own, at once with the others.

Run by CTest with RUNNER (scripts/con32-run), PYTHON, SUBMISSIONS and WORK."""
import csv
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib
from html.parser import HTMLParser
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


def batch(jobs, *options):
    """Every submission against every scenario: exit status, printed lines, the CSV table."""
    table = WORK / f"jobs{jobs}.csv"
    table.unlink(missing_ok=True)
    status, lines = run("--jobs", jobs, "--csv", table, *options,
                        "--each", *sorted(SUBMISSIONS.glob("*.exe")), SCENARIOS)
    with open(table, newline="") as f:
        return status, lines, list(csv.reader(f))


# The reports of the batch of Grading, and the picture Chromium makes of its HTML page.
REPORTS = WORK / "reports"
SCREENSHOT = REPORTS / "results.png"
WINDOW = (1280, 2000)


class Page(HTMLParser):
    """The HTML page's elements as (tag, classes, attributes), in order, with each cell of a
    drawn screen as its (classes, character): a row is drawn as stretches of cells that look the
    same, each giving its characters its classes. What a test needs of its structure."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements, self.stretches, self.open_cell = [], [], None
        self.feed(text)
        self.close()
        self.cells = [(classes, character) for classes, text in self.stretches for character in text]

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = set((attrs.get("class") or "").split())
        self.elements.append((tag, classes, attrs))
        if tag == "span" and "c" in classes:
            self.open_cell = [classes, ""]
            self.stretches.append(self.open_cell)

    def handle_endtag(self, tag):
        self.open_cell = None

    def handle_data(self, data):
        if self.open_cell is not None:
            self.open_cell[1] += data

    def count(self, tag, cls):
        return sum(1 for t, classes, _ in self.elements if t == tag and cls in classes)


def png_pixels(path):
    """The pixels of a PNG of 8-bit RGB or RGBA (as Chromium writes them), as rows of tuples."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, compressed = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            compressed += body
    size = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(compressed), width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b, c = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                line[i] = (line[i] + min((abs(p - a), 0, a), (abs(p - b), 1, b), (abs(p - c), 2, c))[2]) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, size)])
        previous = line
    return rows


# The batch's table: each program's verdicts.
TABLE = [
    ["program", "greeting", "piped", "passed", "points"],
    ["crash.exe", "fail: screen, cursor, exit code", "fail: exit code", "0/2", "0/3"],
    ["hang.exe", "fail: did not end", "fail: did not end", "0/2", "0/3"],
    ["right.exe", "pass", "pass", "2/2", "3/3"],
    ["wrong_cursor.exe", "fail: cursor", "pass", "1/2", "1/3"],
    ["wrong_exit.exe", "fail: exit code", "fail: exit code", "0/2", "0/3"],
    ["wrong_output.exe", "pass", "fail: output", "1/2", "2/3"],
    ["wrong_prompt.exe", 'fail: never showed "Name?"', "fail: output", "0/2", "0/3"],
    ["wrong_screen.exe", "fail: screen", "fail: output", "0/2", "0/3"],
]


class OneByOne(unittest.TestCase):
    def test_one_at_a_time_gives_the_table_of_several_at_once(self):
        status, lines, table = batch(1)
        self.assertEqual((status, lines[-1], table), (1, "4 passed, 12 failed", TABLE))


class Grading(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        WORK.mkdir(parents=True, exist_ok=True)
        shutil.rmtree(REPORTS, ignore_errors=True)
        REPORTS.mkdir()
        cls.status, cls.lines, cls.table = batch(
            2, "--junit", REPORTS / "results.xml", "--json", REPORTS / "results.json",
            "--gradescope", REPORTS / "gradescope", "--html", REPORTS / "results.html")
        # Each program's cell for each scenario, as the CSV table gives it.
        header = cls.table[0]
        cls.cells = {(row[0], header[k]): row[k] for row in cls.table[1:] for k in range(1, len(header) - 2)}

    def test_the_table_gives_each_program_its_verdicts(self):
        self.assertEqual(self.table, TABLE)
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
            ("wrong_prompt.exe: greeting", ['    "Name?" did not show on the screen within 20 s (line 6)',
                                            "         0 | Your name:"]),
            ("hang.exe: greeting", ["    the program did not end within 30 s", "         1 | Hello, Ada!"]),
        ]
        for title, shown in cases:
            with self.subTest(title):
                lines = section(self.lines, f"FAIL {title}:")
                for line in shown:
                    self.assertIn(line, lines)

    def test_the_junit_report_holds_the_verdicts_of_the_table(self):
        root = ET.parse(REPORTS / "results.xml").getroot()
        self.assertEqual((root.tag, root.get("tests"), root.get("failures")), ("testsuites", "16", "12"))
        suites = root.findall("testsuite")
        self.assertEqual([s.get("name") for s in suites], [row[0] for row in self.table[1:]])
        for suite in suites:
            properties = {p.get("name"): p.get("value") for p in suite.find("properties")}
            row = next(r for r in self.table if r[0] == suite.get("name"))
            self.assertEqual(f'{properties["earned"]}/{properties["points"]}', row[-1])
            for case in suite.findall("testcase"):
                with self.subTest(f'{suite.get("name")}: {case.get("name")}'):
                    cell = self.cells[(suite.get("name"), case.get("name"))]
                    failure = case.find("failure")
                    self.assertEqual("pass" if failure is None else f'fail: {failure.get("message")}', cell)
                    self.assertGreater(float(case.get("time")), 0)
        wrong_screen = next(s for s in suites if s.get("name") == "wrong_screen.exe").find("testcase")
        self.assertIn("+    1 | Hullo, Ada!", wrong_screen.find("failure").text.split("\n"))
        self.assertEqual(wrong_screen.find("system-out").text, "Name? Ada\nHullo, Ada!\n")

    def test_the_json_report_gives_a_record_a_program_and_scenario(self):
        data = json.loads((REPORTS / "results.json").read_text())
        self.assertEqual((data["passed"], data["failed"], data["points"], data["earned"]), (4, 12, 24, 6))
        records = {(r["program"], r["scenario"]): r for r in data["records"]}
        self.assertEqual(set(records), set(self.cells))
        for key, r in records.items():
            self.assertEqual("pass" if r["verdict"] == "pass" else "fail: " + ", ".join(r["reasons"]), self.cells[key])
        cases = [  # (program, scenario, fields)
            ("right.exe", "greeting", dict(screen=["Name? Ada", "Hello, Ada!"], cursor={"column": 0, "row": 2},
                                           exit_code=0, points=2, earned=2, output=None)),
            ("wrong_output.exe", "piped", dict(output="Name? Hello, Ada! \r\n", output_size=20, exit_code=0,
                                               earned=0, points=1)),
            ("wrong_exit.exe", "greeting", dict(exit_code=3, details=["exit code 3, expected 0"])),
            ("hang.exe", "greeting", dict(exit_code=None, cursor=None, reasons=["did not end"])),
            ("wrong_cursor.exe", "greeting", dict(cursor={"column": 6, "row": 4})),
        ]
        for program, scenario, fields in cases:
            with self.subTest(f"{program}: {scenario}"):
                r = records[(program, scenario)]
                self.assertEqual({k: r[k] for k in fields}, fields)
        self.assertNotEqual(records[("crash.exe", "greeting")]["exit_code"], 0)

    def test_the_gradescope_results_score_every_program_and_scenario(self):
        results = json.loads((REPORTS / "gradescope" / "results.json").read_text())
        self.assertEqual(results["score"], 6)
        tests = {t["name"]: t for t in results["tests"]}
        self.assertEqual(set(tests), {f"{p}: {s}" for p, s in self.cells})
        for (program, scenario), cell in self.cells.items():
            t = tests[f"{program}: {scenario}"]
            with self.subTest(t["name"]):
                self.assertEqual(set(t), {"name", "score", "max_score", "status", "output", "output_format",
                                          "visibility"})
                self.assertEqual(t["max_score"], 2 if scenario == "greeting" else 1)
                self.assertEqual((t["status"], t["score"]),
                                 ("passed", t["max_score"]) if cell == "pass" else ("failed", 0))
                self.assertEqual((t["output_format"], t["visibility"]), ("text", "visible"))
        self.assertIn("the cursor at column 6 row 4, expected column 0 row 2",
                      tests["wrong_cursor.exe: greeting"]["output"].split("\n"))

    def test_the_html_page_as_a_parser_and_a_browser_read_it(self):
        text = (REPORTS / "results.html").read_text()
        page = Page(text)
        self.assertEqual(page.count("table", "results"), 1)
        rows = [attrs for tag, _, attrs in page.elements if tag == "tr"]
        self.assertEqual(len(rows), 1 + 8)  # the header, and a row a program
        self.assertEqual(page.count("td", "pass"), 4)
        self.assertEqual(page.count("td", "fail"), 12)
        self.assertEqual(page.count("section", "failure"), 12)
        # The greeting's failures draw the expected and the actual screen (40x10), the piped
        # ones the actual screen alone (80x25: the scenario checks no screen).
        screens = page.count("div", "screen")
        failed_greetings = sum(1 for (_, s), c in self.cells.items() if s == "greeting" and c != "pass")
        failed_piped = sum(1 for (_, s), c in self.cells.items() if s == "piped" and c != "pass")
        self.assertEqual(screens, 2 * failed_greetings + failed_piped)
        self.assertEqual(len(page.cells), 2 * failed_greetings * 40 * 10 + failed_piped * 80 * 25)
        self.assertTrue(all(len(text) == 1 for _, text in page.cells))
        # wrong_screen's "Hullo" against "Hello": the one cell marked in each of its two screens.
        section = text[text.index("wrong_screen.exe: greeting</h2>"):]
        section = Page(section[:section.index("</section>")])
        marked = [(k, cell_text) for k, (classes, cell_text) in enumerate(section.cells) if "d" in classes]
        self.assertEqual([t for _, t in marked], ["e", "u"])
        self.assertEqual([k % 400 for k, _ in marked], [1 * 40 + 1] * 2)
        self.assertEqual(sum(1 for classes, _ in section.cells if "cur" in classes), 2)
        for tag, _, attrs in page.elements:
            self.assertNotIn(tag, ("script", "link", "img", "iframe"))
            self.assertTrue(attrs.get("href", "#").startswith("#"), attrs)

        chromium = shutil.which("chromium")
        self.assertIsNotNone(chromium, "chromium is not installed (scripts/setup.sh installs it)")
        SCREENSHOT.unlink(missing_ok=True)
        with tempfile.TemporaryDirectory(prefix="con32-run-chromium-") as profile:
            result = subprocess.run(
                [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", f"--screenshot={SCREENSHOT}",
                 f"--window-size={WINDOW[0]},{WINDOW[1]}", (REPORTS / "results.html").as_uri()],
                capture_output=True, text=True, timeout=120)
        self.assertTrue(SCREENSHOT.exists(), result.stderr[-2000:])
        pixels = png_pixels(SCREENSHOT)
        self.assertEqual((len(pixels[0]), len(pixels)), WINDOW)
        counts = {}
        for row in pixels:
            for pixel in row:
                counts[pixel] = counts.get(pixel, 0) + 1
        # The screens' black, the marked cells' red, the cursor's green and the failed cells'
        # pink: the page drawn as its style says, not a blank or an error page.
        for colour, least in (((0, 0, 0), 50000), ((255, 64, 64), 20), ((51, 255, 51), 20), ((250, 220, 220), 1000)):
            self.assertGreaterEqual(counts.get(colour, 0), least, colour)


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

    def test_keys_typed_before_the_program_reads_reach_it_as_typed(self):
        # Typed as the pane starts, before Wine's console has taken the terminal: the Enter of
        # the line must still end it (it once came as Ctrl+J, and the program waited for ever).
        folder = WORK / "early"
        folder.mkdir(parents=True, exist_ok=True)
        early = (SCENARIOS / "greeting.scenario").read_text().replace('wait "Name?" 20s\n', "")
        self.assertNotIn("wait", early)
        (folder / "early.scenario").write_text(early)
        status, lines = run("--program", SUBMISSIONS / "right.exe", folder)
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
