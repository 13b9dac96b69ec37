#!/usr/bin/env python3
"""scripts/lint.sh, which make lint runs, over a small tree of its own with the project's
settings: a clean tree passes; a C++ source clang-format would change, a Python fault and a
shell fault each fail it, named by file and line, the other linters running all the same; the
scripts are told by their first line; files that git ignores are left alone."""
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]

CLEAN = {
    "console/sum.cpp": "// Adds.\nint Sum(int a, int b) { return a + b; }\n",
    "runner/tool.py": '"""A tool."""\nimport sys\n\nprint(sys.argv)\n',
    "scripts/go.sh": '#!/usr/bin/env bash\nset -u\necho "$1"\n',
    "scripts/run-tool": '#!/usr/bin/env python3\nprint("tool")\n',
    "scripts/start": '#!/bin/sh\nexec echo "$@"\n',
}


class Lint(unittest.TestCase):
    def tree(self, files, git=False):
        top = Path(tempfile.mkdtemp(prefix="con32-lint-"))
        self.addCleanup(shutil.rmtree, top, ignore_errors=True)
        (top / "scripts").mkdir()
        shutil.copy(TOP / "scripts" / "lint.sh", top / "scripts" / "lint.sh")
        for name in (".clang-format", ".flake8"):
            shutil.copy(TOP / name, top / name)
        for name, text in files.items():
            (top / name).parent.mkdir(parents=True, exist_ok=True)
            (top / name).write_text(text)
        if git:
            subprocess.run(["git", "init", "-q", str(top)], check=True)
        return top

    def lint(self, top):
        done = subprocess.run(["bash", str(top / "scripts" / "lint.sh")], capture_output=True, text=True,
                              timeout=120, env=dict(os.environ, LC_ALL="C.UTF-8"))
        return done.returncode, done.stdout + done.stderr

    def test_a_clean_tree_passes(self):
        status, said = self.lint(self.tree(CLEAN))
        self.assertEqual(status, 0, said)
        # lint.sh itself is one of the shell scripts
        self.assertEqual(said.splitlines()[-1], "lint: no findings (clang-format 1 files, flake8 2, shellcheck 3)")

    def test_each_linter_names_the_file_and_line_of_its_finding(self):
        files = dict(CLEAN)
        files["console/sum.cpp"] = "// Adds.\nint Sum(int a, int b)\n{\n  return a+b;\n}\n"
        files["runner/tool.py"] = '"""A tool."""\nimport os\nimport sys\n\nprint(sys.argv)\n'
        files["scripts/start"] = "#!/bin/sh\nexec echo $@\n"
        status, said = self.lint(self.tree(files))
        self.assertEqual(status, 1, said)
        self.assertRegex(said, r"console/sum\.cpp:2:\d+: error: code should be clang-formatted")
        self.assertIn("runner/tool.py:2:1: F401 'os' imported but unused", said)
        self.assertRegex(said, r"scripts/start:2:\d+: error: .*\[SC2068\]")
        self.assertRegex(said.splitlines()[-1], r"^lint: \d+ findings \(clang-format \d+, flake8 1, shellcheck 1\), "
                                                r"each above with its file and line$")

    def test_a_line_over_120_columns_is_a_finding(self):
        files = dict(CLEAN)
        files["runner/tool.py"] = '"""A tool."""\nimport sys\n\nprint(sys.argv, "' + "x" * 110 + '")\n'
        status, said = self.lint(self.tree(files))
        self.assertEqual(status, 1, said)
        self.assertIn("runner/tool.py:4:121: E501 line too long (129 > 120 characters)", said)

    def test_files_git_ignores_are_left_alone(self):
        files = dict(CLEAN)
        files[".gitignore"] = "/build/\n"
        files["build/made.py"] = "import os\n"
        files["build/made.cpp"] = "int  x ;\n"
        status, said = self.lint(self.tree(files, git=True))
        self.assertEqual(status, 0, said)
        self.assertNotIn("build/", said)


if __name__ == "__main__":
    unittest.main()
