"""The confining step, run by the pane's shell (or a build) in place of the program: it sets the
run's limits, joins its control groups, opens the descriptors that bwrap reads, and becomes the
program (or bwrap). As the grader's user it also drops root for the user, installs the grader's
filter and stays as the program's parent, answering the socket calls the filter hands it, and
ends with the program's status.

    python3 -c BOOT PLAN -- PROGRAM [ARGUMENT...]

Python, as the runner is: the shell's ulimit counts in blocks whose size differs from shell to
shell. It imports nothing of the runner's but seccomp.py."""

import json
import os
import resource
import signal
import socket
import sys
from typing import List

from . import seccomp


def main() -> None:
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
        if plan.get("user"):
            sys.exit(as_user(plan, argv))
        os.execvp(argv[0], argv)
    except OSError as problem:
        not_started(plan, f"{problem.filename or argv[0]}: {problem.strerror}")


def not_started(plan, why: str) -> None:
    with open(plan["error"], "w") as f:
        f.write(why + "\n")
    sys.exit(125)  # the shell's status for a command it could not start


def as_user(plan, argv: List[str]) -> int:
    """Starts the program as the grader's user under the grader's filter and answers for it
    until it ends; its status, as the shell gives one (128 + the signal that ended it)."""
    uid, gid = plan["user"]
    ours, theirs = socket.socketpair()
    pid = os.fork()
    if pid == 0:
        ours.close()
        become(uid, gid, argv, plan["env"], theirs)
    theirs.close()
    # Keys typed for the program (Ctrl+C, Ctrl+\) reach it, not the step that answers for it;
    # processes it leaves behind stay its descendants, whose memory the supervisor may read.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGQUIT, signal.SIG_IGN)
    seccomp.libc().prctl(seccomp.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    listener, why = receive(ours)
    if why:
        os.waitpid(pid, 0)
        not_started(plan, why)
    status = supervise(pid, listener, (uid, gid)) if listener is not None else os.waitpid(pid, 0)[1]
    return 128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)


def supervise(pid: int, listener: int, user) -> int:
    """Answers the filter's calls until the program ends; its wait status."""
    supervisor = seccomp.Supervisor(listener, user)
    try:
        end = os.pidfd_open(pid)  # Linux 5.3
    except (AttributeError, OSError):
        end = None
    while True:
        supervisor.serve([end] if end is not None else [], timeout=None if end is not None else 0.1)
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status


def become(uid: int, gid: int, argv: List[str], env, report: socket.socket) -> None:
    """The child: the grader's user, no groups, no new privileges, the filter; then the
    program. The listener's descriptor goes to the parent; so does why, where it fails."""
    try:
        os.setgroups([])
        os.setresgid(gid, gid, gid)
        os.setresuid(uid, uid, uid)
        seccomp.no_new_privileges()
        try:
            listener = seccomp.install(seccomp.grader_filter(supervised=True), listener=True)
        except OSError:
            # A kernel without user notifications (before Linux 5.0): i386 sockets refused.
            listener = None
            seccomp.install(seccomp.grader_filter(supervised=False), listener=False)
        if listener is not None:
            socket.send_fds(report, [b"L"], [listener])
            os.close(listener)
        else:
            report.sendall(b"N")
        os.execvpe(argv[0], argv, env)
    except OSError as problem:
        try:
            report.sendall(b"E" + f"{problem.filename or argv[0]}: {problem.strerror}".encode())
        finally:
            os._exit(125)


def receive(ours: socket.socket):
    """(the listener or None, why the program did not start or "")."""
    message, fds, _, _ = socket.recv_fds(ours, 4096, 1)
    listener = fds[0] if fds else None
    rest = message
    while True:  # the rest comes until the program starts (the exec closes the other end)
        more = ours.recv(4096)
        if not more:
            break
        rest += more
    ours.close()
    for mark in (b"L", b"N"):
        if rest.startswith(mark):
            rest = rest[1:]
    if rest.startswith(b"E"):
        if listener is not None:
            os.close(listener)
        return None, rest[1:].decode(errors="replace")
    return listener, ""


def boot(package_parent: str) -> str:
    """The code python3 -c runs: this module, from where the runner's package is (a folder, or
    the one file, which Python imports from as from a folder)."""
    return (f"import sys; sys.path.insert(0, {package_parent!r}); "
            "from con32run.step import main; main()")
