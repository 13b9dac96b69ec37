"""Bytes and words: how scenario files write bytes, and how bytes are shown back.

Output, files and typed text are compared as bytes, held as str with one character a byte
(latin-1), so that the regular expressions of the patterns work on them."""

import re
from typing import List, Tuple, Type

from .errors import RunnerError, ScenarioError


ESCAPES = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t", "e": "\x1b", "0": "\0"}


def as_bytes(text: str) -> str:
    """Text as its UTF-8 bytes, one character each (latin-1), the form output is compared in."""
    return text.encode("utf-8").decode("latin-1")


def as_text(word: str) -> str:
    """A word (bytes) back as text, for what goes to the terminal or onto the command line."""
    return word.encode("latin-1").decode("utf-8", errors="surrogateescape")


def decoded(data: str) -> str:
    """Bytes (one character each) as the text they spell in UTF-8; what is no UTF-8 becomes
    U+FFFD, so that any report can hold it."""
    return data.encode("latin-1").decode("utf-8", errors="replace")


def read_escape(text: str, i: int, where: str) -> Tuple[str, int]:
    """The byte that the escape at text[i] (a backslash) stands for, and where the text goes on."""
    c = text[i + 1 : i + 2]
    if c in ESCAPES:
        return ESCAPES[c], i + 2
    if c == "x" and re.fullmatch(r"[0-9A-Fa-f]{2}", text[i + 2 : i + 4]):
        return chr(int(text[i + 2 : i + 4], 16)), i + 4
    raise ScenarioError(f"{where}: unknown escape \\{c} (known: \\\\ \\\" \\n \\r \\t \\e \\0 \\xNN)")


def show_bytes(data: str, last_blank_escaped: bool = False) -> str:
    """Bytes (one character each) as a block line writes them: escapes for what is not plain."""
    out = []
    for ch in data:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == "{":
            out.append("{{")
        elif ch in "\r\n\t":
            out.append({"\r": "\\r", "\n": "\\n", "\t": "\\t"}[ch])
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        else:
            out.append(f"\\x{o:02X}")
    if last_blank_escaped and out and out[-1] == " ":
        out[-1] = "\\x20"  # a blank at the end of a block line would be dropped
    return "".join(out)


def lines_of(data: str) -> List[str]:
    """Output cut into lines, each ending after its line feed (a lone CR ends no line)."""
    parts = data.split("\n")
    return [part + "\n" for part in parts[:-1]] + ([parts[-1]] if parts[-1] else [])


def split_words(text: str, where: str) -> List[str]:
    """Blank-separated words; a word in double quotes may hold blanks and backslash escapes.
    Each word comes back as bytes, one character each (see as_bytes)."""
    words = []
    i = 0
    while i < len(text):
        if text[i] in " \t":
            i += 1
        elif text[i] == '"':
            word = []
            i += 1
            while True:
                if i >= len(text):
                    raise ScenarioError(f"{where}: a quoted text is not closed")
                if text[i] == '"':
                    i += 1
                    break
                if text[i] == "\\":
                    byte, i = read_escape(text, i, where)
                    word.append(byte)
                else:
                    word.append(as_bytes(text[i]))
                    i += 1
            if i < len(text) and text[i] not in " \t":
                raise ScenarioError(f"{where}: a blank must follow a closing quote")
            words.append("".join(word))
        else:
            end = i
            while end < len(text) and text[end] not in " \t":
                end += 1
            words.append(as_bytes(text[i:end]))
            i = end
    return words


def parse_duration(word: str, where: str, error: Type[RunnerError] = ScenarioError) -> float:
    """A duration as a scenario (or, with error=RunnerError, an option) writes it, in seconds."""
    m = re.fullmatch(r"([0-9]+(?:\.[0-9]+)?)(ms|s|m)?", word)
    if not m:
        raise error(f"{where}: {word!r} is no duration (such as 500ms, 2s, 1.5s or 1m)")
    return float(m.group(1)) * {"ms": 0.001, "s": 1, None: 1, "m": 60}[m.group(2)]


SIZE_UNITS = {"": 1, "B": 1, "KiB": 1 << 10, "MiB": 1 << 20, "GiB": 1 << 30}


def parse_size(word: str, where: str) -> int:
    m = re.fullmatch(r"([0-9]+)(B|KiB|MiB|GiB)?", word)
    if not m or int(m.group(1)) == 0:
        raise ScenarioError(f"{where}: {word!r} is no size (such as 64KiB, 1MiB or 2GiB)")
    return int(m.group(1)) * SIZE_UNITS[m.group(2) or ""]


def show_size(size: int) -> str:
    """A size as a person reads it and a scenario writes it: 1 MiB, 64 KiB, 1500 B."""
    for unit in ("GiB", "MiB", "KiB"):
        if size % SIZE_UNITS[unit] == 0:
            return f"{size // SIZE_UNITS[unit]} {unit}"
    return f"{size} B"
