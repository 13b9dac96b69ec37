#!/usr/bin/env python3
"""make release: the files of a release, in build/release/, from the windows and linux builds.

  con32-V-win32.zip             the Windows package (as make package makes it)
  libcon32-dev_V_i386.deb       the Linux library for i386, installed under /usr (multiarch)
  con32-keys_V_i386.deb         con32-keys, which shows keys as the library reads them
  con32-V-linux-i386.tar.gz     the same for other distributions: a prefix to unpack anywhere
  con32-run_V_all.deb           con32-run as /usr/bin/con32-run, with its manual page and its
                                README.md (the teacher's manual) in /usr/share/doc/con32-run
  con32_run-V-py3-none-any.whl  con32-run as a Python package
  con32-run-V.pyz               con32-run as one file, which python3 runs as it is
  SHA256SUMS                    the files' checksums

Work files go to build/release-work/, the library's /usr build to build/release-linux/. A file
of build/release/ that this script did not write (SHA256SUMS lists what it wrote) stays.
CON32_MAINTAINER names the packages' maintainer (default: git's user.name and user.email)."""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import textwrap
from datetime import datetime, timezone
from email.utils import format_datetime
from pathlib import Path
from typing import List

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
OUT = BUILD / "release"
WORK = BUILD / "release-work"
USR_BUILD = BUILD / "release-linux"
MULTIARCH = "i386-linux-gnu"
MARK = ".con32-release-work"  # in the work folder this script made: the only one it removes
PYTHON = sys.executable
SUMMARY = "console support for 32-bit x86 programs"
ABOUT = """con32 gives 32-bit x86 programs in C++ or assembly (NASM) text and numbers on the
screen, colours and the cursor, single keys, typed lines and numbers, dumps of the
registers, memory and stack frames, files and message boxes, through a C-linkage
(cdecl) interface. The same program shows the same screen on a Linux terminal as
on a Windows console."""


class Failed(Exception):
    pass


def run(*argv, cwd=None, env=None) -> str:
    result = subprocess.run([str(a) for a in argv], cwd=cwd, capture_output=True, text=True,
                            env=dict(os.environ, **(env or {})))
    if result.returncode != 0:
        raise Failed(f"{' '.join(map(str, argv))} failed (status {result.returncode}):\n"
                     f"{(result.stdout + result.stderr).strip()[-3000:]}")
    return result.stdout


def project_version() -> str:
    found = re.search(r"^project\(con32 VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(), re.M)
    if not found:
        raise Failed("CMakeLists.txt sets no project version")
    return found.group(1)


def changes() -> List[tuple]:
    """CHANGELOG.md's versions: (version, date, items), the newest first."""
    text = (ROOT / "CHANGELOG.md").read_text()
    versions = []
    for block in re.split(r"^## ", text, flags=re.M)[1:]:
        heading, _, body = block.partition("\n")
        found = re.match(r"(\S+) \((\d{4}-\d{2}-\d{2})\)", heading)
        if not found:
            raise Failed(f"CHANGELOG.md: a heading without version and date: ## {heading}")
        items = [" ".join(item.split()) for item in re.split(r"^- ", body, flags=re.M)[1:]]
        versions.append((found.group(1), found.group(2), items))
    return versions


def maintainer() -> str:
    named = os.environ.get("CON32_MAINTAINER")
    if named:
        return named
    try:
        name = run("git", "-C", ROOT, "config", "user.name").strip()
        email = run("git", "-C", ROOT, "config", "user.email").strip()
    except Failed:
        raise Failed("no maintainer for the packages: set CON32_MAINTAINER=\"Name <address>\" "
                     "(or git's user.name and user.email)")
    return f"{name} <{email}>"


def release_time() -> int:
    """The time every file of the release carries: the newest version's date in CHANGELOG.md,
    so that the same sources make the same files."""
    date = changes()[0][1]
    return int(datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=timezone.utc).timestamp())


def gzipped(data: bytes) -> bytes:
    return gzip.compress(data, compresslevel=9, mtime=release_time())


def debian_changelog(package: str, version: str, who: str) -> bytes:
    entries = []
    for number, date, items in changes():
        when = format_datetime(datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=timezone.utc))
        lines = [f"{package} ({number}) unstable; urgency=medium", ""]
        lines += [line for item in items
                  for line in textwrap.wrap(item, 78, initial_indent="  * ", subsequent_indent="    ")]
        lines += ["", f" -- {who}  {when}"]
        entries.append("\n".join(lines) + "\n")
    if not entries or changes()[0][0] != version:
        raise Failed(f"CHANGELOG.md says nothing of {version}: add its section first")
    return "\n".join(entries).encode()


def documents(root: Path, package: str, version: str, who: str) -> None:
    doc = root / "usr/share/doc" / package
    doc.mkdir(parents=True, exist_ok=True)
    shutil.copy(ROOT / "packaging" / "copyright", doc / "copyright")
    (doc / "changelog.gz").write_bytes(gzipped(debian_changelog(package, version, who)))


def compress_manual(root: Path) -> None:
    for page in (root / "usr/share/man").rglob("*.[0-9]"):
        page.with_name(page.name + ".gz").write_bytes(gzipped(page.read_bytes()))
        page.unlink()


def modes(root: Path) -> None:
    """What dpkg-deb and tar take: folders 755, files 644, programs 755, whatever the umask."""
    for path in [root, *root.rglob("*")]:
        if path.is_dir():
            path.chmod(0o755)
        elif path.is_file():
            path.chmod(0o755 if os.access(path, os.X_OK) else 0o644)


def installed_size(root: Path) -> int:
    return sum((p.stat().st_size + 1023) // 1024 for p in root.rglob("*") if p.is_file()) or 1


def build_deb(root: Path, fields: dict, description: str, target: Path) -> None:
    modes(root)
    control = root / "DEBIAN"
    control.mkdir()
    sums = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and control not in p.parents):
        sums.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {path.relative_to(root)}")
    (control / "md5sums").write_text("\n".join(sums) + "\n")
    fields = dict(fields, **{"Installed-Size": str(installed_size(root))})
    summary, _, rest = description.partition("\n")
    paragraphs = [textwrap.wrap(" ".join(p.split()), 78) for p in rest.strip("\n").split("\n\n")]
    long = "\n .\n".join("\n".join(" " + line for line in lines) for lines in paragraphs)
    (control / "control").write_text("".join(f"{k}: {v}\n" for k, v in fields.items()) +
                                     f"Description: {summary}\n{long}\n")
    modes(root)
    for path in [root, *root.rglob("*")]:
        os.utime(path, (release_time(), release_time()), follow_symlinks=False)
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, target,
        env={"SOURCE_DATE_EPOCH": str(release_time())})


def glibc_needed(program: Path) -> str:
    """The libc6 a Linux program needs: the newest glibc symbol version it uses. It must need no
    other shared library."""
    needed = re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", program))
    if needed != ["libc.so.6"]:
        raise Failed(f"{program} needs {', '.join(needed)}: only libc.so.6 is known to the package")
    versions = set(re.findall(r"GLIBC_([0-9.]+)", run("objdump", "-T", program)))
    return max(versions, key=lambda v: tuple(map(int, v.split("."))))


def windows_zip(version: str) -> Path:
    run("cpack", cwd=BUILD / "windows")
    return BUILD / "windows" / "package" / f"con32-{version}-win32.zip"


def usr_library(version: str) -> Path:
    """The linux build again for /usr, with the library in the multiarch folder, installed into a
    folder of the package's (the library, con32-keys and their manual pages)."""
    if not (USR_BUILD / "CMakeCache.txt").exists():
        run("cmake", "--preset", "linux", "-B", USR_BUILD, "-DCMAKE_INSTALL_PREFIX=/usr",
            f"-DCMAKE_INSTALL_LIBDIR=lib/{MULTIARCH}", "-DBUILD_TESTING=OFF", cwd=ROOT)
    run("cmake", "--build", USR_BUILD, "-j", str(os.cpu_count() or 1), "--target", "con32", "con32-keys",
        "man-pages")
    root = WORK / "libcon32-dev"
    run("cmake", "--install", USR_BUILD, "--component", "Unspecified", env={"DESTDIR": str(root)})
    return root


def library_deb(version: str, who: str) -> Path:
    root = usr_library(version)
    run("objcopy", "--remove-section=.comment", root / f"usr/lib/{MULTIARCH}/libcon32.a")
    compress_manual(root)
    keys = WORK / "con32-keys"
    for path in ("usr/bin/con32-keys", "usr/share/man/man1/con32-keys.1.gz"):
        (keys / path).parent.mkdir(parents=True, exist_ok=True)
        shutil.move(root / path, keys / path)
    for folder in ("usr/bin", "usr/share/man/man1"):
        (root / folder).rmdir()
    documents(root, "libcon32-dev", version, who)
    target = OUT / f"libcon32-dev_{version}_i386.deb"
    build_deb(root, {"Package": "libcon32-dev", "Version": version, "Architecture": "i386",
                     "Multi-Arch": "same", "Maintainer": who, "Section": "libdevel", "Priority": "optional",
                     "Recommends": f"con32-keys (= {version})", "Suggests": "g++-multilib, gcc-multilib, nasm"},
              f"""{SUMMARY} (Linux library)
{ABOUT}

This package holds con32.h, the static library libcon32.a for i386 programs, its
CMake package (find_package(con32)) and the manual page con32(3). Programs build
with g++ -m32, or nasm -f elf32 and gcc -m32 (g++-multilib, gcc-multilib).""", target)
    return target


def keys_deb(version: str, who: str) -> Path:
    """con32-keys apart from the library: a program in /usr/bin cannot be part of a package that
    several architectures install at once (Multi-Arch: same)."""
    root = WORK / "con32-keys"
    run("strip", "--strip-unneeded", "--remove-section=.comment", root / "usr/bin/con32-keys")
    glibc = glibc_needed(root / "usr/bin/con32-keys")
    documents(root, "con32-keys", version, who)
    target = OUT / f"con32-keys_{version}_i386.deb"
    build_deb(root, {"Package": "con32-keys", "Version": version, "Architecture": "i386",
                     "Multi-Arch": "foreign", "Maintainer": who, "Section": "devel", "Priority": "optional",
                     "Depends": f"libc6 (>= {glibc})"},
              f"""{SUMMARY} (key viewer)
{ABOUT}

con32-keys shows each key as the library's PollKey returns it, one line a key: the
character, the scan code, the virtual-key code and the control-key state.""", target)
    return target


def library_tarball(version: str) -> Path:
    """The linux build installed as a prefix of its own (lib/, not the multiarch folder)."""
    name = f"con32-{version}-linux-i386"
    root = WORK / name
    run("cmake", "--install", BUILD / "linux", "--prefix", root, "--component", "Unspecified")
    run("strip", "--strip-unneeded", root / "bin/con32-keys")
    modes(root)
    target = OUT / f"{name}.tar.gz"

    def owned_by_root(info: tarfile.TarInfo) -> tarfile.TarInfo:
        info.uid = info.gid = 0
        info.uname = info.gname = "root"
        info.mtime = release_time()
        return info
    with gzip.GzipFile(target, "wb", compresslevel=9, mtime=release_time()) as packed:
        with tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as tar:
            for path in sorted([root, *root.rglob("*")]):
                tar.add(path, arcname=str(Path(name) / path.relative_to(root)), recursive=False,
                        filter=owned_by_root)
    return target


def one_file(version: str) -> Path:
    target = OUT / f"con32-run-{version}.pyz"
    run(PYTHON, ROOT / "runner" / "build_zipapp.py", target)
    return target


def runner_deb(version: str, who: str) -> Path:
    root = WORK / "con32-run"
    (root / "usr/bin").mkdir(parents=True)
    run(PYTHON, ROOT / "runner" / "build_zipapp.py", root / "usr/bin/con32-run", "/usr/bin/python3")
    man = root / "usr/share/man/man1"
    man.mkdir(parents=True)
    shutil.copy(USR_BUILD / "man" / "con32-run.1", man)
    compress_manual(root)
    documents(root, "con32-run", version, who)
    # The runner's manual, which con32-run(1) names; compressed, as Debian keeps its documents.
    (root / "usr/share/doc/con32-run/README.md.gz").write_bytes(gzipped((ROOT / "runner" / "README.md").read_bytes()))
    target = OUT / f"con32-run_{version}_all.deb"
    build_deb(root, {"Package": "con32-run", "Version": version, "Architecture": "all", "Maintainer": who,
                     "Section": "devel", "Priority": "optional",
                     "Depends": "python3 (>= 3.9), tmux, bubblewrap", "Suggests": "wine, wine32, wine64"},
              """runs console programs in a real console and grades them against scenarios
con32-run runs console programs in a real console and checks them against
scenario files: small text files that say what to type and what must show on
the screen, in the output and in the exit code. Each run gets a pane of a private
tmux server; every program runs in a box (bubblewrap). It grades one program or a
whole class's, and writes the verdicts with points as a table, CSV, JUnit XML,
JSON, Gradescope's results and an HTML page.

Windows programs run under Wine (wine, wine64 and wine32 of the i386 architecture).""", target)
    return target


def wheel(version: str) -> Path:
    """The runner's package built from a copy that carries the version."""
    source = WORK / "runner"
    shutil.copytree(ROOT / "runner", source,
                    ignore=shutil.ignore_patterns("__pycache__", "tests", "build", "*.egg-info"))
    (source / "con32run" / "_version.py").write_text(f'VERSION = "{version}"\n')
    made = run(PYTHON, "-c", "import sys; from setuptools import build_meta as b; "
                             "print(b.build_wheel(sys.argv[1]))", WORK / "wheel", cwd=source,
               env={"SOURCE_DATE_EPOCH": str(release_time())}).strip().splitlines()[-1]
    target = OUT / made
    shutil.copy(WORK / "wheel" / made, target)
    return target


def main() -> int:
    try:
        version = project_version()
        who = maintainer()
        if changes()[0][0] != version:
            raise Failed(f"CHANGELOG.md's newest version is not {version}: add its section first")
        for build in ("windows", "linux"):
            if not (BUILD / build / "CMakeCache.txt").exists():
                raise Failed(f"the {build} build is missing: make {build} first")
        if WORK.exists():
            if not (WORK / MARK).exists():
                raise Failed(f"{WORK} was not made by make release: it is left alone (remove it yourself)")
            shutil.rmtree(WORK)
        WORK.mkdir(parents=True)
        (WORK / MARK).touch()
        OUT.mkdir(parents=True, exist_ok=True)
        sums = OUT / "SHA256SUMS"
        if sums.exists():  # what the last release wrote, and only that, goes
            for line in sums.read_text().splitlines():
                name = line.split("  ", 1)[-1]
                if "/" not in name:
                    (OUT / name).unlink(missing_ok=True)
            sums.unlink()
        files = [OUT / windows_zip(version).name]
        shutil.copy(BUILD / "windows" / "package" / files[0].name, files[0])
        files += [library_deb(version, who), keys_deb(version, who), library_tarball(version), one_file(version),
                  runner_deb(version, who), wheel(version)]
        sums.write_text("".join(f"{hashlib.sha256(f.read_bytes()).hexdigest()}  {f.name}\n" for f in files))
    except Failed as why:
        print(f"release: {why}", file=sys.stderr)
        return 1
    for f in [*files, sums]:
        print(f"{f.stat().st_size:>10}  {f.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
