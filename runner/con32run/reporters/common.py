"""What every report takes from a batch's verdicts the same way: each program's name, the run a
report shows, the output cut to an excerpt, and the writing of a report's file."""

import os
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from ..batch import Pair
from ..results import Run
from ..text import ScenarioError

# A report gives at most this much of a program's captured output: a program may write up to its
# output limit (1 MiB by default), forty programs of it would make a report nobody opens.
OUTPUT_EXCERPT = 4096


def program_names(pairs: List[Pair]) -> Dict[Path, str]:
    """Each program's name in the reports: its label in the table, else its file name, or its
    path where two programs share a file name."""
    names: Dict[Path, str] = {}
    for pair in pairs:
        if pair.label:
            names.setdefault(pair.program, pair.label)
    others = list(dict.fromkeys(p.program for p in pairs if p.program not in names))
    for program in others:
        clash = sum(1 for p in others if p.name == program.name) > 1
        names[program] = str(program) if clash else program.name
    return names


def by_program(pairs: List[Pair]) -> List[Tuple[str, List[Pair]]]:
    """The pairs grouped by program, in the batch's order, each group with its program's name."""
    names = program_names(pairs)
    groups: Dict[Path, List[Pair]] = {}
    for pair in pairs:
        groups.setdefault(pair.program, []).append(pair)
    return [(names[program], group) for program, group in groups.items()]


def shown_run(pair: Pair) -> Tuple[int, Optional[Run]]:
    """The run a report shows of a pair (its number from 0): the first that failed, else the
    first; None for a pair that never ran."""
    if not pair.runs:
        return 0, None
    k = pair.failed_runs[0] if pair.failed_runs else 0
    return k, pair.runs[k]


def cursor_known(run: Run) -> bool:
    """The cursor is read once the program has ended and its screen has settled."""
    return run.complete


def output_excerpt(output: str) -> Tuple[str, bool]:
    """The first bytes of an output (one character a byte), and whether it went on."""
    return output[:OUTPUT_EXCERPT], len(output) > OUTPUT_EXCERPT


def decoded(data: str) -> str:
    """Bytes (one character each) as the text they spell in UTF-8; what is no UTF-8 becomes
    U+FFFD, so that any report can hold it."""
    return data.encode("latin-1").decode("utf-8", errors="replace")


def writable(path: str, what: str) -> None:
    """Refuses, before any run, a report that could not be written afterwards: a batch may take
    an hour, and its results must not be lost to a mistyped folder."""
    target = Path(path)
    if target.is_dir():
        raise ScenarioError(f"{path}: cannot write the {what}: it is a folder")
    if target.exists():
        ok = os.access(target, os.W_OK)
    else:
        parent = target.parent if str(target.parent) else Path(".")
        if not parent.is_dir():
            raise ScenarioError(f"{path}: cannot write the {what}: its folder {parent} does not exist")
        ok = os.access(parent, os.W_OK | os.X_OK)
    if not ok:
        raise ScenarioError(f"{path}: cannot write the {what}: permission denied")


def writable_folder(path: str, what: str) -> None:
    """The same for a folder a report is written into, made when it is missing."""
    folder = Path(path)
    if folder.exists() and not folder.is_dir():
        raise ScenarioError(f"{path}: cannot write the {what} there: it is not a folder")
    existing = next(p for p in [folder, *folder.absolute().parents] if p.exists())
    if not existing.is_dir() or not os.access(existing, os.W_OK | os.X_OK):
        raise ScenarioError(f"{path}: cannot write the {what} there: "
                            f"{'permission denied' if existing == folder else f'cannot make it in {existing}'}")


def write_text(path: str, text: str, what: str) -> None:
    # A text the runner made from a scenario's bytes that are no UTF-8 (a waited-for "\xFF")
    # holds a lone surrogate, which UTF-8 cannot write: it goes as "?".
    try:
        with open(path, "w", encoding="utf-8", errors="replace", newline="\n") as f:
            f.write(text)
    except OSError as problem:
        raise ScenarioError(f"{path}: cannot write the {what}: {problem.strerror}") from None
