"""con32-run's command line."""

import argparse
import os
import re
import signal
import shutil
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import List, Optional, Tuple

from . import __doc__ as package_doc
from . import __version__
from .batch import Pair, Work, folder_name, make_pairs, run_batch, shard
from .build import BUILD_FOLDER, BUILD_LOG, DEFAULT_TIMEOUT, RECIPES, Builder, Built, Command, missing_tools
from .journal import JOURNAL, Contents
from .limits import Limits
from . import guard
from .confine import PACKAGE_PARENT
from .grader import HOME, RUNS, readable_copy
from .plan import AsGrader, LaunchError, choose, is_windows_program
from .progress import Progress
from .reference import TOPICS, as_terminal_text
from .reporters import REPORTERS, gradescope, table, text
from .reporters.common import writable, writable_folder
from .results import Results, Run
from .run import stopping
from .scenario import find_scenarios
from .sdk import Sdk, find_sdk
from .text import ScenarioError, parse_duration
from .update import update
from .wineprefix import PrefixError, prepare

# What stops a batch from outside: its runs in progress end, and the reports are written.
STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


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
    for reporter in REPORTERS:
        if reporter.option == "--csv":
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
        raise ScenarioError(f"--shard takes I/N, the I-th of N parts from 1, such as 2/4: not {text!r}")
    return int(m.group(1)), int(m.group(2))


def fail(problem: Exception) -> int:
    if isinstance(problem, OSError):
        print(f"con32-run: {problem.filename}: {problem.strerror}", file=sys.stderr)
    else:
        print(f"con32-run: {problem}", file=sys.stderr)
    return 2


def main(argv: Optional[List[str]] = None) -> int:
    try:
        return conduct(argv)
    finally:
        guard.stop()  # whatever of the runs is still going ends with the runner


def conduct(argv: Optional[List[str]] = None) -> int:
    args = parser().parse_args(argv)
    if args.make_wine_prefix is not None:
        return make_wine_prefix(args.make_wine_prefix or args.wine_prefix)
    if args.check_box:
        launcher, line = choose(False, args.wine_prefix)
        print(line)
        return 0 if launcher else 1
    if args.merge:
        return merge(args)

    building = bool(args.build or args.build_command)
    programs, paths = split_each(args.each or [], building)
    paths = list(args.scenarios) + paths
    launcher = None
    builder: Optional[Builder] = None
    copies: List[Path] = []  # folders of the runner's own made for this batch, removed at its end
    mask = os.umask(0o022)
    os.umask(mask)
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
        if args.resume and not args.work:
            raise ScenarioError("--resume goes on with the batch of a --work folder: give it")
        part = parse_shard(args.shard) if args.shard else (1, 1)
        if not paths:
            raise ScenarioError("no scenario given")
        scenarios = find_scenarios(paths)
        if building:
            builder = make_builder(args, launcher)
            if args.gradescope_autograder or args.classroom_template:
                return write_autograders(args, builder, scenarios)  # nothing runs here
        if not shutil.which("tmux"):
            raise ScenarioError("tmux is not installed: every run needs a tmux pane")
        launcher, line = choose(args.no_sandbox, args.wine_prefix)
        if launcher is None:
            raise ScenarioError(line.split(": ", 1)[1])
        # From here on, what the batch starts ends with the runner, however the runner ends;
        # what an earlier runner that was killed left goes first.
        guard.sweep([Path(tempfile.gettempdir()), HOME / RUNS], [])
        guard.start(PACKAGE_PARENT)
        if builder:
            builder.launcher = launcher
        if args.program:
            programs = [args.program]
        for p in programs:
            if building and not Path(p).exists():
                raise ScenarioError(f"{p}: no such file or folder to build")
            if not building and not Path(p).is_file():
                raise ScenarioError(f"{p}: no such program")
        pairs = make_pairs(programs, scenarios, args.programs, bool(args.each), 1 if args.update else None)
        batch_pairs = len(pairs)
        pairs = shard(pairs, *part)
        check_reports(args, bool(args.each))
        windows = builder.recipe.system == "windows" if builder else \
            any(is_windows_program(p.program) for p in pairs)
        launcher.prepare(windows, say=print)
        as_grader = isinstance(launcher, AsGrader)
        if as_grader:
            os.umask(0o077)  # nothing the runner writes is the grader's user's to read
        work = Work(args.work, traversable=as_grader)
        if as_grader:
            readable_sdk(launcher, builder, copies)
            launcher.check([*[s.path for s in scenarios], *input_files(scenarios),
                            *dict.fromkeys(p.result.program for p in pairs)], work.root, [])
        if args.resume:
            resume(pairs, work)
        elif (work.root / JOURNAL).exists():
            # A new batch in the folder of an old one, whose verdicts stay beside it, once.
            (work.root / JOURNAL).replace(work.root / (JOURNAL + ".previous"))
        work.journal.begin([(p.result, *p.keys) for p in pairs], batch_pairs, part)
    except (ScenarioError, LaunchError, OSError) as problem:
        remove_copies(copies)
        os.umask(mask)
        return fail(problem)
    jobs = min(args.jobs, launcher.jobs_at_once or args.jobs)
    if not args.quiet:
        print(line)

    limits = Limits.detect()
    guard.sweep([], limits.parents.values())
    if not limits.version and not args.quiet:
        print(f"con32-run: {limits.why_not}")
    progress = Progress(quiet=args.quiet)
    progress.begin(sum(p.result.runs_wanted for p in pairs), sum(len(p.result.runs) for p in pairs))
    for pair in pairs:
        if not pair.pending:  # done before this runner started
            progress.pair_done(pair.result.passed, text.pair_lines(pair.result))

    def finished(pair: Pair, index: int, run: Run) -> None:
        if args.update:
            pair.result.updated = update(pair.scenario, run)
        work.journal.ran(pair.result, index, run.kept(), *pair.keys)
        progress.run_finished()

    def done(pair: Pair) -> None:
        progress.pair_done(pair.result.passed, text.pair_lines(pair.result))

    stopped = False
    previous = {s: signal.signal(s, stop_batch) for s in STOPPING_SIGNALS}
    try:
        if builder:
            build_submissions(pairs, builder, work, limits, jobs, progress, finished)
            if builder.recipe.system == "" and any(p.pending and is_windows_program(p.program) for p in pairs):
                launcher.prepare(True, say=print)  # a teacher's command built Windows programs
        run_batch([p for p in pairs if p.pending], work, launcher, limits, jobs, finished, done)
    except KeyboardInterrupt:
        stopping.set()
        stopped = True
    except (ScenarioError, LaunchError, OSError) as problem:
        progress.end()
        work.finish()
        return fail(problem)
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
        remove_copies(copies)
        os.umask(mask)
    progress.end()
    try:
        results = work.journal.read().results()
    except ScenarioError as problem:
        work.finish()
        return fail(problem)
    work.finish()
    if stopped:
        print("con32-run: stopped: the reports hold what had finished; --resume with the same --work "
              "runs the rest" if args.work else "con32-run: stopped", file=sys.stderr)
    status = report(args, results, labelled=bool(args.each))
    if stopped:
        return 130
    return status


def input_files(scenarios) -> List[Path]:
    """The files scenarios feed programs (stdin file PATH): the grader's, read by the runner."""
    return [Path(s.stdin[1]) for s in scenarios if s.stdin[0] == "file" and not s.stdin[1].startswith("/dev/")]


def readable_sdk(launcher: AsGrader, builder: Optional[Builder], copies: List[Path]) -> None:
    """The con32 a build reads, where the grader's user can read it: a copy of its files where
    the user cannot read them where they are (an autograder keeps them in its own folder)."""
    if not builder or not builder.sdk or not builder.recipe.system:
        return
    needed = builder.sdk.needs(builder.recipe.system, builder.recipe.masm)
    if launcher.unreadable(needed):
        copy = readable_copy(needed, builder.sdk.root)
        copies.append(copy)
        builder.sdk = Sdk(copy)


def remove_copies(copies: List[Path]) -> None:
    for copy in copies:
        shutil.rmtree(copy, ignore_errors=True)
    copies.clear()


def stop_batch(signum, frame) -> None:
    """SIGINT, SIGTERM or SIGHUP: the batch stops as after Ctrl+C."""
    raise KeyboardInterrupt


def resume(pairs: List[Pair], work: Work) -> None:
    """Gives each pair the runs of an earlier start of the batch that finished for it as it is
    now; the rest runs."""
    if not (work.root / JOURNAL).exists():
        raise ScenarioError(f"{work.root}: --resume finds no journal of a batch there")
    contents = work.journal.read()
    for pair in pairs:
        found = contents.finished(pair.result, *pair.keys)
        runs = []
        while len(runs) in found and len(runs) < pair.result.runs_wanted:
            runs.append(found[len(runs)])
        if runs and not runs[0].started:
            runs = runs[:1]  # it did not build: its one verdict
            pair.result.runs_wanted = 1
        pair.result.runs = runs


def check_reports(args, labelled: bool) -> None:
    """Refuses, before any run, a report that could not be written afterwards."""
    wanted = [(r, r.target(args)) for r in asked_reporters(args, labelled)]
    paths = [Path(target).absolute() for r, target in wanted if not r.folder]
    if len(set(paths)) < len(paths):
        raise ScenarioError("two reports would be written to the same file: give each its own")
    for reporter, target in wanted:
        (writable_folder if reporter.folder else writable)(target, reporter.what)


def asked_reporters(args, labelled: bool):
    """The reporters asked for: each whose option was given, the table only for a batch of
    several programs (--each)."""
    return [r for r in REPORTERS if r.target(args) is not None and (r.option != "--csv" or labelled)]


def report(args, results: Results, labelled: bool) -> int:
    """The table (for a batch of several programs), every report asked for, and the summary;
    a report that cannot be written does not keep the others from being written."""
    if labelled and not args.quiet:
        print()
        for line in table.printed(results):
            print(line)
    problems = []
    jobs = asked_reporters(args, labelled)
    for reporter in jobs:
        try:
            reporter.write(results, reporter.target(args), args)
            if not args.quiet:
                print(f"{reporter.what} written to {reporter.path(args)}")
        except ScenarioError as problem:
            problems.append(str(problem))
    if jobs and not args.quiet:
        print()
    print(text.summary(results))
    for problem in problems:
        print(f"con32-run: {problem}", file=sys.stderr)
    if problems:
        return 2
    return 0 if results.complete and all(r.passed for r in results) else 1


def merge(args) -> int:
    """--merge: the reports of several batches' (or shards') journals, as one batch's."""
    try:
        folders = [Path(d) for d in args.merge]
        journals = []
        for folder in folders:
            if not (folder / JOURNAL).is_file():
                raise ScenarioError(f"{folder}: no con32-run journal there (a --work folder of a batch)")
            journals.append(folder / JOURNAL)
        contents = Contents.read(journals)
        missing = contents.missing_shards()
        if missing:
            raise ScenarioError(f"the journals given lack the batch's parts {', '.join(missing)}: give the "
                                "--work folder of each part")
        results = contents.results()
        labelled = any(r.label for r in results)
        check_reports(args, labelled)
    except (ScenarioError, OSError) as problem:
        return fail(problem)
    return report(args, results, labelled)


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


def build_submissions(pairs: List[Pair], builder: Builder, work: Work, limits, jobs: int,
                      progress: Progress, finished) -> None:
    """Builds each submission that has runs to go, once for all its scenarios, jobs at once,
    and gives each of its pairs the program, or, where it did not build, its one run: a failed
    one that says why (journaled as any run)."""
    builder.limits = limits
    submissions = list(dict.fromkeys((p.result.program, p.label) for p in pairs if p.pending))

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
                progress.say([f"BUILT {title} ({built.seconds:.1f} s)"])
            else:
                progress.say([f"DID NOT BUILD {title}"] + [f"    {line}" for line in built.messages])
            for pair in pairs:
                if pair.result.program != submission or not pair.pending:
                    continue
                if built.ok:
                    pair.built = built.program
                else:
                    run = Run(started=False, seconds=built.seconds)
                    run.fail("did not build", *built.messages)
                    progress.fewer(pair.result.runs_wanted - 1)
                    pair.result.runs_wanted = 1
                    finished(pair, 0, run)
                    pair.result.runs = [run]
                    progress.pair_done(False, text.pair_lines(pair.result, messages_above=True))
    progress.say([""])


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
    except (PrefixError, LaunchError, OSError) as problem:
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
