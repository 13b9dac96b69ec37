"""con32-run's command line."""

import argparse
import os
import signal
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import List, Optional, Tuple

from . import __doc__ as package_doc
from . import __version__
from . import box
from .batch import Pair, Work, folder_name, make_pairs, run_batch
from .build import BUILD_FOLDER, BUILD_LOG, DEFAULT_TIMEOUT, RECIPES, Builder, Built, Command, missing_tools
from .launchers import Bare, Boxed, LaunchError, is_windows_program
from .limits import Limits
from .reference import TOPICS, as_terminal_text
from .reporters import gradescope, junit, page, records, table, text
from .reporters.common import writable, writable_folder
from .run import stopping
from .scenario import find_scenarios
from .results import Run
from .sdk import find_sdk
from .text import ScenarioError, parse_duration
from .update import update
from .wineprefix import PrefixError, prepare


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
                        "--help reports: the reports and the fields of the JSON report")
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
    p.add_argument("--junit", metavar="FILE", help="write the verdicts as JUnit XML, as CI systems read them")
    p.add_argument("--json", metavar="FILE", help="write one record a program and scenario as JSON")
    p.add_argument("--gradescope", metavar="DIR",
                   help="write DIR/results.json in the format of Gradescope's autograders")
    p.add_argument("--gradescope-visibility", choices=gradescope.VISIBILITIES,
                   help="when students see each test's result on Gradescope (default: visible)")
    p.add_argument("--html", metavar="FILE",
                   help="write one HTML page: the table with points, and each failure's expected "
                        "and actual screen with the cells that differ marked")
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
    p.add_argument("--check-box", action="store_true",
                   help="try the box once, say whether programs can run in it here, and end "
                        "(status 0 when they can)")
    p.add_argument("--version", action="version", version=f"con32-run {__version__}",
                   help="show con32-run's version and end")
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


def main(argv: Optional[List[str]] = None) -> int:
    args = parser().parse_args(argv)
    if args.make_wine_prefix is not None:
        return make_wine_prefix(args.make_wine_prefix or args.wine_prefix)
    if args.check_box:
        why = box.check()
        print("con32-run: the box works here" if why is None else
              f"con32-run: programs cannot run in the box here: {why}")
        return 0 if why is None else 1

    building = bool(args.build or args.build_command)
    programs, paths = split_each(args.each or [], building)
    paths = list(args.scenarios) + paths
    launcher = Bare() if args.no_sandbox else Boxed(args.wine_prefix)
    builder: Optional[Builder] = None
    try:
        if args.build and args.build_command:
            raise ScenarioError("give --build or --build-command, not both")
        if (args.gradescope_autograder or args.classroom_template) and not building:
            raise ScenarioError("an autograder builds what students hand in: give the recipe (--build)")
        if args.program and args.each:
            raise ScenarioError("give --program or --each, not both")
        if args.each is not None and not programs:
            raise ScenarioError("--each names no program")
        if args.update and len(programs) > 1:
            raise ScenarioError("--update writes what one program did: give one program")
        if args.gradescope_visibility and args.gradescope is None:
            raise ScenarioError("--gradescope-visibility goes with --gradescope DIR")
        if args.jobs < 1:
            raise ScenarioError("--jobs takes a count of 1 or more")
        if not paths:
            raise ScenarioError("no scenario given")
        if not shutil.which("tmux"):
            raise ScenarioError("tmux is not installed: every run needs a tmux pane")
        scenarios = find_scenarios(paths)
        if args.program:
            programs = [args.program]
        if building:
            builder = make_builder(args, launcher)
            if args.gradescope_autograder or args.classroom_template:
                return write_autograders(args, builder, scenarios)
            for p in programs:
                if not Path(p).exists():
                    raise ScenarioError(f"{p}: no such file or folder to build")
        else:
            for p in programs:
                if not Path(p).is_file():
                    raise ScenarioError(f"{p}: no such program")
        pairs = make_pairs(programs, scenarios, args.programs, bool(args.each))
        paths = [Path(path).absolute() for path, _ in targets(args)]
        if len(set(paths)) < len(paths):
            raise ScenarioError("two reports would be written to the same file: give each its own")
        for path, what in targets(args):
            writable(path, what)
        if args.gradescope is not None:
            writable_folder(args.gradescope, "Gradescope results")
        windows = builder.recipe.system == "windows" if builder else \
            any(is_windows_program(p.program) for p in pairs)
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
        if builder:
            build_submissions(pairs, builder, work, limits, args.jobs)
            if builder.recipe.system == "" and any(p.runs == [] and is_windows_program(p.program) for p in pairs):
                launcher.prepare(True, say=print)  # a teacher's command built Windows programs
        run_batch(pairs, work, launcher, limits, args.jobs, 1 if args.update else None, done)
    except KeyboardInterrupt:
        stopping.set()
        print("con32-run: stopped", file=sys.stderr)
        return 130
    except (ScenarioError, LaunchError) as problem:
        print(f"con32-run: {problem}", file=sys.stderr)
        return 2
    except OSError as problem:
        print(f"con32-run: {problem.filename}: {problem.strerror}", file=sys.stderr)
        return 2
    finally:
        work.finish()
    if args.each:
        print()
        for line in table.printed(pairs):
            print(line)
    problems = write_reports(args, pairs)
    print(text.summary(pairs))
    for problem in problems:
        print(f"con32-run: {problem}", file=sys.stderr)
    if problems:
        return 2
    return 0 if all(p.passed for p in pairs) else 1


def make_builder(args, launcher) -> Builder:
    """The builder of --build or --build-command, with the con32 it builds against; refuses a
    machine without the recipe's tools before anything is built."""
    timeout = parse_duration(args.build_timeout, "--build-timeout")
    if args.build_command:
        recipe = Command(args.build_command)
        sdk = find_sdk(args.sdk, "", "--build-command") if recipe.needs_sdk or args.sdk else None
        return Builder(recipe, sdk, launcher, None, timeout)
    recipe = RECIPES[args.build]
    missing = missing_tools(recipe)
    if missing and not (args.gradescope_autograder or args.classroom_template):
        raise ScenarioError(f"--build {recipe.name} needs {', '.join(missing)}, which this machine lacks "
                            f"(Debian and Ubuntu: {' '.join(recipe.packages)})")
    return Builder(recipe, find_sdk(args.sdk, recipe.system, recipe.name, recipe.masm), launcher, None, timeout)


def build_submissions(pairs: List[Pair], builder: Builder, work: Work, limits, jobs: int) -> None:
    """Builds each submission once for all its scenarios, jobs at once, and gives each of its
    pairs the program, or, where it did not build, a failed run that says why."""
    builder.limits = limits
    submissions = list(dict.fromkeys((p.program, p.label) for p in pairs))

    def one(submission: Path, label: str) -> Built:
        folder = work.fresh(work.root / folder_name(label) / BUILD_FOLDER if label else work.root / BUILD_FOLDER)
        log = folder.with_name(BUILD_LOG)
        log.unlink(missing_ok=True)
        stem = folder_name(submission.stem if submission.is_file() else submission.name) or "program"
        return builder.build(submission, folder, log, stem)

    with ThreadPoolExecutor(max_workers=jobs) as executor:
        futures = [executor.submit(one, *s) for s in submissions]
        for (submission, label), future in zip(submissions, futures):
            built = future.result()
            title = label or submission.name
            if built.ok:
                print(f"BUILT {title} ({built.seconds:.1f} s)")
            else:
                print(f"DID NOT BUILD {title}")
                for line in built.messages:
                    print(f"    {line}")
            for pair in pairs:
                if pair.program != submission:
                    continue
                if built.ok:
                    pair.program = built.program
                else:
                    run = Run(started=False, seconds=built.seconds)
                    run.fail("did not build", *built.messages)
                    pair.runs = [run]
            sys.stdout.flush()
    print()


def write_autograders(args, builder: Builder, scenarios) -> int:
    from .autograder import AutograderError, classroom_template, gradescope_autograder
    try:
        if args.gradescope_autograder:
            gradescope_autograder(args.gradescope_autograder, builder, scenarios, say=print)
        if args.classroom_template:
            classroom_template(args.classroom_template, builder, scenarios, say=print)
    except AutograderError as problem:
        print(f"con32-run: {problem}", file=sys.stderr)
        return 2
    return 0


def targets(args) -> List[Tuple[str, str]]:
    """The files the reports asked for go to, each with what it holds."""
    named = [(args.csv if args.each else None, "table"), (args.junit, "JUnit report"),
             (args.json, "JSON report"), (args.html, "HTML report")]
    return [(path, what) for path, what in named if path is not None]


def write_reports(args, pairs: List[Pair]) -> List[str]:
    """Writes every report asked for, each from the same final verdicts; one that cannot be
    written does not keep the others from being written. Returns what could not be."""
    writers = {"table": lambda path: table.write_csv(pairs, path),
               "JUnit report": lambda path: junit.write(pairs, path),
               "JSON report": lambda path: records.write(pairs, path),
               "HTML report": lambda path: page.write(pairs, path)}
    jobs = [(path, what, writers[what]) for path, what in targets(args)]
    if args.gradescope is not None:
        jobs.append((gradescope.results_path(args.gradescope), "Gradescope results",
                     lambda _: gradescope.write(pairs, args.gradescope, args.gradescope_visibility or "visible")))
    problems = []
    for path, what, write in jobs:
        try:
            write(path)
            print(f"{what} written to {path}")
        except ScenarioError as problem:
            problems.append(str(problem))
    if jobs:
        print()
    return problems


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
