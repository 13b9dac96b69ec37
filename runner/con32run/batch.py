"""A batch: every program with every scenario, its runs in their folders, several at once."""

import os
import re
import shutil
import stat
import tempfile
import threading
import urllib.parse
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, List, Optional

from .results import Run
from .run import run_scenario, stopping
from .scenario import Scenario
from .text import ScenarioError

# The mark of a folder of run folders that con32-run made (--work): a folder holding one empty
# file for each run folder made there, the only ones the runner removes. It sits above them, out
# of the programs' reach; a mark is one new file, so runners that share the folder lose none.
WORK_MARK = ".con32-run-work"


@dataclass
class Pair:
    program: Path
    label: str  # the program's name in the table, "" where scenarios name their programs
    scenario: Scenario
    runs: List[Run] = field(default_factory=list)
    updated: List[str] = field(default_factory=list)  # what the update mode wrote

    @property
    def title(self) -> str:
        return f"{self.label}: {self.scenario.name}" if self.label else self.scenario.name

    @property
    def failed_runs(self) -> List[int]:
        return [k for k, run in enumerate(self.runs) if run.reasons]

    @property
    def passed(self) -> bool:
        return bool(self.runs) and not self.failed_runs

    @property
    def reasons(self) -> List[str]:
        return list(dict.fromkeys(r for k in self.failed_runs for r in self.runs[k].reasons))

    @property
    def points(self) -> float:
        return self.scenario.points

    @property
    def earned(self) -> float:
        return self.points if self.passed else 0.0

    @property
    def seconds(self) -> float:
        return sum(run.seconds for run in self.runs)

    def cell(self) -> str:
        """The pair's verdict as the table and the CSV file give it."""
        return "pass" if self.passed else f"fail: {', '.join(self.reasons)}"


def find_program(path: Path) -> Optional[Path]:
    """The program at path; a name with .exe also finds it without, and the other way round,
    so that one scenario serves a program built for Windows and the same built for this system."""
    other = path.with_suffix("") if path.suffix.lower() == ".exe" else path.with_name(path.name + ".exe")
    return next((p for p in (path, other) if p.is_file()), None)


def make_pairs(programs: List[str], scenarios: List[Scenario], programs_folder: Optional[str],
               labelled: bool) -> List[Pair]:
    """Every program (or submission, which a build makes a program of) with every scenario;
    with no program, each scenario with its own."""
    names = [Path(p).name for p in programs]
    # In the table a program goes by its name, or by its path where two share a name.
    labels = [(name if names.count(name) == 1 else p) if labelled else ""
              for name, p in zip(names, programs)]
    pairs = []
    for program, label in zip(programs, labels) if programs else [(None, "")]:
        for s in scenarios:
            if program:
                path = Path(program)
            elif not s.program:
                raise ScenarioError(f"{s.path}: names no program; give one with --program or --each")
            else:
                path = find_program(Path(programs_folder or s.path.parent) / s.program)
                if not path:
                    raise ScenarioError(f"{s.path}: its program {s.program} is not in "
                                        f"{programs_folder or s.path.parent}")
            pairs.append(Pair(path.resolve(), label, s))
    return pairs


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
    for a scenario run repeatedly. A temporary one is removed at the end; one named with --work
    stays, and of it the runner removes only the run folders it made."""

    def __init__(self, named: Optional[str]):
        self.lock = threading.Lock()
        self.named = named is not None
        if named is None:
            self.root = Path(tempfile.mkdtemp(prefix="con32-run-work-")).resolve()
            self.marks = self.root / WORK_MARK
            self.marks.mkdir()
            return
        self.root = Path(named).absolute()
        self.marks = self.root / WORK_MARK
        try:
            if self.root.exists() and not self.root.is_dir():
                raise ScenarioError(f"{self.root}: --work names a file, not a folder")
            if self.root.is_dir() and not self.marks.is_dir() and any(self.root.iterdir()):
                raise ScenarioError(f"{self.root}: this folder holds files that con32-run did not put "
                                    "there, and con32-run removes only run folders it made: give "
                                    "--work a new or empty folder")
            self.marks.mkdir(parents=True, exist_ok=True)
        except OSError as problem:
            raise ScenarioError(f"{self.root}: cannot make it for --work: {problem.strerror}") from None

    def mark(self, folder: Path) -> Path:
        return self.marks / urllib.parse.quote(str(folder.relative_to(self.root)), safe="")

    def folders(self, pair: Pair, count: int) -> List[Path]:
        folder = self.root / folder_name(pair.label) / pair.scenario.name
        return [folder] if count == 1 else [folder / f"run{k + 1}" for k in range(count)]

    def foreign(self, folder: Path) -> bool:
        """Whether a run folder's place holds what the runner did not make there."""
        return (folder.exists() or folder.is_symlink()) and not self.mark(folder).exists() and \
            (folder.is_symlink() or not folder.is_dir() or any(folder.iterdir()))

    def check(self, folders: List[Path]) -> None:
        """Refuses, before any run, a run folder that holds what the runner did not make."""
        for folder in folders:
            if self.foreign(folder):
                raise ScenarioError(f"{folder}: a run's folder would go here, but it holds files "
                                    "that con32-run did not make: move them, or give --work "
                                    "another folder")

    def fresh(self, folder: Path) -> Path:
        """The run's folder, new and empty."""
        with self.lock:
            if self.foreign(folder):
                raise ScenarioError(f"{folder}: holds files that con32-run did not make")
            if folder.exists() or folder.is_symlink():
                force_remove(folder)
            self.mark(folder).touch()
            folder.mkdir(parents=True)
        return folder

    def finish(self) -> None:
        if not self.named:
            force_remove(self.root)


def run_batch(pairs: List[Pair], work: Work, launcher, limits, jobs: int, runs: Optional[int],
              done: Callable[[Pair], None]) -> None:
    """Runs every pair's runs, jobs at once, and calls done with each pair in order as soon as
    its runs are over. A pair judged before (a submission that did not build) is not run."""
    plans = [(pair, [] if pair.runs else work.folders(pair, runs or pair.scenario.repeat)) for pair in pairs]
    for _, folders in plans:
        work.check(folders)

    def one(pair: Pair, folder: Path) -> Run:
        try:
            folder = work.fresh(folder)
        except (OSError, ScenarioError) as problem:
            run = Run()
            run.fail("could not start", f"its folder {folder}: {getattr(problem, 'strerror', None) or problem}")
            return run
        return run_scenario(pair.scenario, pair.program, folder, launcher, limits)

    executor = ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = [[executor.submit(one, pair, folder) for folder in folders] for pair, folders in plans]
        for (pair, _), submitted in zip(plans, futures):
            if submitted:
                pair.runs = [future.result() for future in submitted]
            done(pair)
    except KeyboardInterrupt:
        stopping.set()
        raise
    finally:
        executor.shutdown(wait=True, cancel_futures=True)
