"""What reports share: points as a person and as JSON writes them, the screen where a failure
does not show it, and the writing of a report's file (checked before the first run). A reporter
takes what it shares with others from here, never from another reporter."""

import os
from pathlib import Path
from typing import Any, List

from ..errors import RunnerError
from ..differences import show_screen
from ..results import Run


def show_points(value: float) -> str:
    """Points as a person writes them: 2, 0.5, 2.5."""
    return f"{value:g}"


def number(value: float) -> Any:
    """Points as JSON writes a count where they are whole: 2, not 2.0."""
    return int(value) if value == int(value) else value


def failure_lines(run: Run) -> List[str]:
    """What a failed run shows: what differed, and the screen where that does not show it."""
    if not run.started:
        return list(run.details)
    return list(run.details) + ([] if run.shows_screen else show_screen(run.screen))


def writable(path: str, what: str) -> None:
    """Refuses, before any run, a report that could not be written afterwards: a batch may take
    an hour, and its results must not be lost to a mistyped folder."""
    target = Path(path)
    if target.is_dir():
        raise RunnerError(f"{path}: cannot write the {what}: it is a folder")
    if target.exists():
        ok = os.access(target, os.W_OK)
    else:
        parent = target.parent if str(target.parent) else Path(".")
        if not parent.is_dir():
            raise RunnerError(f"{path}: cannot write the {what}: its folder {parent} does not exist")
        ok = os.access(parent, os.W_OK | os.X_OK)
    if not ok:
        raise RunnerError(f"{path}: cannot write the {what}: permission denied")


def writable_folder(path: str, what: str) -> None:
    """The same for a folder a report is written into, made when it is missing."""
    folder = Path(path)
    if folder.exists() and not folder.is_dir():
        raise RunnerError(f"{path}: cannot write the {what} there: it is not a folder")
    existing = next(p for p in [folder, *folder.absolute().parents] if p.exists())
    if not existing.is_dir() or not os.access(existing, os.W_OK | os.X_OK):
        raise RunnerError(f"{path}: cannot write the {what} there: "
                          f"{'permission denied' if existing == folder else f'cannot make it in {existing}'}")


def write_text(path: str, text: str, what: str) -> None:
    # A text the runner made from a scenario's bytes that are no UTF-8 (a waited-for "\xFF")
    # holds a lone surrogate, which UTF-8 cannot write: it goes as "?".
    try:
        with open(path, "w", encoding="utf-8", errors="replace", newline="\n") as f:
            f.write(text)
    except OSError as problem:
        raise RunnerError(f"{path}: cannot write the {what}: {problem.strerror}") from None
