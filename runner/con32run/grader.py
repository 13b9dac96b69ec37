"""The grader's user: where the box cannot be made (a container that refuses namespaces, as
Gradescope's do) and con32-run runs as root, every build and every graded program runs as a user
of con32-run's own, which owns nothing but what a run hands it. What it holds:

- files: the user reads and writes its run folder (or build folder) and its own files in /tmp;
  what con32-run makes is the user's only while the run goes on, and is root's again after it.
  Every other file is shut to it by its modes, as to any other user: con32-run refuses to start
  while the user could read a scenario, its input files or a submission;
- processes: the user's processes are all of one run (runs go one at a time) and are killed
  when it ends, by the user itself (kill(-1)), however they hid; RLIMIT_NPROC counts them;
- the system calls of the grader's filter (seccomp.py): no typing into the terminal, no
  internet sockets, no io_uring;
- Windows programs: each run gets its own copy of the user's Wine prefix, whose files are
  root's (hard links of one made once), so that no run changes the prefix of the next.

It does not hold what the container does not give: the processes' command lines are shown to
every user (/proc), and a program may use the machine's processors and memory up to the limits
of its run."""

import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterable, List, Optional, Tuple

from . import guard
from .errors import RunnerError

USER = "con32-run"
HOME = Path("/var/lib/con32-run")  # the user's prefix, made once, and each run's copy of it
RUNS = "runs"
TEMPORARY = ("/tmp", "/var/tmp", "/dev/shm", "/dev/mqueue", "/run/lock")
NO_LOGIN = next((p for p in ("/usr/sbin/nologin", "/sbin/nologin") if os.path.exists(p)), "/bin/false")


class GraderError(RunnerError):
    """The grader's user cannot be had or used; the message says why and what to do."""


def find_user() -> Optional[Tuple[int, int]]:
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        return None
    return entry.pw_uid, entry.pw_gid


def make_user(say: Callable[[str], None]) -> Tuple[int, int]:
    """The user (and its group of the same name), made when it is missing: a system user with no
    login and no password."""
    found = find_user()
    if found:
        return found
    useradd = shutil.which("useradd") or next((p for p in ("/usr/sbin/useradd", "/sbin/useradd")
                                               if os.access(p, os.X_OK)), None)
    if not useradd:
        raise GraderError(f"the grader's user {USER} does not exist, and useradd, which makes it, is not "
                          "installed (Debian and Ubuntu: the passwd package)")
    result = subprocess.run([useradd, "--system", "--user-group", "--no-create-home", "--home-dir", str(HOME),
                             "--shell", NO_LOGIN, "--comment", "programs graded by con32-run", USER],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    found = find_user()
    if found is None:
        raise GraderError(f"the grader's user {USER} could not be made: useradd said: "
                          f"{(result.stderr or result.stdout).strip() or f'status {result.returncode}'}")
    say(f"con32-run: made the user {USER} (uid {found[0]}), as whom graded programs run here")
    return found


def take_turn(say: Callable[[str], None]) -> int:
    """Waits for any other runner that grades as the user to end (one batch at a time: the end
    of each run kills every process of the user), then holds the turn until this runner ends:
    the descriptor of the lock, kept open."""
    import fcntl
    HOME.mkdir(parents=True, exist_ok=True)
    os.chmod(HOME, 0o755)
    fd = os.open(HOME / "lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        say(f"con32-run: waiting for another con32-run that grades as {USER} to end")
        fcntl.flock(fd, fcntl.LOCK_EX)
    _turns.append(fd)
    return fd


_turns: List[int] = []  # the locks of the turns this runner holds


def leave_turn() -> None:
    """Gives the turn back, at the runner's end before its guard ends what is left: the guard
    takes the turn itself to end the user's processes."""
    while _turns:
        try:
            os.close(_turns.pop())
        except OSError:
            pass


# --- Ownership of what a run uses ------------------------------------------------------------------

def hand_over(folder: Path, user: Tuple[int, int]) -> None:
    """Gives the user a folder con32-run made (and everything in it), for a run or a build."""
    chown_tree(folder, *user)
    os.chmod(folder, 0o700)


def take_back(folder: Path) -> None:
    """Takes a folder back from the user once its processes are gone: root's, and shut to other
    users, so that no later run reads what an earlier one left. Links are not followed."""
    chown_tree(folder, 0, 0)
    try:
        os.chmod(folder, 0o700)
    except OSError:
        pass


def chown_tree(folder: Path, uid: int, gid: int) -> None:
    def own(path: str) -> None:
        try:
            os.lchown(path, uid, gid)
        except OSError:
            pass
    own(str(folder))
    for base, folders, files in os.walk(folder):
        for name in folders + files:
            own(os.path.join(base, name))


def traversable(path: Path) -> None:
    """A folder con32-run made that a run's folder is in: the user may pass it, not list it."""
    os.chmod(path, 0o711)


# --- Ending the user's processes ----------------------------------------------------------------

def live_processes(uid: int) -> List[int]:
    """The user's processes that have not ended (zombies wait only for their parents)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            if int(fields["Uid"].split()[0]) == uid and not fields.get("State", "").strip().startswith("Z"):
                found.append(int(entry))
        except (OSError, KeyError, ValueError):
            pass
    return found


def end_processes(user: Tuple[int, int], attempts: int = 200) -> bool:
    """Kills every process of the user, as the user: kill(-1) reaches each process it may signal,
    whatever session or group it moved to and whatever it ignores; again until none is left
    (True) or attempts ran out."""
    uid, gid = user
    for _ in range(attempts):
        if not live_processes(uid):
            return True
        subprocess.run(["/bin/sh", "-c", "kill -9 -1"], user=uid, group=gid, extra_groups=[],
                       env={"PATH": "/usr/bin:/bin"}, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/")
        time.sleep(0.01)
    return not live_processes(uid)


def remove_temporary_files(uid: int, places: Iterable[str] = TEMPORARY) -> None:
    """Removes what the user left in the folders every user may write (/tmp and the like), and
    in folders there that others own but anyone may write: nothing of a run reaches the next."""
    def sweep(folder: str, depth: int) -> None:
        try:
            entries = list(os.scandir(folder))
        except OSError:
            return
        for entry in entries:
            try:
                info = entry.stat(follow_symlinks=False)
            except OSError:
                continue
            if info.st_uid == uid:
                if stat.S_ISDIR(info.st_mode):
                    shutil.rmtree(entry.path, ignore_errors=True)
                else:
                    try:
                        os.unlink(entry.path)
                    except OSError:
                        pass
            elif stat.S_ISDIR(info.st_mode) and info.st_mode & stat.S_IWOTH and depth < 3:
                sweep(entry.path, depth + 1)
    for place in places:
        sweep(place, 0)


# --- What the user may read --------------------------------------------------------------------------

def readable(paths: List[Path], user: Tuple[int, int]) -> List[Path]:
    """Those of paths that the user can read (a folder: list), asked of the kernel as the user."""
    if not paths:
        return []
    listed = "".join(f"{p}\n" for p in paths)
    result = subprocess.run(["/bin/sh", "-c", 'while IFS= read -r p; do [ -r "$p" ] && printf "%s\\n" "$p"; done'],
                            input=listed, capture_output=True, text=True, user=user[0], group=user[1],
                            extra_groups=[], env={"PATH": "/usr/bin:/bin"}, cwd="/")
    return [Path(line) for line in result.stdout.splitlines()]


def reachable(folder: Path, user: Tuple[int, int]) -> bool:
    """Whether the user can pass through every folder down to folder (and folder itself)."""
    result = subprocess.run(["/bin/sh", "-c", 'cd "$1"', "sh", str(folder)], capture_output=True,
                            user=user[0], group=user[1], extra_groups=[], env={"PATH": "/usr/bin:/bin"}, cwd="/")
    return result.returncode == 0


def files_of(paths: Iterable[Path]) -> List[Path]:
    """Each path, and for a folder, every file and folder in it."""
    found = []
    for path in paths:
        found.append(path)
        if path.is_dir() and not path.is_symlink():
            for base, folders, files in os.walk(path):
                found += [Path(base) / name for name in folders + files]
    return found


def readable_copy(files: List[Path], root: Path) -> Path:
    """A copy of files (under root) that every user may read, in a new folder of con32-run's:
    what a build as the user reads of the con32 it builds against, where that lies out of the
    user's reach (an autograder's own folder)."""
    copy = guard.own(Path(tempfile.mkdtemp(prefix="con32-run-sdk-")))
    os.chmod(copy, 0o755)
    for path in files:
        target = copy / path.relative_to(root)
        for parent in reversed(target.relative_to(copy).parents):
            (copy / parent).mkdir(mode=0o755, exist_ok=True)
            os.chmod(copy / parent, 0o755)
        shutil.copyfile(path, target)
        os.chmod(target, 0o644)
    return copy


# --- The user's Wine prefix ----------------------------------------------------------------------

PREFIX = HOME / "wine"


def make_prefix(template: Path, user: Tuple[int, int], say: Callable[[str], None]) -> bool:
    """The user's Wine prefix, made once by the user itself (Wine names the Windows user's folder
    after it), then given to root: runs get copies whose folders are the user's and whose files
    are links to these, which the user cannot change. True where it made one."""
    from .wineprefix import PrefixError, complete, made_by_con32, prepare
    if complete(template):
        return False
    if template.exists() and any(template.iterdir()) and not made_by_con32(template):
        raise PrefixError(f"{template} is not a Wine prefix that con32 made, and con32 replaces only its own: "
                          "nothing was changed")
    HOME.mkdir(parents=True, exist_ok=True)
    os.chmod(HOME, 0o755)
    if template.exists():
        shutil.rmtree(template)  # con32's, and incomplete
    template.mkdir(mode=0o755)
    os.chown(template, *user)
    try:
        prepare(template, say, user=user)
    finally:
        end_processes(user)
        chown_tree(template, 0, 0)
    for base, folders, files in os.walk(template):
        for name in folders + files:
            path = os.path.join(base, name)
            mode = os.lstat(path).st_mode
            if not stat.S_ISLNK(mode):
                os.chmod(path, 0o755 if stat.S_ISDIR(mode) or mode & stat.S_IXUSR else 0o644)
    os.chmod(template, 0o755)
    return True


def runs_folder() -> Path:
    """A folder of this runner's for its runs' prefixes, beside the template (hard links stay in
    one file system), marked as its own."""
    runs = HOME / RUNS
    runs.mkdir(mode=0o711, parents=True, exist_ok=True)
    os.chmod(runs, 0o711)
    folder = guard.own(Path(tempfile.mkdtemp(prefix=guard.FOLDER_PREFIX, dir=runs)))
    os.chmod(folder, 0o711)
    return folder


def prefix_copy(template: Path, user: Tuple[int, int], place: Path) -> Path:
    """A run's own prefix, in place: the template's folders made anew as the user's, its files
    hard links (root's, which the user can read and replace in its copy but not change)."""
    copy = Path(tempfile.mkdtemp(prefix="prefix-", dir=place))
    for base, folders, files in os.walk(template):
        inside = copy / os.path.relpath(base, template)
        if inside != copy:
            inside.mkdir(mode=0o755)
        os.lchown(inside, *user)
        for name in files + [f for f in folders if os.path.islink(os.path.join(base, f))]:
            source = os.path.join(base, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), inside / name)
                os.lchown(inside / name, *user)
            else:
                try:
                    os.link(source, inside / name)
                except OSError:
                    shutil.copy2(source, inside / name)
        folders[:] = [f for f in folders if not os.path.islink(os.path.join(base, f))]
    os.chmod(copy, 0o755)
    return copy
