#!/usr/bin/env python3
"""The set-up's decisions on machines in every state, with stand-ins for the system's commands
(standin.py) and its files under a folder of the test's own (SETUP_ROOT): nothing is installed.
From a bare machine, a partly installed one and a complete one, on a machine that runs i386
code and one that does not, it installs exactly what is missing; every way it stops says why,
with the command and what the command printed."""
import atexit
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SETUP = HERE.parent.parent / "scripts" / "setup.sh"
PACKAGES = re.search(r"packages=\((.*?)\)", SETUP.read_text(), re.S).group(1).split()
# What comes from the release's backports suite, on every machine.
BACKPORTED = re.search(r"^backported=(\S+)", SETUP.read_text(), re.M).group(1)
COMMANDS = ["id", "sudo", "dpkg", "dpkg-query", "apt-get", "as", "ld", "mount", "bwrap"]
MIRROR = "deb bookworm http://deb.example.org/debian"
# Every folder of the test's, under one that goes when it ends.
SCRATCH = tempfile.mkdtemp(prefix="con32-setup-test-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)
QEMU = "/usr/bin/qemu-i386"


def machine(installed=(), foreign=(), native=True, registered=False, qemu=None, **more):
    """A state for the stand-ins: the packages installed (all of ours with "all"), dpkg's
    foreign architectures, whether the kernel runs i386 code, an emulator registered."""
    packages = PACKAGES + [BACKPORTED] if installed == "all" else list(installed)
    state = {"installed": {p: "1.0" for p in packages}, "foreign": list(foreign), "native": native,
             "indextargets": [MIRROR], "versions": {"qemu-user": "1:10.0.2"}, "registered": registered}
    if qemu:
        state["installed"]["qemu-user"] = qemu
    state.update(more)
    return state


class SetUp(unittest.TestCase):
    def run_setup(self, state):
        folder = Path(tempfile.mkdtemp(dir=SCRATCH))
        bin_ = folder / "bin"
        bin_.mkdir()
        for command in COMMANDS:
            (bin_ / command).symlink_to(HERE / "standin.py")
        root = folder / "root"
        (root / "etc/apt/sources.list.d").mkdir(parents=True)
        (root / "etc/os-release").write_text('ID=debian\nVERSION_CODENAME=bookworm\n')
        binfmt = root / "proc/sys/fs/binfmt_misc"
        binfmt.mkdir(parents=True)
        (binfmt / "register").write_text("")
        if state.pop("registered"):
            (binfmt / "qemu-i386").write_text(f"enabled\ninterpreter {QEMU}\nflags: F\n")
            (root / "usr/bin").mkdir(parents=True)
            (root / "usr/bin/qemu-i386").write_text("")
            (root / "usr/bin/qemu-i386").chmod(0o755)
        wine = root / "usr/lib/wine/wine"
        wine.parent.mkdir(parents=True)
        wine.write_text("#!/bin/sh\necho wine-8.0\n")
        wine.chmod(0o755)
        (folder / "state.json").write_text(json.dumps(state))
        env = {"PATH": f"{bin_}:/usr/bin:/bin", "SETUP_ROOT": str(root), "LANG": "C.UTF-8",
               "STANDIN_STATE": str(folder / "state.json"), "STANDIN_LOG": str(folder / "log")}
        result = subprocess.run(["bash", str(SETUP)], env=env, capture_output=True, text=True, timeout=60)
        log = (folder / "log").read_text().splitlines() if (folder / "log").exists() else []
        installs = [line.split()[line.split().index("install") + 1:] for line in log
                    if line.startswith("apt-get") and " install " in line]
        installed = [p for words in installs for p in words if not p.startswith("-") and p != "bookworm-backports"]
        return result.returncode, result.stdout + result.stderr, log, installed, root

    def test_installs_what_is_missing_whatever_is_there(self):
        partly = ["cmake", "g++", "tmux", "python3"]
        everything = PACKAGES + [BACKPORTED]
        cases = [  # (machine, the packages it installs)
            (machine(), everything),
            (machine(installed=partly), [p for p in everything if p not in partly]),
            # An i386 package shows as name:i386 once the architecture is known.
            (machine(installed=["wine32:i386", "cmake", BACKPORTED], foreign=["i386"]),
             [p for p in PACKAGES if p not in ("wine32:i386", "cmake")]),
            (machine(installed=PACKAGES, foreign=["i386"]), [BACKPORTED]),
            (machine(installed="all", foreign=["i386"]), []),
        ]
        for state, wanted in cases:
            with self.subTest(installed=len(state["installed"])):
                status, output, log, installed, root = self.run_setup(state)
                self.assertEqual(status, 0, output)
                self.assertEqual(sorted(installed), sorted(wanted), output)
                added = "dpkg --add-architecture i386" in log
                self.assertEqual(added, bool(wanted) and not state["foreign"])
                self.assertEqual(output == "", not wanted, output)
                # The backports suite comes in wherever its package is missing, native or not.
                source = root / "etc/apt/sources.list.d/con32-backports.list"
                self.assertEqual(source.exists(), BACKPORTED in wanted)

    def test_where_i386_code_is_emulated_it_registers_a_current_qemu(self):
        cases = [  # (machine, a backports source written, qemu installed, what it says)
            (machine(installed="all", foreign=["i386"], native=False), True, True,
             "adding bookworm-backports from http://deb.example.org/debian"),
            (machine(installed="all", foreign=["i386"], native=False,
                     indextargets=[MIRROR, "deb bookworm-backports http://deb.example.org/debian"]),
             False, True, "running i386 programs through /usr/bin/qemu-i386"),
        ]
        for state, source, qemu, said in cases:
            with self.subTest(said):
                status, output, log, installed, root = self.run_setup(state)
                self.assertEqual(status, 0, output)
                self.assertIn(said, output)
                written = root / "etc/apt/sources.list.d/con32-backports.list"
                self.assertEqual(written.exists(), source)
                if source:
                    self.assertEqual(written.read_text(),
                                     "deb http://deb.example.org/debian bookworm-backports main\n")
                self.assertEqual(installed, ["qemu-user"] if qemu else [])
                self.assertIn("apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user", log)
                register = (root / "proc/sys/fs/binfmt_misc/register").read_text()
                self.assertTrue(register.startswith(":qemu-i386:M::\\x7fELF\\x01"), register)
                self.assertTrue(register.endswith(f":{QEMU}:F"), register)

    def test_a_machine_set_up_before_is_left_as_it_is(self):
        for state in (machine(installed="all", foreign=["i386"]),
                      machine(installed="all", foreign=["i386"], native=False, registered=True, qemu="1:10.0.2")):
            with self.subTest(native=state["native"]):
                status, output, log, installed, root = self.run_setup(state)
                self.assertEqual((status, output, installed), (0, "", []))
                self.assertEqual((root / "proc/sys/fs/binfmt_misc/register").read_text(), "")
                self.assertFalse([line for line in log
                                  if line.startswith(("apt-get install", "apt-get update", "mount"))])

    def test_a_machine_that_refuses_the_box_is_told_in_one_line(self):
        status, output, log, installed, _ = self.run_setup(
            machine(installed="all", foreign=["i386"], box_refused=True))
        self.assertEqual((status, installed), (0, []))
        self.assertEqual(len(output.splitlines()), 1, output)
        self.assertTrue(output.startswith("setup: programs cannot run in con32-run's box here (bwrap: No "
                                          "permissions to create new namespace"), output)
        self.assertEqual(len([line for line in log if line.startswith("bwrap")]), 1)

    def test_every_stop_says_why(self):
        cases = [  # (machine, what the output must hold)
            (machine(unknown=["xdotool"]),
             ["setup: this command failed (status 100): apt-get install", "E: Unable to locate package xdotool"]),
            (machine(update_fails=True),
             ["setup: this command failed (status 100): apt-get update",
              "does not have a Release file"]),
            (machine(installed="all", foreign=["i386"], as_fails=True),
             ["setup: cannot build the i386 probe", "as: unrecognized option '--32'"]),
            (machine(installed="all", foreign=["i386"], native=False, indextargets=[]),
             ["setup: no apt source names the bookworm release"]),
            (machine(dpkg_query_fails=True),
             ["dpkg-query: error: cannot access database", "setup: stopped (status 2)", "dpkg-query"]),
        ]
        for state, said in cases:
            with self.subTest(said[0]):
                status, output, _, _, _ = self.run_setup(state)
                self.assertNotEqual(status, 0)
                for text in said:
                    self.assertIn(text, output)

    def test_a_probe_that_cannot_be_built_does_not_pass_for_emulation(self):
        status, output, log, installed, root = self.run_setup(
            machine(installed="all", foreign=["i386"], native=False, as_fails=True))
        self.assertEqual(status, 1)
        self.assertNotIn("qemu-user", installed)
        self.assertFalse((root / "etc/apt/sources.list.d/con32-backports.list").exists())


class NothingItDidNotMake(unittest.TestCase):
    def test_a_prefix_of_the_users_own_survives_the_wine_session(self):
        """A user's own WINEPREFIX (a file of theirs in it, no mark of con32's) is not replaced
        by the Wine session of the tests and benchmarks: the session stops and names it."""
        prefix = Path(tempfile.mkdtemp(prefix="users-prefix-", dir=SCRATCH))
        (prefix / "system.reg").write_text("#arch=win32\n[Software]\n")
        (prefix / "my-notes.txt").write_text("mine")
        env = dict(os.environ, WINEPREFIX=str(prefix))
        result = subprocess.run([str(HERE.parent.parent / "scripts" / "wine-session.sh"), "start"],
                                env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(f"{prefix} is not a Wine prefix that con32 made", result.stderr)
        self.assertEqual(sorted(os.listdir(prefix)), ["my-notes.txt", "system.reg"])
        self.assertEqual((prefix / "my-notes.txt").read_text(), "mine")


if __name__ == "__main__":
    unittest.main(verbosity=2)
