"""What a teacher uploads or commits to grade an assignment where students hand in source, made
from the assignment's scenarios and a recipe: a Gradescope autograder (a zip) and a GitHub
Classroom template repository. Each carries everything grading needs besides the packages its
set-up installs: con32-run as one file, the con32 files the recipe builds against, the
scenarios, and for MASM the assembler's package (Ubuntu 22.04 has none)."""

import glob
import os
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import zipfile
from pathlib import Path
from typing import Callable, Dict, List, Tuple

from .build import Builder
from .errors import RunnerError
from .recipes import BuildCommand, Recipe
from .onefile import write_one_file
from .reporters.common import show_points
from .scenario import Scenario
from .sdk import IMPORT_FOLDER

# MASM's assembler: Debian 12 has it in its backports suite, Ubuntu only from 26.04. Its package
# needs nothing but libc6 (>= 2.34; Ubuntu 22.04 has 2.35), so an autograder carries it.
ASMC_PACKAGE = "asmc-linux"
APT_CACHE = "/var/cache/apt/archives"
WINE_PACKAGES = ("wine", "wine64", "wine32:i386")
RUN_PACKAGES = ("python3", "tmux", "bubblewrap")


class AutograderError(RunnerError):
    """An autograder that cannot be made; the message says why and what to do."""


# --- What an autograder carries ---------------------------------------------------------------

def carried_sdk_files(builder: Builder) -> List[Tuple[Path, str]]:
    """(file, its path under con32/) of each con32 file the recipe builds against."""
    sdk, recipe = builder.sdk, builder.recipe
    if sdk is None:
        return []
    if isinstance(recipe, BuildCommand):  # a teacher's command may use any of them
        files = [p for pattern in ("include/*", "lib/*.a", "lib/*.lib", f"{IMPORT_FOLDER}/*.lib",
                                   "lib/i386-linux-gnu/*.a")
                 for p in sorted(sdk.root.glob(pattern)) if p.is_file()]
        return [(p, str(p.relative_to(sdk.root)).replace("lib/i386-linux-gnu/", "lib/")) for p in files]
    out = []
    for path in sdk.needs(recipe.system, recipe.masm):
        relative = path.relative_to(sdk.root)
        if relative.parts[0] == "lib" and path.name == "libcon32.a":
            relative = Path("lib", path.name)  # a multiarch folder becomes lib/
        out.append((path, str(relative)))
    return out


def scenario_files(scenarios: List[Scenario]) -> List[Tuple[Path, str]]:
    """(file, its path under the scenarios' folder) of each scenario and each input file one
    reads (stdin file PATH, beside it)."""
    out = []
    for s in scenarios:
        out.append((s.path, s.path.name))
        if s.stdin[0] == "file":
            path = Path(s.stdin[1])
            if str(path).startswith("/dev/"):
                continue
            try:
                relative = path.resolve().relative_to(s.path.resolve().parent)
            except ValueError:
                raise AutograderError(f"{s.path}: its input file {path} is outside its folder: an "
                                      "autograder carries the files beside the scenarios") from None
            if not path.is_file():
                raise AutograderError(f"{s.path}: its input file {path} does not exist")
            out.append((path, str(relative)))
    return out


def asmc_package(say: Callable[[str], None]) -> Path:
    """asmc-linux's .deb: from apt's cache, else downloaded by apt (from the backports suite
    the set-up of a con32 machine adds)."""
    cached = sorted(glob.glob(os.path.join(APT_CACHE, f"{ASMC_PACKAGE}_*.deb")))
    if cached:
        return Path(cached[-1])
    folder = Path(tempfile.mkdtemp(prefix="con32-run-asmc-"))
    say(f"downloading {ASMC_PACKAGE}'s package with apt-get download")
    result = subprocess.run(["apt-get", "download", ASMC_PACKAGE], cwd=folder, capture_output=True, text=True)
    found = sorted(folder.glob(f"{ASMC_PACKAGE}_*.deb"))
    if result.returncode != 0 or not found:
        raise AutograderError(f"the autograder of masm-win32 carries {ASMC_PACKAGE}'s package, and this "
                              f"machine has none to carry (not in {APT_CACHE}; apt-get download said: "
                              f"{(result.stderr or result.stdout).strip() or 'nothing'}). Debian 12 has it in "
                              f"bookworm-backports: add that suite to apt's sources and try again")
    return found[-1]


# --- The set-up's packages ---------------------------------------------------------------------

def windows_programs(recipe: Recipe) -> bool:
    return recipe.system in ("windows", "")  # a teacher's command may make either


def packages(recipe: Recipe, boxed: bool) -> List[str]:
    """What grading needs from the system, by the same names on Ubuntu 22.04 and Debian 12."""
    own = [p for p in recipe.packages if p != ASMC_PACKAGE]
    run = [p for p in RUN_PACKAGES if boxed or p != "bubblewrap"]
    return [*run, *own, *(WINE_PACKAGES if windows_programs(recipe) else ())]


def install_lines(recipe: Recipe, sudo: str, carried: str, boxed: bool = True) -> List[str]:
    """The shell lines that install what grading needs on Ubuntu 22.04 or Debian 12, as root
    (sudo: "sudo " where the user is not root); carried is where the carried packages are, and
    boxed whether the runs go in the box (bubblewrap)."""
    lines = []
    if windows_programs(recipe):
        lines += ["# Wine's 32-bit part (wine32) runs 32-bit Windows programs.",
                  f"{sudo}dpkg --add-architecture i386"]
    lines += [f"{sudo}apt-get update"]
    what = {"nasm": "NASM", "gcc-mingw-w64-i686": "MinGW's C compiler and linker",
            "g++-mingw-w64-i686": "MinGW's C and C++ compilers", "gcc-multilib": "gcc for 32-bit programs",
            "g++-multilib": "gcc and g++ for 32-bit programs", "lld": "lld-link"}
    build = [what[p] for p in recipe.packages if p in what]
    runs = "Python, tmux and bubblewrap (the box)" if boxed else "Python and tmux"
    lines += [f"# Every run: {runs}.",
              f"# The build ({recipe.name}): {', '.join(build)}." if build else
              "# The build: add the packages your build command needs to the line below.",
              "# The names are the same on Ubuntu 22.04 and Debian 12.",
              f"{sudo}apt-get install -y --no-install-recommends {' '.join(packages(recipe, boxed))}"]
    if ASMC_PACKAGE in recipe.packages:
        lines += ["# asmc, MASM's assembler: in Debian 12 only in bookworm-backports and in Ubuntu only",
                  "# from 26.04, so the package is carried here; it needs nothing but libc6 (>= 2.34).",
                  f"{sudo}apt-get install -y --no-install-recommends {carried}/{ASMC_PACKAGE}_*.deb"]
    return lines


# --- Gradescope ------------------------------------------------------------------------------

def build_options(builder: Builder, sdk_folder: str) -> str:
    """The runner's build options, as the scripts give them (sdk_folder as the shell reads it)."""
    recipe = builder.recipe
    if isinstance(recipe, BuildCommand):
        option = f"--build-command {shlex.quote(recipe.command)}"
    else:
        option = f"--build {recipe.name}"
    timeout = f" --build-timeout {builder.timeout:g}s" if builder.timeout != 60 else ""
    sdk = f" --sdk {sdk_folder}" if builder.sdk else ""
    return option + timeout + sdk


def gradescope_setup(builder: Builder) -> str:
    recipe = builder.recipe
    lines = [
        "#!/usr/bin/env bash",
        "# Gradescope runs this once, as root, when it builds the autograder's image (Ubuntu 22.04),",
        "# with the autograder's zip unpacked in /autograder/source: it installs what grading needs.",
        f"# Made by con32-run for the recipe {recipe.name}; it works on Debian 12 as well.",
        "set -euo pipefail",
        "export DEBIAN_FRONTEND=noninteractive",
        'source_dir=${AUTOGRADER_ROOT:-/autograder}/source',
        *install_lines(recipe, "", '"$source_dir"/packages'),
        "# con32-run, and the autograder's files, shut to every user but root: where the container",
        "# refuses con32-run's box, what students hand in runs as a user of con32-run's own.",
        'install -m 700 "$source_dir/con32-run" /usr/local/bin/con32-run',
        'chmod -R go-rwx "$source_dir"',
    ]
    if windows_programs(recipe):
        lines += ["# The Wine prefix of the runs (the box's, or that user's where there is no box), made",
                  "# once here instead of in every submission's run.",
                  "con32-run --make-wine-prefix"]
    return "\n".join(lines) + "\n"


RUN_AUTOGRADER = r'''#!/usr/bin/env bash
# Gradescope runs this for each submission, as root, in a container of its own: the student's
# files in /autograder/submission, and the results wanted in /autograder/results/results.json.
# con32-run builds the files handed in against the con32 files in source/con32, runs the
# program against the scenarios in source/scenarios, and writes the results; a submission that
# does not build gets the assembler's or compiler's messages under each scenario. The builds and
# the programs run in con32-run's box, or where the container refuses the box (Gradescope's
# do), as a user of con32-run's own, to whom everything under /autograder is shut.
# AUTOGRADER_ROOT names another folder laid out the same way, for trying the autograder out.
set -uo pipefail
root=${AUTOGRADER_ROOT:-/autograder}
source_dir=$root/source
results=$root/results
mkdir -p "$results"
chmod go-rwx "$root" "$source_dir" "$results"

# Only con32-run's results count: whatever is there now goes, con32-run writes its own
# elsewhere, and they are moved here only when it ended as it ends a grading (status 0: all
# passed, 1: some failed). Anything else (it could not begin, or it was killed) gives the
# student a record that says the submission could not be graded, with no points.
rm -f "$results/results.json"
staged=$(mktemp -d)
con32-run @BUILD@ --program "$root/submission" \
  --gradescope "$staged" "$source_dir/scenarios" 2>"$staged/errors"
status=$?
cat "$staged/errors" >&2
if { [ "$status" -eq 0 ] || [ "$status" -eq 1 ]; } && [ -s "$staged/results.json" ]; then
  mv "$staged/results.json" "$results/results.json"
else
  python3 - "$staged/errors" "$results/results.json" "$status" <<'PYTHON'
import json, sys
why = open(sys.argv[1], errors="replace").read().strip() or f"con32-run ended with status {sys.argv[3]}"
with open(sys.argv[2], "w") as f:
    json.dump({"score": 0, "output": "This submission could not be graded:\n" + why,
               "output_format": "text", "tests": []}, f, indent=2)
PYTHON
fi
rm -rf "$staged"
exit 0
'''


def run_autograder(builder: Builder) -> str:
    return RUN_AUTOGRADER.replace("@BUILD@", build_options(builder, '"$source_dir/con32"'), 1)


def carried(builder: Builder, scenarios: List[Scenario], say) -> Dict[str, Path]:
    """Every file an autograder carries besides its scripts and con32-run, by its path in it."""
    files = {f"scenarios/{name}": path for path, name in scenario_files(scenarios)}
    files.update({f"con32/{name}": path for path, name in carried_sdk_files(builder)})
    if ASMC_PACKAGE in builder.recipe.packages:
        deb = asmc_package(say)
        files[f"packages/{deb.name}"] = deb
    return files


def gradescope_autograder(target: str, builder: Builder, scenarios: List[Scenario], say) -> None:
    """The autograder's zip: setup.sh, run_autograder, con32-run, scenarios/, con32/ and, for
    MASM, packages/."""
    files = carried(builder, scenarios, say)
    folder = Path(tempfile.mkdtemp(prefix="con32-run-autograder-"))
    try:
        one_file = folder / "con32-run"
        write_one_file(one_file)
        try:
            with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                scripts = (("setup.sh", gradescope_setup(builder)), ("run_autograder", run_autograder(builder)))
                for name, text in scripts:
                    add(z, name, text.encode(), executable=True)
                add(z, "con32-run", one_file.read_bytes(), executable=True)
                for name, path in sorted(files.items()):
                    add(z, name, path.read_bytes())
        except OSError as problem:
            raise AutograderError(f"{target}: cannot write the autograder: {problem.strerror}") from None
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    say(f"Gradescope autograder written to {target}: upload it as the assignment's autograder "
        f"({len(scenarios)} scenarios, {show_points(sum(s.points for s in scenarios))} points)")


def add(z: zipfile.ZipFile, name: str, data: bytes, executable: bool = False) -> None:
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.external_attr = ((0o755 if executable else 0o644) | stat.S_IFREG) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, data)


# --- GitHub Classroom ----------------------------------------------------------------------------

def step_id(name: str) -> str:
    """A scenario's name as a step's id (and, upper case, in its result's variable)."""
    word = re.sub(r"[^A-Za-z0-9_]", "_", name).lower()
    return word if re.match(r"[a-z_]", word) else f"s_{word}"


def classroom_workflow(builder: Builder, scenarios: List[Scenario]) -> str:
    recipe = builder.recipe
    install = "\n".join("          " + line for line in install_lines(recipe, "sudo ", "./tools/packages", False)
                        if not line.startswith("#"))
    lines = [
        "# GitHub Classroom: grades each push to a student's repository with con32-run, which builds the",
        f"# student's source ({recipe.name}) against the con32 files in tools/con32 and runs it against the",
        "# scenarios in tests/. One step a scenario, each worth the scenario's points: a step scores when",
        "# con32-run exits with 0; a source that does not build shows the assembler's or compiler's",
        "# messages in the step's log. Made by con32-run.",
        "#",
        "# The runs go without the box (--no-sandbox): the job's machine is made for this one push of",
        "# the student's own repository, and a student who can change the program can change this file.",
        "name: Autograding Tests",
        "on: [push, workflow_dispatch, repository_dispatch]",
        "permissions:",
        "  checks: write",
        "  actions: read",
        "  contents: read",
        "jobs:",
        "  run-autograding-tests:",
        "    runs-on: ubuntu-22.04",
        "    if: github.actor != 'github-classroom[bot]'",
        "    steps:",
        "      - name: Checkout code",
        "        uses: actions/checkout@v4",
        "      - name: Install the tools",
        "        run: |",
        install,
    ]
    if windows_programs(recipe):
        lines += ["      - name: Wine prefix",
                  "        run: python3 tools/con32-run --make-wine-prefix ~/.wine  # once, before the timed runs"]
    build = build_options(builder, "tools/con32")
    ids = []
    for s in scenarios:
        ids.append(step_id(s.name))
        lines += [f"      - name: {s.name}",
                  f"        id: {ids[-1]}",
                  "        uses: classroom-resources/autograding-command-grader@v1",
                  "        with:",
                  f"          test-name: {s.name}",
                  f"          command: python3 tools/con32-run --no-sandbox {build} --program . "
                  f"{shlex.quote('tests/' + s.path.name)}",
                  "          timeout: 5",
                  f"          max-score: {show_points(s.points)}"]
    lines += ["      - name: Autograding Reporter",
              "        uses: classroom-resources/autograding-grading-reporter@v1",
              "        env:"]
    lines += [f'          {i.upper()}_RESULTS: "${{{{steps.{i}.outputs.result}}}}"' for i in ids]
    lines += ["        with:", f"          runners: {','.join(ids)}"]
    return "\n".join(lines) + "\n"


def classroom_template(target: str, builder: Builder, scenarios: List[Scenario], say) -> None:
    """The template repository: .github/workflows/classroom.yml, tests/ (the scenarios),
    tools/con32-run, tools/con32/ and, for MASM, tools/packages/. The folder must be new or
    empty: con32-run writes over nothing."""
    root = Path(target)
    if root.exists() and (not root.is_dir() or any(root.iterdir())):
        raise AutograderError(f"{target}: --classroom-template writes a new template repository: give a new "
                              "or empty folder (con32-run writes over nothing)")
    files = carried(builder, scenarios, say)
    try:
        workflow = root / ".github" / "workflows" / "classroom.yml"
        workflow.parent.mkdir(parents=True, exist_ok=True)
        workflow.write_text(classroom_workflow(builder, scenarios))
        (root / "tools").mkdir(exist_ok=True)
        write_one_file(root / "tools" / "con32-run")
        for name, path in files.items():
            top, rest = name.split("/", 1)
            place = root / ("tests" if top == "scenarios" else "tools/" + top) / rest
            place.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, place)
    except OSError as problem:
        raise AutograderError(f"{problem.filename or target}: cannot write the template: {problem.strerror}") from None
    say(f"GitHub Classroom template written to {target}: commit it as the assignment's template "
        f"repository, with the starting source the students get")
