"""Gradescope's autograder results: DIR/results.json, one test a scenario (a program and
scenario where several programs were graded), with its points, and the total score."""

import json
import os
from typing import Any, Dict, List

from ..batch import Pair
from ..differences import show_screen
from ..text import ScenarioError, lines_of, show_bytes
from .common import by_program, cursor_known, output_excerpt, shown_run, write_text
from .records import number
from .table import show_points

VISIBILITIES = ("visible", "hidden", "after_due_date", "after_published")


def output(pair: Pair) -> str:
    """What a student reads under a test: the verdict, what differed, the screen, the exit code.
    Plain text: a program's screen is the student's own text, which Markdown would render."""
    k, run = shown_run(pair)
    if run is None:
        return "not run"
    lines = []
    if pair.passed:
        lines.append(f"passed ({pair.seconds:.1f} s)")
    else:
        which = f" in run {k + 1} of {len(pair.runs)}" if len(pair.runs) > 1 else ""
        lines.append(f"failed{which}: {', '.join(pair.reasons)}")
        lines += run.details
        if not run.started:  # no program ran: the details say why
            return "\n".join(lines)
        if not any(line.startswith("the screen") for line in run.details):
            lines += show_screen(run.screen)
        if cursor_known(run) and not any(line.startswith("the cursor") for line in run.details):
            lines.append(f"the cursor at column {run.cursor[0]} row {run.cursor[1]}")
        if run.output is not None:
            excerpt, cut = output_excerpt(run.output)
            lines += ["the output, as a scenario writes it:"]
            lines += [f"  {show_bytes(line, True)}" for line in lines_of(excerpt)]
            if cut:
                lines.append(f"  ... ({len(run.output)} bytes in all)")
    if run.exit_code is not None and not any(line.startswith("exit code") for line in lines):
        lines.append(f"exit code {run.exit_code}")
    return "\n".join(lines)


def document(pairs: List[Pair], visibility: str = "visible") -> Dict[str, Any]:
    groups = by_program(pairs)
    tests = []
    for name, group in groups:
        for pair in group:
            tests.append({
                "name": pair.scenario.name if len(groups) == 1 else f"{name}: {pair.scenario.name}",
                "score": number(pair.earned),
                "max_score": number(pair.points),
                "status": "passed" if pair.passed else "failed",
                "output": output(pair),
                "output_format": "text",
                "visibility": visibility,
            })
    passed = sum(1 for p in pairs if p.passed)
    earned, possible = sum(p.earned for p in pairs), sum(p.points for p in pairs)
    return {
        "score": number(earned),
        "execution_time": round(sum(p.seconds for p in pairs)),
        "output": f"{passed} of {len(pairs)} scenarios passed: {show_points(earned)} of "
                  f"{show_points(possible)} points",
        "output_format": "text",
        "visibility": visibility,
        "tests": tests,
    }


def results_path(folder: str) -> str:
    return os.path.join(folder, "results.json")


def write(pairs: List[Pair], folder: str, visibility: str = "visible") -> None:
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as problem:
        raise ScenarioError(f"{folder}: cannot make the folder of the Gradescope results: "
                            f"{problem.strerror}") from None
    write_text(results_path(folder), json.dumps(document(pairs, visibility), indent=2, ensure_ascii=False) + "\n",
               "Gradescope results")
