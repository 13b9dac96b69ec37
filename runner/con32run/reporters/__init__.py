"""Reporters: each reads a batch's final results and writes them one way. REPORTERS lists every
report the runner writes, each with its option; a new report is one more entry."""

from dataclasses import dataclass
from typing import Callable, Optional

from ..results import Results
from . import gradescope, junit, page, records, table


@dataclass
class Reporter:
    option: str  # its option, which names its file (or folder)
    what: str  # what it writes, as a message names it
    write: Callable[[Results, str, object], None]  # (results, file or folder, the options)
    folder: bool = False  # its option names a folder it writes into

    def target(self, options) -> Optional[str]:
        return getattr(options, self.option.lstrip("-").replace("-", "_"), None)

    def path(self, options) -> Optional[str]:
        """The file it writes, for the options given; None where it was not asked for."""
        target = self.target(options)
        if target is None:
            return None
        return gradescope.results_path(target) if self.folder else target


REPORTERS = [
    Reporter("--csv", "table", lambda results, path, options: table.write_csv(results, path)),
    Reporter("--junit", "JUnit report", lambda results, path, options: junit.write(results, path)),
    Reporter("--json", "JSON report", lambda results, path, options: records.write(results, path)),
    Reporter("--html", "HTML report", lambda results, path, options: page.write(results, path)),
    Reporter("--gradescope", "Gradescope results", folder=True,
             write=lambda results, folder, options: gradescope.write(
                 results, folder, options.gradescope_visibility or "visible")),
]
