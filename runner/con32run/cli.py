"""con32-run's command line."""

import argparse
import os
import re
import signal
import sys
from pathlib import Path
from typing import List, Optional, Tuple

from .errors import RunnerError
from . import __doc__ as package_doc
from . import __version__, grader, guard, reporters
from .build import DEFAULT_TIMEOUT
from .grading import Grading, check_box, fail, merge
from .launchers import AsGrader, choose
from .recipes import RECIPES
from .record import record
from .reference import TOPICS, as_terminal_text

from .wineprefix import prepare


class Help(argparse.Action):
    """--help alone: the options; --help TOPIC: a part of the reference."""

    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(option_strings, dest, nargs="?", choices=list(TOPICS), metavar="TOPIC",
                         default=argparse.SUPPRESS, help=kwargs.get("help"))

    def __call__(self, parser, namespace, value, option_string=None):
        if value is None:
            parser.print_help()
        else:
            print(as_terminal_text(TOPICS[value]), end="")
        parser.exit()


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="con32-run", formatter_class=argparse.RawDescriptionHelpFormatter, add_help=False,
        description=package_doc.split("\n\n")[0].split(":", 1)[1].strip(),
        epilog="\n\n".join(package_doc.split("\n\n")[1:]))
    p.add_argument("-h", "--help", action=Help,
                   help="show the options and end; --help scenarios: the scenario format; "
                        "--help reports: the reports and the fields of the JSON report; --help builds: "
                        "the recipes that build what students hand in")
    p.add_argument("--version", action="version", version=f"con32-run {__version__}",
                   help="show con32-run's version and end")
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
    p.add_argument("--quiet", action="store_true",
                   help="print only the final summary (and what went wrong), not each verdict and the progress")
    reporters.add_options(p)
    p.add_argument("--work", metavar="DIR",
                   help="keep each run's folder and the batch's journal under DIR instead of a temporary "
                        "folder (a new or empty folder, or one con32-run made: of it, only its own run "
                        "folders are removed)")
    p.add_argument("--resume", action="store_true",
                   help="with the --work of a batch that was stopped: run only what has no verdict yet "
                        "(a program or scenario changed since runs again)")
    p.add_argument("--shard", metavar="I/N",
                   help="run the I-th of N parts of the batch (from 1), for a batch split across "
                        "machines; --merge then writes the reports of all of them")
    p.add_argument("--merge", nargs="+", metavar="DIR",
                   help="write the reports of the batches (or shards) whose --work folders are given, "
                        "as one batch would have written them, and end")
    p.add_argument("--no-sandbox", action="store_true",
                   help="run programs bare, as yourself with your environment and files, for "
                        "debugging a program of your own; never for programs you did not write")
    p.add_argument("--wine-prefix", metavar="DIR",
                   help="the Wine prefix of boxed runs (default: WINEPREFIX where con32 made it, "
                        "else ~/.cache/con32-run/wine), made on first use")
    p.add_argument("--make-wine-prefix", metavar="DIR", nargs="?", const="",
                   help="make the Wine prefix of boxed runs (or DIR) now, and end")
    p.add_argument("--check-box", action="store_true",
                   help="try the box once, say how programs would be confined here (the box, else as "
                        "root the grader's user), and end (status 0 when they can be)")
    r = p.add_argument_group("recording a scenario (con32-run --help scenarios)")
    r.add_argument("--record", metavar="FILE.scenario",
                   help="run --program on this terminal for you to use once, write what you typed and what "
                        "it did as the scenario FILE, then run that once as a check")
    r.add_argument("--size", metavar="WxH", help="the console's size of --record (default: 80x25)")
    r.add_argument("--force", action="store_true", help="let --record replace a scenario that exists")
    g = p.add_argument_group("building what students hand in (con32-run --help builds)")
    g.add_argument("--build", choices=list(RECIPES), metavar="RECIPE",
                   help="build each submission (--program or --each: a source file, or a folder of one "
                        f"student's files) in the box, then run it: {', '.join(RECIPES)}")
    g.add_argument("--build-command", metavar="CMD",
                   help="build each submission with a command of your own, run by sh in a folder "
                        "holding its files: {sources}, {program} (the program to write) and {con32}")
    g.add_argument("--sdk", metavar="DIR",
                   help="the installed con32 to build against (default: the prefix this con32-run "
                        "is installed in)")
    g.add_argument("--build-timeout", metavar="DURATION", default=f"{DEFAULT_TIMEOUT:g}s",
                   help=f"the time limit of one submission's build (default: {DEFAULT_TIMEOUT:g}s)")
    g.add_argument("--gradescope-autograder", metavar="FILE.zip",
                   help="write a Gradescope autograder for the scenarios and the recipe (--build), "
                        "and end")
    g.add_argument("--classroom-template", metavar="DIR",
                   help="write a GitHub Classroom template repository for the scenarios and the "
                        "recipe (--build) into the new folder DIR, and end")
    return p


def split_each(items: List[str], building: bool) -> Tuple[List[str], List[str]]:
    """--each's items as (programs or submissions, scenario paths): a .scenario file is a
    scenario, and so is a folder, except where submissions are built, when only a folder that
    holds .scenario files is one (a folder of a student's files is a submission)."""
    def scenario(item: str) -> bool:
        path = Path(item)
        if item.endswith(".scenario"):
            return True
        return path.is_dir() and (not building or any(path.glob("*.scenario")))
    return [i for i in items if not scenario(i)], [i for i in items if scenario(i)]


def parse_shard(text: str) -> Tuple[int, int]:
    m = re.fullmatch(r"([0-9]+)/([0-9]+)", text or "")
    if not m or not 1 <= int(m.group(1)) <= int(m.group(2)):
        raise RunnerError(f"--shard takes I/N, the I-th of N parts from 1, such as 2/4: not {text!r}")
    return int(m.group(1)), int(m.group(2))


def main(argv: Optional[List[str]] = None) -> int:
    try:
        return conduct(argv)
    finally:
        grader.leave_turn()  # the guard takes the turn to end the grader's user's processes
        guard.stop()  # whatever of the runs is still going ends with the runner


def conduct(argv: Optional[List[str]] = None) -> int:
    args = parser().parse_args(argv)
    if args.make_wine_prefix is not None:
        return make_wine_prefix(args.make_wine_prefix or args.wine_prefix)
    if args.check_box:
        return check_box(args.wine_prefix)
    if args.merge:
        return merge(args)
    if args.record:
        try:
            status = record(args)
        except RunnerError as problem:
            return fail(problem)
        if status:
            return status
        args.scenarios = [args.record]
    elif args.size or args.force:
        return fail(RunnerError("--size and --force go with --record FILE"))
    building = bool(args.build or args.build_command)
    programs, paths = split_each(args.each or [], building)
    paths = list(args.scenarios) + paths
    try:
        part = checked(args, programs, paths, building)
    except RunnerError as problem:
        return fail(problem)
    return Grading(args, programs, paths, part).conduct()


def checked(args, programs: List[str], paths: List[str], building: bool) -> Tuple[int, int]:
    """Refuses options that do not go together; the part of the batch to run (--shard)."""
    if args.build and args.build_command:
        raise RunnerError("give --build or --build-command, not both")
    if (args.gradescope_autograder or args.classroom_template) and not building:
        raise RunnerError("an autograder builds what students hand in: give the recipe (--build)")
    if args.program and args.each:
        raise RunnerError("give --program or --each, not both")
    if args.each is not None and not programs:
        raise RunnerError("--each names no program")
    if args.update and len(programs) > 1:
        raise RunnerError("--update writes what one program did: give one program")
    if args.gradescope_visibility and args.gradescope is None:
        raise RunnerError("--gradescope-visibility goes with --gradescope DIR")
    if args.jobs < 1:
        raise RunnerError("--jobs takes a count of 1 or more")
    if args.resume and not args.work:
        raise RunnerError("--resume goes on with the batch of a --work folder: give it")
    part = parse_shard(args.shard) if args.shard else (1, 1)
    if not paths:
        raise RunnerError("no scenario given")
    return part


def make_wine_prefix(folder: Optional[str]) -> int:
    """The prefix that Windows programs will run in here: the box's, or, as root where the box
    cannot be made, the grader's user's (made as that user)."""
    from .wineprefix import chosen_prefix
    try:
        launcher, _ = choose(False, folder)
        if isinstance(launcher, AsGrader):
            launcher.prepare(True, say=print)
            print(f"wine: the prefix {launcher.template} of the grader's user {launcher.user_name} is ready")
            return 0
        prefix = chosen_prefix(folder)
        if prepare(prefix):
            print(f"wine: the prefix {prefix} is ready")
    except (RunnerError, OSError) as problem:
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
    except KeyboardInterrupt:
        status = 128 + signal.SIGINT  # stopped before a batch began, or while it was reported
    sys.exit(status)
