"""The box a graded program runs in (bubblewrap): the system read-only, its own folder the only
one it can write besides a private /tmp, no network, its own process numbers (everything it
started ends with it), a short environment, and no way to type into its terminal."""

import functools
import os
import pwd
import shutil
import subprocess
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from .console import TERM

# What of /etc a program needs to run: users and groups by name, the dynamic linker's cache,
# the time zone, Debian's alternatives (wine is one) and fontconfig's settings (Wine reads them).
ETC = ["passwd", "group", "nsswitch.conf", "ld.so.cache", "ld.so.conf", "ld.so.conf.d",
       "localtime", "timezone", "alternatives", "fonts", "locale.alias"]
# The system's program and library folders: links into /usr on most systems, folders on others.
TOP = ["bin", "sbin", "lib", "lib32", "lib64", "libx32"]
TMP_SIZE = 128 << 20


def bwrap() -> Optional[str]:
    return shutil.which("bwrap")


@functools.lru_cache(maxsize=None)
def bwrap_options() -> str:
    """The options this bwrap knows, from its help."""
    try:
        return subprocess.run([bwrap() or "bwrap", "--help"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return ""


def namespace_options() -> List[str]:
    """What keeps a program in its namespaces. --disable-userns (bwrap 0.8, Debian 12) also
    keeps it from making a user namespace of its own; an older bwrap (0.6 on Ubuntu 22.04,
    Gradescope's image) has no such option, and the box goes without it there."""
    options = ["--unshare-all", "--unshare-user"]
    if "--disable-userns" in bwrap_options():
        options.append("--disable-userns")
    return options + ["--cap-drop", "ALL", "--die-with-parent"]


def system_binds() -> List[str]:
    """The system, read-only: /usr, the top folders (links kept as links) and what of /etc a
    program needs; the folder of a Wine installed outside /usr (/opt/wine-stable) too."""
    args = ["--ro-bind", "/usr", "/usr"]
    for name in TOP:
        path = Path("/") / name
        if path.is_symlink():
            args += ["--symlink", os.readlink(path), str(path)]
        elif path.is_dir():
            args += ["--ro-bind", str(path), str(path)]
    for name in ETC:
        args += ["--ro-bind-try", f"/etc/{name}", f"/etc/{name}"]
    wine = shutil.which("wine")
    if wine:
        real = Path(os.path.realpath(wine))
        top = Path("/", *real.parts[1:3]) if len(real.parts) > 3 else None
        if top and real.parts[1] not in ("usr", "bin", "sbin", "lib"):
            args += ["--ro-bind", str(top), str(top)]
    return args


def environment(folder: Path, wine: Dict[str, str]) -> Dict[str, str]:
    """All a boxed program finds in its environment."""
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": str(folder), "TERM": TERM,
           "LANG": os.environ.get("LANG") or "C.UTF-8"}
    env.update(wine)
    return env


def profile_folder(wine_prefix: Path) -> Optional[Path]:
    """The Windows user's folder in the prefix (C:\\users\\NAME: TEMP, AppData), named after
    the user as Wine names it."""
    try:
        name = pwd.getpwuid(os.getuid()).pw_name
    except KeyError:
        return None
    folder = wine_prefix / "drive_c" / "users" / name
    return folder if folder.is_dir() else None


def copy_profile(wine_prefix: Path, private: str) -> Optional[Tuple[Path, Path]]:
    """A copy of the user's folder of the prefix for one run, so that a program can write its
    temporary files and settings there (GetTempPath) while the prefix stays read-only: the copy
    and what the program put in it go with the run. (The copy, the folder it replaces.)"""
    original = profile_folder(wine_prefix)
    if original is None:
        return None
    copy = Path(private) / "profile"
    shutil.copytree(original, copy, symlinks=True)
    return copy, original


def box_argv(argv: List[str], folder: Path, env: Dict[str, str],
             binds: List[Tuple[str, Path, Path]] = ()) -> Tuple[List[str], int, int]:
    """bwrap's command line for argv, run in folder (the one folder it writes besides /tmp) with
    binds besides the system's, in order: ("--ro-bind" or "--bind", the path outside, the path
    inside). Also where in it the descriptors of the filter and of bwrap's status file go,
    which the confining step opens."""
    args = [bwrap() or "bwrap", *namespace_options()]
    args += system_binds()
    args += ["--proc", "/proc", "--dev", "/dev", "--size", str(TMP_SIZE), "--tmpfs", "/tmp"]
    for kind, outside, inside in binds:
        args += [kind, str(outside), str(inside)]
    args += ["--bind", str(folder), str(folder), "--chdir", str(folder)]
    # The box's own root is a file system in memory that bwrap leaves writable: without this a
    # program could fill memory past every limit with files of its own there.
    args += ["--remount-ro", "/"]
    args += ["--clearenv"]
    for name, value in env.items():
        args += ["--setenv", name, value]
    args += ["--seccomp", "", "--json-status-fd", ""]
    seccomp, status = len(args) - 3, len(args) - 1
    return args + ["--", *argv], seccomp, status


def check() -> Optional[str]:
    """Tries the box once: None where it works, else why not (bwrap's own words)."""
    if not bwrap():
        return "bubblewrap (bwrap) is not installed"
    try:
        result = subprocess.run([bwrap(), *namespace_options(), "--ro-bind", "/", "/", "true"],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.SubprocessError) as problem:
        return str(problem)
    return None if result.returncode == 0 else (result.stderr.strip() or f"bwrap ended with status {result.returncode}")
