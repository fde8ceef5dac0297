#!/usr/bin/env python3
"""Holds each Windows DLL's or program's import table to an allow-list.

Every DLL!function the file imports (objdump -p) must be in the allow-list,
whose entries are functions that Microsoft documents as present on Windows XP
SP3 (32-bit) and Server 2003 x64. An import not in the list fails the test
until someone checks its documented minimum version and adds it there: the
loader of an older Windows refuses the whole file over one missing function.
It refuses a file that asks for a newer subsystem version too: at most 5.1
(XP) for a 32-bit one, 5.2 (Server 2003 x64) for a 64-bit one.
"""
import argparse
import re
import subprocess
import sys


# The newest subsystem version the oldest Windows of each format loads.
MOST_SUBSYSTEM = {"pei-i386": (5, 1), "pei-x86-64": (5, 2)}


def subsystem_problem(text):
    """Why the loader of XP or Server 2003 would refuse the file, or None."""
    fmt = re.search(r"file format (\S+)", text)
    major = re.search(r"MajorSubsystemVersion\s+(\d+)", text)
    minor = re.search(r"MinorSubsystemVersion\s+(\d+)", text)
    if not (fmt and major and minor) or fmt.group(1) not in MOST_SUBSYSTEM:
        return "no PE format or subsystem version found"
    version, most = (int(major.group(1)), int(minor.group(1))), MOST_SUBSYSTEM[fmt.group(1)]
    if version > most:
        return "asks for subsystem version %d.%d, above %d.%d" % (version + most)
    return None


def imports_of(text):
    """Sorted "dll!function" names, the DLL name in lower case."""
    names, dll = set(), None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if m:
            dll = m.group(1).lower()
            continue
        if not line.strip():
            dll = None
            continue
        # "   vma  hint  Name" rows under a DLL's "vma: Hint/Ord Member-Name" header.
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)\s*$", line)
        if dll and m:
            names.add("%s!%s" % (dll, m.group(1)))
    return sorted(names)


def read_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            entry = line.split("#", 1)[0].strip()
            if entry:
                dll, _, function = entry.partition("!")
                allowed.add("%s!%s" % (dll.lower(), function))
    return allowed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--allowed", required=True, help="the allow-list file")
    ap.add_argument("dll", nargs="+")
    a = ap.parse_args()
    allowed = read_allowed(a.allowed)
    failed = False
    for path in a.dll:
        try:
            text = subprocess.run([a.objdump, "-p", path], check=True, capture_output=True,
                                  text=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            print("FAIL: %s: objdump failed: %s" % (path, e))
            failed = True
            continue
        problem = subsystem_problem(text)
        if problem:
            print("FAIL: %s %s" % (path, problem))
            failed = True
        imports = imports_of(text)
        if not imports:
            print("FAIL: %s: no import table found" % path)
            failed = True
            continue
        unknown = [i for i in imports if i not in allowed]
        print("%s: %d imports, %d not in %s" % (path, len(imports), len(unknown), a.allowed))
        for i in unknown:
            print("FAIL: %s imports %s: check that Windows XP SP3 and Server 2003 x64 have it, "
                  "then add it to the allow-list" % (path, i))
        failed = failed or bool(unknown)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
