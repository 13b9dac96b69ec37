"""The guard: a process of its own that outlives con32-run by a moment and ends whatever of its
runs is still going when con32-run has ended, however it ended (a clean end, Ctrl+C, a crash,
or SIGKILL from a CI job's cancel or the out-of-memory killer).

con32-run starts it with one end of a pipe as its standard input and keeps the other to itself
(no child inherits it): the guard reads there what con32-run holds, and when the pipe closes,
con32-run is gone. What it then ends and removes:

- every process whose environment carries the batch's mark (BATCH_VARIABLE): each pane's
  shell, tmux server, confining step, bwrap (whose box then ends with it) and build tool;
- the processes of each control group named, and the group itself;
- every process of the grader's user, where runs went as that user;
- the folders named: the runs' own, which con32-run made.

Lines it reads: "+KIND VALUE" when con32-run takes something, "-KIND VALUE" when it has let it
go, KIND one of mark, folder, group, user ("UID GID").

A later con32-run removes what a guard could not (sweep()): folders and control groups that carry
con32-run's mark and whose owner is gone."""

import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Dict, Iterable, List, Optional, Set, Tuple

BATCH_VARIABLE = "CON32_RUN_BATCH"
OWNER_FILE = ".con32-run-owner"  # in each folder the runner makes: its pid and start time
FOLDER_PREFIX = "con32-run-"


# --- Owners --------------------------------------------------------------------------------------

def start_time(pid: int) -> Optional[str]:
    """A process's start time (clock ticks since boot), which tells it from a later one that got
    the same pid."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


def pid_namespace() -> str:
    """This process's space of process numbers, which an owner's pid is one of."""
    try:
        return os.readlink("/proc/self/ns/pid")
    except OSError:
        return ""


def owner_gone(mark: str) -> bool:
    """Whether the runner named by an owner mark ("PID START BATCH NAMESPACE") has ended; a
    runner of another space of process numbers (another container) is not judged."""
    words = mark.split()
    if len(words) != 4 or words[3] != pid_namespace():
        return False
    try:
        return start_time(int(words[0])) != words[1]
    except ValueError:
        return False


# --- Ending what is left -------------------------------------------------------------------------

def marked_processes(value: str) -> List[int]:
    """The processes whose environment holds BATCH_VARIABLE=value (those this user may read)."""
    needle = f"{BATCH_VARIABLE}={value}".encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if needle in f.read() + b"\0":
                        found.append(int(entry))
            except OSError:
                pass
    return found


def end_group(folder: Path) -> None:
    from .limits import Group
    Group([folder], 0, 0).end()


def end_user(uid: int, gid: int, turns: Set[str]) -> None:
    """Ends every process of the grader's user, holding the turn to grade as it (the lock of
    each path in turns) while it does. Where another runner has taken the turn since this one
    ended, nothing is ended here: that runner ended what was left when it took its turn, and
    what runs as the user now is its own."""
    import fcntl
    from .grader import end_processes
    locks = []
    try:
        for path in turns:
            try:
                locks.append(os.open(path, os.O_RDWR | os.O_CLOEXEC))
                fcntl.flock(locks[-1], fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                return
            except OSError:
                pass  # no lock to take: no runner can be grading
        end_processes((uid, gid))
    finally:
        for fd in locks:
            os.close(fd)


def end_all(held: Dict[str, Set[str]]) -> None:
    """Ends every process held, then removes the folders and groups."""
    for _ in range(50):
        found = [pid for value in held.get("mark", ()) for pid in marked_processes(value)]
        if not found:
            break
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.02)
    for user in held.get("user", ()):
        uid, gid = map(int, user.split())
        end_user(uid, gid, held.get("turn", set()))
    for group in held.get("group", ()):
        end_group(Path(group))
    for folder in held.get("folder", ()):
        shutil.rmtree(folder, ignore_errors=True)


def main() -> None:
    """The guard's own loop: what con32-run holds, until the pipe closes."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # Ctrl+C is con32-run's to answer
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    held: Dict[str, Set[str]] = {}
    for line in sys.stdin.buffer:
        text = line.decode("utf-8", "surrogateescape").rstrip("\n")
        if len(text) < 2 or text[0] not in "+-" or " " not in text:
            continue
        kind, value = text[1:].split(" ", 1)
        if text[0] == "+":
            held.setdefault(kind, set()).add(value)
        else:
            held.get(kind, set()).discard(value)
    end_all(held)


class Guard:
    """con32-run's side: the guard started, and what it is told."""

    def __init__(self, boot: str):
        import uuid
        self.mark = uuid.uuid4().hex
        read, self.write = os.pipe()
        os.set_inheritable(self.write, False)
        self.process = subprocess.Popen([sys.executable, "-I", "-c", boot], stdin=read,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True, close_fds=True)
        os.close(read)
        self.tell("+", "mark", self.mark)

    @property
    def environment(self) -> Dict[str, str]:
        """What each process of the runner's carries in its environment."""
        return {BATCH_VARIABLE: self.mark}

    def tell(self, sign: str, kind: str, value: str) -> None:
        try:
            os.write(self.write, f"{sign}{kind} {value}\n".encode("utf-8", "surrogateescape"))
        except OSError:
            pass  # the guard is gone: a later runner's sweep is what is left

    def hold(self, kind: str, value) -> None:
        self.tell("+", kind, str(value))

    def release(self, kind: str, value) -> None:
        self.tell("-", kind, str(value))

    def close(self) -> None:
        """con32-run's end: the guard ends what is left (nothing, after a clean end)."""
        os.close(self.write)
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            pass


# --- The runner's guard, and what the runner's parts tell it --------------------------------------
_current: Optional[Guard] = None


def start(package_parent: str) -> Guard:
    """Starts the guard of this runner (once)."""
    global _current
    if _current is None:
        _current = Guard(f"import sys; sys.path.insert(0, {package_parent!r}); "
                         "from con32run.guard import main; main()")
    return _current


def stop() -> None:
    global _current
    if _current is not None:
        _current.close()
        _current = None


def hold(kind: str, value) -> None:
    if _current is not None:
        _current.hold(kind, value)


def release(kind: str, value) -> None:
    if _current is not None:
        _current.release(kind, value)


def environment() -> Dict[str, str]:
    """The mark of the batch's processes, for the environment of what the runner starts."""
    return _current.environment if _current is not None else {}


def own(folder: Path) -> Path:
    """A folder the runner made: marked as this runner's (for a later runner's sweep) and held
    by the guard (removed when the runner ends, if it is still there)."""
    batch = _current.mark if _current is not None else "-"
    (folder / OWNER_FILE).write_text(f"{os.getpid()} {start_time(os.getpid())} {batch} {pid_namespace()}\n")
    hold("folder", folder)
    return folder


def disown(folder: Path) -> None:
    release("folder", folder)


# --- A later runner's sweep ----------------------------------------------------------------------

def sweep(places: Iterable[Path], groups: Iterable[Path]) -> Tuple[int, int]:
    """Removes the folders (con32-run-* with the owner mark) and the control groups
    (con32-run-PID-N) that an earlier runner left, where their owner is gone: the number of
    each removed."""
    folders = removed_groups = 0
    for place in places:
        try:
            entries = list(place.iterdir())
        except OSError:
            continue
        for entry in entries:
            if not entry.name.startswith(FOLDER_PREFIX):
                continue
            try:
                mark = (entry / OWNER_FILE).read_text()
            except OSError:
                continue
            if owner_gone(mark):
                batch = mark.split()[2]
                if batch != "-":
                    end_all({"mark": {batch}})
                stop_tmux(entry)
                shutil.rmtree(entry, ignore_errors=True)
                folders += 1
    for parent in groups:
        try:
            entries = list(parent.iterdir())
        except OSError:
            continue
        for entry in entries:
            # Only a group with nothing in it: a runner of another space of process numbers
            # may own one whose owner this runner cannot see.
            words = entry.name.split("-")
            if entry.is_dir() and entry.name.startswith(FOLDER_PREFIX) and len(words) == 4 and words[2].isdigit() \
                    and not Path(f"/proc/{words[2]}").exists() and not group_members(entry):
                try:
                    entry.rmdir()
                    removed_groups += 1
                except OSError:
                    pass
    return folders, removed_groups


def group_members(folder: Path) -> str:
    try:
        return (folder / "cgroup.procs").read_text().strip()
    except OSError:
        return "unknown"


def stop_tmux(folder: Path) -> None:
    """The tmux server of a console folder left behind, if it still runs."""
    socket = folder / "tmux"
    if socket.exists():
        subprocess.run(["tmux", "-S", str(socket), "kill-server"], capture_output=True, stdin=subprocess.DEVNULL)
