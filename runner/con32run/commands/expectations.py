"""What a scenario expects of a run, one class a kind: each reads its lines of the scenario,
checks a run against them, and writes what a run did as the lines that would expect it (the
update mode)."""

from typing import Dict, List, Optional, Tuple, Type

from ..errors import ScenarioError
from ..differences import difference_lines, show_difference
from ..patterns import ELLIPSIS, Line, Piece, bytes_match, parse_pattern, row_line, rows_match, split_lines
from ..text import as_text, lines_of, show_bytes
from .base import Block, Command


def block_lines(command: str, texts: List[str]) -> List[str]:
    return [command] + [f"| {t}" if t else "|" for t in texts]


def kept_or_actual(old: List[Optional[Line]], actual: List[str], written: List[str]) -> List[str]:
    """The actual lines as block lines, except that an old line that still matches the actual
    line where it stands stays as it was (with its placeholders)."""
    if any(line is None for line in old):
        return written
    return [old[k].shown if k < len(old) and old[k].regex.fullmatch(line) else written[k]
            for k, line in enumerate(actual)]


class Expectation(Command):
    """One expectation of a scenario, checked once the program has ended."""

    @property
    def label(self) -> str:
        """The short reason a run that misses it fails with."""
        return self.word

    def add_to(self, scenario):
        scenario.expectations.append(self)

    def check(self, run) -> Optional[List[str]]:
        """None when the run (results.Run) holds to it, else what differed."""
        raise NotImplementedError

    def written(self, run) -> Optional[List[str]]:
        """The scenario lines that would expect what the run did (None: nothing to write)."""
        raise NotImplementedError


class ExitCode(Expectation):
    word = "exit"
    form = "`exit CODE`"
    does = ("the exit code, 0 to 255 (under Wine a crash ends the program with the low byte of the crash's "
            "status, such as 29 where i386 code is emulated: `exit 0` catches every crash)")

    def __init__(self, value: Optional[int] = None, **lines):
        super().__init__(**lines)
        self.value = value

    @classmethod
    def parse(cls, rest: List[str], block: Block, where: str, **lines) -> "ExitCode":
        if len(rest) != 1:
            raise ScenarioError(f"{where}: write exit CODE")
        if not rest[0].isdigit() or int(rest[0]) > 255:
            raise ScenarioError(f"{where}: exit takes a number from 0 to 255")
        return cls(int(rest[0]), **lines)

    @property
    def label(self) -> str:
        return "exit code"

    def check(self, run) -> Optional[List[str]]:
        if run.exit_code == self.value:
            return None
        return [f"exit code {run.exit_code}, expected {self.value}"]

    def written(self, run) -> Optional[List[str]]:
        return [f"exit {run.exit_code}"]


class Cursor(Expectation):
    word = "cursor"
    form = "`cursor COLUMN ROW`"
    does = "the cursor, counted from 0"

    def __init__(self, value: Optional[Tuple[int, int]] = None, **lines):
        super().__init__(**lines)
        self.value = value

    @classmethod
    def parse(cls, rest: List[str], block: Block, where: str, **lines) -> "Cursor":
        if len(rest) != 2:
            raise ScenarioError(f"{where}: write cursor COLUMN ROW, counted from 0")
        if not (rest[0].isdigit() and rest[1].isdigit()):
            raise ScenarioError(f"{where}: cursor takes a column and a row, counted from 0")
        return cls((int(rest[0]), int(rest[1])), **lines)

    def check(self, run) -> Optional[List[str]]:
        if run.cursor == self.value:
            return None
        return [f"the cursor at column {run.cursor[0]} row {run.cursor[1]}, "
                f"expected column {self.value[0]} row {self.value[1]}"]

    def written(self, run) -> Optional[List[str]]:
        return [f"cursor {run.cursor[0]} {run.cursor[1]}"]


class Screen(Expectation):
    """The screen from its top row, trailing blanks ignored."""
    word = "screen"
    form = "`screen`, then `\\|` lines"
    does = "the screen from its top row, trailing blanks ignored; the rows below the last one given are blank"
    takes_block = True
    escapes = False  # rows are text as the terminal shows it
    what = "the screen"

    def __init__(self, rows: Optional[List[Optional[Line]]] = None, **lines):
        super().__init__(**lines)
        self.rows = rows or []

    @classmethod
    def parse(cls, rest: List[str], block: Block, where: str, **lines) -> "Screen":
        if rest:
            raise ScenarioError(f"{where}: write {cls.word} alone, then | lines")
        return cls([row_line(row, w, cls.escapes) for w, row in block], **lines)

    def actual(self, run) -> List[str]:
        return run.screen

    def shown(self, rows: List[str]) -> List[str]:
        return rows

    def check(self, run) -> Optional[List[str]]:
        rows = self.actual(run)
        if rows_match(self.rows, rows):
            return None
        return show_difference(f"{self.what} (rows from 0)", self.rows, rows, self.shown(rows), 0)

    def written(self, run) -> Optional[List[str]]:
        rows = self.actual(run)
        return block_lines(self.word, kept_or_actual(self.rows, rows, self.as_written(rows)))

    def as_written(self, rows: List[str]) -> List[str]:
        return [row.replace("{", "{{") for row in rows]

    def laid_out(self, run) -> List[str]:
        """The expected rows laid against the run's, as a report draws them: each that holds for
        the actual row where it stands as that row (with what its placeholders took), the others
        as written, their placeholders as written."""
        actual = self.actual(run)
        return difference_lines([written_form(line, self.escapes) for line in self.rows], actual, actual)


def written_form(line: Optional[Line], escapes: bool) -> Optional[Line]:
    """An expected row as it is drawn: its literal text (escapes read as the bytes they stand
    for, "{{" as a brace) with each placeholder as written."""
    if line is None:
        return None
    pieces = parse_pattern(line.shown, "", escapes)
    return Line(line.regex, "".join(p.value if p.kind == "text" else p.source for p in pieces))


class Colours(Screen):
    """The screen with its colours: each row as the terminal (tmux) draws it, with the escape
    sequences that select its colours; compared as bytes."""
    word = "colours"
    form = "`colours`, then `\\|` lines"
    does = ("the same with the colours: each row as the terminal (tmux) draws it, the escape sequences that "
            "select its colours written `\\e[...m` (`\\e[93m\\e[44m` yellow on blue, `\\e[39m\\e[49m` the "
            "terminal's own); `--update` writes them. Wine draws the colours of a console only in part, so this "
            "is for Linux programs")
    escapes = True
    what = "the screen's colours"

    def actual(self, run) -> List[str]:
        return run.colours

    def shown(self, rows: List[str]) -> List[str]:
        return [show_bytes(row) for row in rows]

    def as_written(self, rows: List[str]) -> List[str]:
        return self.shown(rows)


class Output(Expectation):
    """The bytes of the captured output."""
    word = "output"
    form = "`output`, then `\\|` lines"
    does = "the bytes of the captured output (`stdout captured`)"
    takes_block = True

    def __init__(self, pieces: Optional[List[Piece]] = None, **lines):
        super().__init__(**lines)
        self.pieces = pieces or []

    @classmethod
    def pieces_of(cls, block: Block) -> List[Piece]:
        pieces: List[Piece] = []
        for w, row in block:
            pieces += [Piece("ellipsis")] if row == ELLIPSIS else parse_pattern(row, w, escapes=True)
        return pieces

    @classmethod
    def parse(cls, rest: List[str], block: Block, where: str, **lines) -> "Output":
        if rest:
            raise ScenarioError(f"{where}: write output alone, then | lines")
        return cls(cls.pieces_of(block), **lines)

    @property
    def what(self) -> str:
        return "the output"

    def actual(self, run) -> Optional[str]:
        return run.output

    def check(self, run) -> Optional[List[str]]:
        data = self.actual(run)
        if data is None:
            return [f"{self.what} was not written"]
        if bytes_match(self.pieces, data):
            return None
        actual = lines_of(data)
        return show_difference(f"{self.what} (lines from 1)", split_lines(self.pieces), actual,
                               [show_bytes(line, True) for line in actual], 1)

    def written(self, run) -> Optional[List[str]]:
        data = self.actual(run)
        if data is None:
            return None
        actual = lines_of(data)
        texts = kept_or_actual(split_lines(self.pieces), actual, [show_bytes(line, True) for line in actual])
        return block_lines(self.heading, texts)

    @property
    def heading(self) -> str:
        return self.word


class File(Output):
    """The bytes of a file the program wrote in its working folder."""
    word = "file"
    form = "`file NAME`, then `\\|` lines"
    does = "the bytes of a file that the program wrote in its working folder"

    def __init__(self, name: str = "", pieces: Optional[List[Piece]] = None, **lines):
        super().__init__(pieces, **lines)
        self.name = name

    @classmethod
    def parse(cls, rest: List[str], block: Block, where: str, **lines) -> "File":
        if len(rest) != 1:
            raise ScenarioError(f"{where}: write file NAME, then its bytes on | lines")
        name = as_text(rest[0])
        if name.startswith("/") or ".." in name.split("/"):
            raise ScenarioError(f"{where}: file takes a path inside the run's folder, such as out.txt")
        return cls(name, cls.pieces_of(block), **lines)

    @property
    def label(self) -> str:
        return f"file {self.name}"

    @property
    def key(self) -> str:
        return self.label

    @property
    def what(self) -> str:
        return f"the file {self.name}"

    @property
    def heading(self) -> str:
        return f"file {self.name}"

    def actual(self, run) -> Optional[str]:
        return run.files.get(self.name)


KINDS: Dict[str, Type[Expectation]] = {k.word: k for k in (ExitCode, Cursor, Screen, Colours, Output, File)}

# What the update mode writes into a scenario that expects nothing yet, in this order.
WRITTEN_WHEN_NONE = ("screen", "cursor", "output", "exit")
