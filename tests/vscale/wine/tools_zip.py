#!/usr/bin/env python3
"""The tools zip as a shop PC uses it, under wine.

Builds OrvelTools-win64.zip with tools/package.sh, checks what it holds,
unpacks it, starts orvel-vscale.exe from it and runs orvel-host.exe from it
(the library found beside it) for the sample upload and the settings
script, then checks what the scale received. Exits 77 (skipped) without wine
or the win64 build.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from processes import Scale, Wine, missing_for_wine  # noqa: E402

CONTENTS = {"READ-ME.txt", "orvel-host.exe", "orvel-vscale.exe", "OrvelAddInWin64.dll",
            "goods.csv", "store-settings.txt"}
# What the READ-ME must tell: each step's command and each result code.
README_MUST = ["orvel-vscale.exe --port 3001", "upload goods.csv", "script store-settings.txt",
               "--address 192.168.1.20"] + ["\r\n  %d  " % code for code in range(5)]
BATCH = 100


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--win64", required=True, help="the win64 build folder")
    ap.add_argument("--package-script", required=True)
    a = ap.parse_args()

    inputs = {"--host-exe": os.path.join(a.win64, "tools", "host", "orvel-host.exe"),
              "--vscale-exe": os.path.join(a.win64, "tools", "vscale", "orvel-vscale.exe"),
              "--win64": os.path.join(a.win64, "OrvelAddInWin64.dll")}
    skip = missing_for_wine(inputs.values(), a.wine)
    if skip:
        return skip
    work = os.path.abspath(a.work)
    out = os.path.join(work, "zip")
    cmd = ["bash", a.package_script, "--only", "tools", "--out", out]
    for k, v in inputs.items():
        cmd += [k, v]
    subprocess.run(cmd, check=True, timeout=120)
    zip_path = os.path.join(out, "OrvelTools-win64.zip")

    problems = []
    unpacked = os.path.join(work, "OrvelTools")
    shutil.rmtree(unpacked, ignore_errors=True)
    with zipfile.ZipFile(zip_path) as z:
        names = set(z.namelist())
        if names != CONTENTS:
            problems.append("the zip holds %s, expected %s" % (sorted(names), sorted(CONTENTS)))
        readme = z.read("READ-ME.txt") if "READ-ME.txt" in names else b""
        z.extractall(unpacked)
    if not readme.startswith(b"\xef\xbb\xbf") or b"\n" in readme.replace(b"\r\n", b""):
        problems.append("READ-ME.txt: not UTF-8 with a BOM and CRLF line ends")
    text = readme.decode("utf-8", "replace")
    problems += ["READ-ME.txt does not say %r" % m for m in README_MUST if m not in text]

    with open(os.path.join(unpacked, "goods.csv"), encoding="utf-8") as f:
        items = sum(1 for _ in f) - 1
    with open(os.path.join(unpacked, "store-settings.txt"), encoding="utf-8") as f:
        calls = len(re.findall(r"^Результат = Компонента\.", f.read(), re.M))
    frames = (items + BATCH - 1) // BATCH + calls

    wine = Wine(a.wine, work)
    scale = None
    try:
        scale = Scale(wine.cmd(os.path.join(unpacked, "orvel-vscale.exe"), []),
                      os.path.join(unpacked, "state.json"), ["--frames", str(frames)], env=wine.env)
        if not scale.wait_ready(120):
            return fail(problems + ["orvel-vscale.exe from the zip did not start: %s" % scale.lines])
        for args in (["--batch", str(BATCH), "upload", "goods.csv"], ["script", "store-settings.txt"]):
            # From the unpacked folder, with no --library: the DLL beside it is used.
            cmd = wine.cmd("orvel-host.exe", ["--address", "127.0.0.1", "--port", str(scale.port),
                                              "--no-progress"] + args)
            p = subprocess.run(cmd, cwd=unpacked, env=wine.env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=240)
            out = p.stdout.decode("utf-8", "replace")
            sys.stdout.write(out)
            if p.returncode != 0:
                problems.append("orvel-host.exe %s: exit %d\n%s%s" % (
                    args[-2], p.returncode, out, p.stderr.decode("utf-8", "replace")))
        if not scale.wait_exit(60):
            problems.append("the scale did not stop after %d frames" % frames)
        problems += check_state(scale, items, calls, frames)
    finally:
        if scale:
            scale.stop()
        wine.stop_server()
    return fail(problems)


def check_state(scale, items, calls, frames):
    try:
        s = scale.state()
    except (OSError, ValueError) as e:
        return ["no state from the scale: %s" % e]
    got = {
        "frames": s["framesReceived"], "items": len(s["items"]),
        "settings": len(s["taxes"]) + len(s["tares"]) + len(s["goodsGroups"]) + len(s["sellers"]) +
        len(s["descriptions"]) + len(s["fixedKeys"]) + bool(s["shopName"]) + bool(s["tickerText"]) +
        bool(s["clock"]),
    }
    want = {"frames": frames, "items": items, "settings": calls}
    print("the scale received: %s" % got)
    problems = ["the scale received %d %s, expected %d" % (got[k], k, want[k]) for k in want if got[k] != want[k]]
    if s["shopName"] != "Продукты у дома, ул. Садовая, 12":
        problems.append("shop name %r" % s["shopName"])
    return problems


def fail(problems):
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("the tools zip runs the upload and the settings script end to end")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
