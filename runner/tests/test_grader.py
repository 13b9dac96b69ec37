"""The grader's user's parts that can be tried without a batch: its filter, judged by an
interpreter of classic BPF and then installed on a child process; the supervisor that answers
the sockets an i386 program asks for by socketcall (tried with 64-bit calls sent to it, where
no i386 call can be made); the reading of a program's memory as its user; the run's copy of the
Wine prefix; the sweep of temporary folders."""
import ctypes
import errno
import os
import shutil
import socket
import subprocess
import struct
import sys
import time
import unittest
from pathlib import Path

from tests.scratch import scratch
from con32run import grader, seccomp

EACCES, EPERM = seccomp.RET_ERRNO | errno.EACCES, seccomp.RET_ERRNO | errno.EPERM
ALLOW, NOTIFY = seccomp.RET_ALLOW, seccomp.RET_USER_NOTIF
X64, I386 = seccomp.AUDIT_ARCH_X86_64, seccomp.AUDIT_ARCH_I386
AF_NETLINK = 16
NOBODY = (65534, 65534)


class GraderFilter(unittest.TestCase):
    def test_refuses_internet_sockets_the_terminal_ioctls_and_io_uring(self):
        cases = [  # (nr, arch, args, supervised's verdict, unsupervised's verdict)
            (41, X64, [seccomp.AF_INET, 1], EACCES, EACCES),
            (41, X64, [seccomp.AF_INET6, 2], EACCES, EACCES),
            (41, X64, [seccomp.AF_UNIX, 1], ALLOW, ALLOW),          # Wine reaches its server so
            (41, X64, [AF_NETLINK, 3], ALLOW, ALLOW),
            (41, X64, [17, 3], EACCES, EACCES),                     # AF_PACKET
            (41, X64, [40, 1], EACCES, EACCES),                     # AF_VSOCK: the machine's host
            (41, X64, [(1 << 32) | seccomp.AF_INET, 1], EACCES, EACCES),  # the kernel reads an int
            (359, I386, [seccomp.AF_INET, 1], EACCES, EACCES),      # i386's own socket()
            (359, I386, [seccomp.AF_UNIX, 1], ALLOW, ALLOW),
            (102, I386, [1, 0x8000], NOTIFY, EACCES),                # socketcall(SYS_SOCKET): memory
            (102, I386, [3, 0x8000], ALLOW, ALLOW),                  # socketcall(SYS_CONNECT)
            (16, X64, [0, seccomp.TIOCSTI], EPERM, EPERM),
            (16, X64, [0, seccomp.TIOCLINUX], EPERM, EPERM),
            (54, I386, [0, seccomp.TIOCSTI], EPERM, EPERM),
            (16, X64, [0, 0x5401], ALLOW, ALLOW),                    # TCGETS
            (425, X64, [], EACCES, EACCES),                          # io_uring makes sockets past it
            (425, I386, [], EACCES, EACCES),
            (0x40000000 | 41, X64, [seccomp.AF_UNIX], EACCES, EACCES),  # x32: none
            (41, I386, [seccomp.AF_INET], ALLOW, ALLOW),             # 41 is dup on i386
            (102, X64, [1], ALLOW, ALLOW),                           # 102 is getuid on x86-64
            (0, X64, [seccomp.AF_INET, seccomp.TIOCSTI], ALLOW, ALLOW),
        ]
        supervised, alone = seccomp.grader_filter(True), seccomp.grader_filter(False)
        for nr, arch, args, with_supervisor, without in cases:
            with self.subTest(nr=nr, arch=hex(arch), args=args):
                self.assertEqual(seccomp.run_filter(supervised, nr, arch, args), with_supervisor)
                self.assertEqual(seccomp.run_filter(alone, nr, arch, args), without)


def in_child(body) -> int:
    """Runs body in a forked child (its return value the child's status) and waits for it."""
    pid = os.fork()
    if pid == 0:
        try:
            os._exit(body())
        except BaseException as problem:  # noqa: BLE001: anything else would run the tests on
            print(f"child: {problem!r}", file=sys.stderr)
            os._exit(99)
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


def errno_of(call) -> int:
    try:
        result = call()
    except OSError as problem:
        return problem.errno
    if isinstance(result, socket.socket):
        result.close()
    return 0


@unittest.skipUnless(sys.platform.startswith("linux") and os.uname().machine == "x86_64", "seccomp on x86-64")
class Installed(unittest.TestCase):
    def test_the_filter_holds_in_the_process_that_installs_it(self):
        def body() -> int:
            seccomp.no_new_privileges()
            seccomp.install(seccomp.grader_filter(False), listener=False)
            results = [errno_of(lambda: socket.socket(socket.AF_INET, socket.SOCK_STREAM)),
                       errno_of(lambda: socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)),
                       errno_of(lambda: socket.socket(socket.AF_UNIX, socket.SOCK_STREAM))]
            master, _ = os.openpty()
            c = ctypes.CDLL(None, use_errno=True)
            pushed = c.ioctl(master, seccomp.TIOCSTI, ctypes.c_char_p(b"x"))
            results.append(ctypes.get_errno() if pushed else 0)
            return 0 if results == [errno.EACCES, errno.EACCES, 0, errno.EPERM] else 10 + len(str(results))
        self.assertEqual(in_child(body), 0)

    def test_the_supervisor_makes_unix_sockets_and_refuses_the_others(self):
        folder = scratch("supervisor-")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(str(folder / "server"))
        server.listen(1)
        self.addCleanup(server.close)
        ours, theirs = socket.socketpair()
        self.addCleanup(ours.close)
        pid = os.fork()
        if pid == 0:
            try:
                ours.close()
                seccomp.no_new_privileges()
                listener = seccomp.install(seccomp.grader_filter(True, notify_x86_64_sockets=True), listener=True)
                socket.send_fds(theirs, [b"L"], [listener])
                made = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_CLOEXEC)
                inherited = not os.get_inheritable(made.fileno())
                made.connect(str(folder / "server"))
                made.sendall(b"through the supervisor")
                made.close()
                refused = [errno_of(lambda: socket.socket(socket.AF_INET, socket.SOCK_STREAM)),
                           errno_of(lambda: socket.socket(AF_NETLINK, socket.SOCK_RAW, 0))]
                os._exit(0 if inherited and refused == [errno.EACCES, errno.EACCES] else 3)
            except BaseException as problem:  # noqa: BLE001
                print(f"child: {problem!r}", file=sys.stderr)
                os._exit(99)
        theirs.close()
        _, fds, _, _ = socket.recv_fds(ours, 16, 1)
        supervisor = seccomp.Supervisor(fds[0], (os.getuid(), os.getgid()))
        self.addCleanup(os.close, fds[0])
        end = os.pidfd_open(pid)
        server.settimeout(30)
        while supervisor.answered["made"] == 0:
            self.assertTrue(supervisor.serve([end], timeout=30) == [] or supervisor.answered["made"],
                            "the child ended before it asked for a socket")
        connection, _ = server.accept()
        with connection:
            self.assertEqual(connection.recv(100), b"through the supervisor")
        while not supervisor.serve([end], timeout=30):
            pass
        self.assertEqual(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]), 0)
        self.assertEqual(supervisor.answered, {"made": 1, "refused": 2})

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "as root: a child of another user")
    def test_a_programs_memory_is_read_as_its_user(self):
        """As a container's root reads it: without CAP_SYS_PTRACE, which only its file system
        user makes up for."""
        buffer = ctypes.create_string_buffer(b"\0" * 12)
        ready_r, ready_w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(ready_r)
            os.setgroups([])
            os.setresgid(NOBODY[1], NOBODY[1], NOBODY[1])
            os.setresuid(NOBODY[0], NOBODY[0], NOBODY[0])
            seccomp.libc().prctl(seccomp.PR_SET_DUMPABLE, 1, 0, 0, 0)  # as after its exec
            buffer.raw = struct.pack("<iii", seccomp.AF_INET, 1, 0)
            os.write(ready_w, b"r")
            time.sleep(30)  # until the test has read it
            os._exit(0)
        os.close(ready_w)
        reader = ("import sys; sys.path.insert(0, sys.argv[1]); from con32run import seccomp; "
                  "pid, address, uid, gid = map(int, sys.argv[2:]); "
                  "print(seccomp.read_memory(pid, address, 12, (uid, gid))); "
                  "print(open(f'/proc/{pid}/mem', 'rb') and 'root read it itself')")
        try:
            os.read(ready_r, 1)
            result = subprocess.run(["setpriv", "--bounding-set", "-sys_ptrace", sys.executable, "-c", reader,
                                     str(Path(seccomp.__file__).parent.parent), str(pid),
                                     str(ctypes.addressof(buffer)), *map(str, NOBODY)],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(result.stdout.splitlines()[:1], [repr(struct.pack("<iii", seccomp.AF_INET, 1, 0))],
                             result.stderr)
            self.assertIn("PermissionError", result.stderr, "without its user, root could not have read it")
        finally:
            os.kill(pid, 9)
            os.waitpid(pid, 0)


class PrefixCopy(unittest.TestCase):
    def test_a_runs_prefix_has_folders_of_its_own_and_the_templates_files(self):
        template = scratch("template-") / "wine"
        (template / "drive_c" / "windows").mkdir(parents=True)
        (template / "system.reg").write_text("[Software]\n")
        (template / "drive_c" / "windows" / "kernel32.dll").write_bytes(b"MZ")
        (template / "dosdevices").mkdir()
        os.symlink("../drive_c", template / "dosdevices" / "c:")
        os.symlink("/", template / "dosdevices" / "z:")
        me = (os.getuid(), os.getgid())
        place = scratch("runs-")
        copy = grader.prefix_copy(template, me, place)
        self.assertEqual(copy.parent, place)
        for name in ("system.reg", "drive_c/windows/kernel32.dll"):
            self.assertTrue(os.path.samefile(copy / name, template / name), name)
        self.assertFalse(os.path.samefile(copy / "drive_c", template / "drive_c"))
        self.assertEqual(os.readlink(copy / "dosdevices" / "c:"), "../drive_c")
        self.assertEqual(os.readlink(copy / "dosdevices" / "z:"), "/")
        # A file the run replaces in its copy (Wine saves its registry so) leaves the template's.
        (copy / "system.reg.tmp").write_text("[Changed]\n")
        os.replace(copy / "system.reg.tmp", copy / "system.reg")
        self.assertEqual((template / "system.reg").read_text(), "[Software]\n")


@unittest.skipUnless(os.geteuid() == 0, "as root: files of another user")
class TemporaryFiles(unittest.TestCase):
    def test_only_the_users_files_go_also_in_shared_folders(self):
        place = scratch("tmp-")
        os.chmod(place, 0o1777)

        def made(path: Path, owner, folder=False):
            path.mkdir() if folder else path.write_text("x")
            os.chown(path, *owner)
            return path
        theirs = [made(place / "left.txt", NOBODY), made(place / ".wine-65534", NOBODY, folder=True)]
        made(place / ".wine-65534" / "server", NOBODY)
        shared = made(place / ".X11-unix", (0, 0), folder=True)
        os.chmod(shared, 0o1777)
        theirs.append(made(shared / "X99", NOBODY))
        kept = [made(place / "roots.txt", (0, 0)), shared]
        grader.remove_temporary_files(NOBODY[0], [str(place)])
        for path in theirs:
            self.assertFalse(path.exists(), path)
        for path in kept:
            self.assertTrue(path.exists(), path)


if __name__ == "__main__":
    unittest.main()
