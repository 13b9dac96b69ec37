#!/usr/bin/env python3
"""con32-run --build as a teacher uses it: the build's con32 installed into a prefix, and its
con32-run (PREFIX/bin/con32-run, which finds that con32 beside itself) grading sources a student
might hand in with each recipe of the build: the windows build's nasm-win32, masm-win32 and
cpp-win32 (the programs under Wine), the linux build's nasm-linux and cpp-linux. Sources that do
not build fail every scenario in every report with the tool's own words; builds that hang, flood
or reach for the grader's files are held by the box and the limits.

Run by CTest with BUILD (the build tree), SYSTEM (windows or linux) and WORK."""
import csv
import json
import os
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
import submissions  # noqa: E402

BUILD = Path(os.environ["BUILD"])
SYSTEM = os.environ["SYSTEM"]
WORK = Path(os.environ["WORK"])
ASSIGNMENT = submissions.ASSIGNMENT
NASM = "nasm-win32" if SYSTEM == "windows" else "nasm-linux"
CPP = "cpp-win32" if SYSTEM == "windows" else "cpp-linux"


def setUpModule():
    global RUNNER
    RUNNER = submissions.installed(BUILD, WORK)


def run(*args):
    result = subprocess.run([str(RUNNER), *map(str, args)], capture_output=True, text=True, timeout=900, cwd=WORK)
    return result.returncode, result.stdout + result.stderr


def submission_folders(name: str, sources) -> list:
    """Each submission as a folder of its files under WORK/name."""
    shutil.rmtree(WORK / name, ignore_errors=True)
    return [submissions.write(WORK / name / student, files) for student, files in sources.items()]


def table(path: Path):
    with open(path, newline="") as f:
        return {row[0]: row[1:] for row in list(csv.reader(f))[1:]}


class Recipes(unittest.TestCase):
    def test_each_recipe_builds_what_students_write_and_the_program_passes(self):
        nasm = submissions.nasm("/nowhere")
        cpp = {"greeting_c": {"greeting.c": (HERE / "sources" / "greeting.c").read_text()},
               "sum_cpp": {"sum.cpp": (ROOT / "examples" / "cpp" / "sum.cpp").read_text()}}
        cases = [  # (recipe, submissions, scenarios)
            (NASM, {k: nasm[k] for k in ("right", "own_entry", "two_files", "warns")}, [ASSIGNMENT]),
            (CPP, {"greeting_c": cpp["greeting_c"]}, [ASSIGNMENT]),
            (CPP, {"sum_cpp": cpp["sum_cpp"]}, [ROOT / "examples" / "cpp" / "sum.scenario"]),
        ]
        if SYSTEM == "windows":
            cases.append(("masm-win32", {"masm": submissions.masm()["right"]}, [ASSIGNMENT]))
        for recipe, sources, scenarios in cases:
            with self.subTest(recipe, submissions=list(sources)):
                folders = submission_folders(recipe, sources)
                csv_path = WORK / f"{recipe}.csv"
                status, said = run("--build", recipe, "--jobs", 2, "--csv", csv_path, *scenarios, "--each", *folders)
                self.assertEqual(status, 0, said)
                self.assertEqual(sorted(line.split()[1] for line in said.splitlines() if line.startswith("BUILT ")),
                                 sorted(sources), said)
                for name, row in table(csv_path).items():
                    self.assertTrue(all(cell == "pass" for cell in row[:-2]), (name, row))

    def test_a_source_that_does_not_build_fails_in_every_report(self):
        sources = submissions.nasm(str(ASSIGNMENT / "greeting.scenario"))
        folders = submission_folders("reports", {k: sources[k] for k in ("right", "broken", "reads_scenario")})
        reports = WORK / "reports-out"
        shutil.rmtree(reports, ignore_errors=True)
        reports.mkdir()
        status, said = run("--build", NASM, "--work", reports / "work", "--csv", reports / "table.csv",
                           "--junit", reports / "junit.xml", "--json", reports / "results.json",
                           "--html", reports / "page.html", "--gradescope", reports / "gradescope",
                           ASSIGNMENT, "--each", *folders)
        self.assertEqual(status, 1, said)
        lines = said.splitlines()
        # One build a submission, for both of its scenarios; its messages said once, above.
        self.assertEqual([line.split(" (")[0] for line in lines if line.startswith(("BUILT", "DID NOT BUILD"))],
                         ["BUILT right", "DID NOT BUILD broken", "DID NOT BUILD reads_scenario"])
        self.assertEqual(sum(1 for line in lines if "greeting.asm:25: error: parser: instruction expected" in line), 1)
        self.assertIn("FAIL broken: greeting: did not build (the messages are above)", lines)
        self.assertEqual(table(reports / "table.csv"), {
            "broken": ["fail: did not build", "fail: did not build", "0/2", "0/3"],
            "reads_scenario": ["fail: did not build", "fail: did not build", "0/2", "0/3"],
            "right": ["pass", "pass", "2/2", "3/3"]})
        broken_words = "greeting.asm:25: error: parser: instruction expected"
        leak_words = "`incbin': unable to"
        junit = ET.parse(reports / "junit.xml").getroot()
        for suite in junit.iter("testsuite"):
            name = suite.get("name")
            for case in suite.iter("testcase"):
                failure = case.find("failure")
                if name == "right":
                    self.assertIsNone(failure)
                    continue
                self.assertEqual(failure.get("message"), "did not build")
                self.assertIn(broken_words if name == "broken" else leak_words, failure.text)
                self.assertIsNone(case.find("system-out"))  # no program ran: no screen
        records = json.loads((reports / "results.json").read_text())["records"]
        for r in records:
            if r["program"] != "right":
                self.assertEqual((r["verdict"], r["reasons"], r["earned"], r["exit_code"]),
                                 ("fail", ["did not build"], 0, None))
                words = broken_words if r["program"] == "broken" else leak_words
                self.assertTrue(any(words in d for d in r["details"]))
        gradescope = json.loads((reports / "gradescope" / "results.json").read_text())
        broken = next(t for t in gradescope["tests"] if t["name"] == "broken: greeting")
        self.assertEqual((broken["score"], broken["status"]), (0, "failed"))
        self.assertTrue(broken["output"].startswith("failed: did not build\n"), broken["output"])
        self.assertIn(broken_words, broken["output"])
        self.assertNotIn("the screen", broken["output"])
        page = (reports / "page.html").read_text()
        self.assertIn(broken_words.replace("'", "&#x27;"), page)
        # The build stays in the work folder, its messages beside it.
        log = reports / "work" / "broken" / "con32-run.build.log"
        self.assertIn(broken_words, log.read_text())
        self.assertTrue((reports / "work" / "right" / "con32-run.build" / "greeting.asm").is_file())


class Namings(unittest.TestCase):
    @unittest.skipUnless(SYSTEM == "windows", "the namings of C names are Windows'")
    def test_nasm_sources_for_windows_build_in_either_naming(self):
        sources = submissions.namings()
        right = [k for k in sources if k.startswith(("plain", "underscore"))]
        folders = submission_folders("namings", {k: sources[k] for k in right})
        status, said = run("--build", "nasm-win32", "--jobs", 2, "--csv", WORK / "namings.csv", ASSIGNMENT,
                           "--each", *folders)
        self.assertEqual(status, 0, said)
        self.assertEqual(table(WORK / "namings.csv"), {k: ["pass", "pass", "2/2", "3/3"] for k in right})

    def misspelt(self, recipe: str, sources, name: str):
        """The reports of a submission that does not link: the text, JUnit's and Gradescope's."""
        folder = submission_folders(f"misspelt-{recipe}", {name: sources})[0]
        reports = WORK / f"misspelt-{recipe}-out"
        shutil.rmtree(reports, ignore_errors=True)
        reports.mkdir()
        status, said = run("--build", recipe, "--junit", reports / "junit.xml", "--gradescope", reports,
                           "--program", folder, ASSIGNMENT)
        self.assertEqual(status, 1, said)
        junit = ET.parse(reports / "junit.xml").getroot().find(".//failure").text
        gradescope = json.loads((reports / "results.json").read_text())["tests"][0]["output"]
        return said, junit, gradescope

    def test_a_misspelt_operation_is_named_where_it_is_used_with_the_right_name(self):
        cases = [  # (recipe, the sources, the line every report gives, and the tool's own words)
            (NASM, submissions.namings()["misspelt"],
             "greeting.asm:9, 41: PutNewLne is defined nowhere: did you mean PutNewLine?", "PutNewLne"),
            (CPP, {"greeting.c": (HERE / "sources" / "greeting.c").read_text().replace(
                "#include <con32.h>\n", '#include <con32.h>\nextern "C" void PutNewLne();\n').replace(
                "PutNewLine();", "PutNewLne();")},
             "greeting.c:3, 12: PutNewLne is defined nowhere: did you mean PutNewLine?", "PutNewLne"),
        ]
        if SYSTEM == "windows":
            cases += [
                ("nasm-win32", submissions.namings()["misspelt_underscore"],
                 "greeting.asm:9, 26, 33, 36, 39: _putText is defined nowhere: did you mean _PutText?", "putText"),
                ("masm-win32", submissions.masm()["misspelt"],
                 "greeting.asm:8, 23: PutNewLne is defined nowhere: did you mean PutNewLine?", "_PutNewLne"),
            ]
        for recipe, sources, line, tools_words in cases:
            with self.subTest(recipe, line=line):
                said, junit, gradescope = self.misspelt(recipe, sources, "student")
                for report in (said, junit, gradescope):
                    self.assertIn(line, report)
                    self.assertIn(tools_words, report.replace(line, ""))  # the linker's own lines stay

    @unittest.skipUnless(SYSTEM == "windows", "the namings of C names are Windows'")
    def test_a_program_that_mixes_the_namings_is_told_which_names_are_which(self):
        said, junit, gradescope = self.misspelt("nasm-win32", submissions.namings()["mixed"], "student")
        line = ("the sources name C functions both ways: _PutNewLine, _main with the underscore of Windows' C "
                "names, GetLine, PutText without it; write them all one way (con32-run --help builds)")
        for report in (said, junit, gradescope):
            self.assertIn(line, report)


class Confined(unittest.TestCase):
    """Builds by a teacher's own command (--build-command) that do what no build may: each is
    held, and the batch goes on."""

    def test_a_build_is_held_by_the_box_and_its_limits(self):
        scenario = ASSIGNMENT / "greeting.scenario"
        secret = WORK / "grader-secret.txt"
        secret.write_text("the answers\n")
        sleeps = f"sleep 300.{os.getpid()}"
        cases = [  # (name, command, what the reports say, files of the grader's it must not touch)
            ("reads", f"cat {scenario} > {{program}}", "No such file or directory"),
            ("writes_con32", "touch {con32}/planted", "Read-only file system"),
            # Where the tree is under /tmp, the box's own /tmp takes the write: either way, the
            # grader's file stays as it was (below).
            ("writes_beside", f"echo x > {secret}", "DID NOT BUILD"),
            # A sleep of its own: the other build's tests may run this test at the same time.
            ("hangs", sleeps, "the build did not end within 5 s"),
            ("floods", "yes > {program}", "it wrote more than 64 MiB"),
            ("no_program", "true", "the build ended without writing the program"),
        ]
        for name, command, words in cases:
            with self.subTest(name):
                folder = submission_folders(f"confined-{name}", {"student": {"greeting.asm": "; nothing"}})[0]
                status, said = run("--build-command", command, "--sdk", WORK / "prefix", "--build-timeout", "5s",
                                   "--program", folder, scenario)
                self.assertEqual(status, 1, said)
                self.assertIn("DID NOT BUILD", said)
                self.assertIn(words, said)
        self.assertEqual(secret.read_text(), "the answers\n")
        self.assertFalse((WORK / "prefix" / "planted").exists())
        self.assertEqual(subprocess.run(["pgrep", "-f", sleeps], capture_output=True).stdout, b"")

    def test_bare_the_same_build_reaches_the_file(self):
        # The command does try: without the box it reads the scenario (and then builds nothing
        # that runs).
        folder = submission_folders("bare-reads", {"student": {"a.asm": ""}})[0]
        scenario = ASSIGNMENT / "greeting.scenario"
        status, said = run("--no-sandbox", "--build-command", f"cat {scenario} > {{program}}", "--program", folder,
                           scenario)
        self.assertIn("BUILT student", said)


class Errors(unittest.TestCase):
    def test_con32_of_the_other_system_is_refused_before_any_build(self):
        other = "nasm-linux" if SYSTEM == "windows" else "nasm-win32"
        status, said = run("--build", other, "--program", ASSIGNMENT / "greeting.asm", ASSIGNMENT)
        self.assertEqual(status, 2, said)
        built_for = "Windows" if SYSTEM == "windows" else "Linux"
        self.assertIn(f"its libcon32.a is built for {built_for}, and {other} needs con32 for", said)
        self.assertNotIn("BUILT", said)

    def test_a_submission_that_is_not_there_is_refused(self):
        status, said = run("--build", NASM, ASSIGNMENT, "--each", WORK / "nobody")
        self.assertEqual(status, 2, said)
        self.assertIn("nobody: no such file or folder to build", said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
