#!/usr/bin/env python3
"""Holds a Linux binary to the oldest systems that run the platform.

Reads the binary's dynamic section and version needs (as a manylinux2014
check reads a wheel's) and fails on: a GLIBC_ version above the floor, any
GLIBCXX_, CXXABI_ or GCC_ version, a needed library outside the C library's
own, and, with --exports, dynamic symbols other than exactly those given.
"""
import argparse
import re
import subprocess
import sys

FLOOR = (2, 17)
# The libraries of the C library itself; anything else (libstdc++,
# libgcc_s) would have to be on the user's machine in a fitting version.
C_LIBRARY = {"libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
             "ld-linux-x86-64.so.2"}


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def version_needs(readelf, path):
    """(file, version name) for every version the binary needs."""
    needs, current = [], None
    for line in run([readelf, "-V", "-W", path]).splitlines():
        m = re.search(r"File: (\S+)", line)
        if m:
            current = m.group(1)
            continue
        m = re.search(r"Name: (\S+)\s+Flags", line)
        if m and current:
            needs.append((current, m.group(1)))
    return needs


def needed_libraries(readelf, path):
    return re.findall(r"\(NEEDED\).*\[(.+)\]", run([readelf, "-d", "-W", path]))


def defined_symbols(nm, path):
    lines = run([nm, "-D", "--defined-only", path]).splitlines()
    return sorted(line.split()[-1] for line in lines if line.strip())


def problems_of(needs, libraries, symbols, exports):
    problems = []
    for lib, name in needs:
        m = re.fullmatch(r"GLIBC_(\d+)\.(\d+)(?:\.\d+)?", name)
        if m:
            if (int(m.group(1)), int(m.group(2))) > FLOOR:
                problems.append("needs %s (from %s), above GLIBC_%d.%d" % ((name, lib) + FLOOR))
        elif name.startswith(("GLIBCXX_", "CXXABI_", "GCC_")):
            problems.append("needs %s (from %s): a C++ or GCC run-time version" % (name, lib))
    for lib in libraries:
        if lib not in C_LIBRARY:
            problems.append("needs %s, which is not part of the C library" % lib)
    if exports is not None and symbols != sorted(exports):
        problems.append("defines dynamic symbols %s, expected exactly %s" % (symbols, sorted(exports)))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--readelf", default="readelf")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--exports", help="comma-separated: the only dynamic symbols it may define")
    ap.add_argument("binary", nargs="+")
    a = ap.parse_args()
    exports = a.exports.split(",") if a.exports else None
    failed = False
    for path in a.binary:
        try:
            needs = version_needs(a.readelf, path)
            libraries = needed_libraries(a.readelf, path)
            symbols = defined_symbols(a.nm, path) if exports is not None else []
        except (OSError, subprocess.CalledProcessError) as e:
            print("FAIL: %s: %s" % (path, e))
            failed = True
            continue
        print("%s\n  needs: %s\n  versions: %s" % (
            path, " ".join(libraries), " ".join(sorted({n for _, n in needs}))))
        for p in problems_of(needs, libraries, symbols, exports):
            print("FAIL: %s %s" % (path, p))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
