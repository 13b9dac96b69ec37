"""con32-run: runs console programs in a real console and checks them against scenarios.

  con32-run [OPTIONS] SCENARIO...                    each scenario names its own program
  con32-run [OPTIONS] --program PROGRAM SCENARIO...  one program against every scenario
  con32-run [OPTIONS] --each PROGRAM... SCENARIO...  every program against every scenario,
                                                     then a table, also written as CSV

A SCENARIO is a .scenario file or a folder of them. Each run gets a pane of a private tmux
server, of the scenario's size; a Windows program (an .exe) runs there under Wine, any other
program directly. Every program runs in a box (bubblewrap): it sees the system read-only and
writes only its own run folder and a private /tmp, with no network, a short environment and
limits on what it writes, its memory and its processes. Where the box cannot be made (a
container that refuses namespaces) and con32-run is root, programs run as a user of its own,
one at a time, with no internet sockets; --no-sandbox runs them bare.
The last line printed is "N passed, N failed"; the exit status is 0 when all passed, 1 when
some failed and 2 when the runner could not start or could not write what it was asked to.

Where students hand in source, --build RECIPE builds each submission (a source file or a folder
of one student's files) in the box before its runs; --gradescope-autograder and
--classroom-template write what a teacher uploads to Gradescope or commits for GitHub Classroom.

Each scenario is worth its points; the table and the reports (--csv, --junit, --json,
--gradescope, --html, any number at once) give each program's points of those possible.
con32-run --help scenarios gives the scenario format, --help reports the reports and --help
builds the recipes and their commands.
"""

import signal

# Until the runner has runs to stop, Ctrl+C ends it at once, as it ends other commands (not with
# a traceback from whatever module was being imported); a batch answers it itself.
signal.signal(signal.SIGINT, signal.SIG_DFL)


def __getattr__(name: str) -> str:
    """The package's version (__version__), for cli and the build, found when first asked for:
    the confining step and the guard, which import modules of the package in processes of
    their own at every run, start without looking for it."""
    if name == "__version__":
        from .version import VERSION
        return VERSION
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
