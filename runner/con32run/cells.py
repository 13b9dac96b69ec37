"""Screens as grids of cells: rows of text, or rows with the escape sequences that select their
colours (as the terminal draws them, the colours carried from row to row), on a console of the
scenario's size. A run is judged on them for the cells where its screen and the expected one
differ; the HTML report draws them."""

import re
from dataclasses import dataclass, replace
from typing import List, Optional, Tuple

from .text import decoded

# The 16 colours as a Windows console shows them, in the order of the terminal's colour numbers
# (30 to 37 and 90 to 97): black, red, green, yellow, blue, magenta, cyan, white.
PALETTE = ["#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#c0c0c0",
           "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", "#ffffff"]
SEQUENCE = re.compile(r"\x1b(?:\[([0-9;:?]*)([@-~])|\][^\x07\x1b]*(?:\x07|\x1b\\)?|[@-Z\\-_]?)")


@dataclass(frozen=True)
class Style:
    """A cell's colours (CSS colours; None: the terminal's own) and attributes."""
    fg: Optional[str] = None
    bg: Optional[str] = None
    bold: bool = False
    italic: bool = False
    underline: bool = False
    reverse: bool = False
    hidden: bool = False
    strike: bool = False


PLAIN = Style()


@dataclass(frozen=True)
class Cell:
    char: str
    style: Style = PLAIN


Grid = List[List[Cell]]


def colour_256(n: int) -> Optional[str]:
    if 0 <= n < 16:
        return PALETTE[n]
    if 16 <= n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return "#{:02x}{:02x}{:02x}".format(levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    if 232 <= n < 256:
        grey = 8 + 10 * (n - 232)
        return f"#{grey:02x}{grey:02x}{grey:02x}"
    return None


ATTRIBUTES = {1: ("bold", True), 3: ("italic", True), 4: ("underline", True), 7: ("reverse", True),
              8: ("hidden", True), 9: ("strike", True), 21: ("underline", True), 22: ("bold", False),
              23: ("italic", False), 24: ("underline", False), 27: ("reverse", False),
              28: ("hidden", False), 29: ("strike", False)}


def select(style: Style, parameters: str) -> Style:
    """The style after one SGR sequence (ESC [ parameters m)."""
    codes = [int(p) if p.isdigit() else 0 for p in re.split("[;:]", parameters)] if parameters else [0]
    k = 0
    while k < len(codes):
        code = codes[k]
        k += 1
        if code == 0:
            style = PLAIN
        elif code in ATTRIBUTES:
            style = replace(style, **{ATTRIBUTES[code][0]: ATTRIBUTES[code][1]})
        elif 30 <= code <= 37 or 90 <= code <= 97:
            style = replace(style, fg=PALETTE[code % 10 + (8 if code >= 90 else 0)])
        elif 40 <= code <= 47 or 100 <= code <= 107:
            style = replace(style, bg=PALETTE[code % 10 + (8 if code >= 100 else 0)])
        elif code == 39:
            style = replace(style, fg=None)
        elif code == 49:
            style = replace(style, bg=None)
        elif code in (38, 48) and k < len(codes):
            if codes[k] == 5 and k + 1 < len(codes):
                colour, k = colour_256(codes[k + 1]), k + 2
            elif codes[k] == 2 and k + 3 < len(codes):
                r, g, b = (min(255, c) for c in codes[k + 1 : k + 4])
                colour, k = f"#{r:02x}{g:02x}{b:02x}", k + 4
            else:
                break  # a form not known: what follows it cannot be told apart
            style = replace(style, **{"fg" if code == 38 else "bg": colour})
    return style


def visible(ch: str) -> str:
    """A character as a cell shows it: a control character, which no cell holds, as U+FFFD."""
    o = ord(ch)
    return "\ufffd" if o < 0x20 or 0x7F <= o < 0xA0 else ch


def coloured_cells(rows: List[str]) -> List[Tuple[List[Cell], Style]]:
    """Rows as the terminal draws them (text, escape sequences in it) as cells, each row with
    the style in force at its end, which the rest of the row is blank in."""
    style = PLAIN
    out = []
    for row in rows:
        cells = []
        k = 0
        for m in SEQUENCE.finditer(row):
            cells += [Cell(visible(ch), style) for ch in row[k : m.start()]]
            if m.group(2) == "m":
                style = select(style, m.group(1))
            k = m.end()
        cells += [Cell(visible(ch), style) for ch in row[k:]]
        out.append((cells, style))
    return out


def plain_cells(rows: List[str]) -> List[Tuple[List[Cell], Style]]:
    return [([Cell(visible(ch)) for ch in row], PLAIN) for row in rows]


def grid(rows: List[Tuple[List[Cell], Style]], columns: int, height: int) -> Grid:
    """The rows on a screen of the given size. The terminal leaves out the blanks at the end of
    a row and the blank rows at the bottom, whatever their colours; they are drawn in the
    background in force where the text ends, as a screen cleared in a colour shows it."""
    last = rows[-1][1] if rows else PLAIN
    rows = rows[:height] + [([], last)] * (height - len(rows))
    return [cells[:columns] + [Cell(" ", Style(bg=end.bg))] * (columns - len(cells)) for cells, end in rows]


def screens(size: Tuple[int, int], run) -> Tuple[Grid, Optional[Grid]]:
    """The run's screen and the expected one (laid against it when the run was judged; None
    where the scenario checks no screen) on a console of the given size; an expected row longer
    than the screen is cut at its edge (the difference as text gives it whole)."""
    actual_rows = coloured_cells([decoded(r) for r in run.colours]) if run.colours else plain_cells(run.screen)
    expected_rows = None
    if run.expected is not None:
        expected_rows = coloured_cells([decoded(r) for r in run.expected]) if run.expected_colours \
            else plain_cells(run.expected)
    columns, rows = size
    return grid(actual_rows, columns, rows), grid(expected_rows, columns, rows) if expected_rows is not None else None


def differing(size: Tuple[int, int], run) -> List[List[int]]:
    """Where the run's screen and the expected one differ, as stretches of rows: each [row, first
    column, column past the last]. A cell differs in its character, or in its colours and
    attributes where both screens have them: a run that never ended has no colours read."""
    actual, expected = screens(size, run)
    if expected is None:
        return []
    colours_compared = bool(run.colours) and run.expected_colours
    out: List[List[int]] = []
    for y, (a_row, e_row) in enumerate(zip(actual, expected)):
        for x, (a, e) in enumerate(zip(a_row, e_row)):
            if a.char != e.char or (colours_compared and a.style != e.style):
                if out and out[-1][0] == y and out[-1][2] == x:
                    out[-1][2] = x + 1
                else:
                    out.append([y, x, x + 1])
    return out
