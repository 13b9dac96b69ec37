"""Memory and process limits of each run, in a control group of its own, where the machine
lets the runner make one (cgroups v1 or v2, as root). The size of what a program writes is
limited everywhere, by the kernel's file-size limit (the confining step sets it)."""

import os
import signal
import time
from pathlib import Path
from typing import Dict, List, Optional, Tuple

from . import guard
from .text import show_size

MOUNTINFO = "/proc/self/mountinfo"
OWN_GROUPS = "/proc/self/cgroup"


def read(path: Path) -> str:
    try:
        return path.read_text()
    except OSError:
        return ""


def write(path: Path, value: str) -> None:
    with open(path, "w") as f:
        f.write(value)


def counter(text: str, name: str) -> int:
    """The number after NAME in a flat keyed file (memory.events, pids.events, oom_control)."""
    for line in text.splitlines():
        words = line.split()
        if len(words) == 2 and words[0] == name and words[1].isdigit():
            return int(words[1])
    return 0


def mounts(mountinfo: str) -> List[Tuple[str, str, str, List[str]]]:
    """(type, mount point, root within the hierarchy, super options) of each cgroup mount."""
    found = []
    for line in mountinfo.splitlines():
        left, _, right = line.partition(" - ")
        fields, tail = left.split(), right.split()
        if len(fields) >= 5 and len(tail) >= 3 and tail[0] in ("cgroup", "cgroup2"):
            found.append((tail[0], fields[4], fields[3], tail[2].split(",")))
    return found


def own_group(cgroups: str, controller: str) -> Optional[str]:
    """This process's group in a hierarchy: "" is cgroup2's, else a v1 controller's."""
    for line in cgroups.splitlines():
        number, names, path = line.split(":", 2)
        if (controller == "" and number == "0" and names == "") or controller in names.split(","):
            return path
    return None


def end_processes(folder: Path) -> None:
    """Kills every process of a group, as many times as it takes for new ones to stop coming."""
    if (folder / "cgroup.kill").exists():
        try:
            write(folder / "cgroup.kill", "1")
        except OSError:
            pass
    for _ in range(100):
        pids = [int(p) for p in read(folder / "cgroup.procs").split()]
        if not pids:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.02)


class Group:
    """The control groups of one run: the program joins them (procs), and afterwards tells which
    limits it reached and leaves nothing running."""

    def __init__(self, folders: List[Path], memory: int, processes: int):
        self.folders = folders
        self.memory, self.processes = memory, processes

    @property
    def procs(self) -> List[str]:
        return [str(f / "cgroup.procs") for f in self.folders]

    def hits(self) -> List[str]:
        reasons = []
        memory_events = "".join(read(f / name) for f in self.folders
                                for name in ("memory.events", "memory.oom_control"))
        if counter(memory_events, "oom_kill") > 0:
            reasons.append(f"memory over {show_size(self.memory)}")
        if counter("".join(read(f / "pids.events") for f in self.folders), "max") > 0:
            reasons.append(f"processes over {self.processes}")
        return reasons

    def end(self) -> None:
        from . import guard
        for folder in self.folders:
            end_processes(folder)
            for _ in range(50):
                try:
                    folder.rmdir()
                    break
                except FileNotFoundError:
                    break
                except OSError:
                    time.sleep(0.02)  # the last processes are still being reaped
            if not folder.exists():
                guard.release("group", folder)


class Limits:
    """How this machine limits runs: by cgroups v2, cgroups v1, or not at all (why_not says why)."""

    def __init__(self, version: int, parents: Dict[str, Path], why_not: str = ""):
        self.version, self.parents, self.why_not = version, parents, why_not
        self.count = 0

    @classmethod
    def detect(cls, mountinfo: Optional[str] = None, cgroups: Optional[str] = None) -> "Limits":
        mountinfo = read(Path(MOUNTINFO)) if mountinfo is None else mountinfo
        cgroups = read(Path(OWN_GROUPS)) if cgroups is None else cgroups
        problems = []
        for kind, point, root, options in mounts(mountinfo):
            if kind != "cgroup2":
                continue
            available = read(Path(point) / "cgroup.controllers").split()
            if "memory" in available and "pids" in available:
                try:
                    return cls(2, {"": cls.prepare_v2(Path(point))})
                except OSError as problem:
                    problems.append(f"cgroup2 at {point}: {problem.strerror}")
        parents = {}
        for controller in ("memory", "pids"):
            for kind, point, root, options in mounts(mountinfo):
                own = own_group(cgroups, controller)
                if kind == "cgroup" and controller in options and own is not None:
                    inside = os.path.relpath(own, root) if own.startswith(root) else "."
                    parents[controller] = Path(os.path.normpath(Path(point) / inside))
                    break
        if len(parents) == 2:
            try:
                for parent in parents.values():
                    probe = parent / f"con32-run-{os.getpid()}-probe"
                    probe.mkdir()
                    probe.rmdir()
                return cls(1, parents)
            except OSError as problem:
                problems.append(f"cgroup v1: {problem.strerror}")
        if not any(kind in ("cgroup", "cgroup2") for kind, *_ in mounts(mountinfo)):
            why = "no control group file system is mounted here"
        else:
            why = "; ".join(problems) or "no cgroup hierarchy with the memory and pids controllers"
        if os.geteuid() != 0:
            why += "; the runner needs root to make control groups"
        return cls(0, {}, why_not=f"memory is not limited here, and processes only by the user's "
                                  f"process limit ({why})")

    @staticmethod
    def prepare_v2(point: Path) -> Path:
        """con32-run's own group at the top of the hierarchy, with both controllers for its
        children (the top is the only group that may hold processes and hand controllers on)."""
        if not {"memory", "pids"} <= set(read(point / "cgroup.subtree_control").split()):
            write(point / "cgroup.subtree_control", "+memory +pids")
        parent = point / "con32-run"
        parent.mkdir(exist_ok=True)
        if not {"memory", "pids"} <= set(read(parent / "cgroup.subtree_control").split()):
            write(parent / "cgroup.subtree_control", "+memory +pids")
        return parent

    def group(self, memory: int, processes: int) -> Optional[Group]:
        """The groups of a new run; None where runs cannot be limited."""
        if not self.version:
            return None
        # A name of this runner's: its process number and a count. A group that an earlier
        # runner with the same number left (numbers come round on a busy machine, and a runner
        # killed before its guard could remove its groups leaves them) is passed over.
        while True:
            self.count += 1
            name = f"con32-run-{os.getpid()}-{self.count}"
            if not any((parent / name).exists() for parent in self.parents.values()):
                break
        folders = []
        try:
            for controller, parent in self.parents.items():
                folder = parent / name
                folder.mkdir()
                folders.append(folder)
                guard.hold("group", folder)
                if self.version == 2 or controller == "memory":
                    write(folder / ("memory.max" if self.version == 2 else "memory.limit_in_bytes"), str(memory))
                    # Swap would let a program past the limit.
                    swap = "memory.swap.max" if self.version == 2 else "memory.memsw.limit_in_bytes"
                    if (folder / swap).exists():
                        try:
                            write(folder / swap, "0" if self.version == 2 else str(memory))
                        except OSError:
                            pass  # the kernel does not account swap
                if self.version == 2 or controller == "pids":
                    write(folder / "pids.max", str(processes))
        except OSError:
            Group(folders, memory, processes).end()
            raise
        return Group(folders, memory, processes)
