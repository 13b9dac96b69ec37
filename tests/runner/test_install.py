#!/usr/bin/env python3
"""con32-run installed as a grading machine installs it: `pip install` of the runner's folder
into a fresh virtual environment, with no package index (the build's own setuptools and wheel,
as runner/README.md says), then run from there: its options, its reference, and a scenario
graded. Exits 77 (skipped) where the system's Python lacks venv, setuptools or wheel.

Run by CTest with PYTHON (the system's Python) and WORK."""
import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
PYTHON = os.environ["PYTHON"]
WORK = Path(os.environ["WORK"])


def missing() -> str:
    probe = subprocess.run([PYTHON, "-c", "import ensurepip, venv, setuptools, wheel"], capture_output=True, text=True)
    return probe.stderr.strip().splitlines()[-1] if probe.returncode else ""


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        # A copy, beside the CMakeLists.txt that sets the version as in a clone: pip builds in the
        # folder it installs from.
        source = WORK / "runner"
        shutil.copytree(ROOT / "runner", source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        shutil.copy(ROOT / "CMakeLists.txt", WORK)
        cls.venv = WORK / "venv"
        subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", str(cls.venv)], check=True)
        cls.install = subprocess.run([str(cls.venv / "bin" / "pip"), "install", "--no-index", "--no-build-isolation",
                                      "--no-cache-dir", str(source)], capture_output=True, text=True)
        cls.program = cls.venv / "bin" / "con32-run"

    def run_installed(self, *args, cwd=None):
        result = subprocess.run([str(self.program), *map(str, args)], capture_output=True, text=True,
                                timeout=120, cwd=cwd, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        return result.returncode, result.stdout + result.stderr

    def test_pip_installs_the_runner_and_its_command(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        self.assertTrue(self.program.exists())
        where = subprocess.run([str(self.venv / "bin" / "python"), "-c", "import con32run; print(con32run.__file__)"],
                               capture_output=True, text=True, cwd=WORK)
        self.assertTrue(where.stdout.startswith(str(self.venv)), where.stdout + where.stderr)

    def test_the_installed_runner_has_the_projects_version(self):
        version = re.search(r"^project\(con32 VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)
        self.assertEqual(self.run_installed("--version", cwd=WORK), (0, f"con32-run {version}\n"))

    def test_the_installed_runner_carries_its_reference(self):
        status, out = self.run_installed("--help")
        self.assertEqual(status, 0, out)
        for option in ("--junit", "--json", "--gradescope", "--html", "--each", "--no-sandbox"):
            self.assertIn(option, out)
        for topic, line in (("scenarios", "  points N"), ("reports", "  exit_code")):
            status, out = self.run_installed("--help", topic)
            self.assertEqual(status, 0, out)
            self.assertIn(line, out.splitlines())

    def test_the_installed_runner_grades(self):
        scenarios = ROOT / "tests" / "runner" / "scenarios"
        status, out = self.run_installed("--program", HERE / "native_subject.sh", "--json", WORK / "results.json",
                                         scenarios, cwd=WORK)
        self.assertEqual((status, out.splitlines()[-1]), (0, "2 passed, 0 failed"), out)
        self.assertTrue((WORK / "results.json").exists())


if __name__ == "__main__":
    why = missing()
    if why:
        print(f"skipped: the system's Python cannot install a package without an index here ({why})")
        sys.exit(77)
    unittest.main(verbosity=2)
