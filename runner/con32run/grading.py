"""A batch, conducted: prepared (its scenarios and programs, the builder, the confinement, the
work folder and its journal), resumed where it was stopped, built, run and reported. The
command line (cli.py) checks the options and hands them over."""

import os
import shutil
import signal
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import List, Optional, Tuple

from .errors import RunnerError
from . import guard, reporters
from .batch import Pair, Work, folder_name, make_pairs, run_batch, shard
from .build import BUILD_FOLDER, BUILD_LOG, Builder, Built
from .confine import PACKAGE_PARENT
from .grader import HOME, RUNS, readable_copy
from .journal import JOURNAL, Contents
from .limits import Limits
from .launchers import AsGrader, choose, is_windows_program
from .progress import Progress
from .recipes import RECIPES, BuildCommand, missing_tools
from .reporters import printed, table
from .results import Results, Run
from .run import stopping
from .scenario import find_scenarios
from .sdk import Sdk, find_sdk
from .text import parse_duration
from .update import update

# What stops a batch from outside: its runs in progress end, and the reports are written.
STOPPING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def fail(problem: Exception) -> int:
    """What went wrong, on stderr; the status of a batch that could not be done."""
    if isinstance(problem, OSError):
        print(f"con32-run: {problem.filename}: {problem.strerror}", file=sys.stderr)
    else:
        print(f"con32-run: {problem}", file=sys.stderr)
    return 2


class Grading:
    """One batch: the programs (or submissions) against the scenarios of paths, the part of
    the batch this runner runs, with the options the command line checked."""

    def __init__(self, args, programs: List[str], paths: List[str], part: Tuple[int, int]):
        self.args, self.programs, self.paths, self.part = args, programs, paths, part
        self.building = bool(args.build or args.build_command)
        self.launcher = None
        self.line = ""  # how programs are confined, as the batch says it
        self.builder: Optional[Builder] = None
        self.copies: List[Path] = []  # folders of the runner's own made for this batch, removed at its end
        self.mask = os.umask(0o022)
        os.umask(self.mask)

    def conduct(self) -> int:
        try:
            if self.prepare():
                return write_autograders(self.args, self.builder, self.scenarios)  # nothing runs here
        except (RunnerError, OSError) as problem:
            self.end()
            return fail(problem)
        return self.run()

    def end(self) -> None:
        remove_copies(self.copies)
        os.umask(self.mask)

    def prepare(self) -> bool:
        """Everything before the first build or run, refused before any starts; whether the
        batch only writes autograders."""
        args = self.args
        self.scenarios = scenarios = find_scenarios(self.paths)
        if self.building:
            self.builder = make_builder(args, None)
            if args.gradescope_autograder or args.classroom_template:
                return True
        if not shutil.which("tmux"):
            raise RunnerError("tmux is not installed: every run needs a tmux pane")
        self.launcher, self.line = launcher, line = choose(args.no_sandbox, args.wine_prefix)
        if launcher is None:
            raise RunnerError(line.split(": ", 1)[1])
        # From here on, what the batch starts ends with the runner, however the runner ends;
        # what an earlier runner that was killed left goes first.
        guard.sweep([Path(tempfile.gettempdir()), HOME / RUNS], [])
        guard.start(PACKAGE_PARENT)
        builder = self.builder
        if builder:
            builder.launcher = launcher
        programs = [args.program] if args.program else self.programs
        for p in programs:
            if self.building and not Path(p).exists():
                raise RunnerError(f"{p}: no such file or folder to build")
            if not self.building and not Path(p).is_file():
                raise RunnerError(f"{p}: no such program")
        pairs = make_pairs(programs, scenarios, args.programs, bool(args.each), 1 if args.update else None)
        batch_pairs = len(pairs)
        self.pairs = pairs = shard(pairs, *self.part)
        reporters.check(args, bool(args.each))
        windows = builder.recipe.system == "windows" if builder else \
            any(is_windows_program(p.program) for p in pairs)
        launcher.prepare(windows, say=print)
        as_grader = isinstance(launcher, AsGrader)
        if as_grader:
            os.umask(0o077)  # nothing the runner writes is the grader's user's to read
        self.work = work = Work(args.work, traversable=as_grader)
        if as_grader:
            readable_sdk(launcher, builder, self.copies)
            launcher.check([*[s.path for s in scenarios], *input_files(scenarios),
                            *dict.fromkeys(p.result.program for p in pairs)], work.root, [])
        if args.resume:
            resume(pairs, work)
        elif (work.root / JOURNAL).exists():
            # A new batch in the folder of an old one, whose verdicts stay beside it, once.
            (work.root / JOURNAL).replace(work.root / (JOURNAL + ".previous"))
        work.journal.begin([(p.result, *p.keys) for p in pairs], batch_pairs, self.part)
        return False

    def run(self) -> int:
        """The builds and runs, then the reports: what had finished, where the batch was stopped."""
        args, pairs, work, launcher, builder = self.args, self.pairs, self.work, self.launcher, self.builder
        jobs = min(args.jobs, launcher.jobs_at_once or args.jobs)
        if not args.quiet:
            print(self.line)
        limits = Limits.detect()
        guard.sweep([], limits.parents.values())
        if not limits.version and not args.quiet:
            print(f"con32-run: {limits.why_not}")
        progress = Progress(quiet=args.quiet)
        progress.begin(sum(p.result.runs_wanted for p in pairs), sum(len(p.result.runs) for p in pairs))
        for pair in pairs:
            if not pair.pending:  # done before this runner started
                progress.pair_done(pair.result.passed, printed.verdict_lines(pair.result))

        def finished(pair: Pair, index: int, run: Run) -> None:
            if args.update:
                pair.result.updated = update(pair.scenario, run)
            work.journal.ran(pair.result, index, run.kept(), *pair.keys)
            progress.run_finished()

        def done(pair: Pair) -> None:
            progress.pair_done(pair.result.passed, printed.verdict_lines(pair.result))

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
        except (RunnerError, OSError) as problem:
            progress.end()
            work.finish()
            return fail(problem)
        finally:
            for s, handler in previous.items():
                signal.signal(s, handler)
            self.end()
        progress.end()
        try:
            results = work.journal.read().results()
        except RunnerError as problem:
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
        raise RunnerError(f"{work.root}: --resume finds no journal of a batch there")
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


def report(args, results: Results, labelled: bool) -> int:
    """The table (for a batch of several programs), every report asked for, and the summary;
    a report that cannot be written does not keep the others from being written."""
    if labelled and not args.quiet:
        print()
        for line in table.printed(results):
            print(line)
    written, problems = reporters.write(args, results, labelled)
    if not args.quiet:
        for line in written:
            print(line)
        if written or problems:
            print()
    print(printed.summary(results))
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
                raise RunnerError(f"{folder}: no con32-run journal there (a --work folder of a batch)")
            journals.append(folder / JOURNAL)
        contents = Contents.read(journals)
        missing = contents.missing_shards()
        if missing:
            raise RunnerError(f"the journals given lack the batch's parts {', '.join(missing)}: give the "
                              "--work folder of each part")
        results = contents.results()
        labelled = any(r.label for r in results)
        reporters.check(args, labelled)
    except (RunnerError, OSError) as problem:
        return fail(problem)
    return report(args, results, labelled)


def make_builder(args, launcher) -> Builder:
    """The builder of --build or --build-command, with the con32 it builds against; refuses a
    machine without the recipe's tools before anything is built."""
    timeout = parse_duration(args.build_timeout, "--build-timeout", RunnerError)
    if args.build_command:
        recipe = BuildCommand(args.build_command)
        sdk = find_sdk(args.sdk, "", "--build-command") if recipe.needs_sdk or args.sdk else None
        return Builder(recipe, sdk, launcher, None, timeout)
    recipe = RECIPES[args.build]
    missing = missing_tools(recipe)
    if missing and not (args.gradescope_autograder or args.classroom_template):
        raise RunnerError(f"--build {recipe.name} needs {', '.join(missing)}, which this machine lacks "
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
                    progress.pair_done(False, printed.verdict_lines(pair.result, messages_above=True))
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


def check_box(wine_prefix: Optional[str]) -> int:
    """--check-box: how programs would be confined here, as a batch would say it."""
    launcher, line = choose(False, wine_prefix)
    print(line)
    return 0 if launcher else 1
