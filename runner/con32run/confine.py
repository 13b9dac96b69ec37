"""The confining step, between the pane's shell and the program: it sets the run's limits, joins
its control groups, opens the descriptors bwrap reads, and becomes the program (or bwrap)."""

import json
import os
import sys
from typing import List, Optional

from .limits import Group

START_ERROR_FILE = "start-error"  # why the confining step could not start the program

# The confining step, run by the pane's shell in place of the program: it sets the size limit
# of what the program writes (the kernel stops a program that writes past it, with SIGXFSZ),
# no core files, joins the run's control groups, opens the descriptors that bwrap reads, and
# becomes the program (or bwrap). Python, as the runner is: the shell's ulimit counts in blocks
# whose size differs from shell to shell.
CONFINE = r"""
import json, os, resource, signal, sys
plan, argv = json.loads(sys.argv[1]), sys.argv[3:]
# Python ignores these two, and an ignored signal stays ignored across exec.
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
try:
    resource.setrlimit(resource.RLIMIT_FSIZE, (plan["fsize"], plan["fsize"]))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if plan["nproc"]:
        resource.setrlimit(resource.RLIMIT_NPROC, (plan["nproc"], plan["nproc"]))
    if plan.get("memory"):
        resource.setrlimit(resource.RLIMIT_AS, (plan["memory"], plan["memory"]))
    for path in plan["procs"]:
        with open(path, "w") as f:
            f.write(str(os.getpid()))
    for index, path, flags in plan["fds"]:
        fd = os.open(path, flags, 0o600)
        os.set_inheritable(fd, True)
        argv[index] = str(fd)
    os.execvp(argv[0], argv)
except OSError as problem:
    with open(plan["error"], "w") as f:
        f.write(f"{problem.filename or argv[0]}: {problem.strerror}\n")
    sys.exit(125)  # the shell's status for a command it could not start
"""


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
    plan = {"fsize": limit, "procs": group.procs if group else [], "fds": launch.fds,
            "nproc": nproc, "memory": memory, "error": os.path.join(private, START_ERROR_FILE)}
    return [sys.executable, "-c", CONFINE, json.dumps(plan), "--", *launch.argv]
