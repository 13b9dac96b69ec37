"""The grading table: program by scenario, with points, printed and written as CSV."""

import csv
from typing import List

from ..results import Results
from ..text import ScenarioError


def show_points(value: float) -> str:
    """Points as a person writes them: 2, 0.5, 2.5."""
    return f"{value:g}"


def rows(results: Results) -> List[List[str]]:
    """The table: a header, then a row a program with each scenario's cell, the scenarios
    passed and the points earned of those possible."""
    scenarios = list(results.scenarios())
    table = [["program"] + scenarios + ["passed", "points"]]
    for name, group in results.by_program():
        cells = {r.scenario.name: r.cell() for r in group}
        passed = sum(1 for r in group if r.passed)
        earned, possible = sum(r.earned for r in group), sum(r.points for r in group)
        table.append([name] + [cells.get(s, "") for s in scenarios] +
                     [f"{passed}/{len(group)}", f"{show_points(earned)}/{show_points(possible)}"])
    return table


def printed(results: Results) -> List[str]:
    table = rows(results)
    shown = [table[0]] + [[r[0]] + [c if c in ("pass", "not run", "") else "FAIL" for c in r[1:-2]] + r[-2:]
                          for r in table[1:]]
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
        raise ScenarioError(f"{path}: cannot write the table: {problem.strerror}") from None
