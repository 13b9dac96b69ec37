#!/usr/bin/env python3
"""What con32-run writes for the teachers' platforms, run on this machine as each platform runs
it, for examples/assignment, whose students hand in NASM source: the build's con32 is installed
and its con32-run writes a Gradescope autograder and a GitHub Classroom template with the
build's recipe (nasm-win32 in the windows build, nasm-linux in the linux build); then
- Gradescope's run_autograder, in a folder laid out as /autograder is, grades sources a student
  might hand in, in a container that allows the box and in one that does not;
- the grader commands of the Classroom workflow score a student's repository;
- examples/gradescope and examples/github-classroom are what con32-run writes now (windows).
The bare-system proof of setup.sh is test_autograder_bare.py.

Run by CTest with BUILD (the build tree), RECIPE and WORK."""
import json
import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
import submissions  # noqa: E402

BUILD = Path(os.environ["BUILD"])
RECIPE = os.environ["RECIPE"]
WORK = Path(os.environ["WORK"])
ASSIGNMENT = submissions.ASSIGNMENT


def setUpModule():
    global RUNNER
    RUNNER = submissions.installed(BUILD, WORK)


def con32_run(*args, cwd=None):
    result = subprocess.run([str(RUNNER), *map(str, args)], capture_output=True, text=True, timeout=600, cwd=cwd)
    return result.returncode, result.stdout + result.stderr


class Gradescope(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = WORK / "autograder.zip"
        status, said = con32_run("--build", RECIPE, "--gradescope-autograder", cls.zip, ASSIGNMENT)
        assert status == 0, said

    def test_the_zip_carries_what_grading_needs(self):
        with zipfile.ZipFile(self.zip) as z:
            names = sorted(z.namelist())
            modes = {i.filename: i.external_attr >> 16 & 0o777 for i in z.infolist()}
        self.assertEqual(names, ["con32-run", "con32/include/con32.h", "con32/lib/libcon32.a", "run_autograder",
                                 "scenarios/greeting.scenario", "scenarios/piped.scenario", "setup.sh"])
        for name in ("con32-run", "run_autograder", "setup.sh"):
            self.assertEqual(modes[name], 0o755, name)

    def autograde(self, name, files, allow_box=True):
        """run_autograder against a fresh stand-in of /autograder, with what setup.sh installs
        (con32-run) on the PATH: its exit status, what it printed, and results.json."""
        root = WORK / "gradescope" / name
        shutil.rmtree(root, ignore_errors=True)
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(root / "source")
        submissions.write(root / "submission", files)
        tools = root / "bin"
        tools.mkdir()
        shutil.copy2(root / "source" / "con32-run", tools / "con32-run")
        (tools / "con32-run").chmod(0o755)
        if not allow_box:
            (tools / "bwrap").write_text("#!/bin/sh\necho 'bwrap: Creating new namespace failed: "
                                         "Operation not permitted' >&2\nexit 1\n")
            (tools / "bwrap").chmod(0o755)
        env = dict(os.environ, AUTOGRADER_ROOT=str(root), PATH=f"{tools}:{os.environ['PATH']}")
        result = subprocess.run(["bash", str(root / "source" / "run_autograder")], env=env,
                                capture_output=True, text=True, timeout=600)
        with open(root / "results" / "results.json") as f:
            return result.returncode, result.stdout + result.stderr, json.load(f)

    def test_each_source_graded_into_results_json(self):
        sources = submissions.nasm(str(WORK / "gradescope" / "reads_scenario" / "source" / "scenarios" /
                                       "greeting.scenario"))
        cases = [  # (submission, box allowed, score, statuses, what the first test's output holds)
            ("right", True, 3, ["passed", "passed"], "passed"),
            ("wrong", True, 0, ["failed", "failed"], "+    1 | Hullo, Ada!"),
            ("broken", True, 0, ["failed", "failed"], "greeting.asm:25: error: parser: instruction expected"),
            ("reads_scenario", True, 0, ["failed", "failed"], "`incbin': unable to"),
            ("two_files", True, 3, ["passed", "passed"], "passed"),
            ("right", False, 3, ["passed", "passed"], "passed"),
        ]
        for name, allow_box, score, statuses, shown in cases:
            with self.subTest(name, box=allow_box):
                status, said, results = self.autograde(name, sources[name], allow_box)
                self.assertEqual(status, 0, said)
                self.assertEqual(results["score"], score, said)
                tests = results["tests"]
                self.assertEqual([(t["name"], t["score"], t["max_score"], t["status"]) for t in tests],
                                 [("greeting", 2 if score else 0, 2, statuses[0]),
                                  ("piped", 1 if score else 0, 1, statuses[1])])
                self.assertIn(shown, tests[0]["output"])
                self.assertEqual("as the grader's user" in said, not allow_box, said)

    def test_files_without_a_source_get_no_points_and_the_reason(self):
        status, said, results = self.autograde("no_source", {"greeting.exe": "MZ", "notes.txt": "done"})
        self.assertEqual((status, results["score"]), (0, 0), said)
        self.assertEqual([t["status"] for t in results["tests"]], ["failed", "failed"])
        self.assertIn("no NASM source (.asm, .nasm) among the files handed in (greeting.exe, notes.txt)",
                      results["tests"][0]["output"])


def grader_steps(workflow: str):
    """The workflow's steps (name, and each key: value under it), read line by line: the file
    is plain enough that the standard library needs no YAML reader for it."""
    steps = []
    for line in workflow.splitlines():
        m = re.match(r"\s*- name: (.*)", line)
        if m:
            steps.append({"name": m.group(1)})
            continue
        m = re.match(r"\s+([\w-]+): (.*?)\s*$", line)
        if m and steps and not m.group(2).startswith("|"):
            steps[-1].setdefault(m.group(1), m.group(2).split("  #")[0].strip())
    return steps


class GitHubClassroom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.template = WORK / "template"
        status, said = con32_run("--build", RECIPE, "--classroom-template", cls.template, ASSIGNMENT)
        assert status == 0, said
        cls.workflow = (cls.template / ".github" / "workflows" / "classroom.yml").read_text()
        cls.steps = grader_steps(cls.workflow)
        cls.graders = [s for s in cls.steps
                       if s.get("uses", "").startswith("classroom-resources/autograding-command-grader")]

    def test_a_step_a_scenario_each_worth_its_points(self):
        self.assertEqual(sorted(str(p.relative_to(self.template)) for p in self.template.rglob("*") if p.is_file()),
                         [".github/workflows/classroom.yml", "tests/greeting.scenario", "tests/piped.scenario",
                          "tools/con32-run", "tools/con32/include/con32.h", "tools/con32/lib/libcon32.a"])
        self.assertEqual([(s["name"], s["max-score"]) for s in self.graders], [("greeting", "2"), ("piped", "1")])
        for step in self.graders:
            self.assertIn(f'{step["id"].upper()}_RESULTS: "${{{{steps.{step["id"]}.outputs.result}}}}"', self.workflow)
        reporter = next(s for s in self.steps if "autograding-grading-reporter" in s.get("uses", ""))
        self.assertEqual(reporter["runners"].split(","), [s["id"] for s in self.graders])

    def test_the_commands_score_a_right_source_and_not_a_wrong_one(self):
        sources = submissions.nasm("/nowhere")
        for name, status in (("right", 0), ("wrong", 1), ("broken", 1)):
            repo = WORK / "classroom" / name
            shutil.rmtree(repo, ignore_errors=True)
            shutil.copytree(self.template, repo)
            submissions.write(repo, sources[name])
            for step in self.graders:
                with self.subTest(f'{name}: {step["name"]}'):
                    result = subprocess.run(["bash", "-c", step["command"]], cwd=repo, capture_output=True,
                                            text=True, timeout=300)
                    printed = result.stdout + result.stderr
                    self.assertEqual(result.returncode, status, printed)
                    self.assertEqual(printed.splitlines()[-1],
                                     "1 passed, 0 failed" if status == 0 else "0 passed, 1 failed")
                    if name == "broken":
                        self.assertIn("greeting.asm:25: error:", printed)


@unittest.skipUnless(RECIPE == "nasm-win32", "examples/ hold the files of the nasm-win32 recipe")
class Examples(unittest.TestCase):
    def test_the_examples_are_what_con32_run_writes(self):
        out = WORK / "examples"
        subprocess.run(["bash", str(ROOT / "scripts" / "platform-examples.sh"), str(RUNNER), str(out)], check=True)
        for path in ("gradescope/setup.sh", "gradescope/run_autograder", "github-classroom/classroom.yml"):
            with self.subTest(path):
                self.assertEqual((ROOT / "examples" / path).read_text(), (out / path).read_text(),
                                 f"examples/{path} is not what con32-run writes now: run "
                                 f"scripts/platform-examples.sh with an installed con32-run")


if __name__ == "__main__":
    unittest.main(verbosity=2)
