#!/usr/bin/env python3
"""Checks what the three libraries need and offer.

Each DLL may import only Windows system DLLs (the C++ and GCC run-times and
winpthread are linked in statically) and exports exactly GetClassObject,
DestroyObject and GetClassNames, undecorated. The Linux library defines
exactly those three dynamic symbols.
"""
import argparse
import re
import subprocess
import sys

EXPORTS = {"GetClassObject", "DestroyObject", "GetClassNames"}
# DLLs every Windows installation has; anything else would have to ship
# beside the component.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "user32.dll", "advapi32.dll",
               "ntdll.dll"}


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def pe_imports_exports(objdump, path):
    text = run([objdump, "-p", path])
    imports = re.findall(r"^\s*DLL Name:\s*(\S+)", text, re.M)
    exports = []
    table = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\s*\[\s*\d+\]\s+\S+\n)*)", text)
    if table:
        exports = re.findall(r"\]\s+(\S+)", table.group(1))
    return imports, exports


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--dll", action="append", default=[])
    ap.add_argument("--so", required=True)
    a = ap.parse_args()

    problems = []
    for dll in a.dll:
        try:
            imports, exports = pe_imports_exports(a.objdump, dll)
        except (OSError, subprocess.CalledProcessError) as e:
            problems.append("%s: objdump failed: %s" % (dll, e))
            continue
        print("%s\n  imports: %s\n  exports: %s" % (dll, " ".join(imports), " ".join(exports)))
        foreign = [d for d in imports if d.lower() not in SYSTEM_DLLS]
        if foreign:
            problems.append("%s needs non-system DLLs: %s" % (dll, ", ".join(foreign)))
        if not imports:
            problems.append("%s: no import table found" % dll)
        if sorted(exports) != sorted(EXPORTS):
            problems.append("%s exports %s, expected exactly %s"
                            % (dll, exports, sorted(EXPORTS)))

    try:
        text = run(["nm", "-D", "--defined-only", a.so])
        symbols = [line.split()[-1] for line in text.splitlines() if line.strip()]
        print("%s\n  defined dynamic symbols: %s" % (a.so, " ".join(symbols)))
        if sorted(symbols) != sorted(EXPORTS):
            problems.append("%s defines %s, expected exactly %s" % (a.so, symbols, sorted(EXPORTS)))
    except (OSError, subprocess.CalledProcessError) as e:
        problems.append("%s: nm failed: %s" % (a.so, e))

    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
