"""Scenario files: what to run, what to type, and what must show."""

import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from .expectations import KINDS, Expectation, Output
from .keys import key_for_tmux
from .patterns import parse_pattern, pieces_regex
from .text import ScenarioError, as_text, parse_duration, parse_size, split_words

DEFAULT_SIZE = (80, 25)
DEFAULT_TIMEOUT = 30.0

# The limits of a run, each changed by "limit KIND VALUE".
DEFAULT_LIMITS = {"output": 1 << 20, "memory": 1 << 30, "processes": 256}


@dataclass
class Step:
    kind: str  # wait, type, line, key, sleep, running
    line: int
    text: str = ""
    keys: List[str] = field(default_factory=list)
    pattern: Optional["re.Pattern[str]"] = None
    seconds: Optional[float] = None


@dataclass
class Scenario:
    path: Path
    name: str
    lines: List[str]
    program: Optional[str] = None
    args: List[str] = field(default_factory=list)
    size: Tuple[int, int] = DEFAULT_SIZE
    stdin: Tuple[str, str] = ("console", "")  # console, closed, file PATH, text TEXT, pipe TEXT
    stdout: Tuple[str, str] = ("console", "")  # console, captured, closed, file PATH
    timeout: float = DEFAULT_TIMEOUT
    repeat: int = 1
    points: float = 1.0
    limits: Dict[str, int] = field(default_factory=lambda: dict(DEFAULT_LIMITS))
    steps: List[Step] = field(default_factory=list)
    expectations: List[Expectation] = field(default_factory=list)


# What a scenario may say once only (steps, limits of different kinds and files under different
# names may come often).
ONCE = {"program", "args", "size", "stdin", "stdout", "timeout", "repeat", "points"}


def parse_scenario(path: Path) -> Scenario:
    try:
        lines = path.read_text(encoding="utf-8-sig").splitlines()  # a BOM some editors write goes
    except (OSError, UnicodeDecodeError) as problem:
        raise ScenarioError(f"{path}: {problem.strerror if isinstance(problem, OSError) else problem}") from None
    s = Scenario(path=path, name=path.stem, lines=lines)
    seen = set()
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
        command, rest = words[0].lower(), words[1:]
        if command in ONCE and command in seen:
            raise ScenarioError(f"{where}: {command} is given twice")
        seen.add(command)

        def want(count: int, form: str) -> None:
            if len(rest) != count:
                raise ScenarioError(f"{where}: write {form}")

        first = i
        i += 1
        if command in KINDS:
            kind = KINDS[command]
            block = []
            if kind.takes_block:
                while i < len(lines) and lines[i].lstrip().startswith("|"):
                    row = lines[i].lstrip()[1:]
                    row = row[1:] if row.startswith(" ") else row
                    block.append((f"{path}:{i + 1}", row.rstrip(" \t")))
                    i += 1
            e = kind.parse(rest, block, where, first=first, end=i)
            if any(other.key == e.key for other in s.expectations):
                raise ScenarioError(f"{where}: {e.key} is given twice")
            s.expectations.append(e)
        elif command == "program":
            if not rest:
                raise ScenarioError(f"{where}: write program PATH [ARGUMENT...]")
            if "args" in seen:
                raise ScenarioError(f"{where}: the arguments go either on the program line or on args")
            s.program, s.args = as_text(rest[0]), [as_text(w) for w in rest[1:]]
        elif command == "args":
            if s.args:
                raise ScenarioError(f"{where}: the arguments go either on the program line or on args")
            s.args = [as_text(w) for w in rest]
        elif command == "size":
            want(1, "size COLUMNSxROWS, such as size 80x25")
            m = re.fullmatch(r"([0-9]+)x([0-9]+)", rest[0])
            if not m or not (10 <= int(m.group(1)) <= 500 and 2 <= int(m.group(2)) <= 200):
                raise ScenarioError(f"{where}: size takes COLUMNSxROWS, 10 to 500 columns and 2 to 200 rows")
            s.size = (int(m.group(1)), int(m.group(2)))
        elif command == "stdin":
            forms = "stdin console, stdin closed, stdin file PATH, stdin text TEXT or stdin pipe TEXT"
            if rest[:1] in (["console"], ["closed"]):
                want(1, forms)
            elif rest[:1] in (["file"], ["text"], ["pipe"]):
                want(2, forms)
            else:
                raise ScenarioError(f"{where}: write {forms}")
            if rest[0] == "file":  # relative to the scenario's folder
                s.stdin = ("file", str(path.resolve().parent / as_text(rest[1])))
            else:
                s.stdin = (rest[0], rest[1] if len(rest) > 1 else "")
        elif command == "stdout":
            forms = "stdout console, stdout captured, stdout closed or stdout file PATH"
            if rest[:1] in (["console"], ["captured"], ["closed"]):
                want(1, forms)
            elif rest[:1] == ["file"]:
                want(2, forms)
            else:
                raise ScenarioError(f"{where}: write {forms}")
            s.stdout = (rest[0], as_text(rest[1]) if len(rest) > 1 else "")
        elif command == "timeout":
            want(1, "timeout DURATION, such as timeout 20s")
            s.timeout = parse_duration(rest[0], where)
        elif command == "repeat":
            want(1, "repeat COUNT")
            if not rest[0].isdigit() or not 1 <= int(rest[0]) <= 1000:
                raise ScenarioError(f"{where}: repeat takes a count from 1 to 1000")
            s.repeat = int(rest[0])
        elif command == "points":
            want(1, "points N, such as points 2 or points 0.5")
            if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", rest[0]):
                raise ScenarioError(f"{where}: points takes a number of 0 or more, such as 2 or 0.5")
            s.points = float(rest[0])
        elif command == "limit":
            form = "limit output SIZE, limit memory SIZE or limit processes COUNT"
            want(2, form)
            kind = rest[0].lower()
            if kind not in DEFAULT_LIMITS:
                raise ScenarioError(f"{where}: write {form}")
            if f"limit {kind}" in seen:
                raise ScenarioError(f"{where}: limit {kind} is given twice")
            seen.add(f"limit {kind}")
            if kind == "processes":
                if not rest[1].isdigit() or not 1 <= int(rest[1]) <= 100000:
                    raise ScenarioError(f"{where}: limit processes takes a count from 1 to 100000")
                s.limits[kind] = int(rest[1])
            else:
                s.limits[kind] = parse_size(rest[1], where)
        elif command == "wait":
            if len(rest) not in (1, 2):
                raise ScenarioError(f'{where}: write wait TEXT [LIMIT], such as wait "Name?" 5s')
            pattern = parse_pattern(as_text(rest[0]), where, escapes=False)
            s.steps.append(Step("wait", first + 1, text=as_text(rest[0]),
                                pattern=re.compile(pieces_regex(pattern)),
                                seconds=parse_duration(rest[1], where) if len(rest) > 1 else None))
        elif command in ("type", "line"):
            want(1, f'{command} TEXT, in double quotes where it holds blanks')
            s.steps.append(Step(command, first + 1, text=as_text(rest[0])))
        elif command == "key":
            if not rest:
                raise ScenarioError(f"{where}: write key KEY..., such as key Enter or key Ctrl+C")
            s.steps.append(Step("key", first + 1, keys=[key_for_tmux(as_text(w), where) for w in rest]))
        elif command == "sleep":
            want(1, "sleep DURATION")
            s.steps.append(Step("sleep", first + 1, seconds=parse_duration(rest[0], where)))
        elif command == "running":
            want(0, "running, alone")
            s.steps.append(Step("running", first + 1))
        else:
            raise ScenarioError(f"{where}: unknown command {words[0]!r}")

    if any(isinstance(e, Output) and e.command == "output" for e in s.expectations) \
            and s.stdout[0] != "captured":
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
