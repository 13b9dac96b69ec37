"""con32-run's version, which is con32's: the top CMakeLists.txt of con32 sets it. A built
con32-run (the one file, the wheel, the Debian package) carries it in _version.py; one run from
a clone reads it from the CMakeLists.txt; one that pip installed from a clone finds it in its
installed metadata."""

import re
from pathlib import Path

TREE = Path(__file__).resolve().parent.parent.parent / "CMakeLists.txt"
UNKNOWN = "0+unknown"  # a copy of the package alone: no version to be had


def from_tree() -> str:
    try:
        found = re.search(r"^project\(con32 VERSION ([0-9][0-9.]*)", TREE.read_text(), re.M)
    except OSError:
        return ""
    return found.group(1) if found else ""


def find() -> str:
    try:
        from ._version import VERSION  # written by the build into what it installs
        return VERSION
    except ImportError:
        pass
    found = from_tree()
    if found:
        return found
    try:
        from importlib.metadata import PackageNotFoundError, version as installed
        return installed("con32-run")
    except (ImportError, PackageNotFoundError):
        return UNKNOWN


VERSION = find()
