"""The Wine prefix that Windows programs run in: made once, marked as con32's, and replaced only
when it carries that mark. A boxed program sees it read-only, so no program can change it for
the next one."""

import os
import shutil
import subprocess
from pathlib import Path
from typing import Callable, Optional, Tuple

from .errors import RunnerError

MARK = ".con32-prefix"  # made by con32: con32 may replace it
READY = ".con32-ready"  # complete (earlier versions wrote only this one)
WINE64 = "/usr/lib/wine/wine64"


class PrefixError(RunnerError):
    """A prefix that cannot be made; the message names the folder and what to do."""


def loader() -> Optional[str]:
    """The 64-bit loader where there is one: Wine's server, services and console host are then
    64-bit programs and only the 32-bit programs under test are i386 code, which matters where
    i386 code is emulated. 32-bit programs start with `wine` as usual."""
    for candidate in (WINE64, shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def made_by_con32(prefix: Path) -> bool:
    return (prefix / MARK).exists() or (prefix / READY).exists()


def arch(prefix: Path) -> str:
    try:
        with open(prefix / "system.reg", encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("#arch="):
                    return line.strip()[len("#arch="):]
    except OSError:
        pass
    return ""


def registry_keys(prefix: Path) -> int:
    try:
        with open(prefix / "system.reg", encoding="utf-8", errors="replace") as f:
            return sum(1 for line in f if line.startswith("["))
    except OSError:
        return 0


def wanted_arch(wine_loader: str) -> str:
    return "win64" if "64" in os.path.basename(wine_loader) else "win32"


def complete(prefix: Path, wine_loader: Optional[str] = None) -> bool:
    wine_loader = wine_loader or loader()
    return (prefix / READY).exists() and wine_loader is not None and arch(prefix) == wanted_arch(wine_loader)


def default_prefix() -> Path:
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(cache) / "con32-run" / "wine"


def chosen_prefix(explicit: Optional[str]) -> Path:
    """The prefix of boxed runs: the one named, else WINEPREFIX where con32 made it (the build
    tree's), else the runner's own under the user's cache folder. A prefix of the user's own is
    never used for graded programs."""
    if explicit:
        return Path(explicit).absolute()
    named = os.environ.get("WINEPREFIX")
    if named and made_by_con32(Path(named)):
        return Path(named).absolute()
    return default_prefix()


def prepare(prefix: Path, say: Callable[[str], None] = print, user: Optional[Tuple[int, int]] = None) -> bool:
    """Makes the prefix unless it is complete (True: it made it); replaces it only when con32
    made it. user: the (uid, gid) that Wine runs as, who owns the prefix's folder (the grader's
    user; else whoever runs this)."""
    wine_loader = loader()
    if wine_loader is None:
        raise PrefixError("wine is not installed: Windows programs run under Wine")
    if complete(prefix, wine_loader):
        return False
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))
    run_as = {}
    if user is not None:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(prefix), "LANG": "C.UTF-8",
               "WINEPREFIX": str(prefix), "WINEDEBUG": env["WINEDEBUG"]}
        run_as = {"user": user[0], "group": user[1], "extra_groups": [], "cwd": "/"}
    if prefix.exists() or prefix.is_symlink():
        if not prefix.is_dir() or prefix.is_symlink():
            raise PrefixError(f"{prefix} is not a folder: name a new or empty folder for con32's Wine prefix")
        if any(prefix.iterdir()):
            if not made_by_con32(prefix):
                raise PrefixError(
                    f"{prefix} is not a Wine prefix that con32 made, and con32 replaces only its own: "
                    "nothing was changed. Name a new or empty folder (WINEPREFIX, or --wine-prefix for "
                    "con32-run), or remove this one yourself if it holds nothing you need")
            say(f"wine: replacing {prefix}, which con32 made but which is not a complete "
                f"{wanted_arch(wine_loader)} prefix")
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, **run_as)
            shutil.rmtree(prefix)
    say(f"wine: creating the prefix {prefix} (once)")
    prefix.mkdir(parents=True, exist_ok=True)
    (prefix / MARK).write_text("made by con32: con32 may replace this folder\n")
    # wineboot's exit status says little: it can end before the prefix is filled in. The prefix
    # is judged by its registry (a complete one holds thousands of keys); an incomplete one is
    # updated again, with the update stamp removed so that wineboot redoes it.
    for attempt in (1, 2, 3):
        (prefix / ".update-timestamp").unlink(missing_ok=True)
        subprocess.run([wine_loader, "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, **run_as)
        subprocess.run(["wineserver", "--wait"], env=env, capture_output=True, **run_as)
        keys = registry_keys(prefix)
        if keys > 1000:
            (prefix / READY).write_text("")
            return True
        say(f"wine: the prefix is incomplete ({keys} registry keys); attempt {attempt} again")
    raise PrefixError(f"the Wine prefix {prefix} could not be created (wineboot left it incomplete)")
