#!/usr/bin/env python3
"""A stand-in for the system commands the set-up calls (dpkg-query, dpkg, apt-get, as, ld, id,
sudo, mount, bwrap), linked under each name: it answers from a state file (STANDIN_STATE, JSON), which
an install changes as a real one would, and logs each call (STANDIN_LOG), so that a test can
drive the set-up's decisions without installing anything."""
import json
import os
import subprocess
import sys
from pathlib import Path

name = Path(sys.argv[0]).name
args = sys.argv[1:]
state_path = Path(os.environ["STANDIN_STATE"])
state = json.loads(state_path.read_text())
root = Path(os.environ["SETUP_ROOT"])
with open(os.environ["STANDIN_LOG"], "a") as log:
    log.write(" ".join([name, *args]) + "\n")


def save():
    state_path.write_text(json.dumps(state))


def fail(message, status=1):
    print(message, file=sys.stderr)
    sys.exit(status)


if name == "id":
    print(state.get("uid", 0))
elif name == "sudo":
    os.execvp(args[0], args)
elif name == "dpkg":
    if args == ["--print-architecture"]:
        print("amd64")
    elif args == ["--print-foreign-architectures"]:
        print("\n".join(state.get("foreign", [])))
    elif args[:1] == ["--add-architecture"]:
        state.setdefault("foreign", []).append(args[1])
        save()
    elif args[:1] == ["--compare-versions"]:
        sys.exit(subprocess.run(["/usr/bin/dpkg", *args]).returncode)
    else:
        fail(f"dpkg stand-in: {args}")
elif name == "dpkg-query":
    if state.get("dpkg_query_fails"):
        fail("dpkg-query: error: cannot access database", 2)
    packages = [a for a in args if not a.startswith("-")]
    installed = state.get("installed", {})
    if not packages:  # every package dpkg knows
        for package, version in installed.items():
            print(f"{package} installed")
        print("unrelated-package installed")
        print("removed-package config-files")
    else:
        for package in packages:
            if package not in installed:
                fail(f"dpkg-query: no packages found matching {package}")
            print(f"installed {installed[package]}", end="")
elif name == "apt-get":
    if args[:1] == ["indextargets"]:
        print("\n".join(state.get("indextargets", [])))
    elif "update" in args:
        if state.get("update_fails"):
            fail("E: The repository 'http://mirror.example bookworm Release' does not have a Release file.", 100)
    elif "install" in args:
        wanted = [a for a in args[args.index("install") + 1:] if not a.startswith("-")]
        if "-t" in args:
            wanted.remove(args[args.index("-t") + 1])
        for package in wanted:
            if package in state.get("unknown", []):
                fail(f"E: Unable to locate package {package}", 100)
        for package in wanted:
            state.setdefault("installed", {})[package] = state.get("versions", {}).get(package, "1.0")
            if package == "qemu-user":
                qemu = root / "usr/bin/qemu-i386"
                qemu.parent.mkdir(parents=True, exist_ok=True)
                qemu.write_text("#!/bin/sh\n")
                qemu.chmod(0o755)
        save()
    else:
        fail(f"apt-get stand-in: {args}")
elif name == "as":
    if state.get("as_fails"):
        fail("as: unrecognized option '--32'")
    Path(args[args.index("-o") + 1]).write_text("object")
elif name == "ld":
    probe = Path(args[args.index("-o") + 1])
    # The probe: exits 42 where the kernel runs i386 code itself, as the real one does.
    probe.write_text(f"#!/bin/sh\nexit {42 if state.get('native') else 126}\n")
    probe.chmod(0o755)
elif name == "mount":
    pass
elif name == "bwrap":
    if state.get("box_refused"):
        fail("bwrap: No permissions to create new namespace, likely because the kernel does not allow "
             "non-privileged user namespaces.\nmore detail")
else:
    fail(f"no stand-in for {name}")
