"""The grading table: program by scenario, with points, printed and written as CSV."""

import csv
from typing import List

from ..batch import Pair
from ..text import ScenarioError


def show_points(value: float) -> str:
    """Points as a person writes them: 2, 0.5, 2.5."""
    return f"{value:g}"


def rows(pairs: List[Pair]) -> List[List[str]]:
    """The table: a header, then a row a program with each scenario's cell, the scenarios
    passed and the points earned of those possible."""
    scenarios = list(dict.fromkeys(p.scenario.name for p in pairs))
    labels = list(dict.fromkeys(p.label for p in pairs))
    table = [["program"] + scenarios + ["passed", "points"]]
    for label in labels:
        row = [p for p in pairs if p.label == label]
        passed = sum(1 for p in row if p.passed)
        earned, possible = sum(p.earned for p in row), sum(p.points for p in row)
        table.append([label] + [p.cell() for p in row] +
                     [f"{passed}/{len(row)}", f"{show_points(earned)}/{show_points(possible)}"])
    return table


def printed(pairs: List[Pair]) -> List[str]:
    table = rows(pairs)
    shown = [table[0]] + [[r[0]] + [c if c == "pass" else "FAIL" for c in r[1:-2]] + r[-2:] for r in table[1:]]
    widths = [max(len(r[k]) for r in shown) for k in range(len(shown[0]))]
    return ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in shown]


def write_csv(pairs: List[Pair], path: str) -> None:
    try:
        with open(path, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows(rows(pairs))
    except OSError as problem:
        raise ScenarioError(f"{path}: cannot write the table: {problem.strerror}") from None
