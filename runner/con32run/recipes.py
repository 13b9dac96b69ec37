"""The recipes: how each kind of source courses hand in becomes a program, against an installed
con32, or a teacher's own command. Each command a recipe runs is declared once, as a template:
the build fills it with the paths of the submission and of con32, and `--help builds` shows it
with the names a reader fills in (SOURCE.asm, OBJECTS, {con32}). Here too: which files of a
submission are its sources, and, when a link fails on a name, where the sources use it."""

import difflib
import os
import re
import shlex
import shutil
import subprocess
from pathlib import Path
from typing import Callable, Dict, List, Mapping, Optional, Sequence, Set, Tuple, Union

from .objects import archive_names, defined_names, names, requested_entry
from .sdk import IMPORT_FOLDER, IMPORT_LIBRARIES, Sdk

# Folders of a submission that are no part of it: archive tools' and systems' own.
IGNORED = {"__MACOSX", ".git", ".svn", "__pycache__"}


class BuildFailed(Exception):
    """A submission that did not build; the lines say why, the tool's own words included (output:
    all the tool printed)."""

    def __init__(self, lines: List[str], output: str = ""):
        super().__init__(lines[0])
        self.lines, self.output = lines, output


# --- Templates -----------------------------------------------------------------------------------

PLACEHOLDER = re.compile(r"\{([a-z_0-9]+)\}")
Value = Union[str, Sequence[str]]


class Template:
    """One command of a recipe, with when it runs: words, of which {name} placeholders are
    filled either with a build's values (a word that is one placeholder may take several words,
    or none) or with what the reference shows in their place."""

    def __init__(self, when: str, words: str):
        self.when, self.words = when, words.split()

    def argv(self, values: Mapping[str, Value]) -> List[str]:
        argv: List[str] = []
        for word in self.words:
            whole = PLACEHOLDER.fullmatch(word)
            if whole and not isinstance(values[whole.group(1)], str):
                argv += values[whole.group(1)]
            else:
                argv.append(PLACEHOLDER.sub(lambda m: self.one(values, m.group(1)), word))
        return argv

    def text(self, shown: Mapping[str, str]) -> str:
        words = (PLACEHOLDER.sub(lambda m: shown[m.group(1)], word) for word in self.words)
        return " ".join(word for word in words if word)

    @staticmethod
    def one(values: Mapping[str, Value], name: str) -> str:
        value = values[name]
        if not isinstance(value, str):
            raise ValueError(f"{{{name}}} stands for several words: it must be a word of its own")
        return value


# When each command runs, as the reference says.
EACH = "each source"
WITH_MAIN = "the link, where the objects define main"
WITH_START = "the link, where they define _start or start"

NO_ENTRY = ("the program has no entry point: define main (global main, with the C runtime) or "
            "_start (without it)")


# --- The recipes ---------------------------------------------------------------------------------

class Recipe:
    """How one kind of source becomes a program: each source compiled or assembled into an
    object (COMPILE), then the objects linked against con32 (the link templates). The link looks
    at what the objects define: main goes with the C runtime, _start or start without it."""
    name = ""
    system = ""  # "windows" or "linux"
    masm = False  # builds against con32.inc and con32.lib
    what = ""  # the sources, as a sentence names them
    sources_text = ""  # the sources, as the reference's table names them
    packages_note = ""
    suffixes: Tuple[str, ...] = ()
    # The packages that give the tools, on Debian 12 and Ubuntu 22.04 alike.
    packages: Tuple[str, ...] = ()
    SOURCE = ".asm"  # a source's suffix, as the reference shows it
    OBJECT = ".o"
    COMPILE: Template
    TEMPLATES: Tuple[Template, ...] = ()  # every command, in the reference's order

    def program_name(self, stem: str) -> str:
        return stem + (".exe" if self.system == "windows" else "")

    @property
    def tools(self) -> Tuple[str, ...]:
        """The programs the recipe runs: each command's first word."""
        found: Dict[str, None] = {}
        for template in self.TEMPLATES:
            found.setdefault(template.text(self.shown()).split()[0], None)
        return tuple(found)

    def shown(self) -> Dict[str, str]:
        """What the reference shows in place of each placeholder."""
        return {"con32": "{con32}", "include": "{con32}/include", "includes": "-I{con32}/include/",
                "library": "-L{con32}/lib", "source": "SOURCE" + self.SOURCE, "object": "SOURCE" + self.OBJECT,
                "objects": "OBJECTS", "program": self.program_name("PROGRAM"), "entry": "ENTRY"}

    def values(self, sdk: Sdk, **more: Value) -> Dict[str, Value]:
        """A build's values of the placeholders, with more."""
        return {"con32": str(sdk.root), "include": str(sdk.include), "library": f"-L{sdk.library(self.system)}",
                **more}

    def commands(self) -> List[Tuple[str, str]]:
        """The recipe's commands as the reference gives them, each with when it runs."""
        return [(template.when, template.text(self.shown())) for template in self.TEMPLATES]

    def compile(self, source: str, sdk: Sdk) -> Tuple[List[str], str]:
        """The command that makes the object of source (a path relative to the build's
        folder), and the object's path."""
        obj = str(Path(source).with_suffix(self.OBJECT))
        return self.COMPILE.argv(self.values(sdk, source=source, object=obj, includes=includes(source, sdk))), obj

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
        library = sdk.root / "lib" / "con32.lib" if self.masm else \
            (sdk.library(self.system) or sdk.root / "lib") / "libcon32.a"
        found = archive_names(library)
        if self.system == "windows":
            found = {n[1:] for n in found if n.startswith("_")}
        return {n for n in found if OPERATION.fullmatch(n)}

    def make(self, folder: Path, program: str, sdk: Optional[Sdk], run: Callable[[List[str]], None]) -> Path:
        """Builds the sources among the files in folder into program there (run runs a tool, and
        raises BuildFailed when it fails); the program's path."""
        assert sdk is not None
        sources = find_sources(folder, self.suffixes)
        if not sources:
            handed = all_files(folder)
            listed = ", ".join(handed[:10]) + (", ..." if len(handed) > 10 else "") or "none"
            raise BuildFailed([f"no {self.what} among the files handed in ({listed})"])
        objects, written = self.objects(sources, sdk, run, folder)
        try:
            run(self.link(objects, folder, sdk, program))
        except BuildFailed as failure:
            raise BuildFailed(missing_names(failure.output, written, folder, self, sdk) + failure.lines,
                              failure.output) from None
        return folder / program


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


def entry_point(found, candidates: Sequence[Tuple[str, str]]) -> Optional[str]:
    """The first (name as written, name in the object) of candidates that the objects define."""
    return next((symbol for written, symbol in candidates if symbol in found), None)


class Nasm(Recipe):
    """NASM sources: the link looks at the names the objects define."""
    what = "NASM source (.asm, .nasm)"
    suffixes = (".asm", ".nasm")
    MAIN = "main"  # main as the objects spell it
    STARTS: Tuple[Tuple[str, str], ...] = ()  # (as a source writes it, as the objects spell it)
    WITH_MAIN: Template
    WITH_START: Template

    def link(self, objects, folder, sdk, program):
        found = set().union(*(defined_names(folder / o) for o in objects))
        values = self.values(sdk, objects=objects, program=program)
        if self.MAIN in found:
            return self.WITH_MAIN.argv(values)
        entry = entry_point(found, self.STARTS)
        if entry is None:
            raise BuildFailed([NO_ENTRY])
        return self.WITH_START.argv(dict(values, entry=entry, **self.start_values()))

    def start_values(self) -> Dict[str, Value]:
        return {}


class NasmWin32(Nasm):
    name = "nasm-win32"
    system = "windows"
    sources_text = ("NASM (`.asm`, `.nasm`) naming C functions either way: as the object file holds them "
                    "(`extern _PutText`, `global _main`, `_ExitProcess@4`) or without the underscore "
                    "(`extern PutText`, `global main`)")
    packages = ("nasm", "gcc-mingw-w64-i686")
    OBJECT = ".obj"
    # The entry points as the objects spell them, in either naming: --gprefix gives every name
    # the underscore of C names on Windows (start is _start, and _start is __start).
    MAIN = "_main"
    STARTS = (("_start", "__start"), ("start", "_start"))
    COMPILE = Template(EACH, "nasm -f win32 {includes} {source} -o {object}")
    PREFIXED = Template("again, where the sources name C functions without the underscore",
                        "nasm -f win32 --gprefix _ {includes} {source} -o {object}")
    WITH_MAIN = Template(WITH_MAIN, "i686-w64-mingw32-gcc -static {objects} {library} -lcon32 -o {program}")
    WITH_START = Template(WITH_START, "i686-w64-mingw32-gcc -nostdlib -static -Wl,--subsystem,console "
                                      "-Wl,-e,{entry} {objects} {library} -lcon32 -lkernel32 -luser32 -lgcc "
                                      "-o {program}")
    TEMPLATES = (COMPILE, PREFIXED, WITH_MAIN, WITH_START)

    def compile(self, source, sdk, prefix: bool = False):
        obj = str(Path(source).with_suffix(self.OBJECT))
        template = self.PREFIXED if prefix else self.COMPILE
        return template.argv(self.values(sdk, source=source, object=obj, includes=includes(source, sdk))), obj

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


class NasmLinux(Nasm):
    name = "nasm-linux"
    system = "linux"
    sources_text = "the same NASM sources"
    packages = ("nasm", "gcc-multilib")
    STARTS = (("_start", "_start"), ("start", "start"))
    COMPILE = Template(EACH, "nasm -f elf32 {includes} {source} -o {object}")
    # No PIE: assembly names its data by absolute address.
    WITH_MAIN = Template(WITH_MAIN, "gcc -m32 -no-pie {objects} {library} -lcon32 -o {program}")
    # Without crt1.o, whose _start starts the C runtime, but with gcc's other start files: the C
    # library that con32 calls needs what crtbegin.o defines.
    WITH_START = Template(WITH_START + " (CRTI to CRTN: gcc's own start files but crt1.o, as "
                                       "gcc -m32 -print-file-name=crti.o names them)",
                          "gcc -m32 -no-pie -nostartfiles -Wl,-e,{entry} {crti} {crtbegin} {objects} {library} "
                          "-lcon32 {crtend} {crtn} -o {program}")
    TEMPLATES = (COMPILE, WITH_MAIN, WITH_START)
    START_FILES = ("crti", "crtbegin", "crtend", "crtn")

    def shown(self):
        return dict(super().shown(), **{name: name.upper() for name in self.START_FILES})

    def start_values(self):
        return dict(zip(self.START_FILES, start_files()))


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
    name = "masm-win32"
    system = "windows"
    masm = True
    what = "MASM source (.asm)"
    sources_text = ("MASM syntax (`.asm`: `.386`, `.model flat`, `INCLUDE con32.inc`, `INVOKE`), "
                    "the entry point named by `END main`")
    packages_note = (" (asmc-linux: Debian 12's bookworm-backports; not in Ubuntu before 26.04, so an "
                     "autograder carries it)")
    suffixes = (".asm",)
    packages = ("asmc-linux", "lld")
    OBJECT = ".obj"
    COMPILE = Template(EACH, "asmc -q -coff -safeseh -I{include} -Fo{object} {source}")
    LINK = Template("the link (the entry point: END's label, else main or start as /entry)",
                    "lld-link /nologo /subsystem:console /out:{program} {objects} {con32}/lib/con32.lib {imports}")
    TEMPLATES = (COMPILE, LINK)

    @staticmethod
    def written(name: str) -> str:
        """_PutText and stdcall's _PutText@4, as PROTO names it: PutText."""
        return re.sub(r"@[0-9]+$", "", name[1:] if name.startswith("_") else name)

    def shown(self):
        return dict(super().shown(), imports=" ".join(f"{{con32}}/{IMPORT_FOLDER}/{n}" for n in IMPORT_LIBRARIES))

    def link(self, objects, folder, sdk, program):
        imports = [str(sdk.root / IMPORT_FOLDER / n) for n in IMPORT_LIBRARIES]
        command = self.LINK.argv(self.values(sdk, objects=objects, program=program, imports=imports))
        if any(requested_entry(folder / o) for o in objects):
            return command  # END main: the object names its entry point itself
        found = set().union(*(defined_names(folder / o) for o in objects))
        for entry in ("main", "start"):
            if {f"_{entry}", f"_{entry}@0"} & found:
                return command + [f"/entry:{entry}"]
        raise BuildFailed(["the program has no entry point: end the source with END main (or the "
                           "name of its first procedure)"])


class CppWin32(Recipe):
    name = "cpp-win32"
    system = "windows"
    what = "C or C++ source (.c, .cpp, .cc, .cxx)"
    sources_text = ("C++ (`.cpp`, `.cc`, `.cxx`) and C (`.c`, compiled as C++: con32.h is a C++ "
                    "header), `#include <con32.h>`")
    suffixes = (".c", ".cpp", ".cc", ".cxx")
    packages = ("g++-mingw-w64-i686",)
    COMPILER: Tuple[str, ...] = ("i686-w64-mingw32-g++",)
    LINK_OPTIONS: Tuple[str, ...] = ("-static",)
    SOURCE = ".cpp"
    OBJECT = ".obj"
    COMPILE = Template(EACH, "{compiler} -c -I{include} {source} -o {object}")
    LINK = Template("the link", "{compiler} {link_options} {objects} {library} -lcon32 -o {program}")
    TEMPLATES = (COMPILE, LINK)

    @staticmethod
    def written(name: str) -> str:
        """A C++ name without its arguments (the linkers name C functions as C writes them)."""
        return name.split("(")[0]

    def shown(self):
        return dict(super().shown(), compiler=" ".join(self.COMPILER), link_options=" ".join(self.LINK_OPTIONS))

    def values(self, sdk, **more):
        return super().values(sdk, compiler=self.COMPILER, link_options=self.LINK_OPTIONS, **more)

    def link(self, objects, folder, sdk, program):
        return self.LINK.argv(self.values(sdk, objects=objects, program=program))


class CppLinux(CppWin32):
    name = "cpp-linux"
    system = "linux"
    sources_text = "the same C and C++ sources"
    packages = ("g++-multilib",)
    COMPILER = ("g++", "-m32")
    LINK_OPTIONS = ()
    OBJECT = ".o"


RECIPES: Dict[str, Recipe] = {r.name: r for r in (NasmWin32(), MasmWin32(), CppWin32(), NasmLinux(), CppLinux())}


class BuildCommand(Recipe):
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

    def make(self, folder, program, sdk, run):
        run(self.expanded(all_files(folder), program, sdk))
        path = folder / program
        if not path.exists() and (folder / (program + ".exe")).exists():
            path = folder / (program + ".exe")  # a Windows program named as such
        return path


def includes(source: str, sdk: Sdk) -> List[str]:
    """NASM's include path: the source's own folder (NASM looks in the current one), then
    con32's."""
    folder = str(Path(source).parent)
    return ([f"-I{folder}/"] if folder != "." else []) + [f"-I{sdk.include}/"]


# --- The sources among the files handed in ---------------------------------------------------------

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


# --- A name the link found nowhere -------------------------------------------------------------------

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


def missing_tools(recipe: Recipe) -> List[str]:
    return [tool for tool in recipe.tools if not shutil.which(tool)]
