"""Gradescope's autograder results: DIR/results.json, one test a scenario (a program and
scenario where several programs were graded), with its points, and the total score."""

import json
import os
from typing import Any, Dict

from ..errors import RunnerError
from ..results import Result, Results
from ..text import lines_of, show_bytes
from .common import failure_lines, number, show_points, write_text
from .reporter import Reporter

VISIBILITIES = ("visible", "hidden", "after_due_date", "after_published")


def output(result: Result) -> str:
    """What a student reads under a test: the verdict, what differed, the screen, the exit code.
    Plain text: a program's screen is the student's own text, which Markdown would render."""
    k, run = result.shown_run()
    if run is None:
        return "not run"
    lines = []
    if result.passed:
        lines.append(f"passed ({result.seconds:.1f} s)")
    else:
        which = f" in run {k + 1} of {len(result.runs)}" if len(result.runs) > 1 else ""
        lines.append(f"failed{which}: {', '.join(result.reasons)}")
        lines += failure_lines(run)
        if not run.started:  # no program ran: the details say why
            return "\n".join(lines)
        if run.complete and "cursor" not in run.reasons:
            lines.append(f"the cursor at column {run.cursor[0]} row {run.cursor[1]}")
        if run.output is not None:
            lines += ["the output, as a scenario writes it:"]
            lines += [f"  {show_bytes(line, True)}" for line in lines_of(run.output)]
            if run.output_cut:
                lines.append(f"  ... ({run.output_size} bytes in all)")
    if run.exit_code is not None and "exit code" not in run.reasons:
        lines.append(f"exit code {run.exit_code}")
    return "\n".join(lines)


def document(results: Results, visibility: str = "visible") -> Dict[str, Any]:
    tests = []
    one = len(results.programs) == 1
    for program in results.programs:
        for result in program.results:
            tests.append({
                "name": result.scenario.name if one else f"{program.name}: {result.scenario.name}",
                "score": number(result.earned),
                "max_score": number(result.points),
                "status": "passed" if result.passed else "failed",
                "output": output(result),
                "output_format": "text",
                "visibility": visibility,
            })
    summary = (f"{results.passed} of {len(results)} scenarios passed: {show_points(results.earned)} of "
               f"{show_points(results.points)} points")
    return {
        "score": number(results.earned),
        "execution_time": round(results.seconds),
        "output": summary + (f" ({results.incomplete()})" if not results.complete else ""),
        "output_format": "text",
        "visibility": visibility,
        "tests": tests,
    }


def results_path(folder: str) -> str:
    return os.path.join(folder, "results.json")


def write(results: Results, folder: str, visibility: str = "visible") -> None:
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as problem:
        raise RunnerError(f"{folder}: cannot make the folder of the Gradescope results: "
                          f"{problem.strerror}") from None
    write_text(results_path(folder), json.dumps(document(results, visibility), indent=2, ensure_ascii=False) + "\n",
               "Gradescope results")


REPORTER = Reporter(40, "--gradescope", "DIR", "write DIR/results.json in the format of Gradescope's autograders",
                    "Gradescope results", folder=True, file_in=results_path,
                    write=lambda results, folder, options: write(results, folder,
                                                                 options.gradescope_visibility or "visible"),
                    more=[("--gradescope-visibility",
                           {"choices": VISIBILITIES,
                            "help": "when students see each test's result on Gradescope (default: visible)"})])
