"""A bare machine for the tests that prove what a user installs works where nothing else is: a
minimal Debian 12 root (debootstrap's minbase: no compiler, no git, no make, no Python), made
once from the Debian mirror this machine's apt sources name and kept as a tarball in the build
folder, then unpacked fresh for each test. Commands run in it as root, in namespaces of their
own: a mount namespace whose root is the bare root (pivot_root, not chroot: the kernel lets
only the root of a mount namespace make user namespaces, which the runner's box needs), the
host's network, and a process namespace, so that nothing a command started outlives it.

A test that cannot have a bare root here (not root, no debootstrap, the mirror out of reach)
ends with status 77, which CTest counts as skipped:

    root = BareRoot.fresh("gradescope")      # skips the test where it cannot be made
    root.put(Path("autograder.zip"), "/tmp/autograder.zip")
    result = root.run("apt-get install -y unzip && unzip /tmp/autograder.zip -d /autograder/source")
    root.remove()

BARE_ROOT_CACHE names the folder of the tarball and the roots (default: build/bare-root of the
repository). `bareroot.py --tarball-in-background` starts making the tarball and returns: make
test has it made while the builds go on (the tests that need it wait for it)."""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request
from pathlib import Path
from typing import Dict, Optional

SKIP = 77
SUITE = "bookworm"
HERE = Path(__file__).resolve().parent
CACHE = Path(os.environ.get("BARE_ROOT_CACHE") or HERE.parent.parent / "build" / "bare-root")
TARBALL = CACHE / f"{SUITE}-minbase.tar"
MARK = ".con32-bare-root"  # in each root this module unpacked: the only ones it removes
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"

# Run by unshare in the new namespaces: the root made the root of its mount namespace, the
# system's file systems mounted in it, then the command as the root's own bash.
ENTER = r"""
set -e
root=$1; shift
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cd "$root"
# A folder of this entry's own to put the old root in: entries of the same root at the same time
# (each its own mount namespace, and process 1 of its own) would remove each other's.
pivot=$(mktemp -d "$root/.pivot-XXXXXX")
pivot=${pivot##*/}
pivot_root . "$pivot"
umount -l "/$pivot"
rmdir "/$pivot"
exec "$@"
"""

# The same root entered as a container that refuses namespaces is (Docker's default seccomp
# profile: Gradescope's): a plain chroot, in which the kernel lets no one make a user namespace,
# so that con32-run's box cannot be made there. The mounts are made in the command's own mount
# namespace and end with it.
ENTER_CHROOT = r"""
set -e
root=$1; shift
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
exec chroot "$root" "$@"
"""


def skip(why: str) -> None:
    print(f"skipped: {why}")
    sys.exit(SKIP)


def mirror() -> Optional[str]:
    """The Debian mirror of this machine's apt sources, for the suite."""
    try:
        targets = subprocess.run(["apt-get", "indextargets", "--no-release-info", "--format",
                                  "$(TARGET_OF) $(RELEASE) $(SITE)"],
                                 capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    for line in targets.splitlines():
        words = line.split()
        if len(words) == 3 and words[:2] == ["deb", SUITE]:
            return words[2]
    return None


def reachable(site: str) -> bool:
    try:
        with urllib.request.urlopen(f"{site.rstrip('/')}/dists/{SUITE}/Release", timeout=15) as answer:
            return answer.status == 200
    except OSError:
        return False


def tarball_in_background() -> None:
    """Makes the tarball in a process of its own, where it can be made and is missing; a test
    that needs it meanwhile waits on the lock that process holds."""
    if os.geteuid() != 0 or TARBALL.is_file() or not shutil.which("debootstrap"):
        return
    CACHE.mkdir(parents=True, exist_ok=True)
    if os.fork() != 0:
        return
    os.setsid()
    log = os.open(CACHE / "tarball.log", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    for fd in (1, 2):
        os.dup2(log, fd)
    os.close(0)
    try:
        with open(CACHE / "lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not TARBALL.is_file():
                make_tarball()
    except BaseException as problem:  # noqa: BLE001: a test that needs it makes it again or skips
        print(f"the tarball was not made: {problem!r}", flush=True)
    os._exit(0)


def make_tarball() -> None:
    """The minimal root, made with debootstrap and kept as a tarball (about 1.5 minutes once)."""
    site = mirror()
    if site is None:
        skip(f"no apt source names Debian {SUITE}, so there is no mirror to make a bare root from")
    if not reachable(site):
        skip(f"the Debian mirror {site} is out of reach")
    if not shutil.which("debootstrap"):
        skip("debootstrap is not installed (scripts/setup.sh installs it)")
    CACHE.mkdir(parents=True, exist_ok=True)
    folder = Path(tempfile.mkdtemp(prefix="debootstrap-", dir=CACHE))
    try:
        print(f"making a minimal Debian {SUITE} root from {site} (once; kept in {TARBALL})", flush=True)
        result = subprocess.run(["debootstrap", "--variant=minbase", SUITE, str(folder), site],
                                capture_output=True, text=True, timeout=1800)
        if result.returncode != 0:
            raise RuntimeError(f"debootstrap failed (status {result.returncode}):\n"
                               f"{(result.stdout + result.stderr)[-3000:]}")
        folder.chmod(0o755)
        partial = TARBALL.with_suffix(".partial")
        subprocess.run(["tar", "-C", str(folder), "--numeric-owner", "-cf", str(partial), "."], check=True)
        partial.rename(TARBALL)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class BareRoot:
    def __init__(self, path: Path):
        self.path = path

    @classmethod
    def fresh(cls, name: str) -> "BareRoot":
        """A new bare root named name (what a root of that name held before goes), or a skip
        of the test where none can be had."""
        if os.geteuid() != 0:
            skip("a bare root is made and entered as root")
        if not shutil.which("unshare"):
            skip("unshare (util-linux) is not installed")
        CACHE.mkdir(parents=True, exist_ok=True)
        with open(CACHE / "lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)  # tests that start together make the tarball once
            if not TARBALL.is_file():
                make_tarball()
        path = CACHE / "roots" / name
        if path.exists():
            if not (path / MARK).exists():
                raise RuntimeError(f"{path} was not unpacked by this module: it is left alone")
            cls(path).remove()
        path.mkdir(parents=True)
        subprocess.run(["tar", "-C", str(path), "--numeric-owner", "-xf", str(TARBALL)], check=True)
        # Its top as a machine's root is: others may pass (tar gave it the mode of the folder the
        # tarball was made in).
        path.chmod(0o755)
        (path / MARK).touch()
        return cls(path)

    @classmethod
    def existing(cls, name: str) -> "BareRoot":
        """The root named name that an earlier step made (a test fixture's), or a skip."""
        path = CACHE / "roots" / name
        if os.geteuid() != 0 or not (path / MARK).exists():
            skip(f"no bare root {name} was made (its set-up was skipped or failed)")
        return cls(path)

    def inside(self, path: str) -> Path:
        """Where a path of the root is on this machine."""
        return self.path / path.lstrip("/")

    def put(self, source: Path, path: str) -> None:
        """Copies a file or a folder of this machine to path in the root."""
        target = self.inside(path)
        target.parent.mkdir(parents=True, exist_ok=True)
        if source.is_dir():
            shutil.copytree(source, target, symlinks=True, dirs_exist_ok=True)
        else:
            shutil.copy2(source, target)

    def run(self, command: str, env: Optional[Dict[str, str]] = None, timeout: float = 1800,
            user: str = "root", box: bool = True) -> subprocess.CompletedProcess:
        """Runs command with bash in the root, as root (or user, by runuser), with a clean
        environment; its output and status. Whatever it started ends with it. box=False enters
        the root as a container that refuses namespaces (ENTER_CHROOT)."""
        environment = {"PATH": PATH, "HOME": "/root", "LANG": "C.UTF-8", "TERM": "xterm",
                       "DEBIAN_FRONTEND": "noninteractive", **(env or {})}
        argv = ["/usr/bin/env", "-i", *(f"{k}={v}" for k, v in environment.items()), "/bin/bash", "-c", command]
        if user != "root":
            argv = ["/usr/sbin/runuser", "-u", user, "--", *argv]
        return subprocess.run(["unshare", "--mount", "--pid", "--fork", "--kill-child", "--propagation", "private",
                               "/bin/sh", "-c", ENTER if box else ENTER_CHROOT, "enter", str(self.path), *argv],
                              capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL)

    def remove(self) -> None:
        if (self.path / MARK).exists():
            subprocess.run(["rm", "-rf", "--one-file-system", str(self.path)], check=False)


def printed(result: subprocess.CompletedProcess) -> str:
    """A command's output for a failure message: its last lines."""
    text = (result.stdout + result.stderr).strip()
    lines = text.splitlines()
    return "\n".join(lines[-60:]) if len(lines) > 60 else text


if __name__ == "__main__":
    if sys.argv[1:] == ["--tarball-in-background"]:
        tarball_in_background()
    else:
        sys.exit("usage: bareroot.py --tarball-in-background")
