"""con32-run as one file: a zipapp of this package, which python3 runs as it is. The build
installs it as bin/con32-run; an autograder carries it."""

import os
import shutil
import zipapp
from pathlib import Path

PACKAGE = Path(__file__).resolve().parent


def write_one_file(target: Path) -> None:
    """Writes con32-run as one file to target: a copy of the running one file, or one made from
    the package's folder."""
    archive = getattr(__loader__, "archive", None)  # the one file this module was loaded from
    if archive and os.path.isfile(archive):
        shutil.copyfile(archive, target)
    else:
        zipapp.create_archive(PACKAGE.parent, target, interpreter="/usr/bin/env python3",
                              main="con32run.cli:run", compressed=True,
                              filter=lambda p: p.parts[0] == "con32run" and "__pycache__" not in p.parts)
    os.chmod(target, 0o755)
