#!/usr/bin/env python3
"""The tools zip as a shop PC uses it, under wine.

Builds OrvelTools-win.zip with tools/package.sh, checks what it holds (the
32-bit programs must be 32-bit), unpacks it, starts orvel-vscale.exe from it
and runs the 32-bit orvel-host.exe and the 64-bit orvel-host64.exe from it,
each with the library of its bitness found beside it, for the sample upload
and the settings script; then checks what the scale received, and that each
host, given the other's library, says why it cannot load it. Exits 77
(skipped) without wine or the win32 and win64 builds.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from processes import Scale, Wine, missing_for_wine, run  # noqa: E402

CONTENTS = {"READ-ME.txt", "orvel-host.exe", "orvel-vscale.exe", "OrvelAddInWin32.dll",
            "orvel-host64.exe", "OrvelAddInWin64.dll", "goods.csv", "store-settings.txt"}
# Each program's bitness: the 32-bit ones start on every Windows.
BITS = {"orvel-host.exe": 32, "orvel-vscale.exe": 32, "orvel-host64.exe": 64}
# Each host with the library it finds beside it, and the other one.
HOSTS = [("orvel-host.exe", "OrvelAddInWin32.dll", "OrvelAddInWin64.dll",
          "a 64-bit library in a 32-bit program"),
         ("orvel-host64.exe", "OrvelAddInWin64.dll", "OrvelAddInWin32.dll",
          "a 32-bit library in a 64-bit program")]
# What the READ-ME must tell: each step's command, each result code, which
# host to run where.
README_MUST = ["orvel-vscale.exe --port 3001", "upload goods.csv", "script store-settings.txt",
               "--address 192.168.1.20", "orvel-host64.exe --address", "OrvelAddInWin32.dll",
               "a 64-bit library in a 32-bit program"] + ["\r\n  %d  " % code for code in range(5)]
BATCH = 100


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--win32", required=True, help="the win32 build folder")
    ap.add_argument("--win64", required=True, help="the win64 build folder")
    ap.add_argument("--package-script", required=True)
    a = ap.parse_args()

    inputs = {"--host-exe": os.path.join(a.win32, "tools", "host", "orvel-host.exe"),
              "--vscale-exe": os.path.join(a.win32, "tools", "vscale", "orvel-vscale.exe"),
              "--host64-exe": os.path.join(a.win64, "tools", "host", "orvel-host.exe"),
              "--win32": os.path.join(a.win32, "OrvelAddInWin32.dll"),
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
    zip_path = os.path.join(out, "OrvelTools-win.zip")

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
    problems += check_bits(unpacked)

    with open(os.path.join(unpacked, "goods.csv"), encoding="utf-8") as f:
        items = sum(1 for _ in f) - 1
    with open(os.path.join(unpacked, "store-settings.txt"), encoding="utf-8") as f:
        calls = len(re.findall(r"^Результат = Компонента\.", f.read(), re.M))
    # orvel-host's own item request: one look at the answer after the upload,
    # one in the script.
    looks = 2
    per_host = (items + BATCH - 1) // BATCH + calls + looks
    frames = per_host * len(HOSTS)

    wine = Wine(a.wine, work)
    scale = None
    try:
        scale = Scale(wine.cmd(os.path.join(unpacked, "orvel-vscale.exe"), []),
                      os.path.join(unpacked, "state.json"), ["--frames", str(frames)], env=wine.env)
        if not scale.wait_ready(120):
            return fail(problems + ["orvel-vscale.exe from the zip did not start: %s" % scale.lines])
        for host, own, other, why in HOSTS:
            problems += check_library(wine, unpacked, host, own, other, why)
            for args in (["--batch", str(BATCH), "upload", "goods.csv"], ["script", "store-settings.txt"]):
                # From the unpacked folder, with no --library: the DLL beside it is used.
                code, out, err = run_host(wine, unpacked, host, [
                    "--address", "127.0.0.1", "--port", str(scale.port), "--no-progress"] + args)
                sys.stdout.write(out)
                if code != 0:
                    problems.append("%s %s: exit %d\n%s%s" % (host, args[-2], code, out, err))
        if not scale.wait_exit(60):
            problems.append("the scale did not stop after %d frames" % frames)
        problems += check_state(scale, items, calls, frames)
        problems += check_languages(wine, unpacked)
    finally:
        if scale:
            scale.stop()
        wine.stop_server()
    return fail(problems)


def run_host(wine, folder, host, args):
    return run(wine.cmd(host, args), env=wine.env, timeout=240, cwd=folder)


def check_library(wine, folder, host, own, other, why):
    """The host uses the library of its bitness beside it, and says why it cannot load the other
    (in English: --lang en, as the prefix's locale is Russian)."""
    problems = []
    code, out, err = run_host(wine, folder, host, ["--lang", "en", "info"])
    if code != 0 or not re.search(r"^Library: .*\\%s\r?$" % re.escape(own), out, re.M):
        problems.append("%s info: exit %d, not with %s beside it\n%s%s" % (host, code, own, out, err))
    code, out, err = run_host(wine, folder, host, ["--lang", "en", "--library", other, "info"])
    if code != 4 or why not in err:
        problems.append("%s --library %s info: exit %d, without %r\n%s%s" % (host, other, code, why, out, err))
    return problems


def check_bits(folder):
    """Each program's own header, and what `file` says of it when it is installed."""
    problems = []
    for name, bits in sorted(BITS.items()):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read(4096)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        magic = struct.unpack_from("<H", data, pe + 24)[0]
        if data[pe:pe + 4] != b"PE\0\0" or magic != {32: 0x10B, 64: 0x20B}[bits]:
            problems.append("%s is not a %d-bit program (optional header magic %#x)" % (name, bits, magic))
        if shutil.which("file"):
            said = subprocess.run(["file", "-b", os.path.join(folder, name)], capture_output=True,
                                  text=True, timeout=30).stdout
            want = "PE32 executable" if bits == 32 else "PE32+ executable"
            if not said.startswith(want):
                problems.append("file says %s is %r, expected %s" % (name, said.strip(), want))
    return problems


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


# The zip's programs in the user's language, and no text of the other one:
# (LC_ALL, program, arguments, exit code, a text that must be there, texts that must not).
LANGUAGE_CASES = [
    ("ru_RU.UTF-8", "orvel-host.exe", ["--help"], 0, "Коды завершения", ["usage:", "Exit codes"]),
    ("ru_RU.UTF-8", "orvel-host.exe", ["--lang", "en", "--help"], 0, "Exit codes", ["вызов:", "Коды"]),
    ("ru_RU.UTF-8", "orvel-host64.exe", ["--help"], 0, "Коды завершения", ["usage:", "Exit codes"]),
    ("C", "orvel-host.exe", ["--help"], 0, "Exit codes", ["Коды"]),
    ("ru_RU.UTF-8", "orvel-vscale.exe", ["--help"], 0, "Виртуальные весы", ["A virtual scale"]),
    ("ru_RU.UTF-8", "orvel-host.exe", ["--address", "127.0.0.1", "--port", "{closed}", "ping"], 6,
     "весы закрыли соединение, не ответив", ["подтвердили", "the scale"]),
    ("C", "orvel-host.exe", ["--lang", "en", "--address", "127.0.0.1", "--port", "{closed}", "ticker", "x"], 6,
     "the scale closed the connection without answering", ["acknowledged", "весы"]),
    ("ru_RU.UTF-8", "orvel-host.exe", ["--port", "{closed}", "scan", "127.0.0.1"], 0,
     "127.0.0.1  принимает соединения на порту {closed}", ["accepts"]),
]


def check_languages(wine, unpacked):
    closed = Scale(wine.cmd(os.path.join(unpacked, "orvel-vscale.exe"), []),
                   os.path.join(unpacked, "closed.json"), ["--fault", "close"], env=wine.env)
    problems = []
    try:
        if not closed.wait_ready(120):
            return ["orvel-vscale.exe --fault close did not start: %s" % closed.lines]
        for lc_all, program, args, code, must, must_not in LANGUAGE_CASES:
            env = dict(wine.env, LC_ALL=lc_all)
            args = [a.replace("{closed}", str(closed.port)) for a in args]
            returncode, out, err = run(wine.cmd(program, args), env=env, timeout=120, cwd=unpacked)
            out += err
            shown = "LC_ALL=%s %s %s" % (lc_all, program, " ".join(args))
            if returncode != code:
                problems.append("%s: exit %d, expected %d\n%s" % (shown, returncode, code, out))
            if must.replace("{closed}", str(closed.port)) not in out:
                problems.append("%s: no %r in\n%s" % (shown, must, out))
            problems += ["%s: %r in\n%s" % (shown, w, out) for w in must_not if w in out]
    finally:
        closed.stop()
    return problems


def fail(problems):
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("the tools zip runs the upload and the settings script with each host and its library")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
