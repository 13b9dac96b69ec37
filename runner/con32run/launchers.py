"""What starts a program, or a build's tool: under Wine or directly, in the box (bubblewrap, the
default), as the grader's user where the box cannot be made and the runner is root, or bare.
The confining step (confine.py) starts it under the run's limits, in the pane's command
(pane.py)."""

import os
import shutil
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional, Tuple

from .errors import RunnerError
from . import box, grader, guard, seccomp
from .pane import BOX_STATUS_FILE
from .wineprefix import PrefixError, chosen_prefix, prepare

FILTER_FILE = "terminal.filter"  # the box's seccomp filter, in the console's folder


class LaunchError(RunnerError):
    """A program that cannot be started at all (the message says why): the run fails."""


def is_windows_program(path: Path) -> bool:
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def wine_environment() -> Dict[str, str]:
    """Wine keeps its own messages to itself, and its debugger stays off: on a crash it would
    write pages of report into the program's output and take long to do so; without it the
    crash ends the program at once, with the crash's status in the exit code and one line
    about it on the screen. Nor does a run start Wine's menu builder, which each new Wine
    server runs to bring the desktop's menus and file types in step with the prefix: a graded
    program adds neither, and without it no run writes into the home folder's menus."""
    overrides = ";".join(filter(None, [os.environ.get("WINEDLLOVERRIDES"), "winedbg.exe=d",
                                       "winemenubuilder.exe=d"]))
    return {"WINEDEBUG": os.environ.get("WINEDEBUG", "-all"), "WINEDLLOVERRIDES": overrides}


@dataclass
class Launch:
    argv: List[str]  # what the confining step becomes
    environment: Dict[str, str]  # the pane's
    wine_terminal: bool  # the terminal set from the start as Wine's console host sets it
    fds: List[Tuple[int, str, int]] = field(default_factory=list)  # (index in argv, path, open flags)
    user: Optional[Tuple[int, int]] = None  # the (uid, gid) the program runs as, where not the runner's
    program_environment: Optional[Dict[str, str]] = None  # the program's, where not the pane's
    finish: Optional[Callable[[], None]] = None  # called once the run (or the tool) has ended

    def ended(self) -> None:
        if self.finish:
            self.finish()


class Bare:
    """The program as the user who runs the runner, with the runner's environment: for
    programs of one's own."""
    boxed = False
    jobs_at_once: Optional[int] = None  # how many runs may go at once; None: as many as asked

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
            # found it, so the terminal can be in the console's mode all along: a key typed
            # before the console takes it arrives as typed, and one that comes as the program
            # ends never shows on its screen.
            environment.update(wine_environment())
            return Launch([wine, str(program), *args], environment, wine_terminal=True)
        if not os.access(program, os.X_OK):
            raise LaunchError(f"{program} is not executable")
        return Launch([str(program), *args], environment, wine_terminal=False)

    def tool(self, argv: List[str], folder: Path, private: str, read_only: List[Path]) -> Launch:
        return Launch(argv, {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")},
                      wine_terminal=False)


class Boxed:
    """The program in the box, Windows programs in a prefix they see read-only."""
    boxed = True
    jobs_at_once: Optional[int] = None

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
        return boxed(argv, folder, env, binds, private, wine_terminal=windows)

    def tool(self, argv: List[str], folder: Path, private: str, read_only: List[Path]) -> Launch:
        """A tool (an assembler, a linker, a teacher's build command) in the box: it sees the
        system and read_only, and writes only folder."""
        return boxed(argv, folder, box.environment(folder, {}),
                     [("--ro-bind", p, p) for p in read_only], private, wine_terminal=False)


def boxed(argv: List[str], folder: Path, env: Dict[str, str], binds, private: str,
          wine_terminal: bool) -> Launch:
    """argv in the box, with the files the confining step opens for bwrap in private."""
    bwrap_argv, filter_index, status = box.box_argv(argv, folder, env, binds)
    filter_path = os.path.join(private, FILTER_FILE)
    with open(filter_path, "wb") as f:
        f.write(seccomp.terminal_filter())
    # The pane (or the build's process) itself needs little: what starts the confining step.
    outer = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": env["LANG"]}
    return Launch(bwrap_argv, outer, wine_terminal=wine_terminal,
                  fds=[(filter_index, filter_path, os.O_RDONLY),
                       (status, os.path.join(private, BOX_STATUS_FILE), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)])


class AsGrader:
    """The program as the grader's user (grader.py): what the box would hold, held by the modes
    of files and by the user's own identity. Runs go one at a time: the user's processes are
    one run's, and all of them end with it."""
    boxed = False
    jobs_at_once = 1
    user_name = grader.USER

    def __init__(self, template: Path = grader.PREFIX):
        # Its own prefix, never one named for the box (--wine-prefix): made as the user, and in
        # the file system of the runs' copies, which are hard links of it.
        self.template = template
        self.user: Optional[Tuple[int, int]] = None
        self.prefix_ready = False
        self.prefixes: Optional[Path] = None  # where the runs' copies of the prefix go

    def prepare(self, windows: bool, say) -> None:
        """Makes the user where it is missing, and for Windows programs its prefix. Raises
        LaunchError."""
        try:
            if self.user is None:
                self.turn = grader.take_turn(say)
                # A guard that ends this runner's leftovers takes the turn first.
                guard.hold("turn", grader.HOME / "lock")
                self.user = grader.make_user(say)
                guard.hold("user", f"{self.user[0]} {self.user[1]}")
                # Whatever an earlier runner killed outright left of the user's.
                grader.end_processes(self.user)
            if windows and not self.prefix_ready:
                grader.make_prefix(self.template, self.user, say)
                self.prefixes = grader.runs_folder()
                self.prefix_ready = True
        except (grader.GraderError, PrefixError, OSError) as problem:
            raise LaunchError(str(problem)) from None

    def launch(self, program: Path, args: List[str], folder: Path, private: str) -> Launch:
        windows = is_windows_program(program)
        wine = shutil.which("wine") if windows else None
        if windows and not wine:
            raise LaunchError("wine is not installed: Windows programs run under Wine")
        if not windows and not os.access(program, os.X_OK):
            raise LaunchError(f"{program} is not executable")
        # The program, where the user may run it and read nothing else: its own copy, in a
        # folder the user may pass but not list.
        holder = guard.own(Path(tempfile.mkdtemp(prefix="con32-run-program-")))
        os.chmod(holder, 0o711)
        copy = holder / program.name
        shutil.copyfile(program, copy)
        os.chmod(copy, 0o755)
        prefix = grader.prefix_copy(self.template, self.user, self.prefixes) if windows else None
        argv = [wine, str(copy), *args] if windows else [str(copy), *args]
        wine_env = dict(wine_environment(), WINEPREFIX=str(prefix)) if windows else {}
        grader.hand_over(folder, self.user)

        def finish() -> None:
            self.reclaim(folder)
            shutil.rmtree(holder, ignore_errors=True)
            guard.disown(holder)
            if prefix:
                shutil.rmtree(prefix, ignore_errors=True)
        return Launch(argv, self.pane_environment(), wine_terminal=windows, user=self.user,
                      program_environment=box.environment(folder, wine_env), finish=finish)

    def tool(self, argv: List[str], folder: Path, private: str, read_only: List[Path]) -> Launch:
        """A tool of a build as the user, which writes the build's folder alone (read_only it
        reads: check() saw to that)."""
        grader.hand_over(folder, self.user)
        return Launch(argv, self.pane_environment(), wine_terminal=False, user=self.user,
                      program_environment=box.environment(folder, {}), finish=lambda: self.reclaim(folder))

    def reclaim(self, folder: Path) -> None:
        """After a run or a tool: every process of the user killed, the folder root's again, and
        the user's files in /tmp and the like removed."""
        grader.end_processes(self.user)
        grader.take_back(folder)
        grader.remove_temporary_files(self.user[0])

    def check(self, secret: List[Path], work_root: Path, needed: List[Path]) -> None:
        """Refuses (LaunchError) a batch whose files the user could read: secret (the scenarios
        and their input files, the submissions), or the work folder's contents; or whose run
        folders it could not reach. needed: files a build reads (those it cannot read are
        copied by the caller)."""
        shown = grader.readable(grader.files_of(secret) + [work_root], self.user)
        if shown:
            listed = ", ".join(str(p) for p in shown[:3]) + (f" and {len(shown) - 3} more" if len(shown) > 3 else "")
            raise LaunchError(f"the grader's user {grader.USER}, as whom programs run here, could read {listed}: "
                              "make the scenarios and what students handed in unreadable to other users "
                              "(chmod -R go-rwx on their folders), then start again")
        if not grader.reachable(work_root, self.user):
            raise LaunchError(f"the grader's user {grader.USER}, as whom programs run here, cannot reach the "
                              f"run folders under {work_root}: give --work a folder that other users may pass "
                              "through (such as one in /tmp), or none")

    def unreadable(self, files: List[Path]) -> List[Path]:
        """Those of files that the user cannot read."""
        shown = set(grader.readable(files, self.user))
        return [f for f in files if f not in shown]

    @staticmethod
    def pane_environment() -> Dict[str, str]:
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": os.environ.get("LANG") or "C.UTF-8"}


def choose(no_sandbox: bool, wine_prefix: Optional[str] = None):
    """The strongest confinement to be had here: the box, else (as root) the grader's user; bare
    only when asked. (The launcher, or None where programs cannot be confined; the line that
    says which and why.)"""
    if no_sandbox:
        return Bare(), "con32-run: programs run bare (--no-sandbox): as you, with your files and environment"
    why = box.check()
    if why is None:
        return Boxed(wine_prefix), "con32-run: programs run in the box (bubblewrap)"
    if os.geteuid() == 0:
        return AsGrader(), (f"con32-run: programs run as the grader's user {grader.USER}, one at a "
                            f"time: the box cannot be made here ({why})")
    return None, (f"con32-run: programs cannot run in the box here ({why}), and only root can run them "
                  f"as the grader's user: run con32-run as root, or give --no-sandbox to run programs "
                  f"of your own bare")
