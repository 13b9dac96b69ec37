"""Folders for the tests' files, all under one that goes when the tests end."""
import atexit
import shutil
import tempfile
from pathlib import Path

_root = tempfile.mkdtemp(prefix="con32-run-tests-")
atexit.register(shutil.rmtree, _root, ignore_errors=True)


def scratch(prefix: str = "") -> Path:
    """A new empty folder."""
    return Path(tempfile.mkdtemp(prefix=prefix, dir=_root))
