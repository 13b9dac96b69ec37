"""Expected text: literal text with placeholders, as rows, pieces of output and waited-for text
write it, turned into regular expressions."""

import re
from dataclasses import dataclass
from typing import List, Optional

from .errors import ScenarioError
from .text import as_bytes, read_escape, show_bytes

PLACEHOLDERS = {"any": r"[^\r\n]*", "int": r"[-+]?[0-9]+", "hex": r"[0-9A-Fa-f]+"}
ELLIPSIS = "{...}"  # alone on its row or line: any number of rows, or any bytes


def placeholder_regex(name: str) -> Optional[str]:
    if name in PLACEHOLDERS:
        return PLACEHOLDERS[name]
    m = re.fullmatch(r"hex([1-9][0-9]?)", name)
    return f"[0-9A-Fa-f]{{{m.group(1)}}}" if m else None


@dataclass
class Piece:
    kind: str  # "text" (value: the literal), "regex" (value: the regex) or "ellipsis"
    value: str = ""
    source: str = ""  # as written, for showing a difference


def parse_pattern(text: str, where: str, escapes: bool) -> List[Piece]:
    """The pieces of one row, line or waited-for text. "{{" is a brace; with escapes (output and
    files), backslash escapes stand for bytes and other characters for their UTF-8 bytes."""
    pieces: List[Piece] = []
    literal: List[str] = []

    def flush() -> None:
        if literal:
            pieces.append(Piece("text", "".join(literal)))
            literal.clear()

    i = 0
    while i < len(text):
        c = text[i]
        if escapes and c == "\\":
            byte, i = read_escape(text, i, where)
            literal.append(byte)
        elif text.startswith("{{", i):
            literal.append("{")
            i += 2
        elif text.startswith("{/", i):
            end = text.find("/}", i + 2)
            if end < 0:
                raise ScenarioError(f"{where}: {{/ opens a regular expression that /}} never closes")
            expression = text[i + 2 : end]
            try:
                re.compile(expression)
            except re.error as problem:
                raise ScenarioError(f"{where}: {{/{expression}/}}: {problem}") from None
            flush()
            pieces.append(Piece("regex", f"(?:{expression})", text[i : end + 2]))
            i = end + 2
        elif c == "{":
            end = text.find("}", i)
            regex = placeholder_regex(text[i + 1 : end]) if end > 0 else None
            if regex is None:
                shown = text[i : end + 1] if end > 0 else text[i:]
                raise ScenarioError(f"{where}: unknown placeholder {shown} (a brace is written {{{{)")
            flush()
            pieces.append(Piece("regex", regex, text[i : end + 1]))
            i = end + 1
        else:
            literal.append(as_bytes(c) if escapes else c)
            i += 1
    flush()
    return pieces


def pieces_regex(pieces: List[Piece]) -> str:
    return "".join(re.escape(p.value) if p.kind == "text" else p.value for p in pieces)


def show_pieces(pieces: List[Piece]) -> str:
    return "".join(show_bytes(p.value) if p.kind == "text" else p.source for p in pieces)


@dataclass
class Line:
    """One expected row or line: its regex and how it is written; None stands for {...}."""
    regex: "re.Pattern[str]"
    shown: str


def row_line(row: str, where: str, escapes: bool) -> Optional[Line]:
    """One row of an expected screen; None for {...}."""
    if row == ELLIPSIS:
        return None
    return Line(re.compile(pieces_regex(parse_pattern(row, where, escapes))), row)


def rows_match(expected: List[Optional[Line]], rows: List[str]) -> bool:
    regex = "".join(r"(?:[^\n]*\n)*" if line is None else line.regex.pattern + r"\n" for line in expected)
    return re.fullmatch(regex, "".join(row + "\n" for row in rows)) is not None


def bytes_match(pieces: List[Piece], data: str) -> bool:
    regex = "".join(r"[\s\S]*" if p.kind == "ellipsis" else pieces_regex([p]) for p in pieces)
    return re.fullmatch(regex, data) is not None


def split_lines(pieces: List[Piece]) -> List[Optional[Line]]:
    """Expected bytes cut into lines after each line feed, for showing differences line by line."""
    lines: List[Optional[Line]] = []
    current: List[Piece] = []

    def close() -> None:
        if current:
            lines.append(Line(re.compile(pieces_regex(current), re.S), show_pieces(current)))
            current.clear()

    for p in pieces:
        if p.kind == "ellipsis":
            close()
            lines.append(None)
        elif p.kind == "text":
            parts = p.value.split("\n")
            for k, part in enumerate(parts):
                last = k == len(parts) - 1
                if part or not last:
                    current.append(Piece("text", part + ("" if last else "\n")))
                if not last:
                    close()
        else:
            current.append(p)
    close()
    return lines
