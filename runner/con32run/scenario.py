"""Scenario files: what to run, what to type, and what must show. Each line is a command of
the scenario language (commands/), which reads it and puts what it says into the scenario."""

import hashlib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from .errors import ScenarioError
from .commands import COMMANDS, Expectation, Step
from .commands.expectations import Output
from .commands.settings import DEFAULT_LIMITS
from .text import split_words

DEFAULT_SIZE = (80, 25)
DEFAULT_TIMEOUT = 30.0


@dataclass
class Scenario:
    path: Path
    name: str
    lines: List[str]
    program: Optional[str] = None
    args: List[str] = field(default_factory=list)
    args_from: str = ""  # "program" or "args": the command that gave the arguments
    size: Tuple[int, int] = DEFAULT_SIZE
    stdin: Tuple[str, str] = ("console", "")  # console, closed, file PATH, text TEXT, pipe TEXT
    stdout: Tuple[str, str] = ("console", "")  # console, captured, closed, file PATH
    timeout: float = DEFAULT_TIMEOUT
    repeat: int = 1
    points: float = 1.0
    limits: Dict[str, int] = field(default_factory=lambda: dict(DEFAULT_LIMITS))
    steps: List[Step] = field(default_factory=list)
    expectations: List[Expectation] = field(default_factory=list)

    def key(self) -> str:
        """What the scenario is, by content: its text and the input file it reads. A run's
        verdict holds for the scenario of the same key."""
        digest = hashlib.sha256("\n".join(self.lines).encode("utf-8", "surrogateescape"))
        if self.stdin[0] == "file":
            try:
                digest.update(Path(self.stdin[1]).read_bytes())
            except OSError:
                pass
        return digest.hexdigest()


def parse_scenario(path: Path) -> Scenario:
    try:
        lines = path.read_text(encoding="utf-8-sig").splitlines()  # a BOM some editors write goes
    except (OSError, UnicodeDecodeError) as problem:
        raise ScenarioError(f"{path}: {problem.strerror if isinstance(problem, OSError) else problem}") from None
    s = Scenario(path=path, name=path.stem, lines=lines)
    given = set()
    i = 0
    while i < len(lines):
        where = f"{path}:{i + 1}"
        text = lines[i].strip()
        if not text or text.startswith("#"):
            i += 1
            continue
        if text.startswith("|"):
            raise ScenarioError(f"{where}: a | line belongs under screen, colours, output or file")
        words = split_words(text, where)
        kind = COMMANDS.get(words[0].lower())
        if kind is None:
            raise ScenarioError(f"{where}: unknown command {words[0]!r}")
        first = i
        i += 1
        block = []
        if kind.takes_block:
            while i < len(lines) and lines[i].lstrip().startswith("|"):
                row = lines[i].lstrip()[1:]
                row = row[1:] if row.startswith(" ") else row
                block.append((f"{path}:{i + 1}", row.rstrip(" \t")))
                i += 1
        command = kind.parse(words[1:], block, where, first=first, end=i)
        if command.once:
            if command.key in given:
                raise ScenarioError(f"{where}: {command.key} is given twice")
            given.add(command.key)
        command.add_to(s)

    if any(isinstance(e, Output) and e.word == "output" for e in s.expectations) and s.stdout[0] != "captured":
        raise ScenarioError(f"{path}: output is checked only with stdout captured")
    return s


def find_scenarios(paths: List[str]) -> List[Scenario]:
    files: List[Path] = []
    for p in map(Path, paths):
        if p.is_dir():
            found = sorted(p.glob("*.scenario"))
            if not found:
                raise ScenarioError(f"{p}: no .scenario files in this folder")
            files += found
        elif p.suffix == ".scenario" and p.is_file():
            files.append(p)
        else:
            raise ScenarioError(f"{p}: neither a .scenario file nor a folder of them")
    files = list({f.resolve(): f for f in files}.values())
    scenarios = [parse_scenario(f) for f in files]
    names = [s.name for s in scenarios]
    for s in scenarios:
        if names.count(s.name) > 1:
            raise ScenarioError(f"{s.path}: another scenario is named {s.name} as well")
    return scenarios
