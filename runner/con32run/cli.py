"""con32-run's command line."""

import argparse
import os
import signal
import shutil
import sys
from pathlib import Path
from typing import List, Optional

from . import __doc__ as package_doc
from .batch import Pair, Work, make_pairs, run_batch
from .launchers import Bare, Boxed, LaunchError, is_windows_program
from .limits import Limits
from .reporters import table, text
from .run import stopping
from .scenario import find_scenarios
from .text import ScenarioError
from .update import update
from .wineprefix import PrefixError, prepare


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="con32-run", formatter_class=argparse.RawDescriptionHelpFormatter,
        description=package_doc.split("\n\n")[0].split(":", 1)[1].strip(),
        epilog="\n\n".join(package_doc.split("\n\n")[1:]))
    p.add_argument("scenarios", nargs="*", metavar="SCENARIO",
                   help="a .scenario file, or a folder whose .scenario files are all taken")
    p.add_argument("--program", metavar="PROGRAM", help="the program to run in every scenario")
    p.add_argument("--each", nargs="+", metavar="PROGRAM",
                   help="grade every PROGRAM against every scenario: a table and a CSV file")
    p.add_argument("--programs", metavar="DIR",
                   help="where the programs that scenarios name are (default: the scenario's folder)")
    p.add_argument("--jobs", type=int, default=1, metavar="N", help="runs at once, one pane each")
    p.add_argument("--update", action="store_true",
                   help="write what the program did as the expected screen, output, cursor and exit code")
    p.add_argument("--csv", default="con32-run.csv", metavar="FILE",
                   help="where --each writes its table (default: con32-run.csv)")
    p.add_argument("--work", metavar="DIR",
                   help="keep each run's folder under DIR instead of a temporary one (a new or empty "
                        "folder, or one con32-run made: of it, only its own run folders are removed)")
    p.add_argument("--no-sandbox", action="store_true",
                   help="run programs bare, as yourself with your environment and files, for "
                        "debugging a program of your own; never for programs you did not write")
    p.add_argument("--wine-prefix", metavar="DIR",
                   help="the Wine prefix of boxed runs (default: WINEPREFIX where con32 made it, "
                        "else ~/.cache/con32-run/wine), made on first use")
    p.add_argument("--make-wine-prefix", metavar="DIR", nargs="?", const="",
                   help="make the Wine prefix of boxed runs (or DIR) now, and end")
    return p


def main(argv: Optional[List[str]] = None) -> int:
    args = parser().parse_args(argv)
    if args.make_wine_prefix is not None:
        return make_wine_prefix(args.make_wine_prefix or args.wine_prefix)

    programs = args.each or []
    paths = list(args.scenarios) + [p for p in programs if Path(p).is_dir() or p.endswith(".scenario")]
    programs = [p for p in programs if p not in paths]
    launcher = Bare() if args.no_sandbox else Boxed(args.wine_prefix)
    try:
        if args.program and args.each:
            raise ScenarioError("give --program or --each, not both")
        if args.each is not None and not programs:
            raise ScenarioError("--each names no program")
        if args.update and len(programs) > 1:
            raise ScenarioError("--update writes what one program did: give one program")
        if args.jobs < 1:
            raise ScenarioError("--jobs takes a count of 1 or more")
        if not paths:
            raise ScenarioError("no scenario given")
        if not shutil.which("tmux"):
            raise ScenarioError("tmux is not installed: every run needs a tmux pane")
        scenarios = find_scenarios(paths)
        if args.program:
            programs = [args.program]
        pairs = make_pairs(programs, scenarios, args.programs, bool(args.each))
        if args.each:
            writable(args.csv, "the table")
        windows = any(is_windows_program(p.program) for p in pairs)
        launcher.prepare(windows, say=print)
        work = Work(args.work)
    except (ScenarioError, LaunchError) as problem:
        print(f"con32-run: {problem}", file=sys.stderr)
        return 2
    except OSError as problem:
        print(f"con32-run: {problem.filename}: {problem.strerror}", file=sys.stderr)
        return 2

    limits = Limits.detect()
    if not limits.version:
        print(f"con32-run: {limits.why_not}")

    def done(pair: Pair) -> None:
        if args.update:
            update(pair)
        for line in text.pair_lines(pair):
            print(line)
        sys.stdout.flush()

    # A runner stopped from outside (Ctrl+C, SIGTERM) ends its runs first; one killed outright
    # leaves panes that end by themselves.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        run_batch(pairs, work, launcher, limits, args.jobs, 1 if args.update else None, done)
        if args.each:
            print()
            for line in table.printed(pairs):
                print(line)
            table.write_csv(pairs, args.csv)
            print(f"table written to {args.csv}")
            print()
    except KeyboardInterrupt:
        stopping.set()
        print("con32-run: stopped", file=sys.stderr)
        return 130
    except ScenarioError as problem:
        print(f"con32-run: {problem}", file=sys.stderr)
        return 2
    except OSError as problem:
        print(f"con32-run: {problem.filename}: {problem.strerror}", file=sys.stderr)
        return 2
    finally:
        work.finish()
    print(text.summary(pairs))
    return 0 if all(p.passed for p in pairs) else 1


def writable(path: str, what: str) -> None:
    """Refuses, before any run, a file that could not be written after all of them."""
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise ScenarioError(f"{path}: cannot write {what}: no folder {folder}")
    if not os.access(folder, os.W_OK) or (os.path.exists(path) and not os.access(path, os.W_OK)):
        raise ScenarioError(f"{path}: cannot write {what}: permission denied")


def make_wine_prefix(folder: Optional[str]) -> int:
    from .wineprefix import chosen_prefix
    prefix = chosen_prefix(folder)
    try:
        if prepare(prefix):
            print(f"wine: the prefix {prefix} is ready")
    except (PrefixError, OSError) as problem:
        print(f"con32-run: {problem}", file=sys.stderr)
        return 2
    return 0


def run() -> None:
    """The entry point of the installed runner and of the package's script. Output piped into
    a reader that goes (head) ends the runner as SIGPIPE ends other commands, without a
    traceback; its runs are ended on the way out."""
    try:
        status = main()
        sys.stdout.flush()
    except BrokenPipeError:
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        status = 128 + signal.SIGPIPE
    sys.exit(status)
