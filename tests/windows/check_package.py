#!/usr/bin/env python3
"""Builds the component package with tools/package.sh and holds its manifest
against the files in the zip.

The platform attaches the zip only where the manifest names a library for
its OS and architecture, and silently fails elsewhere; so every target must
be listed once, every listed path must be in the zip, nothing else may be,
and each library must really be built for the OS and architecture that the
manifest gives it.
"""
import argparse
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = "http://v8.1c.ru/8.2/addin/bundle"
TARGETS = {("Windows", "i386"), ("Windows", "x86_64"), ("Linux", "x86_64")}
PE_MACHINE = {0x014C: "i386", 0x8664: "x86_64"}
ELF_MACHINE = {3: "i386", 62: "x86_64"}


def binary_target(data):
    """(os, arch) that a library's bytes are built for, or None."""
    if data[:4] == b"\x7fELF":
        (machine,) = struct.unpack_from("<H", data, 18)
        return ("Linux", ELF_MACHINE.get(machine))
    if data[:2] == b"MZ" and len(data) >= 0x40:
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] == b"PE\0\0":
            (machine,) = struct.unpack_from("<H", data, pe + 4)
            return ("Windows", PE_MACHINE.get(machine))
    return None


def check(zip_path, sources):
    problems = []
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        print("%s:\n  %s" % (zip_path, "\n  ".join(
            "%8d  %s" % (i.file_size, i.filename) for i in z.infolist())))
        if len(set(names)) != len(names):
            problems.append("duplicate entries: %s" % names)
        for n in names:
            if "/" in n or "\\" in n:
                problems.append("%s is not at the zip's root" % n)
        if "MANIFEST.XML" not in names:
            return problems + ["no MANIFEST.XML in the zip"]
        raw = z.read("MANIFEST.XML")
        try:
            raw.decode("utf-8")
            root = ET.fromstring(raw)
        except (UnicodeDecodeError, ET.ParseError) as e:
            return problems + ["MANIFEST.XML is not well-formed UTF-8 XML: %s" % e]
        if root.tag != "{%s}bundle" % NS:
            problems.append("root element is %s, expected bundle in %s" % (root.tag, NS))
        components = root.findall("{%s}component" % NS)
        if len(components) != len(list(root)):
            problems.append("elements other than component under bundle")
        pairs = []
        listed = []
        for c in components:
            os_, arch, type_, path = (c.get(k) for k in ("os", "arch", "type", "path"))
            pairs.append((os_, arch))
            listed.append(path)
            if type_ != "native":
                problems.append("%s: type %r, expected native" % (path, type_))
            if path not in names:
                problems.append("manifest names %r, which is not in the zip" % path)
                continue
            data = z.read(path)
            built = binary_target(data)
            if built != (os_, arch):
                problems.append("%s is listed as %s/%s but built for %s" % (path, os_, arch, built))
            src = sources.get(path)
            if src is not None:
                with open(src, "rb") as f:
                    if f.read() != data:
                        problems.append("%s differs from %s" % (path, src))
        if sorted(pairs) != sorted(TARGETS):
            problems.append("targets %s, expected each of %s once" % (pairs, sorted(TARGETS)))
        unlisted = [n for n in names if n != "MANIFEST.XML" and n not in listed]
        if unlisted:
            problems.append("files in the zip that the manifest does not list: %s" % unlisted)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--package-script", required=True)
    ap.add_argument("--win32", required=True)
    ap.add_argument("--win64", required=True)
    ap.add_argument("--lin64", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    subprocess.run(["bash", a.package_script, "--out", a.out, "--win32", a.win32,
                    "--win64", a.win64, "--lin64", a.lin64], check=True)
    sources = {"OrvelAddInWin32.dll": a.win32, "OrvelAddInWin64.dll": a.win64,
               "OrvelAddInLin64.so": a.lin64}
    problems = check(os.path.join(a.out, "OrvelAddIn.zip"), sources)
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("the manifest matches the zip")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
