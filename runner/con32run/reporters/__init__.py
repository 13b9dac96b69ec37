"""Reporters: each reads a batch's final results and writes them one way. Each module of this
package that declares a REPORTER (reporter.py: its option, with its help as --help shows it) is
one of them: the command line takes its options from here, and the batch asks here which reports
to check before any run and to write after. A new report is a new module."""

import importlib
import pkgutil
from pathlib import Path
from typing import List, Tuple

from ..errors import RunnerError
from ..results import Results
from .common import writable, writable_folder
from .reporter import Reporter


def declared() -> List[Reporter]:
    """Every reporter of the package, in their order."""
    found = []
    for module in pkgutil.iter_modules(__path__):
        reporter = getattr(importlib.import_module(f"{__name__}.{module.name}"), "REPORTER", None)
        if isinstance(reporter, Reporter):
            found.append(reporter)
    return sorted(found, key=lambda r: r.order)


REPORTERS = declared()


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
