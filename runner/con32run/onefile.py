"""con32-run as one file: a zipapp of this package, which python3 runs as it is. The build
installs it as bin/con32-run; an autograder carries it."""

import os
import shutil
import zipfile
from pathlib import Path
from typing import Dict, Optional

from . import __version__

PACKAGE = Path(__file__).resolve().parent
INTERPRETER = "/usr/bin/env python3"
# The same sources make the same file, whenever they are archived.
STAMP = (1980, 1, 1, 0, 0, 0)
# Ctrl+C while it starts ends it, as other commands end, without a traceback.
MAIN = ("import sys\n\ntry:\n    from con32run.cli import run\nexcept KeyboardInterrupt:\n"
        "    sys.exit(130)\nrun()\n")


def write_one_file(target: Path, interpreter: str = INTERPRETER) -> None:
    """Writes con32-run as one file to target, started by interpreter: a copy of the running one
    file, or one made from the package's sources with the version it runs as."""
    archive = getattr(__loader__, "archive", None)  # the one file this module was loaded from
    if archive and os.path.isfile(archive) and interpreter == INTERPRETER:
        shutil.copyfile(archive, target)
    else:
        entries = sources(archive if archive and os.path.isfile(archive) else None)
        entries["__main__.py"] = MAIN.encode()
        entries["con32run/_version.py"] = f'VERSION = "{__version__}"\n'.encode()
        with open(target, "wb") as out:
            out.write(f"#!{interpreter}\n".encode())
            with zipfile.ZipFile(out, "w") as z:
                for name in sorted(entries):
                    info = zipfile.ZipInfo(name, STAMP)
                    info.compress_type = zipfile.ZIP_DEFLATED
                    info.external_attr = 0o644 << 16
                    z.writestr(info, entries[name])
    os.chmod(target, 0o755)


def sources(archive: Optional[str]) -> Dict[str, bytes]:
    """The package's modules by their names in the archive: from the one file it runs from, or
    from its folder."""
    if archive:
        with zipfile.ZipFile(archive) as z:
            return {n: z.read(n) for n in z.namelist() if n.startswith("con32run/") and n.endswith(".py")}
    return {p.relative_to(PACKAGE.parent).as_posix(): p.read_bytes()
            for p in PACKAGE.rglob("*.py") if "__pycache__" not in p.parts}
