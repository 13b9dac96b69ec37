"""The verdicts as the runner prints them: PASS or FAIL a pair, what differed under a FAIL."""

from typing import List

from ..results import Result, Results
from .common import failure_lines


def verdict_lines(result: Result, messages_above: bool = False) -> List[str]:
    """What the runner prints of a pair: PASS, or FAIL and why; messages_above: a build's
    messages were just printed (once for all the submission's scenarios)."""
    lines = []
    if result.updated:
        lines.append(f"UPDATED {result.title}: {', '.join(result.updated)} written into {result.scenario.path}")
    count = len(result.runs)
    if result.passed:
        runs = f"{count} runs, " if count > 1 else ""
        return lines + [f"PASS {result.title} ({runs}{result.seconds:.1f} s)"]
    failed = result.failed_runs
    run = result.runs[failed[0]]
    which = f"in run {failed[0] + 1} of {count} ({len(failed)} of {count} failed): " if count > 1 else ""
    if not run.started and messages_above:
        return lines + [f"FAIL {result.title}: {', '.join(run.reasons)} (the messages are above)"]
    lines.append(f"FAIL {result.title}: {which}{', '.join(dict.fromkeys(run.reasons))}")
    return lines + [f"    {line}" for line in failure_lines(run)]


def summary(results: Results) -> str:
    return results.summary()
