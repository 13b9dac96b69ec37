"""The steps of a run, in order: each waits, types or checks the program as it runs, and says
why the run fails when it cannot (None when it went as written)."""

import re
import time
from typing import Optional, Tuple

from ..errors import ScenarioError
from ..keys import KEYS, key_for_tmux
from ..patterns import parse_pattern, pieces_regex
from ..text import as_text, parse_duration
from .base import Command

POLL = 0.1  # seconds between looks at the screen

Failure = Optional[Tuple[str, str]]  # the short reason and a sentence on it


class Step(Command):
    once = False

    def __init__(self, first: int = 0, end: int = 0):
        super().__init__(first, end)
        self.line = first + 1

    @property
    def kind(self) -> str:
        return self.word

    def add_to(self, scenario):
        scenario.steps.append(self)

    def take(self, session) -> Failure:
        """Takes the step in a running session (run.Session)."""
        raise NotImplementedError


class Input(Step):
    """A step that types: the program must still be there to read it."""

    def take(self, session) -> Failure:
        if session.ended():
            return ("ended early", f"the program had ended before the keys of line {self.line} were typed")
        self.type(session.console)
        return None

    def type(self, console) -> None:
        raise NotImplementedError


class Wait(Step):
    word = "wait"
    form = "`wait TEXT [LIMIT]`"
    does = ("waits until TEXT (placeholders allowed) shows within a row of the screen, for at most LIMIT or "
            "else until the run's time limit; fails at once when the program ends without it")

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if len(rest) not in (1, 2):
            raise ScenarioError(f'{where}: write wait TEXT [LIMIT], such as wait "Name?" 5s')
        s = cls(**lines)
        s.text = as_text(rest[0])
        s.pattern = re.compile(pieces_regex(parse_pattern(s.text, where, escapes=False)))
        s.seconds = parse_duration(rest[1], where) if len(rest) > 1 else None
        return s

    def take(self, session) -> Failure:
        where = f"(line {self.line})"
        begun = time.monotonic()
        limit = min(session.deadline, begun + self.seconds) if self.seconds else session.deadline
        while True:
            was_over = session.ended()
            rows = session.settled()[0] if was_over else session.console.screen()
            if any(self.pattern.search(row) for row in rows):
                return None
            if was_over:
                return (f'never showed "{self.text}"',
                        f'the program ended (exit code {session.exit_text()}) before "{self.text}" showed {where}')
            if time.monotonic() >= limit or session.stopped():
                return (f'never showed "{self.text}"',
                        f'"{self.text}" did not show on the screen within {limit - begun:.0f} s {where}')
            time.sleep(POLL)


class Type(Input):
    word = "type"
    form = "`type TEXT`"
    does = "types TEXT"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if len(rest) != 1:
            raise ScenarioError(f"{where}: write {cls.word} TEXT, in double quotes where it holds blanks")
        s = cls(**lines)
        s.text = as_text(rest[0])
        return s

    def type(self, console):
        console.type(self.text)


class Line(Type):
    word = "line"
    form = "`line TEXT`"
    does = "types TEXT, then Enter"

    def type(self, console):
        if self.text:
            console.type(self.text)
        console.keys(["Enter"])


class Key(Input):
    word = "key"
    form = "`key KEY...`"
    does = ("presses keys: a character, or " + " ".join(f"`{k}`" for k in KEYS if not k.startswith("F")) +
            " `F1` to `F12`, with `Ctrl+`, `Alt+` or `Shift+` before it")

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if not rest:
            raise ScenarioError(f"{where}: write key KEY..., such as key Enter or key Ctrl+C")
        s = cls(**lines)
        s.keys = [key_for_tmux(as_text(w), where) for w in rest]
        return s

    def type(self, console):
        console.keys(self.keys)


class Sleep(Step):
    word = "sleep"
    form = "`sleep DURATION`"
    does = "waits"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if len(rest) != 1:
            raise ScenarioError(f"{where}: write sleep DURATION")
        s = cls(**lines)
        s.seconds = parse_duration(rest[0], where)
        return s

    def take(self, session) -> Failure:
        end = min(session.deadline, time.monotonic() + self.seconds)
        while not session.stopped() and time.monotonic() < end:
            time.sleep(max(0.0, min(POLL, end - time.monotonic())))
        return None


class Running(Step):
    word = "running"
    form = "`running`"
    does = "fails when the program has already ended"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if rest:
            raise ScenarioError(f"{where}: write running, alone")
        return cls(**lines)

    def take(self, session) -> Failure:
        if session.ended():
            return ("ended early", f"the program had ended at the running step (line {self.line})")
        return None
