"""What starts a program, or a build's tool: under Wine or directly, in the box (bubblewrap, the
default) or bare. The confining step (confine.py) starts it under the run's limits, in the
pane's command (pane.py)."""

import os
import shutil
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from . import box
from .pane import BOX_STATUS_FILE
from .wineprefix import PrefixError, chosen_prefix, prepare

FILTER_FILE = "terminal.filter"  # the box's seccomp filter, in the console's folder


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
    wine_terminal: bool  # the terminal set from the start as Wine's console host sets it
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
    bwrap_argv, seccomp, status = box.box_argv(argv, folder, env, binds)
    filter_path = os.path.join(private, FILTER_FILE)
    with open(filter_path, "wb") as f:
        f.write(box.terminal_filter())
    # The pane (or the build's process) itself needs little: what starts the confining step.
    outer = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": env["LANG"]}
    return Launch(bwrap_argv, outer, wine_terminal=wine_terminal,
                  fds=[(seccomp, filter_path, os.O_RDONLY),
                       (status, os.path.join(private, BOX_STATUS_FILE), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)])
