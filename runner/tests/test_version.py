"""One version: con32-run answers --version with the one the top CMakeLists.txt sets, also as one
file away from the source tree, where it reads none, and from a copy of its package alone."""
import os
import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from con32run.onefile import write_one_file

from .scratch import scratch

ROOT = Path(__file__).resolve().parents[2]
PROJECT = re.search(r"^project\(con32 VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)


def answer(*argv, cwd=None):
    result = subprocess.run([sys.executable, *map(str, argv), "--version"], capture_output=True, text=True,
                            cwd=cwd, timeout=60, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    return result.returncode, result.stdout + result.stderr


class Version(unittest.TestCase):
    def test_every_form_answers_the_projects_version(self):
        folder = scratch("version-")
        for interpreter in ("/usr/bin/env python3", "/usr/bin/python3"):
            write_one_file(folder / "con32-run", interpreter)
            with self.subTest(interpreter=interpreter):
                self.assertEqual(answer(folder / "con32-run", cwd=folder), (0, f"con32-run {PROJECT}\n"))
                with open(folder / "con32-run", "rb") as f:
                    self.assertEqual(f.readline(), f"#!{interpreter}\n".encode())
        self.assertEqual(answer(ROOT / "scripts" / "con32-run"), (0, f"con32-run {PROJECT}\n"))

    def test_the_one_file_is_the_same_whenever_it_is_made(self):
        folder = scratch("version-")
        shutil.copytree(ROOT / "runner", folder / "runner", ignore=shutil.ignore_patterns("__pycache__", "tests"))
        shutil.copy(ROOT / "CMakeLists.txt", folder)
        made = []
        for name, when in (("first", 1_000_000_000), ("second", 1_700_000_000)):
            for path in (folder / "runner").rglob("*.py"):
                os.utime(path, (when, when))
            subprocess.run([sys.executable, folder / "runner" / "build_zipapp.py", folder / name], check=True)
            made.append((folder / name).read_bytes())
        self.assertEqual(made[0], made[1])

    def test_a_copy_of_the_package_alone_has_no_version_to_give(self):
        folder = scratch("version-")
        shutil.copytree(ROOT / "runner" / "con32run", folder / "con32run",
                        ignore=shutil.ignore_patterns("__pycache__"))
        # -S: no site-packages, where a con32-run that pip installed would give its version.
        self.assertEqual(answer("-S", "-m", "con32run", cwd=folder), (0, "con32-run 0+unknown\n"))


if __name__ == "__main__":
    unittest.main()
