"""The confining step's command line: what the pane's shell (or a build) runs in place of the
program, which sets the run's limits and becomes the program (step.py)."""

import json
import os
import sys
from pathlib import Path
from typing import List, Optional

from .limits import Group
from .step import boot

START_ERROR_FILE = "start-error"  # why the confining step could not start the program
# Where the runner's package is imported from: its folder's parent, or the one file.
PACKAGE_PARENT = str(Path(__file__).resolve().parent.parent)


def user_tasks() -> int:
    """The tasks (processes and their threads) of this user now, as the kernel counts them
    against RLIMIT_NPROC."""
    uid, count = os.getuid(), 0
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/status") as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                if int(fields["Uid"].split()[0]) == uid:
                    count += int(fields["Threads"])
            except (OSError, KeyError, ValueError):
                pass
    return count


def confined(launch, limit: int, group: Optional[Group], processes: int,
             private: str, memory: Optional[int] = None) -> List[str]:
    """The confining step's command line. Without a control group (a user without root), the
    process count is held by the kernel's per-user limit instead, set to the user's tasks now
    and the run's own: it counts every task of the user, so it stops a program that starts
    processes without end, not one that starts one too many. memory, where given, limits the
    address space (not for Wine, which reserves 4 GiB of it)."""
    nproc = user_tasks() + processes if group is None and os.getuid() != 0 else None
    if launch.user:
        nproc = processes  # the grader's user runs nothing else, one run at a time
    plan = {"fsize": limit, "procs": group.procs if group else [], "fds": launch.fds,
            "nproc": nproc, "memory": memory, "error": os.path.join(private, START_ERROR_FILE),
            "user": launch.user, "env": launch.program_environment}
    return [sys.executable, "-I", "-c", boot(PACKAGE_PARENT), json.dumps(plan), "--", *launch.argv]
