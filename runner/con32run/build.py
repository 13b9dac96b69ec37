"""Building what a student handed in (a source file, or a folder of one student's files) into the
program the scenarios run: a recipe for each kind of source courses hand in, each against an
installed con32, or a teacher's own command. Every tool runs in the box the programs run in,
with the submission's copy as the only folder it writes, under a time limit and limits on what
it writes, its memory and its processes: a source may name any path (%include, incbin,
INCLUDE, #include), and must reach neither the scenarios nor another submission nor the
grader's files."""

import difflib
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional, Sequence, Set, Tuple

from . import guard
from .confine import START_ERROR_FILE, confined
from .limits import Limits
from .objects import archive_names, defined_names, names, requested_entry
from .sdk import IMPORT_FOLDER, IMPORT_LIBRARIES, Sdk
from .text import show_size

# The build's folder in a submission's work folder, and the tools' messages beside it.
BUILD_FOLDER = "con32-run.build"
BUILD_LOG = "con32-run.build.log"

DEFAULT_TIMEOUT = 60.0  # seconds for the whole build of one submission
FILE_LIMIT = 64 << 20  # what a tool may write into one file, its messages included
MEMORY_LIMIT = 2 << 30
PROCESS_LIMIT = 256
MESSAGE_LINES = 20  # of a failed step's messages, what the reports show
MESSAGE_WIDTH = 300

# Folders of a submission that are no part of it: archive tools' and systems' own.
IGNORED = {"__MACOSX", ".git", ".svn", "__pycache__"}


class BuildFailed(Exception):
    """A submission that did not build; the lines say why, the tool's own words included (output:
    all the tool printed)."""

    def __init__(self, lines: List[str], output: str = ""):
        super().__init__(lines[0])
        self.lines, self.output = lines, output


@dataclass
class Built:
    """What the build of one submission gave: its program, or why there is none."""
    submission: Path
    program: Optional[Path] = None
    messages: List[str] = field(default_factory=list)
    seconds: float = 0.0

    @property
    def ok(self) -> bool:
        return self.program is not None


# --- The recipes ---------------------------------------------------------------------------

class Recipe:
    """How one kind of source becomes a program: each source compiled or assembled into an
    object, then the objects linked against con32. The link looks at what the objects define:
    main goes with the C runtime, _start or start without it."""
    name = ""
    system = ""  # "windows" or "linux"
    masm = False  # builds against con32.inc and con32.lib
    what = ""  # the sources, as a sentence names them
    sources_text = ""  # the sources, as the reference's table names them
    packages_note = ""
    suffixes: Tuple[str, ...] = ()
    tools: Tuple[str, ...] = ()
    # The packages that give the tools, on Debian 12 and Ubuntu 22.04 alike.
    packages: Tuple[str, ...] = ()

    def program_name(self, stem: str) -> str:
        return stem + (".exe" if self.system == "windows" else "")

    def compile(self, source: str, sdk: Sdk) -> Tuple[List[str], str]:
        """The command that makes the object of source (a path relative to the build's
        folder), and the object's path."""
        raise NotImplementedError

    def link(self, objects: List[str], folder: Path, sdk: Sdk, program: str) -> List[str]:
        raise NotImplementedError

    def objects(self, sources: List[str], sdk: Sdk, run, folder: Path) -> Tuple[List[str], Callable[[str], str]]:
        """Each source's object (run runs a tool), and how a name the linker reports is written
        in the sources."""
        objects = []
        for source in sources:
            command, obj = self.compile(source, sdk)
            run(command)
            objects.append(obj)
        return objects, self.written

    @staticmethod
    def written(name: str) -> str:
        """A name the linker reports, as the sources write it."""
        return name

    def operations(self, sdk: Sdk) -> Set[str]:
        """con32's operations by their C names (PutText): what its library defines."""
        if self.masm:
            library = sdk.root / "lib" / "con32.lib"
        else:
            library = (sdk.library(self.system) or sdk.root / "lib") / "libcon32.a"
        names = archive_names(library)
        if self.system == "windows":
            names = {n[1:] for n in names if n.startswith("_")}
        return {n for n in names if OPERATION.fullmatch(n)}

    def commands(self) -> List[Tuple[str, str]]:
        """The recipe's commands as the reference gives them, each with when it runs."""
        raise NotImplementedError


# A C function's name: con32's operations are written so (PutText), stdcall's with the size of
# their arguments (ExitProcess@4).
OPERATION = re.compile(r"[A-Z][A-Za-z0-9]*")
STDCALL = re.compile(r"[A-Za-z][A-Za-z0-9_]*@[0-9]+")


def naming(objects: List[str], folder: Path, known: Set[str]) -> Tuple[List[str], List[str]]:
    """The C names of objects assembled without --gprefix that are written with Windows'
    underscore (_PutText, _main, _ExitProcess@4) and those written without it (PutText, main,
    ExitProcess@4): con32's operations, main and stdcall names; others tell nothing."""
    with_underscore, without = {}, {}
    for obj in objects:
        defined, used = names(folder / obj)
        for name in sorted(defined | used):
            bare = name[1:] if name.startswith("_") else None
            if bare is not None and (bare in known or STDCALL.fullmatch(bare)):
                with_underscore[name] = True
            elif bare is None and (name in known or STDCALL.fullmatch(name)):
                without[name] = True
    return list(with_underscore), list(without)


def entry_point(names, candidates: Sequence[Tuple[str, str]]) -> Optional[str]:
    """The first (name as written, name in the object) of candidates that the objects define."""
    return next((symbol for written, symbol in candidates if symbol in names), None)


EACH = "each source"
WITH_MAIN = "the link, where the objects define main"
WITH_START = "the link, where they define _start or start"

NO_ENTRY = ("the program has no entry point: define main (global main, with the C runtime) or "
            "_start (without it)")


class Nasm(Recipe):
    """NASM sources: the link looks at the names the objects define."""
    what = "NASM source (.asm, .nasm)"
    suffixes = (".asm", ".nasm")
    MAIN = "main"  # main as the objects spell it
    STARTS: Tuple[Tuple[str, str], ...] = ()  # (as a source writes it, as the objects spell it)

    def link(self, objects, folder, sdk, program):
        names = set().union(*(defined_names(folder / o) for o in objects))
        library = f"-L{sdk.library(self.system)}"
        if self.MAIN in names:
            return self.with_runtime(objects, library, program)
        entry = entry_point(names, self.STARTS)
        if entry is None:
            raise BuildFailed([NO_ENTRY])
        return self.without_runtime(entry, objects, library, program)

    def with_runtime(self, objects, library, program) -> List[str]:
        raise NotImplementedError

    def without_runtime(self, entry, objects, library, program) -> List[str]:
        raise NotImplementedError


class NasmWin32(Nasm):
    name = "nasm-win32"
    system = "windows"
    sources_text = ("NASM (`.asm`, `.nasm`) naming C functions either way: as the object file holds them "
                    "(`extern _PutText`, `global _main`, `_ExitProcess@4`) or without the underscore "
                    "(`extern PutText`, `global main`)")
    tools = ("nasm", "i686-w64-mingw32-gcc")
    packages = ("nasm", "gcc-mingw-w64-i686")
    LINKER = "i686-w64-mingw32-gcc"
    # The entry points as the objects spell them, in either naming: --gprefix gives every name
    # the underscore of C names on Windows (start is _start, and _start is __start).
    MAIN = "_main"
    STARTS = (("_start", "__start"), ("start", "_start"))

    def compile(self, source, sdk, prefix: bool = False):
        obj = str(Path(source).with_suffix(".obj"))
        prefixed = ["--gprefix", "_"] if prefix else []
        return ["nasm", "-f", "win32", *prefixed, *includes(source, sdk), source, "-o", obj], obj

    def objects(self, sources, sdk, run, folder):
        """The sources assembled as they are; where they name C functions without Windows'
        underscore (PutText, main, ExitProcess@4), again with --gprefix _, which adds it. A
        program whose sources name them both ways is refused with the names of each way."""
        objects = []
        for source in sources:
            command, obj = self.compile(source, sdk)
            run(command)
            objects.append(obj)
        known = self.operations(sdk) | {"main"}
        with_underscore, without = naming(objects, folder, known)
        if with_underscore and without:
            raise BuildFailed([f"the sources name C functions both ways: {', '.join(with_underscore)} with the "
                               f"underscore of Windows' C names, {', '.join(without)} without it; write them all "
                               "one way (con32-run --help builds)"])
        if with_underscore:
            return objects, self.written_with_underscore
        for source in sources:
            run(self.compile(source, sdk, prefix=True)[0])
        return objects, self.written

    @staticmethod
    def written_with_underscore(name: str) -> str:
        """MinGW's linker names a C function without its underscore (PutText for _PutText)."""
        return "_" + name

    def with_runtime(self, objects, library, program):
        return [self.LINKER, "-static", *objects, library, "-lcon32", "-o", program]

    def without_runtime(self, entry, objects, library, program):
        return [self.LINKER, "-nostdlib", "-static", "-Wl,--subsystem,console", f"-Wl,-e,{entry}",
                *objects, library, "-lcon32", "-lkernel32", "-luser32", "-lgcc", "-o", program]

    def commands(self):
        return [(EACH, "nasm -f win32 -I{con32}/include/ SOURCE.asm -o SOURCE.obj"),
                ("again, where the sources name C functions without the underscore",
                 "nasm -f win32 --gprefix _ -I{con32}/include/ SOURCE.asm -o SOURCE.obj"),
                (WITH_MAIN, "i686-w64-mingw32-gcc -static OBJECTS -L{con32}/lib -lcon32 -o PROGRAM.exe"),
                (WITH_START, "i686-w64-mingw32-gcc -nostdlib -static -Wl,--subsystem,console -Wl,-e,ENTRY "
                             "OBJECTS -L{con32}/lib -lcon32 -lkernel32 -luser32 -lgcc -o PROGRAM.exe")]


class NasmLinux(Nasm):
    name = "nasm-linux"
    system = "linux"
    sources_text = "the same NASM sources"
    tools = ("nasm", "gcc")
    packages = ("nasm", "gcc-multilib")
    STARTS = (("_start", "_start"), ("start", "start"))

    def compile(self, source, sdk):
        obj = str(Path(source).with_suffix(".o"))
        return ["nasm", "-f", "elf32", *includes(source, sdk), source, "-o", obj], obj

    # No PIE: assembly names its data by absolute address.
    def with_runtime(self, objects, library, program):
        return ["gcc", "-m32", "-no-pie", *objects, library, "-lcon32", "-o", program]

    def without_runtime(self, entry, objects, library, program):
        # Without crt1.o, whose _start starts the C runtime, but with gcc's other start files:
        # the C library that con32 calls needs what crtbegin.o defines.
        crti, crtbegin, crtend, crtn = start_files()
        return ["gcc", "-m32", "-no-pie", "-nostartfiles", f"-Wl,-e,{entry}", crti, crtbegin, *objects,
                library, "-lcon32", crtend, crtn, "-o", program]

    def commands(self):
        return [(EACH, "nasm -f elf32 -I{con32}/include/ SOURCE.asm -o SOURCE.o"),
                (WITH_MAIN, "gcc -m32 -no-pie OBJECTS -L{con32}/lib -lcon32 -o PROGRAM"),
                (WITH_START + " (CRTI to CRTN: gcc's own start files but crt1.o, as "
                              "gcc -m32 -print-file-name=crti.o names them)",
                 "gcc -m32 -no-pie -nostartfiles -Wl,-e,ENTRY CRTI CRTBEGIN OBJECTS -L{con32}/lib -lcon32 "
                 "CRTEND CRTN -o PROGRAM")]


def start_files() -> List[str]:
    """gcc's start files for 32-bit programs but crt1.o, where gcc says they are."""
    found = []
    for name in ("crti.o", "crtbegin.o", "crtend.o", "crtn.o"):
        try:
            path = subprocess.run(["gcc", "-m32", f"-print-file-name={name}"], capture_output=True,
                                  text=True, timeout=30).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            path = ""
        found.append(path or name)
    return found


class MasmWin32(Recipe):
    @staticmethod
    def written(name: str) -> str:
        """_PutText and stdcall's _PutText@4, as PROTO names it: PutText."""
        return re.sub(r"@[0-9]+$", "", name[1:] if name.startswith("_") else name)

    name = "masm-win32"
    system = "windows"
    masm = True
    what = "MASM source (.asm)"
    sources_text = ("MASM syntax (`.asm`: `.386`, `.model flat`, `INCLUDE con32.inc`, `INVOKE`), "
                    "the entry point named by `END main`")
    packages_note = (" (asmc-linux: Debian 12's bookworm-backports; not in Ubuntu before 26.04, "
                     "so an autograder carries it)")
    suffixes = (".asm",)
    tools = ("asmc", "lld-link")
    packages = ("asmc-linux", "lld")

    def compile(self, source, sdk):
        obj = str(Path(source).with_suffix(".obj"))
        return ["asmc", "-q", "-coff", "-safeseh", f"-I{sdk.include}", f"-Fo{obj}", source], obj

    def link(self, objects, folder, sdk, program):
        command = ["lld-link", "/nologo", "/subsystem:console", f"/out:{program}", *objects,
                   str(sdk.root / "lib" / "con32.lib"),
                   *(str(sdk.root / IMPORT_FOLDER / name) for name in IMPORT_LIBRARIES)]
        if any(requested_entry(folder / o) for o in objects):
            return command  # END main: the object names its entry point itself
        names = set().union(*(defined_names(folder / o) for o in objects))
        for entry in ("main", "start"):
            if {f"_{entry}", f"_{entry}@0"} & names:
                return command + [f"/entry:{entry}"]
        raise BuildFailed(["the program has no entry point: end the source with END main (or the "
                           "name of its first procedure)"])

    def commands(self):
        return [(EACH, "asmc -q -coff -safeseh -I{con32}/include -FoSOURCE.obj SOURCE.asm"),
                ("the link (the entry point: END's label, else main or start as /entry)",
                 "lld-link /nologo /subsystem:console /out:PROGRAM.exe OBJECTS {con32}/lib/con32.lib "
                 "{con32}/lib/import/kernel32.lib {con32}/lib/import/user32.lib")]


class CppWin32(Recipe):
    @staticmethod
    def written(name: str) -> str:
        """A C++ name without its arguments (the linkers name C functions as C writes them)."""
        return name.split("(")[0]

    name = "cpp-win32"
    system = "windows"
    what = "C or C++ source (.c, .cpp, .cc, .cxx)"
    sources_text = ("C++ (`.cpp`, `.cc`, `.cxx`) and C (`.c`, compiled as C++: con32.h is a C++ "
                    "header), `#include <con32.h>`")
    suffixes = (".c", ".cpp", ".cc", ".cxx")
    tools = ("i686-w64-mingw32-g++",)
    packages = ("g++-mingw-w64-i686",)
    COMPILER: Tuple[str, ...] = ("i686-w64-mingw32-g++",)
    LINK_OPTIONS: Tuple[str, ...] = ("-static",)
    OBJECT = ".obj"

    def compile(self, source, sdk):
        obj = str(Path(source).with_suffix(self.OBJECT))
        return [*self.COMPILER, "-c", f"-I{sdk.include}", source, "-o", obj], obj

    def link(self, objects, folder, sdk, program):
        return [*self.COMPILER, *self.LINK_OPTIONS, *objects, f"-L{sdk.library(self.system)}",
                "-lcon32", "-o", program]

    def commands(self):
        compiler = " ".join(self.COMPILER)
        options = " ".join(self.LINK_OPTIONS)
        program = self.program_name("PROGRAM")
        return [(EACH, f"{compiler} -c -I{{con32}}/include SOURCE.cpp -o SOURCE{self.OBJECT}"),
                ("the link", f"{compiler} {options + ' ' if options else ''}OBJECTS -L{{con32}}/lib -lcon32 "
                             f"-o {program}")]


class CppLinux(CppWin32):
    name = "cpp-linux"
    system = "linux"
    sources_text = "the same C and C++ sources"
    tools = ("g++",)
    packages = ("g++-multilib",)
    COMPILER = ("g++", "-m32")
    LINK_OPTIONS = ()
    OBJECT = ".o"


RECIPES: Dict[str, Recipe] = {r.name: r for r in (NasmWin32(), MasmWin32(), CppWin32(), NasmLinux(), CppLinux())}


class Command(Recipe):
    """A teacher's own build command, run by sh in the build's folder (which holds the files
    handed in) with {sources}, {program} and {con32} replaced, each quoted for the shell."""
    name = "command"
    what = "file"
    system = ""  # known once it is built

    def __init__(self, command: str):
        self.command = command

    @property
    def needs_sdk(self) -> bool:
        return "{con32}" in self.command

    def program_name(self, stem: str) -> str:
        return stem

    def expanded(self, sources: List[str], program: str, sdk: Optional[Sdk]) -> List[str]:
        values = {"{sources}": " ".join(shlex.quote(s) for s in sources),
                  "{program}": shlex.quote(program),
                  "{con32}": shlex.quote(str(sdk.root)) if sdk else ""}
        text = self.command
        for placeholder, value in values.items():
            text = text.replace(placeholder, value)
        return ["sh", "-c", text]


def includes(source: str, sdk: Sdk) -> List[str]:
    """NASM's include path: the source's own folder (NASM looks in the current one), then
    con32's."""
    folder = str(Path(source).parent)
    return ([f"-I{folder}/"] if folder != "." else []) + [f"-I{sdk.include}/"]


# --- The files handed in ---------------------------------------------------------------------

def copy_submission(submission: Path, folder: Path, limit: int = FILE_LIMIT) -> None:
    """The files handed in, copied into the build's folder: regular files and folders (writable
    there, for the tools' objects), links as links (the box resolves them inside, where the
    grader's files are not); nothing else (a FIFO would block the copy). Raises BuildFailed
    when they hold more than limit bytes."""
    total = 0

    def copy_file(source: Path, target: Path) -> None:
        nonlocal total
        info = source.lstat()
        if stat.S_ISLNK(info.st_mode):
            os.symlink(os.readlink(source), target)
        elif stat.S_ISREG(info.st_mode):
            total += info.st_size
            if total > limit:
                raise BuildFailed([f"the files handed in hold more than {show_size(limit)}"])
            shutil.copyfile(source, target, follow_symlinks=False)
            os.chmod(target, 0o755 if info.st_mode & stat.S_IXUSR else 0o644)

    if submission.is_dir() and not submission.is_symlink():
        for base, folders, files in os.walk(submission):
            folders[:] = sorted(f for f in folders if f not in IGNORED)
            inside = folder / os.path.relpath(base, submission)
            inside.mkdir(mode=0o755, exist_ok=True)
            for name in sorted(files) + [f for f in folders if (Path(base) / f).is_symlink()]:
                copy_file(Path(base) / name, inside / name)
            folders[:] = [f for f in folders if not (Path(base) / f).is_symlink()]
    else:
        copy_file(submission, folder / submission.name)


def find_sources(folder: Path, suffixes: Sequence[str]) -> List[str]:
    """The sources of a recipe among the files handed in, relative to the build's folder: those
    nearest its top (a folder of files, or a repository that keeps them in src/), in name
    order."""
    found: Dict[int, List[str]] = {}
    for base, folders, files in os.walk(folder):
        folders[:] = sorted(f for f in folders if f not in IGNORED and not f.startswith("."))
        relative = Path(base).relative_to(folder)
        depth = len(relative.parts)
        for name in sorted(files):
            if name.lower().endswith(tuple(suffixes)) and not name.startswith(".") and \
                    (Path(base) / name).is_file() and not (Path(base) / name).is_symlink():
                found.setdefault(depth, []).append(str(relative / name))
    return found[min(found)] if found else []


def all_files(folder: Path) -> List[str]:
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file() or p.is_symlink())


# --- Running the tools -------------------------------------------------------------------------

def shown(argv: List[str]) -> str:
    return " ".join(shlex.quote(a) for a in argv)


def message_lines(text: str) -> List[str]:
    """The first lines of a tool's messages, as it printed them, indented under the verdict."""
    lines = [line.rstrip() for line in text.splitlines() if line.strip()]
    out = ["  " + (line if len(line) <= MESSAGE_WIDTH else line[:MESSAGE_WIDTH] + " ...")
           for line in lines[:MESSAGE_LINES]]
    if len(lines) > MESSAGE_LINES:
        out.append(f"  ... {len(lines) - MESSAGE_LINES} more lines")
    return out


class Builder:
    """Builds submissions with one recipe, each in a folder of its own."""

    def __init__(self, recipe: Recipe, sdk: Optional[Sdk], launcher, limits: Optional[Limits],
                 timeout: float = DEFAULT_TIMEOUT):
        self.recipe, self.sdk, self.launcher, self.limits, self.timeout = recipe, sdk, launcher, limits, timeout

    def build(self, submission: Path, folder: Path, log: Path, name: str) -> Built:
        """Builds the submission in folder (new and empty), the tools' messages into log."""
        started = time.monotonic()
        built = Built(submission)
        try:
            copy_submission(submission, folder)
            built.program = self.steps(folder, log, name, started + self.timeout)
        except BuildFailed as failure:
            built.messages = failure.lines
        except OSError as problem:
            built.messages = [f"the files handed in could not be copied: {problem.filename}: {problem.strerror}"]
        built.seconds = time.monotonic() - started
        return built

    def steps(self, folder: Path, log: Path, name: str, deadline: float) -> Path:
        recipe = self.recipe
        program = recipe.program_name(name)
        # A program handed in under the name the build writes is no program the build wrote.
        for stale in (folder / program, folder / (program + ".exe")):
            if stale.is_symlink() or stale.is_file():
                stale.unlink()
        if isinstance(recipe, Command):
            self.run(recipe.expanded(all_files(folder), program, self.sdk), folder, log, deadline)
        else:
            sources = find_sources(folder, recipe.suffixes)
            if not sources:
                handed = all_files(folder)
                listed = ", ".join(handed[:10]) + (", ..." if len(handed) > 10 else "") or "none"
                raise BuildFailed([f"no {recipe.what} among the files handed in ({listed})"])
            objects, written = recipe.objects(sources, self.sdk, lambda argv: self.run(argv, folder, log, deadline),
                                              folder)
            try:
                self.run(recipe.link(objects, folder, self.sdk, program), folder, log, deadline)
            except BuildFailed as failure:
                raise BuildFailed(missing_names(failure.output, written, folder, recipe, self.sdk) + failure.lines,
                                  failure.output) from None
        path = folder / program
        if isinstance(recipe, Command) and not path.exists() and (folder / (program + ".exe")).exists():
            path = folder / (program + ".exe")  # a Windows program named as such
        try:
            info = path.lstat()
        except OSError:
            raise BuildFailed([f"the build ended without writing the program {program}"]) from None
        if not stat.S_ISREG(info.st_mode):
            raise BuildFailed([f"the build left {program}, but not as a file"])
        return path

    def run(self, argv: List[str], folder: Path, log: Path, deadline: float) -> None:
        """Runs one tool in the box; raises BuildFailed with its messages when it fails."""
        private = tempfile.mkdtemp(prefix="con32-run-build-")
        guard.own(Path(private))
        group = launch = None
        try:
            read_only = [self.sdk.root] if self.sdk else []
            launch = self.launcher.tool(argv, folder, private, read_only)
            if self.limits:
                group = self.limits.group(MEMORY_LIMIT, PROCESS_LIMIT)
            command = confined(launch, FILE_LIMIT, group, PROCESS_LIMIT, private,
                               memory=None if group else MEMORY_LIMIT)
            with open(log, "ab") as out:
                out.write(f"$ {shown(argv)}\n".encode())
                out.flush()
                start = out.tell()
                process = subprocess.Popen(command, cwd=folder, env=dict(launch.environment, **guard.environment()),
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                           start_new_session=True)
                try:
                    status = process.wait(timeout=max(0.0, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    status = None
                finally:
                    try:
                        os.killpg(process.pid, signal.SIGKILL)  # and whatever it left running
                    except OSError:
                        pass
                    process.wait()
            text = read_log(log, start)
            not_started = read_log(Path(private) / START_ERROR_FILE, 0).strip()
        finally:
            if launch:
                launch.ended()
            if group:
                group.end()
            shutil.rmtree(private, ignore_errors=True)
            guard.disown(Path(private))
        if not_started:
            raise BuildFailed([f"{argv[0]} could not be started: {not_started}"])
        if status is None:
            raise BuildFailed([f"the build did not end within {self.timeout:g} s: {shown(argv)}",
                               *message_lines(text)])
        if status != 0:
            why = f"it wrote more than {show_size(FILE_LIMIT)}" if status in (128 + signal.SIGXFSZ, -signal.SIGXFSZ) \
                else f"status {status}"
            raise BuildFailed([f"{argv[0]} failed ({why}): {shown(argv)}", *message_lines(text)], text)


# What the linkers say of a name no object defines: GNU ld, and lld-link.
UNDEFINED = (re.compile(r"undefined reference to [`'\"]([^`'\"]+)['`\"]"), re.compile(r"undefined symbol: (\S+)"))
SEARCHED = (".asm", ".nasm", ".inc", ".mac", ".c", ".cpp", ".cc", ".cxx", ".h", ".hpp")
COMMENT = {".asm": ";", ".nasm": ";", ".inc": ";", ".mac": ";"}
INCLUDED = (".inc", ".mac", ".h", ".hpp")


def missing_names(output: str, written: Callable[[str], str], folder: Path, recipe: Recipe,
                  sdk: Optional[Sdk]) -> List[str]:
    """A line for each name the link found nowhere, as the sources write it: where they use it
    (file:line), and the con32 operation it may be a misspelling of."""
    found: Dict[str, None] = {}
    for pattern in UNDEFINED:
        for m in pattern.finditer(output):
            found.setdefault(written(m.group(1)), None)
    if not found:
        return []
    try:
        known = sorted(recipe.operations(sdk)) if sdk else []
    except OSError:
        known = []
    lines = []
    for name in found:
        places = uses(name, folder)
        where = f"{places}: " if places else ""
        near = nearest(name, known)
        lines.append(f"{where}{name} is defined nowhere" + (f": did you mean {near}?" if near else ""))
    return lines


def uses(name: str, folder: Path, most: int = 5) -> str:
    """Where the files handed in name name: "file:line, line; file:line"."""
    word = re.compile(r"(?<![\w@$?.])" + re.escape(name) + r"(?![\w@$?])")
    places: Dict[str, List[int]] = {}
    # The sources first, then the files they include.
    for relative in sorted(all_files(folder), key=lambda f: (Path(f).suffix.lower() in INCLUDED, f)):
        path = folder / relative
        if path.suffix.lower() not in SEARCHED or path.is_symlink():
            continue
        comment = COMMENT.get(path.suffix.lower(), "//")
        try:
            text = path.read_text(errors="replace")
        except OSError:
            continue
        for number, line in enumerate(text.splitlines(), 1):
            if word.search(line.split(comment, 1)[0]):
                places.setdefault(relative, []).append(number)
    shown = [f"{file}:{', '.join(map(str, lines[:most]))}" for file, lines in places.items()]
    return "; ".join(shown)


def nearest(name: str, known: List[str]) -> Optional[str]:
    """The con32 operation name may be a misspelling of (its case, a letter or two), written as
    name is (with the underscore where name has one)."""
    prefix = "_" if name.startswith("_") and name[1:2].isalpha() else ""
    bare = name[len(prefix):]
    if bare in known:
        return None
    same_case = [k for k in known if k.lower() == bare.lower()]
    close = same_case or difflib.get_close_matches(bare, known, n=1, cutoff=0.75)
    return prefix + close[0] if close else None


def read_log(path: Path, start: int, most: int = 1 << 16) -> str:
    try:
        with open(path, "rb") as f:
            f.seek(start)
            return f.read(most).decode("utf-8", errors="replace")
    except OSError:
        return ""


def missing_tools(recipe: Recipe) -> List[str]:
    return [tool for tool in recipe.tools if not shutil.which(tool)]
