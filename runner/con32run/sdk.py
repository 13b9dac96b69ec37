"""An installed con32 that submissions are built against: the files `make install` (Windows),
`make install-linux` or the Linux package put under a prefix, or the unpacked Windows package.
By default the prefix the running con32-run was installed into (PREFIX/bin/con32-run)."""

import os
import sys
from pathlib import Path
from typing import List, Optional

from .errors import RunnerError
from .objects import archive_system

# Where a prefix keeps its libraries: lib/, or the multiarch folder of a Debian package.
LIBRARY_FOLDERS = ("lib", "lib/i386-linux-gnu", "lib32")
# lld-link's import libraries of kernel32 and user32, in the Windows SDK's form.
IMPORT_FOLDER = "lib/import"
IMPORT_LIBRARIES = ("kernel32.lib", "user32.lib")


def own_prefix() -> Optional[Path]:
    """The prefix of the running con32-run: the folder above the bin/ that holds it (the one
    file, or the package's script)."""
    here = Path(os.path.realpath(sys.argv[0])) if sys.argv and sys.argv[0] else None
    if here is None or here.parent.name != "bin":
        return None
    return here.parent.parent


class Sdk:
    """con32's files under one prefix."""

    def __init__(self, root: Path):
        self.root = root.absolute()

    @property
    def include(self) -> Path:
        return self.root / "include"

    def library(self, system: str) -> Optional[Path]:
        """The folder of libcon32.a built for system ("windows" or "linux")."""
        for folder in LIBRARY_FOLDERS:
            if archive_system(self.root / folder / "libcon32.a") == system:
                return self.root / folder
        return None

    def systems(self) -> List[str]:
        return [s for s in ("windows", "linux") if self.library(s)]

    def needs(self, system: str, masm: bool) -> List[Path]:
        """The files a recipe of system needs, as they would be under this prefix: the header
        and the library (MASM: con32.inc, con32.lib and lld-link's import libraries)."""
        if masm:
            return [self.include / "con32.inc", self.root / "lib" / "con32.lib"] + \
                   [self.root / IMPORT_FOLDER / name for name in IMPORT_LIBRARIES]
        library = self.library(system) or self.root / "lib"
        return [self.include / "con32.h", library / "libcon32.a"]


def find_sdk(named: Optional[str], system: str, recipe: str, masm: bool = False) -> Sdk:
    """The con32 that recipe builds against: the one --sdk names, else the running con32-run's
    own prefix; for a system of "" (a teacher's command), any. Raises RunnerError naming what
    is missing."""
    if named:
        sdk = Sdk(Path(named))
        if not sdk.root.is_dir():
            raise RunnerError(f"{named}: --sdk names no folder")
    else:
        prefix = own_prefix()
        if prefix is None or not (prefix / "include" / "con32.h").is_file():
            raise RunnerError(f"--build {recipe} builds against an installed con32, and none is beside "
                              "this con32-run: give --sdk DIR, the prefix of `make install` (Windows) "
                              "or `make install-linux` (Linux), or the unpacked Windows package")
        sdk = Sdk(prefix)
    if not system:
        return sdk
    if not masm and sdk.library(system) is None:
        others = sdk.systems()
        built = f"its libcon32.a is built for {others[0].capitalize()}" if others else "it holds no libcon32.a"
        install = "make install (or the Windows package)" if system == "windows" else \
            "make install-linux (or the Linux package)"
        raise RunnerError(f"{sdk.root}: {built}, and {recipe} needs con32 for {system.capitalize()}: "
                          f"give --sdk the prefix of {install}")
    missing = [str(p) for p in sdk.needs(system, masm) if not p.is_file()]
    if missing:
        raise RunnerError(f"{sdk.root}: con32 there lacks what {recipe} needs: {', '.join(missing)}")
    return sdk
