"""Screens as the HTML report draws them: a run's screen and the expected one as grids of cells,
the cells that differ as the run was judged, and each row as stretches of cells that look the
same, each drawn as one piece."""

from dataclasses import dataclass
from itertools import groupby
from typing import Iterator, List, Optional, Set, Tuple

from ..cells import Cell, Grid, Style, screens
from ..results import Run


@dataclass
class Drawing:
    """A run's screen, and the expected one where the scenario has one, as grids of one size."""
    actual: Grid
    expected: Optional[Grid]
    differing: Set[Tuple[int, int]]  # (row, column) of each cell that differs


def drawing(size: Tuple[int, int], run: Run) -> Drawing:
    """The run's screen and the expected one on a console of the given size, with the cells
    that differ as the run's judging recorded them."""
    actual, expected = screens(size, run)
    cells = {(y, x) for y, first, end in run.differing for x in range(first, end)}
    return Drawing(actual, expected, cells)


@dataclass(frozen=True)
class Stretch:
    """Cells side by side in a row that look the same: one style, all differing or none, the
    cursor on none of them or on this one cell alone."""
    text: str
    style: Style
    differs: bool
    cursor: bool


def stretches(row: List[Cell], y: int, differing: Set[Tuple[int, int]],
              cursor: Optional[Tuple[int, int]]) -> Iterator[Stretch]:
    """A row of a grid (row y) as its stretches, left to right; cursor is (column, row)."""
    def look(x: int):
        return row[x].style, (y, x) in differing, cursor == (x, y)
    for (style, differs, here), xs in groupby(range(len(row)), key=look):
        yield Stretch("".join(row[x].char for x in xs), style, differs, here)
