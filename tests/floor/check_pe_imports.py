#!/usr/bin/env python3
"""Holds each Windows DLL's import table to an allow-list.

Every DLL!function the DLL imports (objdump -p) must be in the allow-list,
whose entries are functions that Microsoft documents as present on Windows XP
SP3 (32-bit) and Server 2003 x64. An import not in the list fails the test
until someone checks its documented minimum version and adds it there: the
loader of an older Windows refuses the whole DLL over one missing function.
"""
import argparse
import re
import subprocess
import sys


def imports_of(objdump, path):
    """Sorted "dll!function" names, the DLL name in lower case."""
    text = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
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
            imports = imports_of(a.objdump, path)
        except (OSError, subprocess.CalledProcessError) as e:
            print("FAIL: %s: objdump failed: %s" % (path, e))
            failed = True
            continue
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
