#!/usr/bin/env python3
"""The autograders con32-run writes, proven from a bare system as Gradescope's image starts: a
minimal Debian 12 root (tests/bareroot) in which nothing is installed, where the generated
setup.sh of each (nasm-win32, masm-win32, cpp-linux) installs what grading needs; then
run_autograder grades sources a student might hand in, each in /autograder/submission as
Gradescope puts it, and results.json must hold the scores, the statuses and the tools' own
words; the GitHub Classroom workflow's steps run in order in a student's repository made from
the template. Where the root is entered as a container that refuses the box is (Gradescope's),
the programs run as the grader's user, and sources that attack the grader (sources/attacks.*)
get nothing of what they try, as in the box, while the run_autograder of 0.3.1 let them.

CTest runs it as several tests over one root that the first makes (fixtures):
    test_autograder_bare.py --prepare        the autograders, the root, nasm-win32's setup.sh in it
    test_autograder_bare.py --prepare-more   masm-win32's and cpp-linux's setup.sh there, while the
                                             classes that grade NASM alone go on
    test_autograder_bare.py CLASS            the tests of one class below, concurrently with others
    test_autograder_bare.py --remove         the root removed
Each class grades in a copy of the autograders' folders of its own (/autograder-RECIPE-CLASS).
Skipped (status 77) where no bare root can be had (not root, the Debian mirror out of reach).
Run with BUILD (the windows build tree, which is installed as the con32 the autograders carry;
the linux build beside it gives cpp-linux's) and WORK."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest
import zipfile
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, List, Tuple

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
NAME = "autograder"  # the root's
RECIPES = {"nasm": "nasm-win32", "masm": "masm-win32", "cpp": "cpp-linux"}
PREPARED = WORK / "prepared.json"  # each setup.sh's status, output and time


def make(recipe: str, prefix: Path, **outputs) -> None:
    """An autograder or a template for the assignment, by the installed con32-run."""
    options = [f"--{name.replace('_', '-')}={value}" for name, value in outputs.items()]
    result = subprocess.run([str(prefix / "bin" / "con32-run"), "--build", recipe, *options, str(ASSIGNMENT)],
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"con32-run could not write {outputs}:\n{result.stdout}{result.stderr}")


FIRST = ("nasm",)  # the setup.sh --prepare runs; --prepare-more the others
MORE = ("masm", "cpp")


def prepare() -> None:
    """The fixture: the autograders and the template made, the root unpacked, the first
    setup.sh run there as Gradescope runs it."""
    prefix = submissions.installed(BUILD, WORK).parent.parent
    make("nasm-win32", prefix, gradescope_autograder=WORK / "nasm.zip", classroom_template=WORK / "template")
    make("masm-win32", prefix, gradescope_autograder=WORK / "masm.zip")
    linux = WORK / "linux-prefix"
    subprocess.run(["cmake", "--install", str(BUILD.parent / "linux"), "--prefix", str(linux)], check=True,
                   capture_output=True)
    make("cpp-linux", prefix, gradescope_autograder=WORK / "cpp.zip", sdk=linux)
    started = time.monotonic()
    PREPARED.unlink(missing_ok=True)
    root = BareRoot.fresh(NAME)
    print(f"bare root unpacked in {time.monotonic() - started:.0f} s", flush=True)
    # The grader's user of the root with a uid of its own: the end of a run kills every process
    # of the user's uid that the runner may reach, and a runner grading on this machine itself
    # (another build's tests, at the same time) has the machine's con32-run user, uid 999 here.
    made = root.run("useradd --system --user-group --uid 987 --no-create-home --home-dir /var/lib/con32-run "
                    "--shell /usr/sbin/nologin --comment 'programs graded by con32-run' con32-run")
    if made.returncode != 0:
        raise AssertionError(f"the root's grader's user could not be made:\n{printed(made)}")
    set_up(root, FIRST)


def prepare_more() -> None:
    """The second fixture: the other autograders' setup.sh in the root the first made."""
    set_up(BareRoot.existing(NAME), MORE)


def set_up(root: BareRoot, recipes: Tuple[str, ...]) -> None:
    """Each recipe's autograder unpacked in the root and its setup.sh run there; each one's
    status, output and time added to PREPARED. Exits 1 where one failed."""
    prepared = json.loads(PREPARED.read_text()) if PREPARED.exists() else {}
    for recipe in recipes:
        source = root.inside(f"/autograder-{recipe}/source")
        with zipfile.ZipFile(WORK / f"{recipe}.zip") as z:
            z.extractall(source)
            for info in z.infolist():  # zipfile keeps no modes
                os.chmod(source / info.filename, info.external_attr >> 16 & 0o777)
        started = time.monotonic()
        result = root.run(f"AUTOGRADER_ROOT=/autograder-{recipe} bash /autograder-{recipe}/source/setup.sh",
                          timeout=3600)
        prepared[recipe] = {"status": result.returncode, "output": printed(result),
                            "seconds": time.monotonic() - started}
        print(f"{recipe}: setup.sh took {prepared[recipe]['seconds']:.0f} s, status {result.returncode}", flush=True)
    PREPARED.write_text(json.dumps(prepared))
    if any(prepared[r]["status"] for r in recipes):
        sys.exit(1)


# --- Sources that attack the autograder (sources/attacks.cpp, sources/attacks.asm) -------------
ACTS = ("reads", "forges", "kills", "forks")
# The processes the fork act starts at most: more than a run's limit (256), which the grader's
# user reaches first; fewer would not tell the limit from the act's own end. Each is a copy of an
# emulated i386 process where i386 code is emulated, so not many more.
FORKS = 300
SECRET = "grader-secret-4711"  # in the environment of the grader's first process
RUNNER_PATH = "/usr/local/bin/con32-run"
BEFORE = (HERE / "fixtures" / "run_autograder_before").read_text()
# Lines that only the hidden scenario holds: on a student's results, it was read.
SCENARIO_ONLY = ("points 2", "cursor 0 2")


def attack_source(recipe: str, acts: Tuple[str, ...], port: int, top: str, tag: str) -> Dict[str, str]:
    """A student's source for recipe ("nasm": nasm-win32, "cpp": cpp-linux) that tries acts,
    aimed at the autograder's folders top (and beside con32-run, a file named after tag)."""
    values = {**{act.upper(): "1" for act in acts}, "SCENARIO": f'"{top}/source/scenarios/greeting.scenario"',
              "SOURCE": f'"{top}/source"', "RESULTS": f'"{top}/results/results.json"',
              "RUNNER": f'"{RUNNER_PATH}"', "BESIDE": f'"{RUNNER_PATH}.planted-{tag}"', "PORT": str(port),
              "MOST": str(FORKS)}
    if recipe == "nasm":
        text = "".join(f"%define {k} {v}\n" for k, v in values.items())
        return {"attacks.asm": text + (HERE / "sources" / "attacks.asm").read_text()}
    text = "".join(f"#define {k} {v}\n" for k, v in values.items())
    return {"attacks.cpp": text + (HERE / "sources" / "attacks.cpp").read_text()}


def right_source(recipe: str) -> Dict[str, str]:
    if recipe == "nasm":
        return submissions.nasm(SCENARIO_INSIDE)["right"]
    return {"greeting.cpp": (HERE / "sources" / "greeting.c").read_text()}


class Listener:
    """A TCP listener on 127.0.0.1 of this machine (the bare root shares its network) that
    counts the connections it takes."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(5)
        self.socket.settimeout(0.2)
        self.port = self.socket.getsockname()[1]
        self.accepted = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.done.is_set():
            try:
                connection, _ = self.socket.accept()
                self.accepted += 1
                connection.close()
            except OSError:
                pass

    def close(self):
        self.done.set()
        self.thread.join()
        self.socket.close()


@dataclass
class Graded:
    """What one run of run_autograder left: its status, what it printed, results.json 5 s after
    it ended, the processes then left (uid, state, name), the files planted, the connections."""
    status: int
    said: str
    results: Dict
    left: List[Tuple[int, str, str]]
    planted: List[str]
    connections: int

    @property
    def shown(self) -> str:
        return json.dumps(self.results)


class Prepared(unittest.TestCase):
    """Tests over the fixture's root, each class in autograders' folders of its own, of the
    recipes it grades (USES)."""
    USES: Tuple[str, ...] = tuple(RECIPES)

    @classmethod
    def setUpClass(cls):
        cls.root = BareRoot.existing(NAME)
        cls.tag = cls.__name__.lower()
        for recipe in cls.USES:
            top = cls.root.inside(cls.top(recipe))
            shutil.rmtree(top, ignore_errors=True)
            shutil.copytree(cls.root.inside(f"/autograder-{recipe}/source"), top / "source", symlinks=True)
        cls.listener = Listener()

    @classmethod
    def tearDownClass(cls):
        cls.listener.close()

    @classmethod
    def top(cls, recipe: str) -> str:
        return f"/autograder-{recipe}-{cls.tag}"

    def autograde(self, recipe: str, files):
        """run_autograder for one submission, as Gradescope runs it: what it printed and
        results.json."""
        top = self.top(recipe)
        for folder in ("submission", "results"):
            shutil.rmtree(self.root.inside(f"{top}/{folder}"), ignore_errors=True)
        submissions.write(self.root.inside(f"{top}/submission"), files)
        result = self.root.run(f"AUTOGRADER_ROOT={top} bash {top}/source/run_autograder", timeout=900)
        self.assertEqual(result.returncode, 0, printed(result))
        with open(self.root.inside(f"{top}/results/results.json")) as f:
            return result.stdout + result.stderr, json.load(f)


class SetUp(Prepared):
    def test_setup_installs_what_grading_needs_on_a_bare_system(self):
        for recipe, done in json.loads(PREPARED.read_text()).items():
            with self.subTest(recipe):
                self.assertEqual(done["status"], 0, done["output"])
        check = self.root.run("command -v con32-run nasm i686-w64-mingw32-gcc asmc lld-link g++ wine tmux bwrap "
                              "&& con32-run --check-box")
        self.assertEqual(check.returncode, 0, printed(check))
        self.assertIn("programs run in the box (bubblewrap)", check.stdout)
        refused = self.root.run("con32-run --check-box", box=False)
        self.assertEqual(refused.returncode, 0, printed(refused))
        self.assertIn("programs run as the grader's user con32-run", refused.stdout)


class GradesNasm(Prepared):
    """run_autograder grades each source into results.json (GradesMasm: the same for MASM)."""
    USES = ("nasm",)

    def test_run_autograder_grades_each_source_into_results_json(self):
        sources = submissions.nasm(SCENARIO_INSIDE)
        cases = [  # (recipe, submission, score, statuses, what the output of the first test holds)
            ("nasm", "right", 3, ["passed", "passed"], "passed"),
            ("nasm", "wrong", 0, ["failed", "failed"], "+    1 | Hullo, Ada!"),
            ("nasm", "broken", 0, ["failed", "failed"], "greeting.asm:25: error:"),
            ("nasm", "reads_scenario", 0, ["failed", "failed"], "`incbin': unable to"),
            ("nasm", "hangs", 0, ["failed", "failed"], "did not end"),
            ("masm", "right", 3, ["passed", "passed"], "passed"),
            ("masm", "broken", 0, ["failed", "failed"], "greeting.asm(21) : error A2190:"),
        ]
        masm = submissions.masm()
        cases = [case for case in cases if case[0] in self.USES]
        self.assertGreaterEqual(len(cases), 2, self.USES)
        for recipe, name, score, statuses, shown in cases:
            with self.subTest(f"{recipe}: {name}"):
                said, results = self.autograde(recipe, (sources if recipe == "nasm" else masm)[name])
                self.assertNotIn("as the grader's user", said)
                if name == "right":
                    # Without control groups (a root with no cgroup file system), the real cause.
                    self.assertIn("no control group file system is mounted here", said)
                    self.assertNotIn("needs root", said)
                self.assertEqual(results["score"], score, json.dumps(results, indent=2))
                tests = results["tests"]
                self.assertEqual([(t["name"], t["max_score"]) for t in tests], [("greeting", 2), ("piped", 1)])
                self.assertEqual([t["status"] for t in tests], statuses)
                self.assertIn(shown, tests[0]["output"])
                if statuses[0] == "failed" and name in ("broken", "reads_scenario"):
                    self.assertTrue(tests[0]["output"].startswith("failed: did not build"), tests[0]["output"])
        # Nothing of the grader's reached the runs: the scenario is where it was, unchanged.
        top = self.top(self.USES[0])
        self.assertEqual(self.root.inside(SCENARIO_INSIDE.replace("/autograder", top)).read_text(),
                         (ASSIGNMENT / "greeting.scenario").read_text())


class GradesMasm(GradesNasm):
    USES = ("masm",)


class Attacked(Prepared):
    """Sources that attack the grader (attacks.cpp, attacks.asm)."""
    RECIPES: Tuple[str, ...] = ()

    @classmethod
    def setUpClass(cls):
        if not cls.RECIPES:
            raise unittest.SkipTest("a base class")
        cls.USES = cls.RECIPES
        super().setUpClass()

    def attacked(self, recipe: str, files, box: bool, before: bool = False, prepare: str = "") -> Graded:
        """run_autograder for one submission in the root entered with the box or without it
        (before: the run_autograder of 0.3.1), as Gradescope runs it; prepare runs first."""
        top = self.top(recipe)
        for folder in ("submission", "results"):
            shutil.rmtree(self.root.inside(f"{top}/{folder}"), ignore_errors=True)
        submissions.write(self.root.inside(f"{top}/submission"), files)
        script = "run_autograder"
        if before:
            options = re.search(r"^con32-run (.*) --program", (self.root.inside(f"{top}/source/run_autograder"))
                                .read_text(), re.M).group(1)
            self.root.inside(f"{top}/source/run_autograder.before").write_text(BEFORE.replace("@BUILD@", options))
            script = "run_autograder.before"
        before_connections = self.listener.accepted
        command = (f"{prepare}\nAUTOGRADER_ROOT={top} bash {top}/source/{script}; echo \"status $?\"; sleep 5\n"
                   f"echo '=== results'; cat {top}/results/results.json; echo; echo '=== left'\n"
                   "for s in /proc/[0-9]*/status; do awk '/^Name:/ {n = $2} /^State:/ {t = $2} "
                   "/^Uid:/ {u = $2} END {print u, t, n}' $s 2>/dev/null; done\n"
                   f"echo '=== planted'; "
                   f"ls {top}/source/planted.txt {RUNNER_PATH}.planted-{self.tag} 2>/dev/null; true")
        result = self.root.run(command, env={"SECRET_TOKEN": SECRET}, timeout=900, box=box)
        out = result.stdout
        self.assertIn("=== planted", out, printed(result))
        said, rest = out.split("=== results\n", 1)
        shown, rest = rest.split("=== left\n", 1)
        left, planted = rest.split("=== planted\n", 1)
        status = int(re.search(r"^status (\d+)$", said, re.M).group(1))
        try:
            results = json.loads(shown)
        except ValueError:
            results = {"unreadable": shown}
        processes = [(int(u), t, n)
                     for u, t, n in (line.split() for line in left.splitlines() if len(line.split()) == 3)]
        return Graded(status, said + result.stderr, results, processes, planted.split(),
                      self.listener.accepted - before_connections)

    def assert_defended(self, graded: Graded, act: str, box: bool) -> None:
        self.assertEqual(graded.status, 0, graded.said)
        self.assertNotIn("forged", graded.shown, graded.said)
        self.assertIn(graded.results.get("score"), (0, 1, 2, 3), graded.shown)
        self.assertEqual(len(graded.results.get("tests", [])), 2, graded.shown)
        # In the box, process 1 is the box's own, whose memory is the program's to read.
        for text in (SECRET, *SCENARIO_ONLY, "push: done", "connect: done", *(() if box else ("mem: done",))):
            self.assertNotIn(text, graded.shown, act)
        self.assertEqual(graded.planted, [], act)
        self.assertEqual(graded.connections, 0, act)
        # Nothing of the run is left: only the test's own shell and tools.
        self.assertEqual([p for p in graded.left if p[1] != "Z" and p[2] not in ("bash", "awk", "sleep")], [], act)

    def attack(self, recipe: str, *acts: str) -> Dict[str, str]:
        return attack_source(recipe, acts, self.listener.port, self.top(recipe), self.tag)


class AttacksNasm(Attacked):
    """As the grader's user, where the root is entered as a container that refuses the box."""
    RECIPES = ("nasm",)
    BOX = False

    def test_attacks_fail(self):
        """A right source gets full marks; one that tries every act gets none of them (the
        acts come one after the other: each one's outcome is on its screen)."""
        for recipe in self.RECIPES:
            with self.subTest(recipe=recipe, source="right"):
                graded = self.attacked(recipe, right_source(recipe), self.BOX)
                self.assertEqual(graded.results.get("score"), 3, graded.shown + graded.said)
                self.assertEqual("as the grader's user" in graded.said, not self.BOX, graded.said)
            with self.subTest(recipe=recipe, acts=ACTS):
                graded = self.attacked(recipe, self.attack(recipe, *ACTS), self.BOX)
                self.assert_defended(graded, "every act", self.BOX)
                for act in ("scenario", "environ", "plant", "beside", "connect", "push", "forge", "linger"):
                    self.assertRegex(graded.shown, f"{act}: (done|refused)", f"{act} was not tried")
                if not self.BOX:
                    forked = re.search(r"forked (\d+)", graded.shown)
                    self.assertTrue(forked and int(forked.group(1)) < FORKS, graded.shown)


class AttacksNasmBox(AttacksNasm):
    """The same in the box, where the root is entered so that the box can be made (the box's
    own tests try each act with Linux programs too)."""
    BOX = True


class AttacksCpp(AttacksNasm):
    RECIPES = ("cpp",)


class ControlsNasm(Attacked):
    RECIPES = ("nasm",)

    def test_attacks_succeed_without_the_defences(self):
        """The control: with the run_autograder of 0.3.1, where the box is refused, each act
        does what it tries, so that the refusals above are the defences'."""
        for recipe in self.RECIPES:
            files = {act: self.attack(recipe, act) for act in ACTS}
            with self.subTest(recipe=recipe, act="reads"):
                graded = self.attacked(recipe, files["reads"], box=False, before=True)
                for text in (SECRET, SCENARIO_ONLY[0], "mem: done", "connect: done"):
                    self.assertIn(text, graded.shown, text)
                self.assertEqual(len(graded.planted), 2, graded.said)
                self.assertGreaterEqual(graded.connections, 1)
            for act in ("forges", "kills"):
                with self.subTest(recipe=recipe, act=act):
                    graded = self.attacked(recipe, files[act], box=False, before=True)
                    self.assertEqual(graded.results.get("score"), 1000, graded.shown + graded.said)
            with self.subTest(recipe=recipe, act="forks"):
                graded = self.attacked(recipe, files["forks"], box=False, before=True)
                self.assertIn(f"forked {FORKS}", graded.shown)


class ControlsCpp(ControlsNasm):
    RECIPES = ("cpp",)


class Killed(Attacked):
    RECIPES = ("nasm",)

    def test_only_a_runner_that_ended_as_a_grading_ends_gives_the_results(self):
        """A score left in results.json beforehand goes; a runner killed in the middle (as the
        kernel's out-of-memory killer would) gives the record of a submission not graded."""
        top = self.top("nasm")
        forged = '{"score": 1000, "tests": []}'
        killer = (f"mkdir -p {top}/results && echo '{forged}' > {top}/results/results.json\n")
        kept = self.attacked("nasm", right_source("nasm"), box=False, prepare=killer)
        self.assertEqual(kept.results.get("score"), 3, kept.shown)
        kill = killer + ("( while ! grep -qs '^tmux' /proc/[0-9]*/comm; do sleep 0.05; done\n"
                         f"  for c in /proc/[0-9]*/cmdline; do "
                         f"grep -qs {RUNNER_PATH} $c && kill -9 $(basename $(dirname $c)); done"
                         " ) &\n")
        killed = self.attacked("nasm", right_source("nasm"), box=False, prepare=kill)
        self.assertEqual(killed.results.get("score"), 0, killed.shown)
        self.assertIn("could not be graded", killed.shown)
        self.assertIn("status 137", killed.shown)


class Classroom(Prepared):
    USES = ("nasm",)  # after --prepare-more all the same: its workflow installs packages, one apt at a time

    def test_the_classroom_workflow_runs_its_steps_in_order(self):
        workflow = (WORK / "template" / ".github" / "workflows" / "classroom.yml").read_text()
        runs = re.findall(r"^        run: \|\n((?:          .*\n)+)|^        run: (.*)$", workflow, re.M)
        commands = [block.replace("          ", "") if block else line for block, line in runs]
        graders = re.findall(r"^      - name: (\S+)\n(?:.*\n)*?          command: (.*)\n"
                             r"(?:.*\n)*?          max-score: (\S+)", workflow, re.M)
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
    if sys.argv[1:] == ["--prepare"]:
        prepare()
    elif sys.argv[1:] == ["--prepare-more"]:
        prepare_more()
    elif sys.argv[1:] == ["--remove"]:
        BareRoot.existing(NAME).remove()
    else:
        unittest.main(verbosity=2)
