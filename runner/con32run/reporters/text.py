"""The verdicts as the runner prints them: PASS or FAIL a pair, what differed under a FAIL."""

from typing import List

from ..batch import Pair


def pair_lines(pair: Pair) -> List[str]:
    lines = []
    if pair.updated:
        lines.append(f"UPDATED {pair.title}: {', '.join(pair.updated)} written into {pair.scenario.path}")
    count = len(pair.runs)
    if pair.passed:
        runs = f"{count} runs, " if count > 1 else ""
        return lines + [f"PASS {pair.title} ({runs}{pair.seconds:.1f} s)"]
    failed = pair.failed_runs
    run = pair.runs[failed[0]]
    which = f"in run {failed[0] + 1} of {count} ({len(failed)} of {count} failed): " if count > 1 else ""
    if not run.started:  # the build's messages are printed once, above the runs
        return lines + [f"FAIL {pair.title}: {', '.join(run.reasons)} (the messages are above)"]
    lines.append(f"FAIL {pair.title}: {which}{', '.join(dict.fromkeys(run.reasons))}")
    return lines + [f"    {line}" for line in run.details]


def summary(pairs: List[Pair]) -> str:
    passed = sum(1 for p in pairs if p.passed)
    return f"{passed} passed, {len(pairs) - passed} failed"
