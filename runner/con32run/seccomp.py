"""System-call filters of confined programs (seccomp, classic BPF), and what installs and serves
them. Two filters:

- the terminal filter, which the box hands to bwrap: no TIOCSTI (characters pushed into a
  terminal's input, as if typed) and no TIOCLINUX (a console's selection pasted into it);
- the grader's filter, for programs run as the grader's user where the box cannot be made: the
  terminal filter's refusals, and no sockets but of the machine's own (AF_UNIX, which Wine's
  processes speak to their server by, and AF_NETLINK, by which they read the machine's network
  settings): none of the internet's (AF_INET, AF_INET6) or any other, which the box refuses by
  giving a program no network at all.

A filter sees a call's registers, not the memory they point at. An i386 program that calls
socket() through glibc makes socketcall(SYS_SOCKET, args), whose family lies in its memory; the
grader's filter hands those calls to a supervisor (seccomp's user notification), which reads
the family, refuses all but AF_UNIX and makes that socket itself, giving the program its
descriptor: what the program changes in its memory afterwards changes nothing. Where the kernel
has no user notification, such calls are refused outright.

Everything here runs in the confining step (step.py) and must import nothing but the standard
library."""

import ctypes
import errno
import os
import platform
import select
import struct
from typing import Dict, List, Optional, Sequence, Tuple

# --- seccomp_data: nr at 0, arch at 4, the instruction pointer at 8, args[k] at 16 + 8k (the
# low half first) -------------------------------------------------------------------------------
NR, ARCH, ARG0, ARG1 = 0, 4, 16, 24
AUDIT_ARCH_X86_64, AUDIT_ARCH_I386 = 0xC000003E, 0x40000003
X32_BIT = 0x40000000

# System calls by number, on each architecture.
X86_64 = {"ioctl": 16, "socket": 41, "io_uring_setup": 425}
I386 = {"ioctl": 54, "socketcall": 102, "socket": 359, "io_uring_setup": 425}
SYS_SOCKET = 1  # socketcall's first argument for socket()
IOCTL_X32 = X32_BIT | 514

TIOCSTI, TIOCLINUX = 0x5412, 0x541C
AF_UNIX, AF_INET, AF_INET6, AF_NETLINK = 1, 2, 10, 16

# --- Classic BPF ---------------------------------------------------------------------------------
LD_W_ABS, JEQ_K, JGE_K, RET_K = 0x20, 0x15, 0x35, 0x06
RET_ALLOW = 0x7FFF0000
RET_ERRNO = 0x00050000
RET_USER_NOTIF = 0x7FC00000
EPERM, EACCES = errno.EPERM, errno.EACCES


def assemble(program: Sequence[tuple]) -> bytes:
    """struct sock_filter { u16 code; u8 jt, jf; u32 k; } for each instruction, as the kernel
    (and bwrap's --seccomp) reads them. An instruction is ("label", NAME), (LD_W_ABS, offset),
    (JEQ_K or JGE_K, value, label when true, label when false; None goes on with the next one),
    or (RET_K, action)."""
    labels, count = {}, 0
    for op in program:
        if op[0] == "label":
            labels[op[1]] = count
        else:
            count += 1
    code, here = [], 0
    for op in program:
        if op[0] == "label":
            continue
        here += 1
        if op[0] in (JEQ_K, JGE_K):
            _, value, yes, no = op
            jumps = [0 if target is None else labels[target] - here for target in (yes, no)]
            if not all(0 <= j < 256 for j in jumps):
                raise ValueError(f"a jump of {jumps} from instruction {here - 1}")
            code.append(struct.pack("<HBBI", op[0], jumps[0], jumps[1], value))
        else:
            code.append(struct.pack("<HBBI", op[0], 0, 0, op[1]))
    return b"".join(code)


def refusals(errno_value: int) -> int:
    return RET_ERRNO | errno_value


def terminal_filter() -> bytes:
    """The box's filter: the two terminal ioctls refused, by 64-bit processes (qemu-user, Wine's
    own), x32 ones and i386 programs; every other call allowed."""
    return assemble([
        (LD_W_ABS, ARCH),
        (JEQ_K, AUDIT_ARCH_X86_64, None, "i386"),
        (LD_W_ABS, NR),
        (JEQ_K, X86_64["ioctl"], "request", None),
        (JEQ_K, IOCTL_X32, "request", "allow"),
        ("label", "i386"),
        (JEQ_K, AUDIT_ARCH_I386, None, "allow"),
        (LD_W_ABS, NR),
        (JEQ_K, I386["ioctl"], "request", "allow"),
        ("label", "request"),
        (LD_W_ABS, ARG1),
        (JEQ_K, TIOCSTI, "refuse", None),
        (JEQ_K, TIOCLINUX, "refuse", "allow"),
        ("label", "allow"),
        (RET_K, RET_ALLOW),
        ("label", "refuse"),
        (RET_K, refusals(EPERM)),
    ])


def grader_filter(supervised: bool, notify_x86_64_sockets: bool = False) -> bytes:
    """The filter of a program run as the grader's user: the terminal ioctls (EPERM), sockets
    but AF_UNIX and AF_NETLINK and io_uring (which makes sockets past the filter) refused
    (EACCES), x32 calls refused. supervised: an i386 socketcall(SYS_SOCKET) goes to the supervisor, else it is
    refused. notify_x86_64_sockets sends every 64-bit socket() to the supervisor too, for
    testing the supervisor where no i386 call can be made."""
    x86_64_socket = (JEQ_K, X86_64["socket"], "notify", None) if notify_x86_64_sockets else \
        (JEQ_K, X86_64["socket"], "family", None)
    return assemble([
        (LD_W_ABS, ARCH),
        (JEQ_K, AUDIT_ARCH_X86_64, None, "i386"),
        (LD_W_ABS, NR),
        (JGE_K, X32_BIT, "refuse", None),
        (JEQ_K, X86_64["ioctl"], "request", None),
        x86_64_socket,
        (JEQ_K, X86_64["io_uring_setup"], "refuse", "allow"),
        ("label", "i386"),
        (JEQ_K, AUDIT_ARCH_I386, None, "allow"),
        (LD_W_ABS, NR),
        (JEQ_K, I386["ioctl"], "request", None),
        (JEQ_K, I386["socket"], "family", None),
        (JEQ_K, I386["io_uring_setup"], "refuse", None),
        (JEQ_K, I386["socketcall"], None, "allow"),
        (LD_W_ABS, ARG0),
        (JEQ_K, SYS_SOCKET, "notify" if supervised else "refuse", "allow"),
        ("label", "family"),
        (LD_W_ABS, ARG0),
        (JEQ_K, AF_UNIX, "allow", None),
        (JEQ_K, AF_NETLINK, "allow", "refuse"),
        ("label", "request"),
        (LD_W_ABS, ARG1),
        (JEQ_K, TIOCSTI, "refuse_terminal", None),
        (JEQ_K, TIOCLINUX, "refuse_terminal", "allow"),
        ("label", "allow"),
        (RET_K, RET_ALLOW),
        ("label", "refuse"),
        (RET_K, refusals(EACCES)),
        ("label", "refuse_terminal"),
        (RET_K, refusals(EPERM)),
        ("label", "notify"),
        (RET_K, RET_USER_NOTIF),
    ])


def run_filter(code: bytes, nr: int, arch: int, args: Sequence[int] = ()) -> int:
    """What a filter returns for a call: an interpreter of the instructions assemble() writes,
    as the kernel runs them (for tests, and for judging a filter before it is installed)."""
    values = list(args) + [0] * (6 - len(args))
    data = struct.pack("<iIQ6Q", nr, arch, 0, *values)
    program = [struct.unpack_from("<HBBI", code, k) for k in range(0, len(code), 8)]
    pc, a = 0, 0
    while True:
        op, jt, jf, k = program[pc]
        if op == LD_W_ABS:
            a = struct.unpack_from("<I", data, k)[0]
            pc += 1
        elif op == JEQ_K:
            pc += 1 + (jt if a == k else jf)
        elif op == JGE_K:
            pc += 1 + (jt if a >= k else jf)
        elif op == RET_K:
            return k
        else:
            raise ValueError(f"instruction {op:#x} at {pc}")


# --- Installing a filter ------------------------------------------------------------------------
PR_SET_NO_NEW_PRIVS, PR_SET_DUMPABLE, PR_SET_CHILD_SUBREAPER = 38, 4, 36
SECCOMP_SET_MODE_FILTER = 1
SECCOMP_FILTER_FLAG_NEW_LISTENER = 1 << 3
SYS_SECCOMP = {"x86_64": 317, "i386": 354, "i686": 354}


class SockFprog(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.c_void_p)]


def libc():
    return ctypes.CDLL(None, use_errno=True)


def no_new_privileges() -> None:
    if libc().prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_NO_NEW_PRIVS) failed")


def install(code: bytes, listener: bool) -> Optional[int]:
    """Installs the filter on this process (and what it execs and starts); with listener, the
    descriptor of its user notifications. no_new_privileges() first, unless root."""
    buffer = ctypes.create_string_buffer(code, len(code))
    program = SockFprog(len(code) // 8, ctypes.cast(buffer, ctypes.c_void_p))
    number = SYS_SECCOMP.get(platform.machine())
    if number is None:
        raise OSError(errno.ENOSYS, f"no seccomp system call known on {platform.machine()}")
    flags = SECCOMP_FILTER_FLAG_NEW_LISTENER if listener else 0
    result = libc().syscall(number, SECCOMP_SET_MODE_FILTER, flags, ctypes.byref(program))
    if result < 0:
        raise OSError(ctypes.get_errno(), "seccomp(SECCOMP_SET_MODE_FILTER) failed")
    return result if listener else None


# --- The supervisor -------------------------------------------------------------------------------
# struct seccomp_notif { u64 id; u32 pid; u32 flags; struct seccomp_data data; }
NOTIF = struct.Struct("<QII iIQ6Q")
# struct seccomp_notif_resp { u64 id; s64 val; s32 error; u32 flags; }
RESPONSE = struct.Struct("<QqiI")
# struct seccomp_notif_addfd { u64 id; u32 flags; u32 srcfd; u32 newfd; u32 newfd_flags; }
ADDFD = struct.Struct("<QIIII")


def ioc(direction: int, number: int, size: int) -> int:
    return (direction << 30) | (size << 16) | (ord("!") << 8) | number


IOCTL_RECV = ioc(3, 0, NOTIF.size)
IOCTL_SEND = ioc(3, 1, RESPONSE.size)
IOCTL_ID_VALID = ioc(1, 2, 8)
IOCTL_ADDFD = ioc(1, 3, ADDFD.size)
ADDFD_FLAG_SEND = 1 << 1
SOCK_CLOEXEC, SOCK_NONBLOCK = 0o2000000, 0o4000
O_CLOEXEC = 0o2000000


class Notification:
    def __init__(self, raw: bytes):
        fields = NOTIF.unpack(raw)
        self.id, self.pid, _, self.nr, self.arch, _ = fields[:6]
        self.args = fields[6:]


def read_memory(pid: int, address: int, size: int, user: Tuple[int, int]) -> Optional[bytes]:
    """size bytes of a program's memory, read as its user (the file system's user and group of
    this thread switched for the open: a root without CAP_SYS_PTRACE, as in a container, may
    read only a process of its own file system user). None where it cannot be read."""
    c = libc()
    uid, gid = user
    c.setfsgid(gid)
    c.setfsuid(uid)
    try:
        fd = os.open(f"/proc/{pid}/mem", os.O_RDONLY | os.O_CLOEXEC)
    except OSError:
        return None
    finally:
        c.setfsuid(os.geteuid())
        c.setfsgid(os.getegid())
    try:
        data = os.pread(fd, size, address)
        return data if len(data) == size else None
    except OSError:
        return None
    finally:
        os.close(fd)


class Supervisor:
    """Answers the socket calls that the grader's filter hands over: one of AF_UNIX is made here
    and its descriptor put into the caller (its Wine needs one to reach Wine's server); any
    other family is refused (EACCES), AF_NETLINK too: made here, it would carry this process's
    privileges."""

    def __init__(self, listener: int, user: Tuple[int, int]):
        self.listener, self.user = listener, user
        self.answered: Dict[str, int] = {"refused": 0, "made": 0}

    def family(self, n: Notification) -> Optional[Tuple[int, int, int]]:
        """(family, type, protocol) of the socket asked for."""
        if n.arch == AUDIT_ARCH_I386 and n.nr == I386["socketcall"] and n.args[0] == SYS_SOCKET:
            words = read_memory(n.pid, n.args[1] & 0xFFFFFFFF, 12, self.user)
            return struct.unpack("<iii", words) if words else None
        if (n.arch == AUDIT_ARCH_X86_64 and n.nr == X86_64["socket"]) or \
                (n.arch == AUDIT_ARCH_I386 and n.nr == I386["socket"]):
            return tuple(ctypes.c_int32(a & 0xFFFFFFFF).value for a in n.args[:3])
        return None

    def serve_one(self) -> bool:
        """Answers one call; False when the listener has nothing more to give (every process
        under the filter has ended)."""
        c = libc()
        raw = ctypes.create_string_buffer(NOTIF.size)
        if c.ioctl(self.listener, IOCTL_RECV, raw) != 0:
            # The caller died before it could be told, or a signal came: go on.
            return ctypes.get_errno() in (errno.ENOENT, errno.EINTR)
        n = Notification(raw.raw)
        asked = self.family(n)
        if not self.valid(n):
            return True
        if asked is None or asked[0] != AF_UNIX:
            self.respond(n, 0, EACCES)
            self.answered["refused"] += 1
            return True
        family, kind, protocol = asked
        made = c.socket(family, kind | SOCK_CLOEXEC, protocol)
        if made < 0:
            self.respond(n, 0, ctypes.get_errno())
            return True
        try:
            flags = O_CLOEXEC if kind & SOCK_CLOEXEC else 0
            result = c.ioctl(self.listener, IOCTL_ADDFD,
                             ctypes.create_string_buffer(ADDFD.pack(n.id, ADDFD_FLAG_SEND, made, 0, flags),
                                                         ADDFD.size))
            if result < 0 and ctypes.get_errno() == errno.EINVAL:
                # Linux 5.9 to 5.13: the descriptor is added, then the call answered with it.
                result = c.ioctl(self.listener, IOCTL_ADDFD,
                                 ctypes.create_string_buffer(ADDFD.pack(n.id, 0, made, 0, flags), ADDFD.size))
                if result >= 0:
                    self.respond(n, result, 0)
            if result < 0 and ctypes.get_errno() != errno.ENOENT:
                self.respond(n, 0, EACCES)
            self.answered["made"] += 1
        finally:
            os.close(made)
        return True

    def valid(self, n: Notification) -> bool:
        return libc().ioctl(self.listener, IOCTL_ID_VALID,
                            ctypes.create_string_buffer(struct.pack("<Q", n.id), 8)) == 0

    def respond(self, n: Notification, value: int, error: int) -> None:
        libc().ioctl(self.listener, IOCTL_SEND,
                     ctypes.create_string_buffer(RESPONSE.pack(n.id, value, -error, 0), RESPONSE.size))

    def serve(self, also: List[int], timeout: Optional[float] = None) -> List[int]:
        """Answers calls until one of the descriptors also is readable (or timeout); which were."""
        listening = True
        while True:
            ready, _, _ = select.select([self.listener] * listening + list(also), [], [], timeout)
            if not ready:
                return []
            if self.listener in ready:
                listening = self.serve_one()
            woken = [fd for fd in ready if fd != self.listener]
            if woken:
                return woken
