"""Building what a student handed in (a source file, or a folder of one student's files) into the
program the scenarios run, by a recipe (recipes.py). Every tool runs in the box the programs run in,
with the submission's copy as the only folder it writes, under a time limit and limits on what
it writes, its memory and its processes: a source may name any path (%include, incbin,
INCLUDE, #include), and must reach neither the scenarios nor another submission nor the
grader's files."""

import os
import shlex
import shutil
import signal
import stat
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional

from . import guard
from .confine import START_ERROR_FILE, confined
from .limits import Limits
from .recipes import IGNORED, BuildFailed, Recipe
from .sdk import Sdk
from .text import show_size

# The build's folder in a submission's work folder, and the tools' messages beside it.
BUILD_FOLDER = "con32-run.build"
BUILD_LOG = "con32-run.build.log"

DEFAULT_TIMEOUT = 60.0  # seconds for the whole build of one submission
FILE_LIMIT = 64 << 20  # what a tool may write into one file, its messages included
MEMORY_LIMIT = 2 << 30
PROCESS_LIMIT = 256
MESSAGE_LINES = 20  # of a failed step's messages, what the reports show
MESSAGE_WIDTH = 300


@dataclass
class Built:
    """What the build of one submission gave: its program, or why there is none."""
    submission: Path
    program: Optional[Path] = None
    messages: List[str] = field(default_factory=list)
    seconds: float = 0.0

    @property
    def ok(self) -> bool:
        return self.program is not None


# --- The files handed in ---------------------------------------------------------------------

def copy_submission(submission: Path, folder: Path, limit: int = FILE_LIMIT) -> None:
    """The files handed in, copied into the build's folder: regular files and folders (writable
    there, for the tools' objects), links as links (the box resolves them inside, where the
    grader's files are not); nothing else (a FIFO would block the copy). Raises BuildFailed
    when they hold more than limit bytes."""
    total = 0

    def copy_file(source: Path, target: Path) -> None:
        nonlocal total
        info = source.lstat()
        if stat.S_ISLNK(info.st_mode):
            os.symlink(os.readlink(source), target)
        elif stat.S_ISREG(info.st_mode):
            total += info.st_size
            if total > limit:
                raise BuildFailed([f"the files handed in hold more than {show_size(limit)}"])
            shutil.copyfile(source, target, follow_symlinks=False)
            os.chmod(target, 0o755 if info.st_mode & stat.S_IXUSR else 0o644)

    if submission.is_dir() and not submission.is_symlink():
        for base, folders, files in os.walk(submission):
            folders[:] = sorted(f for f in folders if f not in IGNORED)
            inside = folder / os.path.relpath(base, submission)
            inside.mkdir(mode=0o755, exist_ok=True)
            for name in sorted(files) + [f for f in folders if (Path(base) / f).is_symlink()]:
                copy_file(Path(base) / name, inside / name)
            folders[:] = [f for f in folders if not (Path(base) / f).is_symlink()]
    else:
        copy_file(submission, folder / submission.name)


# --- Running the tools -------------------------------------------------------------------------

def shown(argv: List[str]) -> str:
    return " ".join(shlex.quote(a) for a in argv)


def message_lines(text: str) -> List[str]:
    """The first lines of a tool's messages, as it printed them, indented under the verdict."""
    lines = [line.rstrip() for line in text.splitlines() if line.strip()]
    out = ["  " + (line if len(line) <= MESSAGE_WIDTH else line[:MESSAGE_WIDTH] + " ...")
           for line in lines[:MESSAGE_LINES]]
    if len(lines) > MESSAGE_LINES:
        out.append(f"  ... {len(lines) - MESSAGE_LINES} more lines")
    return out


class Builder:
    """Builds submissions with one recipe, each in a folder of its own."""

    def __init__(self, recipe: Recipe, sdk: Optional[Sdk], launcher, limits: Optional[Limits],
                 timeout: float = DEFAULT_TIMEOUT):
        self.recipe, self.sdk, self.launcher, self.limits, self.timeout = recipe, sdk, launcher, limits, timeout

    def build(self, submission: Path, folder: Path, log: Path, name: str) -> Built:
        """Builds the submission in folder (new and empty), the tools' messages into log."""
        started = time.monotonic()
        built = Built(submission)
        try:
            copy_submission(submission, folder)
            built.program = self.steps(folder, log, name, started + self.timeout)
        except BuildFailed as failure:
            built.messages = failure.lines
        except OSError as problem:
            built.messages = [f"the files handed in could not be copied: {problem.filename}: {problem.strerror}"]
        built.seconds = time.monotonic() - started
        return built

    def steps(self, folder: Path, log: Path, name: str, deadline: float) -> Path:
        recipe = self.recipe
        program = recipe.program_name(name)
        # A program handed in under the name the build writes is no program the build wrote.
        for stale in (folder / program, folder / (program + ".exe")):
            if stale.is_symlink() or stale.is_file():
                stale.unlink()
        path = recipe.make(folder, program, self.sdk, lambda argv: self.run(argv, folder, log, deadline))
        try:
            info = path.lstat()
        except OSError:
            raise BuildFailed([f"the build ended without writing the program {program}"]) from None
        if not stat.S_ISREG(info.st_mode):
            raise BuildFailed([f"the build left {program}, but not as a file"])
        return path

    def run(self, argv: List[str], folder: Path, log: Path, deadline: float) -> None:
        """Runs one tool in the box; raises BuildFailed with its messages when it fails."""
        private = tempfile.mkdtemp(prefix="con32-run-build-")
        guard.own(Path(private))
        group = launch = None
        try:
            read_only = [self.sdk.root] if self.sdk else []
            launch = self.launcher.tool(argv, folder, private, read_only)
            if self.limits:
                group = self.limits.group(MEMORY_LIMIT, PROCESS_LIMIT)
            command = confined(launch, FILE_LIMIT, group, PROCESS_LIMIT, private,
                               memory=None if group else MEMORY_LIMIT)
            with open(log, "ab") as out:
                out.write(f"$ {shown(argv)}\n".encode())
                out.flush()
                start = out.tell()
                process = subprocess.Popen(command, cwd=folder, env=dict(launch.environment, **guard.environment()),
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                           start_new_session=True)
                try:
                    status = process.wait(timeout=max(0.0, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    status = None
                finally:
                    try:
                        os.killpg(process.pid, signal.SIGKILL)  # and whatever it left running
                    except OSError:
                        pass
                    process.wait()
            text = read_log(log, start)
            not_started = read_log(Path(private) / START_ERROR_FILE, 0).strip()
        finally:
            if launch:
                launch.ended()
            if group:
                group.end()
            shutil.rmtree(private, ignore_errors=True)
            guard.disown(Path(private))
        if not_started:
            raise BuildFailed([f"{argv[0]} could not be started: {not_started}"])
        if status is None:
            raise BuildFailed([f"the build did not end within {self.timeout:g} s: {shown(argv)}",
                               *message_lines(text)])
        if status != 0:
            why = f"it wrote more than {show_size(FILE_LIMIT)}" if status in (128 + signal.SIGXFSZ, -signal.SIGXFSZ) \
                else f"status {status}"
            raise BuildFailed([f"{argv[0]} failed ({why}): {shown(argv)}", *message_lines(text)], text)


def read_log(path: Path, start: int, most: int = 1 << 16) -> str:
    try:
        with open(path, "rb") as f:
            f.seek(start)
            return f.read(most).decode("utf-8", errors="replace")
    except OSError:
        return ""
