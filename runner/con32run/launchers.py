"""How a program starts in its pane: under Wine or directly, in the box (bubblewrap, the
default) or bare, always under the run's limits."""

import json
import os
import shlex
import shutil
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from . import box
from .limits import Group
from .wineprefix import PrefixError, chosen_prefix, prepare

# The runner's files in the console's folder, out of the program's reach.
STATUS_FILE = "status"  # the program's exit status, once it has ended
START_ERROR_FILE = "start-error"  # why the confining step could not start it
BOX_STATUS_FILE = "box-status"  # bwrap's report, which names the program once it has started
FILTER_FILE = "terminal.filter"

# The confining step, run by the pane's shell in place of the program: it sets the size limit
# of what the program writes (the kernel stops a program that writes past it, with SIGXFSZ),
# no core files, joins the run's control groups, opens the descriptors that bwrap reads, and
# becomes the program (or bwrap). Python, as the runner is: the shell's ulimit counts in blocks
# whose size differs from shell to shell.
CONFINE = r"""
import json, os, resource, signal, sys
plan, argv = json.loads(sys.argv[1]), sys.argv[3:]
# Python ignores these two, and an ignored signal stays ignored across exec.
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
try:
    resource.setrlimit(resource.RLIMIT_FSIZE, (plan["fsize"], plan["fsize"]))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if plan["nproc"]:
        resource.setrlimit(resource.RLIMIT_NPROC, (plan["nproc"], plan["nproc"]))
    if plan.get("memory"):
        resource.setrlimit(resource.RLIMIT_AS, (plan["memory"], plan["memory"]))
    for path in plan["procs"]:
        with open(path, "w") as f:
            f.write(str(os.getpid()))
    for index, path, flags in plan["fds"]:
        fd = os.open(path, flags, 0o600)
        os.set_inheritable(fd, True)
        argv[index] = str(fd)
    os.execvp(argv[0], argv)
except OSError as problem:
    with open(plan["error"], "w") as f:
        f.write(f"{problem.filename or argv[0]}: {problem.strerror}\n")
    sys.exit(125)  # the shell's status for a command it could not start
"""


class LaunchError(Exception):
    """A program that cannot be started at all (the message says why): the run fails."""


def is_windows_program(path: Path) -> bool:
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def wine_environment() -> Dict[str, str]:
    """Wine keeps its own messages to itself, and its debugger stays off: on a crash it would
    write pages of report into the program's output and take long to do so; without it the
    crash ends the program at once, with the crash's status in the exit code and one line
    about it on the screen."""
    overrides = ";".join(filter(None, [os.environ.get("WINEDLLOVERRIDES"), "winedbg.exe=d"]))
    return {"WINEDEBUG": os.environ.get("WINEDEBUG", "-all"), "WINEDLLOVERRIDES": overrides}


@dataclass
class Launch:
    argv: List[str]  # what the confining step becomes
    environment: Dict[str, str]  # the pane's
    echo_off: bool  # the terminal's own echo off from the start
    fds: List[Tuple[int, str, int]] = field(default_factory=list)  # (index in argv, path, open flags)


class Bare:
    """The program as the user who runs the runner, with the runner's environment: for
    programs of one's own."""
    boxed = False

    def prepare(self, windows: bool, say) -> None:
        pass

    def launch(self, program: Path, args: List[str], folder: Path, private: str) -> Launch:
        environment = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
        if is_windows_program(program):
            wine = shutil.which("wine")
            if not wine:
                raise LaunchError("wine is not installed: Windows programs run under Wine")
            # Wine uses the prefix that WINEPREFIX names (its own default without it). Its
            # console echoes what the program reads itself and gives the terminal back as it
            # found it, so the terminal's echo can be off all along: a key that comes as the
            # program ends then never shows on its screen.
            environment.update(wine_environment())
            return Launch([wine, str(program), *args], environment, echo_off=True)
        if not os.access(program, os.X_OK):
            raise LaunchError(f"{program} is not executable")
        return Launch([str(program), *args], environment, echo_off=False)

    def tool(self, argv: List[str], folder: Path, private: str, read_only: List[Path]) -> Launch:
        return Launch(argv, {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")},
                      echo_off=False)


class Boxed:
    """The program in the box, Windows programs in a prefix they see read-only."""
    boxed = True

    def __init__(self, wine_prefix: Optional[str] = None):
        self.wine_prefix = chosen_prefix(wine_prefix)
        self.prefix_ready = False

    def prepare(self, windows: bool, say) -> None:
        """Checks what every boxed run needs, once before the first: bubblewrap, and for Windows
        programs the prefix (made here when it is missing). Raises LaunchError."""
        if not box.bwrap():
            raise LaunchError("bubblewrap (bwrap) is not installed: graded programs run in its box "
                              "(Debian: apt install bubblewrap); --no-sandbox runs them without one")
        if windows and not self.prefix_ready:
            try:
                prepare(self.wine_prefix, say)
            except (PrefixError, OSError) as problem:
                raise LaunchError(str(problem)) from None
            self.prefix_ready = True

    def launch(self, program: Path, args: List[str], folder: Path, private: str) -> Launch:
        windows = is_windows_program(program)
        if windows:
            wine = shutil.which("wine")
            if not wine:
                raise LaunchError("wine is not installed: Windows programs run under Wine")
            argv = [wine, str(program), *args]
            wine_env = dict(wine_environment(), WINEPREFIX=str(self.wine_prefix))
        else:
            if not os.access(program, os.X_OK):
                raise LaunchError(f"{program} is not executable")
            argv, wine_env = [str(program), *args], {}
        env = box.environment(folder, wine_env)
        profile = box.copy_profile(self.wine_prefix, private) if windows else None
        binds = [("--ro-bind", self.wine_prefix, self.wine_prefix)] if windows else []
        if profile:
            binds.append(("--bind", *profile))
        binds.append(("--ro-bind", program, program))
        return boxed(argv, folder, env, binds, private, echo_off=windows)

    def tool(self, argv: List[str], folder: Path, private: str, read_only: List[Path]) -> Launch:
        """A tool (an assembler, a linker, a teacher's build command) in the box: it sees the
        system and read_only, and writes only folder."""
        return boxed(argv, folder, box.environment(folder, {}),
                     [("--ro-bind", p, p) for p in read_only], private, echo_off=False)


def boxed(argv: List[str], folder: Path, env: Dict[str, str], binds, private: str,
          echo_off: bool) -> Launch:
    """argv in the box, with the files the confining step opens for bwrap in private."""
    bwrap_argv, seccomp, status = box.box_argv(argv, folder, env, binds)
    filter_path = os.path.join(private, FILTER_FILE)
    with open(filter_path, "wb") as f:
        f.write(box.terminal_filter())
    # The pane (or the build's process) itself needs little: what starts the confining step.
    outer = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": env["LANG"]}
    return Launch(bwrap_argv, outer, echo_off=echo_off,
                  fds=[(seccomp, filter_path, os.O_RDONLY),
                       (status, os.path.join(private, BOX_STATUS_FILE), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)])


def box_started(private: str) -> bool:
    """Whether bwrap got as far as starting the program (its report names the child)."""
    try:
        with open(os.path.join(private, BOX_STATUS_FILE)) as f:
            return any("child-pid" in json.loads(line) for line in f if line.strip().startswith("{"))
    except (OSError, ValueError):
        return False


def user_tasks() -> int:
    """The tasks (processes and their threads) of this user now, as the kernel counts them
    against RLIMIT_NPROC."""
    uid, count = os.getuid(), 0
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                if int(fields["Uid"].split()[0]) == uid:
                    count += int(fields["Threads"])
            except (OSError, KeyError, ValueError):
                pass
    return count


def confined(launch: Launch, limit: int, group: Optional[Group], processes: int,
             private: str, memory: Optional[int] = None) -> List[str]:
    """The confining step's command line. Without a control group (a user without root), the
    process count is held by the kernel's per-user limit instead, set to the user's tasks now
    and the run's own: it counts every task of the user, so it stops a program that starts
    processes without end, not one that starts one too many. memory, where given, limits the
    address space (not for Wine, which reserves 4 GiB of it)."""
    nproc = user_tasks() + processes if group is None and os.getuid() != 0 else None
    plan = {"fsize": limit, "procs": group.procs if group else [], "fds": launch.fds,
            "nproc": nproc, "memory": memory, "error": os.path.join(private, START_ERROR_FILE)}
    return [sys.executable, "-c", CONFINE, json.dumps(plan), "--", *launch.argv]


def pane_command(argv: List[str], echo_off: bool, stdin: Tuple[str, str], stdout: Tuple[str, str],
                 stdin_file: str, stdout_file: str, status_path: str, linger: int) -> str:
    """The shell command of the pane: the program with its standard handles, then its exit
    status into the status file; the pane then stays, so that its screen can still be read.
    The redirections are made here, outside any box: the program gets the descriptors, not the
    paths."""
    command = " ".join(shlex.quote(a) for a in argv)
    kind, value = stdin
    if kind == "closed":
        command += " <&-"
    elif kind == "file":
        command += " <" + shlex.quote(value)
    elif kind == "text":
        command += " <" + shlex.quote(stdin_file)
    elif kind == "pipe":
        command = f"cat {shlex.quote(stdin_file)} | {command}"
    kind, value = stdout
    if kind == "closed":
        command += " >&-"
    elif kind == "captured":
        command += " >" + shlex.quote(stdout_file)
    elif kind == "file":
        command += " >" + shlex.quote(value)
    # Once the program has ended, keys that still come are not echoed onto its screen.
    quiet = "stty -echo 2>/dev/null"
    # The shell outlives a Ctrl+C or Ctrl+\ typed for the program, which gets the keys' usual
    # actions (a caught signal is the default again in the program), and notes how it ended.
    # The pane stays a while for its screen to be read; a runner killed outright (as by a test
    # driver's time limit) leaves nothing behind for longer than that.
    return (f"trap : INT QUIT; {quiet + '; ' if echo_off else ''}{command}; status=$?; "
            f"{quiet}; echo $status >{shlex.quote(status_path)}; exec sleep {linger}")
