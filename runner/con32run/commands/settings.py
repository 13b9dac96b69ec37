"""The settings of a run: what to run, its console, its standard handles, its time, how often,
what it is worth and its limits. Each sets its field of the scenario, once."""

import re
import shlex
from typing import List

from ..errors import ScenarioError
from ..text import as_text, parse_duration, parse_size
from .base import Command

# The limits of a run, each changed by "limit KIND VALUE".
DEFAULT_LIMITS = {"output": 1 << 20, "memory": 1 << 30, "processes": 256}


class Setting(Command):
    where = ""

    @classmethod
    def read(cls, rest: List[str], where: str, count: int, form: str, **lines) -> "Setting":
        if len(rest) != count:
            raise ScenarioError(f"{where}: write {form}")
        s = cls(**lines)
        s.where = where
        return s


class Program(Setting):
    word = "program"
    form = "`program PATH [ARG...]`"
    does = ("the program, relative to the scenario's folder (or to `--programs DIR`), and its arguments; NAME "
            "finds NAME.exe too and NAME.exe finds NAME, so that one scenario serves a Windows build and a "
            "native one. `--program` or `--each` replaces PATH. Without it the command line names the program, "
            "so one folder of scenarios serves many programs.")

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if not rest:
            raise ScenarioError(f"{where}: write program PATH [ARGUMENT...]")
        s = cls(**lines)
        s.where, s.path, s.args = where, as_text(rest[0]), [as_text(w) for w in rest[1:]]
        return s

    def add_to(self, scenario):
        if scenario.args_from == "args":
            raise ScenarioError(f"{self.where}: the arguments go either on the program line or on args")
        scenario.program, scenario.args = self.path, self.args
        scenario.args_from = "program" if self.args else ""


class Args(Setting):
    word = "args"
    form = "`args ARG...`"
    does = "the arguments alone"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        s = cls(**lines)
        s.where, s.args = where, [as_text(w) for w in rest]
        return s

    def add_to(self, scenario):
        if scenario.args_from == "program":
            raise ScenarioError(f"{self.where}: the arguments go either on the program line or on args")
        scenario.args, scenario.args_from = self.args, "args"


class Size(Setting):
    word = "size"
    form = "`size COLUMNSxROWS`"
    does = "the console's size (80x25)"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        s = cls.read(rest, where, 1, "size COLUMNSxROWS, such as size 80x25", **lines)
        m = re.fullmatch(r"([0-9]+)x([0-9]+)", rest[0])
        if not m or not (10 <= int(m.group(1)) <= 500 and 2 <= int(m.group(2)) <= 200):
            raise ScenarioError(f"{where}: size takes COLUMNSxROWS, 10 to 500 columns and 2 to 200 rows")
        s.size = (int(m.group(1)), int(m.group(2)))
        return s

    def add_to(self, scenario):
        scenario.size = self.size


class Stdin(Setting):
    """Standard input; the pane's shell makes the redirection, outside any box, so that the
    program gets the descriptor and not the path."""
    word = "stdin"
    form = "`stdin console` / `closed` / `file PATH` / `text TEXT` / `pipe TEXT`"
    does = ("standard input: the console (the default), closed, a file (relative to the scenario's folder; "
            "`/dev/null` for an empty one), the text as a file, or the text through a pipe that closes after it")
    FORMS = "stdin console, stdin closed, stdin file PATH, stdin text TEXT or stdin pipe TEXT"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if rest[:1] in (["console"], ["closed"]):
            s = cls.read(rest, where, 1, cls.FORMS, **lines)
        elif rest[:1] in (["file"], ["text"], ["pipe"]):
            s = cls.read(rest, where, 2, cls.FORMS, **lines)
        else:
            raise ScenarioError(f"{where}: write {cls.FORMS}")
        s.kind, s.value = rest[0], rest[1] if len(rest) > 1 else ""
        return s

    def add_to(self, scenario):
        value = str(scenario.path.resolve().parent / as_text(self.value)) if self.kind == "file" else self.value
        scenario.stdin = (self.kind, value)

    @staticmethod
    def redirected(command: str, stdin, stdin_file: str) -> str:
        kind, value = stdin
        if kind == "closed":
            return command + " <&-"
        if kind == "file":
            return command + " <" + shlex.quote(value)
        if kind == "text":
            return command + " <" + shlex.quote(stdin_file)
        if kind == "pipe":
            return f"cat {shlex.quote(stdin_file)} | {command}"
        return command


class Stdout(Setting):
    word = "stdout"
    form = "`stdout console` / `captured` / `closed` / `file PATH`"
    does = ("standard output: the console (the default), captured for `output`, closed, or a file (relative to "
            "the run's folder; `/dev/full` for a full disk)")
    FORMS = "stdout console, stdout captured, stdout closed or stdout file PATH"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        if rest[:1] in (["console"], ["captured"], ["closed"]):
            s = cls.read(rest, where, 1, cls.FORMS, **lines)
        elif rest[:1] == ["file"]:
            s = cls.read(rest, where, 2, cls.FORMS, **lines)
        else:
            raise ScenarioError(f"{where}: write {cls.FORMS}")
        s.kind, s.value = rest[0], as_text(rest[1]) if len(rest) > 1 else ""
        return s

    def add_to(self, scenario):
        scenario.stdout = (self.kind, self.value)

    @staticmethod
    def redirected(command: str, stdout, stdout_file: str) -> str:
        kind, value = stdout
        if kind == "closed":
            return command + " >&-"
        if kind == "captured":
            return command + " >" + shlex.quote(stdout_file)
        if kind == "file":
            return command + " >" + shlex.quote(value)
        return command


class Timeout(Setting):
    word = "timeout"
    form = "`timeout DURATION`"
    does = "the time limit of the whole run (30s); durations read `500ms`, `20s`, `1.5s`, `2m`"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        s = cls.read(rest, where, 1, "timeout DURATION, such as timeout 20s", **lines)
        s.seconds = parse_duration(rest[0], where)
        return s

    def add_to(self, scenario):
        scenario.timeout = self.seconds


class Repeat(Setting):
    word = "repeat"
    form = "`repeat N`"
    does = "N runs, each of which must pass (for a fault that shows now and then)"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        s = cls.read(rest, where, 1, "repeat COUNT", **lines)
        if not rest[0].isdigit() or not 1 <= int(rest[0]) <= 1000:
            raise ScenarioError(f"{where}: repeat takes a count from 1 to 1000")
        s.count = int(rest[0])
        return s

    def add_to(self, scenario):
        scenario.repeat = self.count


class Points(Setting):
    word = "points"
    form = "`points N`"
    does = ("what the scenario is worth (1): a program that passes it earns N points, one that fails it none; "
            "`0.5` and the like too")

    @classmethod
    def parse(cls, rest, block, where, **lines):
        s = cls.read(rest, where, 1, "points N, such as points 2 or points 0.5", **lines)
        if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", rest[0]):
            raise ScenarioError(f"{where}: points takes a number of 0 or more, such as 2 or 0.5")
        s.points = float(rest[0])
        return s

    def add_to(self, scenario):
        scenario.points = self.points


class Limit(Setting):
    word = "limit"
    form = "`limit output SIZE` / `memory SIZE` / `processes COUNT`"
    does = ("a limit of each run: the size of the captured output and of any file the program writes (1MiB), "
            "its memory (1GiB) and its processes (256), the last two where the machine lets the runner limit "
            "them (control groups, as root); sizes read `64KiB`, `1MiB`, `2GiB`. A run over a limit fails with "
            "`output over 1 MiB`, `memory over 1 GiB` or `processes over 256`")
    FORM = "limit output SIZE, limit memory SIZE or limit processes COUNT"

    @classmethod
    def parse(cls, rest, block, where, **lines):
        s = cls.read(rest, where, 2, cls.FORM, **lines)
        s.kind = rest[0].lower()
        if s.kind not in DEFAULT_LIMITS:
            raise ScenarioError(f"{where}: write {cls.FORM}")
        if s.kind == "processes":
            if not rest[1].isdigit() or not 1 <= int(rest[1]) <= 100000:
                raise ScenarioError(f"{where}: limit processes takes a count from 1 to 100000")
            s.value = int(rest[1])
        else:
            s.value = parse_size(rest[1], where)
        return s

    @property
    def key(self):
        return f"limit {self.kind}"

    def add_to(self, scenario):
        scenario.limits[self.kind] = self.value
