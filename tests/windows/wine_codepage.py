#!/usr/bin/env python3
"""The names on the wire do not depend on the PC's code page.

For each DLL (through the orvel-host.exe of its own build) the sample goods
table and a few names with look-alikes go to a Linux orvel-vscale --hex under
wine twice: with the C locale (OEM code page 437) and with ru_RU.UTF-8 (OEM
code page 866). Every frame's bytes must be the same in both runs and from
both DLLs, and the names must be the component's 866 bytes ("Рыба" is
90 EB A1 A0). Exits 77 (skipped) without wine or a Windows build.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import Scale, Wine, first_difference, missing_for_wine, run, windows_path  # noqa: E402

LOCALES = ("C", "ru_RU.UTF-8")
# name in the file, what the scale decodes from the bytes, the bytes
NAMES = [
    ("Рыба", "Рыба", "90 EB A1 A0"),
    ("«Докторская» – 1 кг", '"Докторская" - 1 кг', "22 84 AE AA E2 AE E0 E1 AA A0 EF 22 20 2D 20 31 20 AA A3"),
    ("Crème brûlée €", "Creme brulee ?", "43 72 65 6D 65 20 62 72 75 6C 65 65 20 3F"),
]


def hex_lines(scale):
    return [l.strip() for l in scale.lines if l.strip().startswith("hex:")]


def upload(a, wine, locale, bits, files):
    """The frames' bytes and the names the scale kept, or a problem."""
    build = a.win32 if bits == 32 else a.win64
    host = os.path.join(build, "tools", "host", "orvel-host.exe")
    dll = os.path.join(build, "OrvelAddInWin%d.dll" % bits)
    tag = "win%d %s" % (bits, locale)
    scale = Scale([a.vscale], os.path.join(a.work, "codepage_win%d_%s.json" % (bits, locale[:1])), ["--hex"])
    if not scale.wait_ready(10):
        return None, None, "%s: the scale did not start: %s" % (tag, scale.lines)
    env = dict(wine.env, LC_ALL=locale)
    problem = None
    for f in files:
        cmd = wine.cmd(host, ["--library", windows_path(dll), "--address", "127.0.0.1",
                              "--port", str(scale.port), "--no-progress", "upload", windows_path(f)])
        rc, out, err = run(cmd, env=env, timeout=240)
        if rc != 0:
            problem = "%s: upload %s: exit %d\n%s%s" % (tag, os.path.basename(f), rc, out, err)
            break
    scale.stop()
    try:
        names = [i["name"] for i in scale.state()["items"]]
    except (OSError, ValueError, KeyError) as e:
        names, problem = [], problem or "%s: no state: %s" % (tag, e)
    return hex_lines(scale), names, problem


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--win32", required=True, help="the win32 build folder")
    ap.add_argument("--win64", required=True, help="the win64 build folder")
    ap.add_argument("--vscale", required=True, help="the Linux orvel-vscale")
    ap.add_argument("--goods", required=True, help="the sample goods table")
    a = ap.parse_args()
    needed = [os.path.join(a.win32, "tools", "host", "orvel-host.exe"), os.path.join(a.win32, "OrvelAddInWin32.dll"),
              os.path.join(a.win64, "tools", "host", "orvel-host.exe"), os.path.join(a.win64, "OrvelAddInWin64.dll")]
    skip = missing_for_wine(needed, a.wine)
    if skip:
        return skip
    a.work = os.path.abspath(a.work)
    os.makedirs(a.work, exist_ok=True)
    names_csv = os.path.join(a.work, "codepage_names.csv")
    with open(names_csv, "w", encoding="utf-8") as f:
        f.write("number,name\n" + "".join('%d,"%s"\n' % (5001 + k, n) for k, (n, _, _) in enumerate(NAMES)))

    wine = Wine(a.wine, a.work)
    problems, runs = [], {}
    try:
        for bits in (32, 64):
            for locale in LOCALES:
                lines, names, problem = upload(a, wine, locale, bits, [a.goods, names_csv])
                if problem:
                    problems.append(problem)
                runs[(bits, locale)] = (lines, names)
    finally:
        wine.stop_server()

    ref_lines, ref_names = runs[(64, "ru_RU.UTF-8")]
    for key, (lines, names) in sorted(runs.items()):
        if lines != ref_lines:
            problems.append("win%d %s: frame bytes differ from win64 ru_RU.UTF-8: %s"
                            % (key + (first_difference(lines, ref_lines),)))
        else:
            print("win%d %s: %d frames, the same bytes" % (key + (len(lines),)))
    if len(ref_names) != 1999 + len(NAMES):
        problems.append("the scale kept %d names, expected %d" % (len(ref_names), 1999 + len(NAMES)))
    else:
        for (_, decoded, hexed), got in zip(NAMES, ref_names[-len(NAMES):]):
            if got != decoded:
                problems.append("name %r arrived as %r" % (decoded, got))
            if not any(hexed.lower() in l for l in ref_lines):
                problems.append("no frame holds the bytes %s of %r" % (hexed, decoded))
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
