"""Reporters: each reads a batch's final results and writes them one way. Each declares its
option (with its help, as --help shows it) in REPORTERS; the command line takes its options from
here, and the batch asks here which reports to check before any run and to write after."""

from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional, Tuple

from ..errors import RunnerError
from ..results import Results
from . import gradescope, junit, page, records, table
from .common import writable, writable_folder


@dataclass
class Reporter:
    option: str  # its option, which names its file (or folder)
    metavar: str
    help: str
    what: str  # what it writes, as a message names it
    write: Callable[[Results, str, object], None]  # (results, file or folder, the options)
    folder: bool = False  # its option names a folder it writes into
    default: Optional[str] = None
    more: List[Tuple[str, Dict]] = field(default_factory=list)  # options of its own that go with it

    def target(self, options) -> Optional[str]:
        return getattr(options, self.option.lstrip("-").replace("-", "_"), None)

    def path(self, options) -> Optional[str]:
        """The file it writes, for the options given; None where it was not asked for."""
        target = self.target(options)
        if target is None:
            return None
        return gradescope.results_path(target) if self.folder else target


REPORTERS = [
    Reporter("--csv", "FILE", "where --each writes its table (default: con32-run.csv)", "table",
             lambda results, path, options: table.write_csv(results, path), default="con32-run.csv"),
    Reporter("--junit", "FILE", "write the verdicts as JUnit XML, as CI systems read them", "JUnit report",
             lambda results, path, options: junit.write(results, path)),
    Reporter("--json", "FILE", "write one record a program and scenario as JSON", "JSON report",
             lambda results, path, options: records.write(results, path)),
    Reporter("--gradescope", "DIR", "write DIR/results.json in the format of Gradescope's autograders",
             "Gradescope results", folder=True,
             write=lambda results, folder, options: gradescope.write(
                 results, folder, options.gradescope_visibility or "visible"),
             more=[("--gradescope-visibility",
                    {"choices": gradescope.VISIBILITIES,
                     "help": "when students see each test's result on Gradescope (default: visible)"})]),
    Reporter("--html", "FILE", "write one HTML page: the table with points, and each failure's expected "
                               "and actual screen with the cells that differ marked", "HTML report",
             lambda results, path, options: page.write(results, path)),
]


def add_options(parser) -> None:
    """Each reporter's options, in the order of REPORTERS."""
    for reporter in REPORTERS:
        parser.add_argument(reporter.option, metavar=reporter.metavar, help=reporter.help, default=reporter.default)
        for option, settings in reporter.more:
            parser.add_argument(option, **settings)


def asked(options, labelled: bool) -> List[Reporter]:
    """The reporters asked for: each whose option was given, the table only for a batch of
    several programs (--each)."""
    return [r for r in REPORTERS if r.target(options) is not None and (r.option != "--csv" or labelled)]


def check(options, labelled: bool) -> None:
    """Refuses, before any run, a report that could not be written afterwards."""
    wanted = [(r, r.target(options)) for r in asked(options, labelled)]
    paths = [Path(target).absolute() for r, target in wanted if not r.folder]
    if len(set(paths)) < len(paths):
        raise RunnerError("two reports would be written to the same file: give each its own")
    for reporter, target in wanted:
        (writable_folder if reporter.folder else writable)(target, reporter.what)


def write(options, results: Results, labelled: bool) -> Tuple[List[str], List[str]]:
    """Every report asked for: a line for each written, and what kept any other from being
    written (one that cannot be written does not keep the others from it)."""
    written, problems = [], []
    for reporter in asked(options, labelled):
        try:
            reporter.write(results, reporter.target(options), options)
            written.append(f"{reporter.what} written to {reporter.path(options)}")
        except RunnerError as problem:
            problems.append(str(problem))
    return written, problems
