#!/usr/bin/env python3
"""Builds the shipped files twice, from two copies of the sources in two
folders of different names, as `make package` does (the presets linux,
win32 and win64, then tools/package.sh), and holds the two builds to the
same bytes: both DLLs, the Linux library, the three Windows programs, both
zips and SHA256SUMS. Then it checks the version resource of each Windows
file in the zips, named as there, and that SHA256SUMS lists every file of
both zips with its hash.

  build_twice.py --source DIR --work DIR --version 2.0.0.0

The builds run with CMAKE_BUILD_PARALLEL_LEVEL jobs (4 when unset). The
work folder is removed when everything holds, and kept for a look when not.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

import version_resource

# What each preset builds of the shipped files.
TARGETS = {
    "linux": ["OrvelAddIn"],
    "win32": ["OrvelAddIn", "orvel-host", "orvel-vscale"],
    "win64": ["OrvelAddIn", "orvel-host"],
}
PACKAGE = "build/package"
ZIPS = ("OrvelAddIn.zip", "OrvelTools-win.zip")
# The shipped files in a copy, and the name each ships under.
SHIPPED = {
    "build/linux/OrvelAddInLin64.so": "OrvelAddInLin64.so",
    "build/win32/OrvelAddInWin32.dll": "OrvelAddInWin32.dll",
    "build/win64/OrvelAddInWin64.dll": "OrvelAddInWin64.dll",
    "build/win32/tools/host/orvel-host.exe": "orvel-host.exe",
    "build/win32/tools/vscale/orvel-vscale.exe": "orvel-vscale.exe",
    "build/win64/tools/host/orvel-host.exe": "orvel-host64.exe",
}
for name in ZIPS + ("SHA256SUMS",):
    SHIPPED[PACKAGE + "/" + name] = name
# Two folders whose paths differ, in length too.
COPIES = ("one", "the-second-folder")
# Left out of the copies: the builds, and what git ignores.
SKIP = {"build", "out", ".git", "__pycache__"}


def run(command, cwd, log):
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    with open(log, "ab") as f:
        f.write(("$ %s\n" % " ".join(command)).encode())
        f.flush()
        done = subprocess.run(command, cwd=cwd, stdout=f, stderr=subprocess.STDOUT, env=env,
                              timeout=900)
    if done.returncode != 0:
        with open(log, "rb") as f:
            tail = f.read()[-4000:].decode(errors="replace")
        raise SystemExit("FAIL: %s exited %d in %s; the end of %s:\n%s"
                         % (" ".join(command), done.returncode, cwd, log, tail))


def build(source, copy, jobs):
    shutil.copytree(source, copy, symlinks=True,
                    ignore=lambda d, names: [n for n in names if n in SKIP])
    log = copy + ".log"
    for preset, targets in TARGETS.items():
        run(["cmake", "--preset", preset], copy, log)
        run(["cmake", "--build", "build/" + preset, "--parallel", jobs, "--target"] + targets,
            copy, log)
    run(["bash", "tools/package.sh"], copy, log)


def differences(a, b):
    missing = [p for p in (a, b) if not os.path.isfile(p)]
    if missing:
        return "not built: " + ", ".join(missing)
    with open(a, "rb") as f:
        x = f.read()
    with open(b, "rb") as f:
        y = f.read()
    if x == y:
        return None
    at = [i for i in range(min(len(x), len(y))) if x[i] != y[i]]
    return "%d and %d bytes, %d differing%s" % (
        len(x), len(y), len(at), ", first at " + ", ".join(hex(i) for i in at[:8]) if at else "")


def shipped_version_problems(package, version):
    """The version resource of each Windows file as the zips hold it, under
    the name it has there."""
    out = []
    for z in ZIPS:
        path = os.path.join(package, z)
        if not os.path.isfile(path):
            continue
        with zipfile.ZipFile(path) as archive:
            for entry in archive.namelist():
                if entry.endswith((".dll", ".exe")):
                    out += version_resource.problems(
                        "%s:%s" % (z, entry), entry, version, archive.read(entry))
    return out


def sums_problems(package):
    """SHA256SUMS against the zips and their entries."""
    listed = {}
    if not os.path.isfile(os.path.join(package, "SHA256SUMS")):
        return ["no SHA256SUMS in " + package]
    with open(os.path.join(package, "SHA256SUMS")) as f:
        for line in f:
            digest, _, name = line.rstrip("\n").partition("  ")
            listed[name] = digest
    actual = {}
    for z in ZIPS:
        path = os.path.join(package, z)
        with open(path, "rb") as f:
            actual[z] = hashlib.sha256(f.read()).hexdigest()
        with zipfile.ZipFile(path) as archive:
            for entry in archive.namelist():
                digest = hashlib.sha256(archive.read(entry)).hexdigest()
                if actual.setdefault(entry, digest) != digest:
                    return ["%s differs between the zips" % entry]
    out = ["SHA256SUMS: %s is %s, its hash is %s" % (n, listed.get(n), d)
           for n, d in sorted(actual.items()) if listed.get(n) != d]
    out += ["SHA256SUMS lists %s, which no zip holds" % n for n in sorted(set(listed) - set(actual))]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--version", required=True)
    a = ap.parse_args()
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or "4"

    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    copies = [os.path.join(a.work, c) for c in COPIES]
    for copy in copies:
        build(a.source, copy, jobs)

    problems = []
    for path in SHIPPED:
        first, second = (os.path.join(c, path) for c in copies)
        diff = differences(first, second)
        if diff:
            problems.append("%s differs between the two builds: %s" % (path, diff))
        else:
            print("same bytes: %s" % path)
    package = os.path.join(copies[0], PACKAGE)
    problems += shipped_version_problems(package, a.version)
    problems += sums_problems(package)

    for p in problems:
        print("FAIL: " + p)
    if problems:
        print("the builds are kept in %s" % a.work)
        return 1
    with open(os.path.join(copies[0], PACKAGE, "SHA256SUMS")) as f:
        print("SHA256SUMS of both builds:\n" + f.read(), end="")
    shutil.rmtree(a.work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
