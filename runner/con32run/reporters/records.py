"""The JSON report: one record a program and scenario, for the teacher's own scripts. Its fields
are documented in `con32-run --help reports` (reference.py)."""

import json
from typing import Any, Dict, List

from ..batch import Pair
from .common import by_program, cursor_known, decoded, output_excerpt, shown_run, write_text

FORMAT = "con32-run results 1"


def number(value: float) -> Any:
    """Points as JSON writes a count where they are whole: 2, not 2.0."""
    return int(value) if value == int(value) else value


def record(name: str, pair: Pair) -> Dict[str, Any]:
    k, run = shown_run(pair)
    out: Dict[str, Any] = {
        "program": name,
        "path": str(pair.program),
        "scenario": pair.scenario.name,
        "scenario_file": str(pair.scenario.path),
        "verdict": "pass" if pair.passed else "fail",
        "reasons": pair.reasons,
        "details": [] if pair.passed or run is None else list(run.details),
        "points": number(pair.points),
        "earned": number(pair.earned),
        "time": round(pair.seconds, 3),
        "runs": len(pair.runs),
        "failed_runs": len(pair.failed_runs),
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
    if cursor_known(run):
        out["cursor"] = {"column": run.cursor[0], "row": run.cursor[1]}
    if run.output is not None:
        excerpt, cut = output_excerpt(run.output)
        out.update(output=decoded(excerpt), output_size=len(run.output), output_cut=cut)
    out["exit_code"] = run.exit_code
    return out


def document(pairs: List[Pair]) -> Dict[str, Any]:
    records = [record(name, pair) for name, group in by_program(pairs) for pair in group]
    passed = sum(1 for p in pairs if p.passed)
    return {"format": FORMAT, "passed": passed, "failed": len(pairs) - passed,
            "points": number(sum(p.points for p in pairs)),
            "earned": number(sum(p.earned for p in pairs)), "records": records}


def write(pairs: List[Pair], path: str) -> None:
    write_text(path, json.dumps(document(pairs), indent=2, ensure_ascii=False) + "\n", "JSON report")
