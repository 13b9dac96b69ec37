#!/usr/bin/env python3
"""The teachers' platforms' files of examples/, run on this machine as each platform would run
them, with con32-run as one file (the zipapp the build installs as bin/con32-run):
- Gradescope's run_autograder in a folder laid out as /autograder is (the submission folder in,
  the results folder out), for a right submission, a wrong one, one without the program, and in
  a container that allows no box;
- the commands of the GitHub Classroom workflow in a student's repository, each worth its
  scenario's points.
The submissions are programs of this system (shell scripts), so no Wine is needed.

Run by CTest with ONE_FILE (the built con32-run) and WORK."""
import json
import os
import re
import shutil
import subprocess
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
EXAMPLES = ROOT / "examples"
ONE_FILE = Path(os.environ["ONE_FILE"])
WORK = Path(os.environ["WORK"])

RIGHT = (HERE / "native_subject.sh").read_text()
WRONG = RIGHT.replace("Hello", "Hullo")


def program(folder: Path, name: str, text: str) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_text(text)
    (folder / name).chmod(0o755)


def scenario_points(path: Path) -> float:
    m = re.search(r"^points ([0-9.]+)$", path.read_text(), re.M)
    return float(m.group(1)) if m else 1.0


class Gradescope(unittest.TestCase):
    def autograde(self, name, submission, allow_box=True):
        """run_autograder against a fresh stand-in of /autograder; its exit status, what it
        printed, and results.json."""
        root = WORK / "gradescope" / name
        shutil.rmtree(root, ignore_errors=True)
        shutil.copytree(EXAMPLES / "assignment", root / "source" / "scenarios")
        for file in ("setup.sh", "run_autograder"):
            shutil.copy2(EXAMPLES / "gradescope" / file, root / "source" / file)
        (root / "submission").mkdir(parents=True)
        for file, text in submission.items():
            program(root / "submission", file, text)
        # What setup.sh installs: con32-run on the PATH.
        tools = root / "bin"
        tools.mkdir()
        shutil.copy2(ONE_FILE, tools / "con32-run")
        if not allow_box:
            program(tools, "bwrap", "#!/bin/sh\necho 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit 1\n")
        env = dict(os.environ, AUTOGRADER_ROOT=str(root), PATH=f"{tools}:{os.environ['PATH']}")
        result = subprocess.run(["bash", str(root / "source" / "run_autograder")], env=env,
                                capture_output=True, text=True, timeout=300)
        printed = result.stdout + result.stderr
        with open(root / "results" / "results.json") as f:
            return result.returncode, printed, json.load(f)

    def test_a_submission_graded_into_results_json(self):
        cases = [  # (case, submission, box allowed, score, (name, score, max_score, status) of each test)
            ("right", {"greeting": RIGHT}, True, 3,
             [("greeting", 2, 2, "passed"), ("piped", 1, 1, "passed")]),
            ("wrong", {"greeting": WRONG}, True, 0,
             [("greeting", 0, 2, "failed"), ("piped", 0, 1, "failed")]),
            ("no_box", {"greeting": RIGHT}, False, 3,
             [("greeting", 2, 2, "passed"), ("piped", 1, 1, "passed")]),
        ]
        for name, submission, allow_box, score, tests in cases:
            with self.subTest(name):
                status, printed, results = self.autograde(name, submission, allow_box)
                self.assertEqual(status, 0, printed)
                self.assertEqual(results["score"], score, printed)
                self.assertEqual([(t["name"], t["score"], t["max_score"], t["status"]) for t in results["tests"]],
                                 tests)
                for t in results["tests"]:
                    self.assertEqual((t["output_format"], t["visibility"]), ("text", "visible"))
                self.assertEqual("allows no box" in printed, not allow_box, printed)
        _, _, results = self.autograde("wrong", {"greeting": WRONG})
        self.assertIn("+    1 | Hullo, Ada!", results["tests"][0]["output"].split("\n"))

    def test_a_submission_without_the_program_gets_no_points_and_the_reason(self):
        status, printed, results = self.autograde("missing", {"hello": RIGHT})
        self.assertEqual(status, 0, printed)
        self.assertEqual((results["score"], results["tests"]), (0, []))
        self.assertIn("This submission could not be graded", results["output"])
        self.assertIn("its program greeting.exe is not in", results["output"])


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
        cls.workflow = (EXAMPLES / "github-classroom" / "classroom.yml").read_text()
        cls.steps = grader_steps(cls.workflow)
        cls.graders = [s for s in cls.steps if s.get("uses", "").startswith("classroom-resources/autograding-command-grader")]

    def repository(self, name, text):
        """A student's repository as the template gives it, with the student's program built."""
        repo = WORK / "classroom" / name
        shutil.rmtree(repo, ignore_errors=True)
        shutil.copytree(EXAMPLES / "assignment", repo / "tests")
        (repo / "tools").mkdir()
        shutil.copy2(ONE_FILE, repo / "tools" / "con32-run")
        program(repo, "greeting", text)
        return repo

    def test_a_step_a_scenario_each_worth_its_points(self):
        scenarios = sorted(p.name for p in (EXAMPLES / "assignment").glob("*.scenario"))
        self.assertEqual(sorted(re.search(r"tests/(\S+)", s["command"]).group(1) for s in self.graders), scenarios)
        for step in self.graders:
            with self.subTest(step["name"]):
                scenario = EXAMPLES / "assignment" / re.search(r"tests/(\S+)", step["command"]).group(1)
                self.assertEqual(float(step["max-score"]), scenario_points(scenario))
                self.assertIn(f'{step["id"].upper()}_RESULTS: "${{{{steps.{step["id"]}.outputs.result}}}}"', self.workflow)
        reporter = next(s for s in self.steps if "autograding-grading-reporter" in s.get("uses", ""))
        self.assertEqual(reporter["runners"].split(","), [s["id"] for s in self.graders])

    def test_the_commands_score_a_right_program_and_not_a_wrong_one(self):
        for name, text, status in (("right", RIGHT, 0), ("wrong", WRONG, 1)):
            repo = self.repository(name, text)
            for step in self.graders:
                with self.subTest(f'{name}: {step["name"]}'):
                    result = subprocess.run(["bash", "-c", step["command"]], cwd=repo, capture_output=True,
                                            text=True, timeout=120)
                    printed = result.stdout + result.stderr
                    self.assertEqual(result.returncode, status, printed)
                    self.assertEqual(printed.splitlines()[-1], "1 passed, 0 failed" if status == 0 else "0 passed, 1 failed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
