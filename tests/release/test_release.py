#!/usr/bin/env python3
"""The files of a release (make release, build/release/) where a user has only them: a minimal
Debian 12 root (tests/bareroot), into which each is installed as README.md's Install (and
runner/README.md, for con32-run) says, one after the other:
  1. con32-run's .pyz with python3 alone;
  2. con32-run's wheel in a virtual environment;
  3. the library's tarball unpacked in /opt, examples/asm and examples/cpp built against it with
     nasm and g++-multilib alone, and graded by the wheel's con32-run (tmux, bubblewrap);
  4. the .debs installed with apt: the examples built against /usr with no -I or -L, and with
     CMake's find_package; each graded by /usr/bin/con32-run, which also builds the assembly
     example itself (--build nasm-linux) against the con32 beside it, with no --sdk.
Before that, on this machine: lintian finds no error in the .debs.

Exits 77 (skipped) where no bare root can be had or the Debian mirror is out of reach. Run by
CTest with RELEASE (build/release) and VERSION (the project's)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "tests" / "bareroot"))
from bareroot import BareRoot, mirror, printed, reachable, skip  # noqa: E402

RELEASE = Path(os.environ["RELEASE"])
VERSION = os.environ["VERSION"]
FILES = {"pyz": f"con32-run-{VERSION}.pyz", "wheel": f"con32_run-{VERSION}-py3-none-any.whl",
         "tarball": f"con32-{VERSION}-linux-i386.tar.gz", "library": f"libcon32-dev_{VERSION}_i386.deb",
         "keys": f"con32-keys_{VERSION}_i386.deb", "runner": f"con32-run_{VERSION}_all.deb"}
APT = "apt-get install -y -q --no-install-recommends"
# A program printing the version con32.h gives, built with the examples.
VERSION_PROBE = '#include <con32.h>\nint main() { PutText(CON32_VERSION); return CON32_VERSION_MAJOR; }\n'


class Release(unittest.TestCase):
    """The steps share one root, in order: each adds what its user installs."""

    root: BareRoot

    @classmethod
    def setUpClass(cls):
        started = time.monotonic()
        cls.root = BareRoot.fresh("release")
        for name in FILES.values():
            cls.root.put(RELEASE / name, f"/tmp/release/{name}")
        cls.root.put(ROOT / "examples", "/home/student/examples")
        cls.root.inside("/home/student/version.cpp").write_text(VERSION_PROBE)
        cls.do("apt-get update -q")
        print(f"bare root ready in {time.monotonic() - started:.0f} s", flush=True)

    @classmethod
    def tearDownClass(cls):
        cls.root.remove()

    @classmethod
    def do(cls, command: str, timeout: float = 1200) -> str:
        started = time.monotonic()
        result = cls.root.run(f"set -e; cd /home/student; {command}", timeout=timeout)
        print(f"  {time.monotonic() - started:5.0f} s  {command[:100]}", flush=True)
        if result.returncode != 0:
            raise AssertionError(f"in the bare root, this failed (status {result.returncode}): {command}\n"
                                 f"{printed(result)}")
        return result.stdout

    def graded(self, runner: str, program: str, scenario: str, *options: str) -> None:
        out = self.do(f"{runner} {' '.join(options)} --program {program} {scenario}")
        self.assertEqual(out.strip().splitlines()[-1], "1 passed, 0 failed", out)

    def test_1_the_one_file_runs_with_python_alone(self):
        self.do(f"{APT} python3")
        self.assertEqual(self.do(f"python3 /tmp/release/{FILES['pyz']} --version"), f"con32-run {VERSION}\n")

    def test_2_the_wheel_installs_into_a_virtual_environment(self):
        self.do(f"{APT} python3-venv && python3 -m venv /opt/venv && "
                f"/opt/venv/bin/pip install -q --no-index /tmp/release/{FILES['wheel']}")
        self.assertEqual(self.do("/opt/venv/bin/con32-run --version"), f"con32-run {VERSION}\n")

    def test_3_the_tarball_builds_the_examples(self):
        self.do(f"{APT} nasm gcc-multilib g++-multilib tmux bubblewrap")
        prefix = f"/opt/con32-{VERSION}-linux-i386"
        self.do(f"tar -C /opt -xzf /tmp/release/{FILES['tarball']}")
        self.do(f"nasm -f elf32 examples/asm/sum.asm -o sum.o && "
                f"gcc -m32 -no-pie sum.o -L{prefix}/lib -lcon32 -o sum-tarball")
        self.do(f"g++ -m32 examples/cpp/sum.cpp -I{prefix}/include -L{prefix}/lib -lcon32 -o sum-cpp-tarball")
        self.graded("/opt/venv/bin/con32-run", "sum-tarball", "examples/asm/sum.scenario")
        self.graded("/opt/venv/bin/con32-run", "sum-cpp-tarball", "examples/cpp/sum.scenario")

    def test_4_the_debian_packages_build_and_grade_the_examples(self):
        debs = " ".join(f"/tmp/release/{FILES[k]}" for k in ("library", "keys", "runner"))
        self.do(f"dpkg --add-architecture i386 && apt-get update -q && {APT} {debs} cmake make")
        listed = self.do("dpkg -L libcon32-dev con32-keys con32-run")
        for path in ("/usr/include/con32.h", "/usr/lib/i386-linux-gnu/libcon32.a",
                     "/usr/lib/i386-linux-gnu/cmake/con32/con32Config.cmake", "/usr/share/man/man3/con32.3.gz",
                     "/usr/bin/con32-keys", "/usr/share/man/man1/con32-keys.1.gz", "/usr/bin/con32-run",
                     "/usr/share/man/man1/con32-run.1.gz", "/usr/share/doc/con32-run/README.md.gz"):
            self.assertIn(path, listed.splitlines())
        self.assertEqual(self.do("con32-run --version"), f"con32-run {VERSION}\n")
        # What a student types, with no -I or -L: the system's folders.
        self.do("nasm -f elf32 examples/asm/sum.asm -o sum.o && gcc -m32 -no-pie sum.o -lcon32 -o sum")
        self.do("g++ -m32 examples/cpp/sum.cpp -lcon32 -o sum-cpp")
        self.do("g++ -m32 version.cpp -lcon32 -o version")
        probe = self.root.run("/home/student/version")
        self.assertEqual((probe.stdout, probe.returncode), (VERSION, int(VERSION.split(".")[0])))
        # The CMake package in the multiarch folder, as a CMake user finds it for -m32.
        self.do("cmake -S examples/cpp -B cmake-build -DCMAKE_CXX_FLAGS=-m32 "
                "-DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu && cmake --build cmake-build")
        for program, scenario in (("sum", "examples/asm/sum.scenario"), ("sum-cpp", "examples/cpp/sum.scenario"),
                                  ("cmake-build/sum", "examples/cpp/sum.scenario")):
            with self.subTest(program=program):
                self.graded("con32-run", program, scenario)
        self.graded("con32-run", "examples/asm/sum.asm", "examples/asm/sum.scenario", "--build nasm-linux")


def lintian_errors() -> str:
    if not shutil.which("lintian"):
        return "lintian is not installed (scripts/setup.sh installs it)"
    debs = [str(RELEASE / FILES[k]) for k in ("library", "keys", "runner")]
    # lintian leaves files of its own in its temporary folder: one of the test's, removed after.
    with tempfile.TemporaryDirectory(prefix="con32-lintian-") as scratch:
        result = subprocess.run(["lintian", "--pedantic", *debs], capture_output=True, text=True, timeout=600,
                                env=dict(os.environ, TMPDIR=scratch))
    return "\n".join(line for line in result.stdout.splitlines() if line.startswith("E:"))


if __name__ == "__main__":
    missing = [name for name in FILES.values() if not (RELEASE / name).is_file()]
    if missing:
        print(f"FAIL: {RELEASE} lacks {', '.join(missing)}: make release makes them")
        sys.exit(1)
    errors = lintian_errors()
    if errors:
        print(f"FAIL: lintian finds errors in the packages:\n{errors}")
        sys.exit(1)
    site = mirror()
    if site is not None and not reachable(site):
        skip(f"the Debian mirror {site} is out of reach, so nothing can be installed in a bare root")
    unittest.main(verbosity=2)
