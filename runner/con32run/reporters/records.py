"""The JSON report: one record a program and scenario, for the teacher's own scripts. Its fields
are documented in `con32-run --help reports` (reference.py)."""

import json
from typing import Any, Dict

from ..results import Result, Results
from ..text import decoded
from .common import number, write_text
from .reporter import Reporter

FORMAT = "con32-run results 1"


def record(name: str, result: Result) -> Dict[str, Any]:
    k, run = result.shown_run()
    out: Dict[str, Any] = {
        "program": name,
        "path": str(result.program),
        "scenario": result.scenario.name,
        "scenario_file": str(result.scenario.path),
        "verdict": result.verdict,
        "reasons": [] if not result.done else result.reasons,
        "details": [] if result.passed or run is None else list(run.details),
        "points": number(result.points),
        "earned": number(result.earned),
        "time": round(result.seconds, 3),
        "runs": len(result.runs),
        "failed_runs": len(result.failed_runs),
        "run": k + 1 if run else None,
        "screen": [], "colours": None, "cursor": None,
        "output": None, "output_size": None, "output_cut": False,
        "exit_code": None,
    }
    if run is None:
        return out
    out["screen"] = list(run.screen)
    if run.colours:
        out["colours"] = [decoded(row) for row in run.colours]
    if run.complete:
        out["cursor"] = {"column": run.cursor[0], "row": run.cursor[1]}
    if run.output is not None:
        out.update(output=decoded(run.output), output_size=run.output_size, output_cut=run.output_cut)
    out["exit_code"] = run.exit_code
    return out


def document(results: Results) -> Dict[str, Any]:
    records = [record(program.name, r) for program in results.programs for r in program.results]
    return {"format": FORMAT, "passed": results.passed, "failed": results.failed,
            "points": number(results.points), "earned": number(results.earned),
            "incomplete": results.incomplete(), "records": records}


def write(results: Results, path: str) -> None:
    write_text(path, json.dumps(document(results), indent=2, ensure_ascii=False) + "\n", "JSON report")


REPORTER = Reporter(30, "--json", "FILE", "write one record a program and scenario as JSON", "JSON report",
                    lambda results, path, options: write(results, path))
