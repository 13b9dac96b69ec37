"""The update mode: what a program did, written into its scenario as what is expected; the run
is then judged by the scenario as written."""

from typing import List

from .errors import RunnerError
from .commands.expectations import KINDS, WRITTEN_WHEN_NONE
from .results import Run
from .run import judge
from .scenario import Scenario, parse_scenario


def rewrite(scenario: Scenario, run: Run) -> List[str]:
    """Rewrites the scenario's failing expectations (all that apply, in a scenario that has
    none) from a complete run; returns the labels of what it wrote."""
    lines = list(scenario.lines)
    written = []
    if scenario.expectations:
        for e in sorted(scenario.expectations, key=lambda e: -e.first):
            new = e.written(run) if e.label in run.reasons else None
            if new:
                lines[e.first:e.end] = new
                written.insert(0, e.label)
    else:
        for command in WRITTEN_WHEN_NONE:
            if command == "output" and scenario.stdout[0] != "captured":
                continue
            e = KINDS[command]()
            new = e.written(run)
            if new:
                lines += new
                written.append(e.label)
    try:
        scenario.path.write_text("".join(line + "\n" for line in lines), encoding="utf-8")
    except OSError as problem:
        raise RunnerError(f"{scenario.path}: cannot write it: {problem.strerror}") from None
    return written


def update(scenario: Scenario, run: Run) -> List[str]:
    """Writes what a complete run did into its scenario where the run missed it (or where the
    scenario expects nothing yet), and judges the run again by the scenario as written (what is
    left: a file the program never wrote, say). Returns what it wrote."""
    if not run.complete or not (run.reasons or not scenario.expectations):
        return []
    written = rewrite(scenario, run)
    judge(parse_scenario(scenario.path), run)
    return written
