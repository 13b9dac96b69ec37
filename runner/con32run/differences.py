"""What differed: expected and actual lines side by side, as a person reads a diff."""

import difflib
from typing import List, Optional

from .patterns import ELLIPSIS, Line


def show_screen(rows: List[str]) -> List[str]:
    if not rows:
        return ["the screen is blank"]
    return ["the screen:"] + [f"  {n:>4} | {row}" for n, row in enumerate(rows)]


def difference_lines(expected: List[Optional[Line]], actual: List[str], shown: List[str]) -> List[str]:
    """The expected lines as shown, each expected line that matches the actual line where it
    stands (or any later one after a {...}) replaced by that actual line, so that a diff of the
    result against the actual lines marks only the lines that differ."""
    paired: List[str] = []
    unmatched: List[str] = []  # lines after a {...} that match no actual line yet
    j = 0
    after_ellipsis = False
    for line in expected:
        if line is None:
            after_ellipsis = True
            continue
        reach = len(actual) if after_ellipsis else min(len(actual), j + 6)
        k = next((k for k in range(j, reach) if line.regex.fullmatch(actual[k])), None)
        if k is None:
            (unmatched if after_ellipsis else paired).append(line.shown)
            continue
        if after_ellipsis:
            # The {...} takes the lines up to the match but the last ones, which stand against
            # the lines that did not match.
            paired += shown[j:max(j, k - len(unmatched))] + unmatched
            unmatched = []
        paired.append(shown[k])
        j = k + 1
        after_ellipsis = False
    if after_ellipsis:
        paired += shown[j:max(j, len(actual) - len(unmatched))] + unmatched
    return paired


def difference_rows(expected: List[Optional[Line]], actual: List[str], shown: List[str]):
    """(mark, number, text) for each line of the difference: " " the same, "-" expected,
    "+" actual; number counts the actual lines from 0 (None for an expected line alone)."""
    paired = difference_lines(expected, actual, shown)
    rows = []
    matcher = difflib.SequenceMatcher(None, paired, shown, autojunk=False)
    for op, a1, a2, b1, b2 in matcher.get_opcodes():
        if op == "equal":
            rows += [(" ", b1 + k, shown[b1 + k]) for k in range(b2 - b1)]
            continue
        rows += [("-", b1 + k if b1 + k < b2 else None, paired[a1 + k]) for k in range(a2 - a1)]
        rows += [("+", b1 + k, shown[b1 + k]) for k in range(b2 - b1)]
    if all(mark == " " for mark, _, _ in rows):
        # The lines agree but the whole does not (a {...} placed differently, say).
        rows = [("-", None, line.shown if line else ELLIPSIS) for line in expected] + \
               [("+", k, text) for k, text in enumerate(shown)]
    return rows


# The most differing lines a difference shows, and the most characters of a line: a program
# that writes without end (up to its output limit) must not make a report nobody can open.
MOST_CHANGED = 40
MOST_WIDTH = 500


def show_difference(what: str, expected: List[Optional[Line]], actual: List[str],
                    shown: List[str], first_number: int) -> List[str]:
    """The difference as text: the changed lines with three lines around each, the rest "...";
    past the first MOST_CHANGED changed lines, how many more differ."""
    rows = difference_rows(expected, actual, shown)
    changed = [k for k, (mark, _, _) in enumerate(rows) if mark != " "]
    keep = set(range(len(rows))) if len(rows) <= 40 else \
        {k for c in changed for k in range(c - 3, c + 4) if 0 <= k < len(rows)}
    out = [f"{what} differs (- expected, + actual):"]
    count = 0
    for k, (mark, number, text) in enumerate(rows):
        if mark != " ":
            count += 1
            if count > MOST_CHANGED:
                out.append(f"       ... {len(changed) - MOST_CHANGED} more lines differ")
                break
        if k in keep:
            if len(text) > MOST_WIDTH:
                text = text[:MOST_WIDTH] + f" ... ({len(text) - MOST_WIDTH} more characters)"
            out.append(f"{mark} {'' if number is None else number + first_number:>4} | {text}")
        elif k == 0 or k - 1 in keep:
            out.append("       ...")
    return out
