"""What a report declares of itself: its option, with the help --help gives it, the order it
takes among the reports (in --help, and when they are written), and how it is written. A new
report is a module of this package that declares a REPORTER."""

from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Tuple

from ..results import Results


@dataclass
class Reporter:
    order: int  # its place among the reports
    option: str  # its option, which names its file (or folder)
    metavar: str
    help: str
    what: str  # what it writes, as a message names it
    write: Callable[[Results, str, object], None]  # (results, file or folder, the options)
    folder: bool = False  # its option names a folder it writes into
    default: Optional[str] = None
    more: List[Tuple[str, Dict]] = field(default_factory=list)  # options of its own that go with it
    file_in: Callable[[str], str] = lambda target: target  # the file it writes, for its option's value

    def target(self, options) -> Optional[str]:
        return getattr(options, self.option.lstrip("-").replace("-", "_"), None)

    def path(self, options) -> Optional[str]:
        """The file it writes, for the options given; None where it was not asked for."""
        target = self.target(options)
        return None if target is None else self.file_in(target)
