"""The grading table: program by scenario, with points, printed and written as CSV."""

import csv
from typing import Callable, List

from ..errors import RunnerError
from ..results import Result, Results
from .common import show_points
from .reporter import Reporter


def rows(results: Results, cell: Callable[[Result], str] = Result.cell) -> List[List[str]]:
    """The table: a header, then a row a program with each scenario's cell (as cell gives it;
    empty where the program was not graded by the scenario), the scenarios passed and the
    points earned of those possible."""
    scenarios = list(results.scenarios())
    table = [["program"] + scenarios + ["passed", "points"]]
    for program in results.programs:
        cells = {r.scenario.name: cell(r) for r in program.results}
        t = program.totals
        table.append([program.name] + [cells.get(s, "") for s in scenarios] +
                     [f"{t.passed}/{t.count}", f"{show_points(t.earned)}/{show_points(t.points)}"])
    return table


def printed(results: Results) -> List[str]:
    shown = rows(results, lambda r: "FAIL" if r.verdict == "fail" else r.verdict)
    widths = [max(len(r[k]) for r in shown) for k in range(len(shown[0]))]
    lines = ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in shown]
    return lines + ([results.incomplete()] if not results.complete else [])


def write_csv(results: Results, path: str) -> None:
    table = rows(results)
    if not results.complete:
        table.append([results.incomplete()])
    try:
        with open(path, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows(table)
    except OSError as problem:
        raise RunnerError(f"{path}: cannot write the table: {problem.strerror}") from None


REPORTER = Reporter(10, "--csv", "FILE", "where --each writes its table (default: con32-run.csv)", "table",
                    lambda results, path, options: write_csv(results, path), default="con32-run.csv")
