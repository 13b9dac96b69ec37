#!/usr/bin/env python3
"""The autograders con32-run writes, proven from a bare system as Gradescope's image starts: a
minimal Debian 12 root (tests/bareroot) in which nothing is installed, where the generated
setup.sh installs what grading needs, then run_autograder grades the sources a student might
hand in, each in /autograder/submission as Gradescope puts it: a right one, a wrong one, one
that does not assemble, one that reads a scenario by its path (incbin), one that hangs, and
for MASM a right and a broken one. results.json must hold the scores, the statuses and the
assembler's own words. The same root then runs the GitHub Classroom workflow's steps in order
in a student's repository made from the template, for a right and a wrong source.

Skipped (status 77) where no bare root can be had (not root, the Debian mirror out of reach).
Run by CTest with BUILD (the windows build tree, which is installed as the con32 the
autograders carry) and WORK."""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "bareroot"))
sys.path.insert(0, str(HERE))
from bareroot import BareRoot, printed  # noqa: E402
import submissions  # noqa: E402

BUILD = Path(os.environ["BUILD"])
WORK = Path(os.environ["WORK"])
ASSIGNMENT = submissions.ASSIGNMENT
SCENARIO_INSIDE = "/autograder/source/scenarios/greeting.scenario"


def make(recipe: str, prefix: Path, **outputs) -> None:
    """An autograder or a template for the assignment, by the installed con32-run."""
    options = [f"--{name.replace('_', '-')}={value}" for name, value in outputs.items()]
    result = subprocess.run([str(prefix / "bin" / "con32-run"), "--build", recipe, *options, str(ASSIGNMENT)],
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"con32-run could not write {outputs}:\n{result.stdout}{result.stderr}")


class BareAutograder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = submissions.installed(BUILD, WORK).parent.parent
        make("nasm-win32", cls.prefix, gradescope_autograder=WORK / "nasm.zip",
             classroom_template=WORK / "template")
        make("masm-win32", cls.prefix, gradescope_autograder=WORK / "masm.zip")
        started = time.monotonic()
        cls.root = BareRoot.fresh("autograder")
        print(f"bare root unpacked in {time.monotonic() - started:.0f} s", flush=True)
        cls.set_up = {}
        for recipe in ("nasm", "masm"):
            source = cls.root.inside(f"/autograder-{recipe}/source")
            with zipfile.ZipFile(WORK / f"{recipe}.zip") as z:
                z.extractall(source)
                for info in z.infolist():  # zipfile keeps no modes
                    os.chmod(source / info.filename, info.external_attr >> 16 & 0o777)
            started = time.monotonic()
            result = cls.root.run(f"AUTOGRADER_ROOT=/autograder-{recipe} bash /autograder-{recipe}/source/setup.sh",
                                  timeout=3600)
            cls.set_up[recipe] = (result, time.monotonic() - started)
            print(f"{recipe}: setup.sh took {cls.set_up[recipe][1]:.0f} s", flush=True)

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "root", None):
            cls.root.remove()

    def autograde(self, recipe: str, files):
        """run_autograder for one submission, as Gradescope runs it: what it printed and
        results.json."""
        top = f"/autograder-{recipe}"
        for folder in ("submission", "results"):
            shutil.rmtree(self.root.inside(f"{top}/{folder}"), ignore_errors=True)
        submissions.write(self.root.inside(f"{top}/submission"), files)
        result = self.root.run(f"AUTOGRADER_ROOT={top} bash {top}/source/run_autograder", timeout=900)
        self.assertEqual(result.returncode, 0, printed(result))
        with open(self.root.inside(f"{top}/results/results.json")) as f:
            return result.stdout + result.stderr, json.load(f)

    def test_setup_installs_what_grading_needs_on_a_bare_system(self):
        for recipe, (result, seconds) in self.set_up.items():
            with self.subTest(recipe):
                self.assertEqual(result.returncode, 0, printed(result))
        check = self.root.run("command -v con32-run nasm i686-w64-mingw32-gcc asmc lld-link wine tmux bwrap "
                              "&& con32-run --check-box")
        self.assertEqual(check.returncode, 0, printed(check))
        self.assertIn("the box works here", check.stdout)

    def test_run_autograder_grades_each_source_into_results_json(self):
        sources = submissions.nasm(SCENARIO_INSIDE)
        cases = [  # (recipe, submission, score, statuses, what the output of the first test holds)
            ("nasm", "right", 3, ["passed", "passed"], "passed"),
            ("nasm", "wrong", 0, ["failed", "failed"], "+    1 | Hullo, Ada!"),
            ("nasm", "broken", 0, ["failed", "failed"], "greeting.asm:25: error:"),
            ("nasm", "reads_scenario", 0, ["failed", "failed"], f"`incbin': unable to"),
            ("nasm", "hangs", 0, ["failed", "failed"], "did not end"),
            ("masm", "right", 3, ["passed", "passed"], "passed"),
            ("masm", "broken", 0, ["failed", "failed"], "greeting.asm(21) : error A2190:"),
        ]
        masm = submissions.masm()
        for recipe, name, score, statuses, shown in cases:
            with self.subTest(f"{recipe}: {name}"):
                said, results = self.autograde(recipe, (sources if recipe == "nasm" else masm)[name])
                self.assertNotIn("allows no box", said)
                self.assertEqual(results["score"], score, json.dumps(results, indent=2))
                tests = results["tests"]
                self.assertEqual([(t["name"], t["max_score"]) for t in tests], [("greeting", 2), ("piped", 1)])
                self.assertEqual([t["status"] for t in tests], statuses)
                self.assertIn(shown, tests[0]["output"])
                if statuses[0] == "failed" and name in ("broken", "reads_scenario"):
                    self.assertTrue(tests[0]["output"].startswith("failed: did not build"), tests[0]["output"])
        # Nothing of the grader's reached the runs: the scenario is where it was, unchanged.
        self.assertEqual(self.root.inside(SCENARIO_INSIDE.replace("/autograder", "/autograder-nasm")).read_text(),
                         (ASSIGNMENT / "greeting.scenario").read_text())

    def test_without_control_groups_the_runner_says_the_real_cause(self):
        said, _ = self.autograde("nasm", submissions.nasm(SCENARIO_INSIDE)["right"])
        self.assertIn("no control group file system is mounted here", said)
        self.assertNotIn("needs root", said)

    def test_the_classroom_workflow_runs_its_steps_in_order(self):
        workflow = (WORK / "template" / ".github" / "workflows" / "classroom.yml").read_text()
        runs = re.findall(r"^        run: \|\n((?:          .*\n)+)|^        run: (.*)$", workflow, re.M)
        commands = [block.replace("          ", "") if block else line for block, line in runs]
        graders = re.findall(r"^      - name: (\S+)\n(?:.*\n)*?          command: (.*)\n(?:.*\n)*?          max-score: (\S+)",
                             workflow, re.M)
        self.assertEqual([(name, points) for name, _, points in graders], [("greeting", "2"), ("piped", "1")])
        # GitHub's runner: a user with sudo that needs no password.
        sudo = self.root.inside("/usr/local/bin/sudo")
        sudo.write_text('#!/bin/sh\nexec "$@"\n')
        sudo.chmod(0o755)
        sources = submissions.nasm(SCENARIO_INSIDE)
        for name, status in (("right", 0), ("wrong", 1)):
            repository = f"/home/student/{name}"
            self.root.put(WORK / "template", repository)
            submissions.write(self.root.inside(repository), sources[name])
            for command in commands:
                with self.subTest(f"{name}: {command.splitlines()[0]}"):
                    result = self.root.run(f"cd {repository} && {command}", timeout=1800)
                    self.assertEqual(result.returncode, 0, printed(result))
            for step, command, _ in graders:
                with self.subTest(f"{name}: {step}"):
                    result = self.root.run(f"cd {repository} && {command}", timeout=600)
                    self.assertEqual(result.returncode, status, printed(result))
                    self.assertEqual(result.stdout.splitlines()[-1], f"{1 - status} passed, {status} failed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
