"""Verdicts: what each run of a scenario did and why it failed, each program's result of each
scenario, and the batch's totals and program names. The batch makes them final; the journal
keeps them as they finish; reporters only read them."""

from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

# What a run keeps of a program's captured output once judged: a program may write up to its
# output limit (1 MiB by default), and forty programs of it would make a report nobody opens.
OUTPUT_EXCERPT = 4096


@dataclass
class Run:
    """One run: what the program did (its facts) and the verdict on them."""
    reasons: List[str] = field(default_factory=list)  # short: "screen", "exit code", "did not end"
    details: List[str] = field(default_factory=list)  # what to show under the verdict
    complete: bool = False  # every step done and the program ended
    started: bool = True  # False where there was no program to start (it did not build)
    exit_code: Optional[int] = None
    screen: List[str] = field(default_factory=list)
    colours: List[str] = field(default_factory=list)  # rows with escape sequences, as bytes
    cursor: Tuple[int, int] = (0, 0)
    output: Optional[str] = None  # bytes, one character each; its start once judged
    output_size: Optional[int] = None
    files: Dict[str, Optional[str]] = field(default_factory=dict)  # only while it is judged
    # The scenario's expected screen laid against this run's (its colours' where it checks
    # those), as a report draws it; None where it checks neither.
    expected: Optional[List[str]] = None
    expected_colours: bool = False
    expected_cursor: Optional[Tuple[int, int]] = None
    # The cells where the two screens differ, as the run was judged (cells.differing): each
    # [row, first column, column past the last] of a stretch of a row, rows and columns from 0.
    differing: List[List[int]] = field(default_factory=list)
    seconds: float = 0.0
    # Where the expectations' reasons and details start (run.judge), while the run is judged.
    before_checks: Optional[Tuple[int, int]] = field(default=None, repr=False, compare=False)

    def fail(self, reason: str, *details: str) -> None:
        self.reasons.append(reason)
        self.details += details

    @property
    def passed(self) -> bool:
        return not self.reasons

    @property
    def shows_screen(self) -> bool:
        """Whether its details show the screen already (as what differed of it)."""
        return any(r in ("screen", "colours") for r in self.reasons)

    def kept(self) -> "Run":
        """The run as the journal and the reports keep it: the output's start, no files."""
        if self.output is not None:
            self.output_size = len(self.output) if self.output_size is None else self.output_size
            self.output = self.output[:OUTPUT_EXCERPT]
        self.files = {}
        return self

    @property
    def output_cut(self) -> bool:
        return self.output is not None and (self.output_size or 0) > len(self.output)

    def to_json(self) -> Dict[str, Any]:
        return {"reasons": self.reasons, "details": self.details, "complete": self.complete,
                "started": self.started, "exit_code": self.exit_code, "screen": self.screen,
                "colours": self.colours, "cursor": list(self.cursor), "output": self.output,
                "output_size": self.output_size, "expected": self.expected,
                "expected_colours": self.expected_colours,
                "expected_cursor": list(self.expected_cursor) if self.expected_cursor else None,
                "differing": self.differing, "seconds": self.seconds}

    @classmethod
    def from_json(cls, data: Dict[str, Any]) -> "Run":
        run = cls(**{k: v for k, v in data.items() if k not in ("cursor", "expected_cursor")})
        run.cursor = tuple(data.get("cursor") or (0, 0))
        run.expected_cursor = tuple(data["expected_cursor"]) if data.get("expected_cursor") else None
        return run


@dataclass
class ScenarioFacts:
    """What a report needs of a scenario."""
    name: str
    path: Path
    points: float = 1.0
    size: Tuple[int, int] = (80, 25)
    repeat: int = 1

    @classmethod
    def of(cls, scenario) -> "ScenarioFacts":
        return cls(scenario.name, scenario.path, scenario.points, scenario.size, scenario.repeat)


@dataclass
class Result:
    """A program's result of a scenario: its runs (none yet, for a batch that was stopped)."""
    order: int  # its place in the batch: the table's order
    program: Path  # the program run, or what was handed in where the program is built from it
    label: str  # the program's name in the table, "" where scenarios name their programs
    scenario: ScenarioFacts
    runs: List[Run] = field(default_factory=list)
    runs_wanted: int = 1  # the scenario's repeat (one in the update mode; one that did not build)
    updated: List[str] = field(default_factory=list)  # what the update mode wrote

    @property
    def title(self) -> str:
        return f"{self.label}: {self.scenario.name}" if self.label else self.scenario.name

    @property
    def done(self) -> bool:
        return len(self.runs) >= self.runs_wanted

    @property
    def failed_runs(self) -> List[int]:
        return [k for k, run in enumerate(self.runs) if run.reasons]

    @property
    def passed(self) -> bool:
        return self.done and not self.failed_runs

    @property
    def verdict(self) -> str:
        """"pass", "fail" or "not run" (a batch stopped before its runs were done)."""
        return "pass" if self.passed else "fail" if self.done else "not run"

    @property
    def reasons(self) -> List[str]:
        if not self.done:
            return ["not run"]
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

    def shown_run(self) -> Tuple[int, Optional[Run]]:
        """The run a report shows (its number from 0): the first that failed, else the first;
        None for a result not run."""
        if not self.done or not self.runs:
            return 0, None
        k = self.failed_runs[0] if self.failed_runs else 0
        return k, self.runs[k]

    def cell(self) -> str:
        """The verdict as the CSV file gives it, with the reasons of a failure."""
        return f"fail: {', '.join(self.reasons)}" if self.verdict == "fail" else self.verdict


@dataclass(frozen=True)
class Totals:
    """What results add up to: the scenarios, those passed, failed and not run, the points and
    the seconds."""
    count: int
    passed: int
    failed: int
    not_run: int
    points: float
    earned: float
    seconds: float

    @classmethod
    def of(cls, results: List[Result]) -> "Totals":
        verdicts = [r.verdict for r in results]
        return cls(len(results), verdicts.count("pass"), verdicts.count("fail"), verdicts.count("not run"),
                   sum(r.points for r in results), sum(r.earned for r in results), sum(r.seconds for r in results))


@dataclass(frozen=True)
class Program:
    """A program's results, in the batch's order, with its name in the reports and its totals."""
    name: str
    results: List[Result]
    totals: Totals


class Results:
    """A batch's final results in the table's order, with what every report gives the same way,
    worked out once here: the totals of the batch and of each program, the programs' names and
    how complete the batch is."""

    def __init__(self, results: List[Result]):
        self.results = sorted(results, key=lambda r: r.order)
        self.names = program_names(self.results)
        groups: Dict[Path, List[Result]] = {}
        for r in self.results:
            groups.setdefault(r.program, []).append(r)
        self.programs = [Program(self.names[program], group, Totals.of(group)) for program, group in groups.items()]
        self.totals = Totals.of(self.results)

    def __iter__(self):
        return iter(self.results)

    def __len__(self) -> int:
        return len(self.results)

    @property
    def passed(self) -> int:
        return self.totals.passed

    @property
    def failed(self) -> int:
        return self.totals.failed

    @property
    def points(self) -> float:
        return self.totals.points

    @property
    def earned(self) -> float:
        return self.totals.earned

    @property
    def seconds(self) -> float:
        return self.totals.seconds

    @property
    def runs_done(self) -> int:
        return sum(len(r.runs) for r in self.results)

    @property
    def runs_total(self) -> int:
        return sum(r.runs_wanted for r in self.results)

    @property
    def complete(self) -> bool:
        return self.totals.not_run == 0

    def incomplete(self) -> Optional[str]:
        """"incomplete: N of M runs" for a batch that was stopped, else None."""
        return None if self.complete else f"incomplete: {self.runs_done} of {self.runs_total} runs"

    def summary(self) -> str:
        line = f"{self.passed} passed, {self.failed} failed"
        return line + (f" ({self.incomplete()})" if not self.complete else "")

    def scenarios(self) -> Dict[str, float]:
        """Each scenario's name and points, in the table's order."""
        found: Dict[str, float] = {}
        for r in self.results:
            found.setdefault(r.scenario.name, r.points)
        return found


def program_names(results: List[Result]) -> Dict[Path, str]:
    """Each program's name in the reports: its label in the table, else its file name, or its
    path where two programs share a file name."""
    names: Dict[Path, str] = {}
    for r in results:
        if r.label:
            names.setdefault(r.program, r.label)
    others = list(dict.fromkeys(r.program for r in results if r.program not in names))
    for program in others:
        clash = sum(1 for p in others if p.name == program.name) > 1
        names[program] = str(program) if clash else program.name
    return names
