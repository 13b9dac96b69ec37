#!/usr/bin/env python3
"""The manual pages that packaging/manpages.py makes: man reads each without a warning, con32(3)
holds every operation and constant group of con32.h with its comment, con32-run(1) every option
of the runner and each topic of its reference and names where its manual (runner/README.md) is
installed, and each page the version it is given."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / "runner"))
from con32run import cli  # noqa: E402
from con32run.reference import TOPICS  # noqa: E402

VERSION = "9.8.7"


def shown(page: Path) -> tuple:
    """The page as man shows it (80 columns), and man's warnings."""
    result = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True, text=True, timeout=60,
                            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat"))
    return result.stdout, result.stderr.strip()


class ManualPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="con32-man-"))
        subprocess.run([sys.executable, ROOT / "packaging" / "manpages.py", cls.folder, VERSION], check=True)
        cls.pages = {name: shown(cls.folder / name) for name in ("con32.3", "con32-keys.1", "con32-run.1")}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_man_reads_every_page_without_a_warning(self):
        for name, (text, warnings) in self.pages.items():
            with self.subTest(name):
                self.assertEqual(warnings, "")
                self.assertIn(f"con32 {VERSION}", text)

    def test_con32_holds_every_operation_with_its_comment(self):
        header = (ROOT / "include" / "con32.h").read_text()
        body = header[header.index('extern "C" {'):header.index('}  // extern "C"')]
        text = " ".join(self.pages["con32.3"][0].split())
        # A declaration starts its line; a record's fields are indented.
        operations = re.findall(r"^(?:CON32_RETURNS_RECORD\(\w+, |\w[\w ]*?[ *])(\w+)[,(]", body, re.M)
        self.assertGreaterEqual(len(operations), 50)
        for name in operations:
            self.assertRegex(text, rf"\b{name}\(", name)
        for comment in ("Writes 8 upper-case hexadecimal digits.", "DialogAskYesNo's answers.",
                        "nasm -f elf32 sum.asm -o sum.o && gcc -m32 -no-pie sum.o -lcon32 -o sum"):
            self.assertIn(comment, text)
        for group in re.findall(r"^// --- (.+?) -{3,}$", body, re.M):
            self.assertIn(group[0].upper() + group[1:], text)

    def test_con32_run_holds_every_option_and_topic(self):
        text = self.pages["con32-run.1"][0]
        options = [o for action in cli.parser()._actions for o in action.option_strings if o.startswith("--")]
        for option in options:
            self.assertRegex(text, rf"(?m)^ {{7}}.*{re.escape(option)}\b", option)
        for topic in TOPICS:
            self.assertIn(f"\n{topic.upper()}\n", text)

    def test_con32_run_names_its_manual_where_it_is(self):
        see_also = " ".join(self.pages["con32-run.1"][0].split("\nSEE ALSO\n", 1)[1].split())
        for place in ("runner/README.md", "/usr/share/doc/con32-run/README.md.gz"):
            self.assertIn(place, see_also)
        self.assertTrue((ROOT / "runner" / "README.md").is_file())


if __name__ == "__main__":
    unittest.main(verbosity=2)
