"""A batch: every program with every scenario, its runs in their folders, several at once, each
verdict into the journal as soon as its run is over."""

import hashlib
import os
import re
import shutil
import stat
import tempfile
import threading
import urllib.parse
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Dict, List, Optional, Tuple

from .errors import RunnerError
from . import guard
from .recipes import IGNORED
from .journal import JOURNAL, Journal
from .results import Result, Run, ScenarioFacts
from .run import run_scenario, stopping
from .scenario import Scenario


# The mark of a folder of run folders that con32-run made (--work): a folder holding one empty
# file for each run folder made there, the only ones the runner removes. It sits above them, out
# of the programs' reach; a mark is one new file, so runners that share the folder lose none.
WORK_MARK = ".con32-run-work"


@dataclass
class Pair:
    """One program with one scenario: what to run, and its result so far."""
    scenario: Scenario
    result: Result
    built: Optional[Path] = None  # the program a build made of what was handed in
    keys: Tuple[str, str] = ("", "")  # the program's and the scenario's, by content

    @property
    def program(self) -> Path:
        """What runs: the program, or the one built from what was handed in."""
        return self.built or self.result.program

    @property
    def label(self) -> str:
        return self.result.label

    @property
    def pending(self) -> List[int]:
        """The runs (from 0) that have no verdict yet."""
        return list(range(len(self.result.runs), self.result.runs_wanted))


def find_program(path: Path) -> Optional[Path]:
    """The program at path; a name with .exe also finds it without, and the other way round,
    so that one scenario serves a program built for Windows and the same built for this system."""
    other = path.with_suffix("") if path.suffix.lower() == ".exe" else path.with_name(path.name + ".exe")
    return next((p for p in (path, other) if p.is_file()), None)


def content_key(path: Path) -> str:
    """A program, or a folder handed in, by its content: what --resume compares."""
    digest = hashlib.sha256()
    if path.is_dir():
        for base, folders, files in os.walk(path):
            folders[:] = sorted(f for f in folders if f not in IGNORED)
            for name in sorted(files):
                file = Path(base) / name
                digest.update(str(file.relative_to(path)).encode("utf-8", "surrogateescape") + b"\0")
                try:
                    digest.update(file.read_bytes() if not file.is_symlink() else os.readlink(file).encode())
                except OSError:
                    pass
    else:
        try:
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
        except OSError:
            pass
    return digest.hexdigest()


def make_pairs(programs: List[str], scenarios: List[Scenario], programs_folder: Optional[str],
               labelled: bool, runs: Optional[int] = None) -> List[Pair]:
    """Every program (or submission, which a build makes a program of) with every scenario;
    with no program, each scenario with its own. runs: each pair's runs, where not the
    scenario's repeat."""
    names = [Path(p).name for p in programs]
    # In the table a program goes by its name, or by its path where two share a name.
    labels = [(name if names.count(name) == 1 else p) if labelled else ""
              for name, p in zip(names, programs)]
    pairs = []
    keys: Dict[Path, str] = {}
    for program, label in zip(programs, labels) if programs else [(None, "")]:
        for s in scenarios:
            if program:
                path = Path(program)
            elif not s.program:
                raise RunnerError(f"{s.path}: names no program; give one with --program or --each")
            else:
                path = find_program(Path(programs_folder or s.path.parent) / s.program)
                if not path:
                    raise RunnerError(f"{s.path}: its program {s.program} is not in "
                                      f"{programs_folder or s.path.parent}")
            path = path.resolve()
            if path not in keys:
                keys[path] = content_key(path)
            result = Result(len(pairs), path, label, ScenarioFacts.of(s), runs_wanted=runs or s.repeat)
            pairs.append(Pair(s, result, keys=(keys[path], s.key())))
    return pairs


def shard(pairs: List[Pair], part: int, parts: int) -> List[Pair]:
    """The part-th of parts shares of the batch (from 1), the same on every machine for the same
    programs and scenarios: consecutive pairs, so that a program's runs (and its build) stay
    together as far as they can."""
    start, end = (part - 1) * len(pairs) // parts, part * len(pairs) // parts
    return pairs[start:end]


def folder_name(label: str) -> str:
    """A program's folder in the work folder: its label, each character a path may not hold
    made "_"."""
    return re.sub(r"[^\w.-]", "_", label)


def force_remove(folder: Path) -> None:
    """Removes a run's folder, also what its program made unreadable or unwritable."""
    def retry(function, path, _):
        try:
            os.chmod(os.path.dirname(path), stat.S_IRWXU)
            if os.path.isdir(path) and not os.path.islink(path):
                os.chmod(path, stat.S_IRWXU)
                shutil.rmtree(path, onerror=lambda *_: None)
            else:
                os.unlink(path)
        except OSError:
            pass
    shutil.rmtree(folder, onerror=retry)


class Work:
    """The folder of every run's folder: WORK/[PROGRAM/]SCENARIO, and under it run1, run2...
    for a scenario run repeatedly, with the batch's journal. A temporary one is removed at the
    end; one named with --work stays, and of it the runner removes only the run folders it
    made."""

    def __init__(self, named: Optional[str], traversable: bool = False):
        self.lock = threading.Lock()
        self.named = named is not None
        # Where runs go as the grader's user: it may pass the folders down to its run folder,
        # not list them, and reads none of the runner's files here.
        self.traversable = traversable
        if named is None:
            self.root = guard.own(Path(tempfile.mkdtemp(prefix="con32-run-work-")).resolve())
            self.marks = self.root / WORK_MARK
            self.marks.mkdir()
            self.journal = Journal(self.root)
            self.shut()
            return
        self.root = Path(named).absolute()
        self.marks = self.root / WORK_MARK
        try:
            if self.root.exists() and not self.root.is_dir():
                raise RunnerError(f"{self.root}: --work names a file, not a folder")
            if self.root.is_dir() and not self.marks.is_dir() and any(self.root.iterdir()):
                raise RunnerError(f"{self.root}: this folder holds files that con32-run did not put "
                                  "there, and con32-run removes only run folders it made: give "
                                  "--work a new or empty folder")
            self.marks.mkdir(parents=True, exist_ok=True)
        except OSError as problem:
            raise RunnerError(f"{self.root}: cannot make it for --work: {problem.strerror}") from None
        self.journal = Journal(self.root)
        self.shut()

    def shut(self) -> None:
        """As the grader's user runs: the folder passable, the runner's own files in it shut."""
        if not self.traversable:
            return
        os.chmod(self.root, 0o711)
        for entry in self.root.iterdir():
            if entry.name == WORK_MARK or entry.name.startswith(JOURNAL):
                os.chmod(entry, 0o700 if entry.is_dir() else 0o600)

    def mark(self, folder: Path) -> Path:
        return self.marks / urllib.parse.quote(str(folder.relative_to(self.root)), safe="")

    def folders(self, pair: Pair) -> List[Path]:
        folder = self.root / folder_name(pair.label) / pair.scenario.name
        count = pair.result.runs_wanted
        return [folder] if count == 1 else [folder / f"run{k + 1}" for k in range(count)]

    def foreign(self, folder: Path) -> bool:
        """Whether a run folder's place holds what the runner did not make there."""
        return (folder.exists() or folder.is_symlink()) and not self.mark(folder).exists() and \
            (folder.is_symlink() or not folder.is_dir() or any(folder.iterdir()))

    def check(self, folders: List[Path]) -> None:
        """Refuses, before any run, a run folder that holds what the runner did not make."""
        for folder in folders:
            if self.foreign(folder):
                raise RunnerError(f"{folder}: a run's folder would go here, but it holds files "
                                  "that con32-run did not make: move them, or give --work "
                                  "another folder")

    def fresh(self, folder: Path) -> Path:
        """The run's folder, new and empty."""
        with self.lock:
            if self.foreign(folder):
                raise RunnerError(f"{folder}: holds files that con32-run did not make")
            if folder.exists() or folder.is_symlink():
                force_remove(folder)
            self.mark(folder).touch()
            if self.traversable:
                for parent in reversed(folder.relative_to(self.root).parents):
                    if parent.parts:
                        (self.root / parent).mkdir(mode=0o711, exist_ok=True)
                        os.chmod(self.root / parent, 0o711)
            folder.mkdir(parents=True)
        return folder

    def finish(self) -> None:
        if not self.named:
            force_remove(self.root)
            guard.disown(self.root)


def run_batch(pairs: List[Pair], work: Work, launcher, limits, jobs: int,
              finished: Callable[[Pair, int, Run], None], done: Callable[[Pair], None]) -> None:
    """Runs every pair's pending runs, jobs at once. finished is called with each run as soon as
    it is over (from the thread that ran it; it journals the run), done with each pair in order
    once all its runs are. A pair judged before (by the journal, or a submission that did not
    build) is not run again. Stopping (run.stopping) ends the runs in progress without a verdict
    and starts no more."""
    plans = [(pair, [work.folders(pair)[k] for k in pair.pending]) for pair in pairs]
    for _, folders in plans:
        work.check(folders)

    def one(pair: Pair, index: int, folder: Path) -> Optional[Run]:
        if stopping.is_set():
            return None
        try:
            folder = work.fresh(folder)
        except (OSError, RunnerError) as problem:
            run = Run()
            run.fail("could not start", f"its folder {folder}: {getattr(problem, 'strerror', None) or problem}")
        else:
            run = run_scenario(pair.scenario, pair.program, folder, launcher, limits)
        if run is not None:
            finished(pair, index, run)
        return run

    executor = ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = [[executor.submit(one, pair, k, folder) for k, folder in zip(pair.pending, folders)]
                   for pair, folders in plans]
        for (pair, _), submitted in zip(plans, futures):
            runs = [future.result() for future in submitted]
            if any(run is None for run in runs):
                continue  # stopped: the pair is not done
            pair.result.runs += runs
            done(pair)
    except KeyboardInterrupt:
        stopping.set()
        raise
    finally:
        executor.shutdown(wait=True, cancel_futures=True)
