"""The scenario language, one class a command: each setting of the run, each step and each
expectation reads its line (and its | lines), then sets, acts or checks, and gives its entry in
the runner's reference; an expectation also writes itself back for the update mode. A new
command is a new class in COMMANDS."""

from typing import Dict, List, Type

from .base import Command
from .expectations import Colours, Cursor, ExitCode, Expectation, File, Output, Screen
from .settings import Args, Limit, Points, Program, Repeat, Setting, Size, Stdin, Stdout, Timeout
from .steps import Key, Line, Running, Sleep, Step, Type as TypeStep, Wait

# Every command, in the order the reference gives them.
COMMANDS: Dict[str, Type[Command]] = {c.word: c for c in (
    Program, Args, Size, Stdin, Stdout, Timeout, Repeat, Points, Limit,
    Wait, TypeStep, Line, Key, Sleep, Running,
    ExitCode, Cursor, Screen, Colours, Output, File)}


def of_kind(kind: type) -> List[Type[Command]]:
    return [c for c in COMMANDS.values() if issubclass(c, kind)]


def reference_table(kind: type, heading: str) -> str:
    """The reference's table of one kind of command: its forms and what each does."""
    what = "What it sets" if kind is Setting else "What it does" if kind is Step else "What must hold"
    rows = [f"| {heading} | {what} |", "|---|---|"]
    rows += [f"| {c.form} | {c.does} |" for c in of_kind(kind)]
    return "\n".join(rows)


__all__ = ["COMMANDS", "Command", "Setting", "Step", "Expectation", "reference_table", "of_kind"]
