"""One run of a scenario: the program in its pane, the steps, then what it did, judged."""

import os
import shlex
import signal
import stat
import threading
import time
from pathlib import Path
from typing import List, Optional, Tuple

from .cells import differing
from .commands.expectations import Colours, Screen
from .commands.steps import POLL
from .confine import START_ERROR_FILE, confined
from .console import Console
from .limits import Group, Limits
from .pane import STATUS_FILE, box_started, pane_command
from .launchers import LaunchError
from .results import Run
from .scenario import Scenario
from .text import as_bytes, show_size

# Files of the runner's own in a run's folder, which is also the program's working folder.
STDIN_FILE = "con32-run.stdin"
STDOUT_FILE = "con32-run.stdout"
SCREEN_FILE = "con32-run.screen"

# Set when the batch is stopped (Ctrl+C, SIGTERM, SIGHUP): every run in progress ends at its
# next look at the screen, without a verdict.
stopping = threading.Event()


def read_inside(folder: Path, name: str) -> Optional[str]:
    """The bytes of a file the program wrote in its folder, as one character each; None when
    there is none. A link is not followed: a program could point one at a file of the grader's
    and have its text shown in the report."""
    path = folder / name
    try:
        if path.is_symlink() or not os.path.realpath(path).startswith(os.path.realpath(folder) + os.sep):
            return None
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        with os.fdopen(fd, "rb") as f:
            if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
                return None
            return f.read().decode("latin-1")
    except OSError:
        return None


def write_inside(folder: Path, name: str, text: str) -> None:
    """Writes a file of the runner's into the run's folder, replacing whatever the program
    left under that name (a link included, which is removed, not followed)."""
    path = folder / name
    try:
        if path.is_symlink() or path.is_file():
            path.unlink()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
    except OSError:
        return  # the program left a folder by that name: its screen is in the report anyway
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


def over_limit(folder: Path, limit: int, status: Optional[int]) -> List[str]:
    """The reasons of a program that wrote past the size limit: stopped by the kernel
    (SIGXFSZ), or a file that reached the limit's last byte."""
    def past(path: str) -> bool:
        try:
            return os.lstat(path).st_size > limit
        except OSError:
            return False
    if status == 128 + signal.SIGXFSZ or any(past(os.path.join(base, name))
                                             for base, _, names in os.walk(folder) for name in names):
        return [f"output over {show_size(limit)}"]
    return []


class Session:
    """A program running in its console, as the steps see it."""

    def __init__(self, console: Console, deadline: float):
        self.console, self.deadline = console, deadline
        self.status = Path(console.path(STATUS_FILE))

    def ended(self) -> bool:
        try:
            return self.status.read_text().endswith("\n")
        except OSError:
            return False

    def exit_text(self) -> str:
        return self.status.read_text().strip()

    @staticmethod
    def stopped() -> bool:
        return stopping.is_set()

    def settled(self) -> Tuple[List[str], Tuple[int, int]]:
        """The screen and cursor once the terminal has drawn everything: the same on two looks."""
        last = self.console.look()
        for _ in range(15):
            time.sleep(POLL)
            now = self.console.look()
            if now == last:
                break
            last = now
        return last


def run_scenario(scenario: Scenario, program: Path, folder: Path, launcher,
                 limits: Optional[Limits]) -> Optional[Run]:
    """Runs the scenario once in its folder (new and empty: the program's working folder) and
    judges it; None when the batch was stopped before the run ended."""
    run = Run()
    started = time.monotonic()
    if scenario.stdin[0] in ("text", "pipe"):
        (folder / STDIN_FILE).write_bytes(scenario.stdin[1].encode("latin-1"))
    console = Console(*scenario.size)
    group: Optional[Group] = None
    start = None
    output_limit = scenario.limits["output"]
    try:
        if scenario.stdin[0] == "file":
            open(scenario.stdin[1], "rb").close()
        start = launcher.launch(program, scenario.args, folder, console.folder)
        if limits:
            group = limits.group(scenario.limits["memory"], scenario.limits["processes"])
        argv = confined(start, output_limit + 1, group, scenario.limits["processes"], console.folder)
        command = pane_command(argv, start.wine_terminal, scenario.stdin, scenario.stdout,
                               str(folder / STDIN_FILE), str(folder / STDOUT_FILE),
                               console.path(STATUS_FILE), int(scenario.timeout) + 60)
        console.start(f"cd {shlex.quote(str(folder))} && {command}", start.environment)
    except (OSError, RuntimeError, LaunchError) as problem:
        why = str(problem)
        if isinstance(problem, OSError) and problem.strerror:
            why = f"{problem.filename}: {problem.strerror}" if problem.filename else problem.strerror
        run.fail("could not start", why)
        console.stop()
        if start:
            start.ended()
        if group:
            group.end()
        return run.kept()
    session = Session(console, started + scenario.timeout)

    try:
        for step in scenario.steps:
            problem = step.take(session)
            if problem:
                run.screen = console.screen()
                run.fail(*problem)
                break
        else:
            while not session.ended() and time.monotonic() < session.deadline and not stopping.is_set():
                time.sleep(POLL)
            if session.ended():
                run.exit_code = int(session.exit_text())
                run.screen, run.cursor = session.settled()
                run.complete = True
                if any(isinstance(e, Colours) for e in scenario.expectations):
                    run.colours = [as_bytes(row) for row in console.screen(colours=True)]
            else:
                run.screen = console.screen()
                run.fail("did not end", f"the program did not end within {scenario.timeout:g} s")
    except RuntimeError as problem:
        # The console itself went away (a program that killed its own terminal, say): this run
        # fails, and the others go on.
        run.fail("could not run", str(problem))
    finally:
        not_started = not_started_reason(console.folder, launcher, session.ended())
        console.stop()
        start.ended()
        hits = group.hits() if group else []
        if group:
            group.end()
        run.seconds = time.monotonic() - started
    if stopping.is_set() and not run.complete:
        return None
    write_inside(folder, SCREEN_FILE, "".join(row + "\n" for row in run.screen))
    if not_started:
        run.reasons, run.details, run.complete = ["could not start"], [not_started], False
        return run.kept()
    # A limit reached is the first reason: what follows from it (a screen cut short, an exit
    # code of the kernel's) says less.
    reached = over_limit(folder, output_limit, run.exit_code) + hits
    for reason in reversed(reached):
        run.reasons.insert(0, reason)
    if reached:
        run.details.insert(0, f"the program reached a limit of its run: {', '.join(reached)}")
    if run.complete:
        if scenario.stdout[0] == "captured":
            run.output = read_inside(folder, STDOUT_FILE)
        for e in scenario.expectations:
            if e.word == "file":
                run.files[e.name] = read_inside(folder, e.name)
    judge(scenario, run)
    return run


def judge(scenario: Scenario, run: Run) -> Run:
    """Holds a run to what the scenario expects: each expectation it misses adds its reason and
    what differed (only a complete run is held to them), and the expected screen (its colours
    where the scenario checks those) is laid against the run's for the reports, with the cells
    where the two differ. A run judged before is judged again from what it did: the update mode
    judges it by the scenario it wrote."""
    if run.before_checks is None:
        run.before_checks = (len(run.reasons), len(run.details))
    before = run.before_checks
    del run.reasons[before[0]:], run.details[before[1]:]
    if run.complete:
        for e in scenario.expectations:
            problem = e.check(run)
            if problem:
                run.fail(e.label, *problem)
    screens = [e for e in scenario.expectations if isinstance(e, Screen)]
    shown = next((e for e in screens if isinstance(e, Colours)), screens[0] if screens else None)
    run.expected = shown.laid_out(run) if shown else None
    run.expected_colours = isinstance(shown, Colours)
    run.differing = differing(scenario.size, run)
    run.expected_cursor = next((e.value for e in scenario.expectations if e.word == "cursor"), None)
    return run


def not_started_reason(private: str, launcher, ended: bool) -> str:
    """Why the program never started, when it did not: the confining step could not become
    it, or the box could not be set up (bwrap says why on the screen)."""
    try:
        with open(os.path.join(private, START_ERROR_FILE)) as f:
            return f.read().strip()
    except OSError:
        pass
    if launcher.boxed and ended and not box_started(private):
        return "the box could not be set up (bwrap's message is on the screen)"
    return ""
