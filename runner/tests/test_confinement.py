"""The box's parts that can be judged without running a program: the terminal filter, run
through an interpreter of classic BPF as the kernel would run it; bwrap's command line; the
control groups, against a stand-in hierarchy; the work folder and the Wine prefix, which con32
removes only when it made them."""
import os
import unittest
from pathlib import Path
from unittest import mock

from tests.scratch import scratch
from con32run import box, seccomp, wineprefix
from con32run.batch import WORK_MARK, Pair, Work
from con32run.limits import Limits, counter, mounts, own_group
from con32run.results import Result, ScenarioFacts
from con32run.scenario import Scenario
from con32run.errors import RunnerError


class TerminalFilter(unittest.TestCase):
    def test_refuses_only_the_ioctls_that_type_into_a_terminal(self):
        refuse, allow = seccomp.RET_ERRNO | seccomp.EPERM, seccomp.RET_ALLOW
        x64, i386 = seccomp.AUDIT_ARCH_X86_64, seccomp.AUDIT_ARCH_I386
        cases = [  # (nr, arch, request, verdict)
            (16, x64, 0x5412, refuse),               # TIOCSTI by a 64-bit process (qemu, Wine's own)
            (16, x64, 0x541C, refuse),               # TIOCLINUX
            (0x40000000 | 514, x64, 0x5412, refuse),  # x32
            (54, i386, 0x5412, refuse),              # an i386 program
            (54, i386, 0x541C, refuse),
            (16, x64, 0x5401, allow),                # TCGETS: the terminal's settings
            (54, i386, 0x5413, allow),               # TIOCGWINSZ
            (0, x64, 0x5412, allow),                 # read, whatever its arguments
            (54, x64, 0x5412, allow),                # 54 is setsockopt on x86-64
            (16, i386, 0x5412, allow),               # 16 is lchown on i386
        ]
        code = seccomp.terminal_filter()
        for nr, arch, request, verdict in cases:
            with self.subTest(nr=nr, arch=hex(arch), request=hex(request)):
                self.assertEqual(seccomp.run_filter(code, nr, arch, [0, request]), verdict)


class CommandLine(unittest.TestCase):
    def test_the_box_shows_the_system_read_only_and_the_run_folder_alone_writable(self):
        folder, program = Path("/tmp/runs/p/s"), Path("/home/teacher/submissions/ada.exe")
        env = box.environment(folder, {"WINEPREFIX": "/cache/wine"})
        profile = (Path("/tmp/con32-run-x/profile"), Path("/cache/wine/drive_c/users/teacher"))
        binds = [("--ro-bind", Path("/cache/wine"), Path("/cache/wine")), ("--bind", *profile),
                 ("--ro-bind", program, program)]
        argv, seccomp, status = box.box_argv(["wine", str(program)], folder, env, binds)
        self.assertEqual(argv[seccomp - 1], "--seccomp")
        self.assertEqual(argv[status - 1], "--json-status-fd")
        binds = [(argv[k], argv[k + 1], argv[k + 2]) for k in range(len(argv) - 2)
                 if argv[k] in ("--bind", "--ro-bind", "--ro-bind-try", "--dev-bind")]
        writable = [b for b in binds if b[0] in ("--bind", "--dev-bind")]
        # The run's folder, and the run's own copy of the Windows user's folder.
        self.assertEqual(writable, [("--bind", *map(str, profile)), ("--bind", str(folder), str(folder))])
        shown = {b[1] for b in binds}
        self.assertIn(str(program), shown)
        self.assertIn("/cache/wine", shown)
        self.assertFalse([s for s in shown if s.startswith(("/home/teacher/submissions/", "/root"))
                          and s != str(program)])
        self.assertFalse([s for s in shown if s in ("/", "/home", "/etc", "/tmp")])
        for flag in ("--unshare-all", "--unshare-user", "--die-with-parent", "--clearenv", "--disable-userns"):
            self.assertIn(flag, argv)
        # The box's root read-only, after every mount on it.
        self.assertEqual(argv[argv.index("--remount-ro") + 1], "/")
        mounts = [k for k, a in enumerate(argv) if a in ("--bind", "--ro-bind", "--tmpfs")]
        self.assertGreater(argv.index("--remount-ro"), max(mounts))
        self.assertNotIn("--share-net", argv)
        names = [argv[k + 1] for k in range(len(argv)) if argv[k] == "--setenv"]
        self.assertEqual(sorted(names), ["HOME", "LANG", "PATH", "TERM", "WINEPREFIX"])
        self.assertEqual(argv[argv.index("--") + 1:], ["wine", str(program)])


class ControlGroups(unittest.TestCase):
    def test_finds_the_hierarchies_and_this_process_in_them(self):
        mountinfo = ("33 32 0:30 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                     "40 32 0:37 / /sys/fs/cgroup/pids rw - cgroup cgroup rw,pids\n"
                     "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
                     "50 1 0:40 / /proc rw - proc proc rw\n")
        self.assertEqual([m[:2] for m in mounts(mountinfo)], [
            ("cgroup", "/sys/fs/cgroup/memory"), ("cgroup", "/sys/fs/cgroup/pids"),
            ("cgroup2", "/sys/fs/cgroup/unified")])
        groups = "8:pids:/\n4:memory:/box/7\n1:cpu,cpuacct:/\n0::/user.slice\n"
        self.assertEqual(own_group(groups, "memory"), "/box/7")
        self.assertEqual(own_group(groups, "cpuacct"), "/")
        self.assertEqual(own_group(groups, ""), "/user.slice")
        self.assertIsNone(own_group(groups, "blkio"))

    def test_without_a_hierarchy_it_says_why_runs_are_not_limited(self):
        v1_without_pids = "33 32 0:30 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
        cases = [  # (mountinfo, effective user, the cause it gives, and whether it names root)
            ("", 0, "no control group file system is mounted here", False),
            ("", 1000, "no control group file system is mounted here", True),
            (v1_without_pids, 0, "no cgroup hierarchy with the memory and pids controllers", False),
        ]
        for mountinfo, user, cause, root in cases:
            with self.subTest(mountinfo=mountinfo, user=user), \
                    mock.patch("os.geteuid", return_value=user):
                limits = Limits.detect(mountinfo=mountinfo, cgroups="4:memory:/\n")
                self.assertEqual(limits.version, 0)
                self.assertIn("memory is not limited here", limits.why_not)
                self.assertIn(cause, limits.why_not)
                self.assertEqual("needs root" in limits.why_not, root, limits.why_not)
                self.assertIsNone(limits.group(1 << 20, 10))

    def test_a_group_sets_its_limits_and_tells_which_were_reached(self):
        parent = scratch()
        limits = Limits(2, {"": parent})
        group = limits.group(256 << 20, 40)
        folder = Path(group.procs[0]).parent
        self.assertEqual(((folder / "memory.max").read_text(), (folder / "pids.max").read_text()),
                         (str(256 << 20), "40"))
        self.assertEqual(group.hits(), [])
        (folder / "memory.events").write_text("low 0\nhigh 0\nmax 12\noom 1\noom_kill 1\n")
        (folder / "pids.events").write_text("max 3\n")
        self.assertEqual(group.hits(), ["memory over 256 MiB", "processes over 40"])
        self.assertEqual(counter("oom_kill_disable 0\nunder_oom 0\noom_kill 2\n", "oom_kill"), 2)

    def test_a_group_left_by_an_earlier_runner_of_the_same_number_is_passed_over(self):
        parents = {"memory": scratch(), "pids": scratch()}
        (parents["pids"] / f"con32-run-{os.getpid()}-1").mkdir()
        (parents["memory"] / f"con32-run-{os.getpid()}-2").mkdir()
        group = Limits(1, parents).group(1 << 20, 10)
        self.assertEqual([Path(p).parent.name for p in group.procs], [f"con32-run-{os.getpid()}-3"] * 2)
        self.assertEqual(sorted(p.name for p in parents["pids"].iterdir()),
                         [f"con32-run-{os.getpid()}-1", f"con32-run-{os.getpid()}-3"])


def pair(label: str, name: str) -> Pair:
    scenario = Scenario(path=Path(f"/s/{name}.scenario"), name=name, lines=[])
    return Pair(scenario, Result(0, Path("/bin/true"), label, ScenarioFacts.of(scenario)))


class WorkFolder(unittest.TestCase):
    def test_a_folder_of_someone_elses_is_refused_untouched(self):
        root = scratch()
        (root / "notes.txt").write_text("mine")
        with self.assertRaises(RunnerError) as caught:
            Work(str(root))
        self.assertIn(str(root), str(caught.exception))
        self.assertEqual(os.listdir(root), ["notes.txt"])

    def test_only_run_folders_it_made_are_removed(self):
        root = scratch() / "work"
        work = Work(str(root))
        [folder] = work.folders(pair("ada.exe", "greeting"))
        work.check([folder])
        work.fresh(folder)
        (folder / "left.txt").write_text("from the last run")
        work = Work(str(root))  # a later batch
        work.check([folder])
        self.assertEqual(os.listdir(work.fresh(folder)), [])
        self.assertEqual(os.listdir(root / WORK_MARK), ["ada.exe%2Fgreeting"])
        # A folder where a run's would go, that it did not make, stops the batch before any run.
        [other] = work.folders(pair("bob.exe", "greeting"))
        other.mkdir(parents=True)
        (other / "notes.txt").write_text("mine")
        with self.assertRaises(RunnerError):
            work.check([other])
        self.assertEqual((other / "notes.txt").read_text(), "mine")

    def test_a_temporary_folder_goes_at_the_end_whatever_a_program_left_in_it(self):
        work = Work(None)
        [folder] = work.folders(pair("", "s"))
        work.fresh(folder)
        locked = folder / "locked"
        locked.mkdir()
        (locked / "x").write_text("x")
        locked.chmod(0)
        work.finish()
        self.assertFalse(work.root.exists())


class WinePrefix(unittest.TestCase):
    def test_a_prefix_con32_did_not_make_is_never_replaced(self):
        if not wineprefix.loader():
            self.skipTest("wine is not installed")
        prefix = scratch()
        (prefix / "system.reg").write_text("#arch=win32\n")  # someone's own, incomplete
        with self.assertRaises(wineprefix.PrefixError) as caught:
            wineprefix.prepare(prefix, say=lambda _: None)
        self.assertIn(str(prefix), str(caught.exception))
        self.assertEqual(os.listdir(prefix), ["system.reg"])

    def test_graded_programs_get_a_prefix_of_cons32s_only(self):
        own = scratch()
        made = scratch()
        (made / wineprefix.MARK).write_text("")
        saved = os.environ.get("WINEPREFIX")
        try:
            os.environ["WINEPREFIX"] = str(own)
            self.assertEqual(wineprefix.chosen_prefix(None), wineprefix.default_prefix())
            os.environ["WINEPREFIX"] = str(made)
            self.assertEqual(wineprefix.chosen_prefix(None), made)
            self.assertEqual(wineprefix.chosen_prefix("/x/y"), Path("/x/y"))
        finally:
            if saved is None:
                os.environ.pop("WINEPREFIX", None)
            else:
                os.environ["WINEPREFIX"] = saved


if __name__ == "__main__":
    unittest.main()
