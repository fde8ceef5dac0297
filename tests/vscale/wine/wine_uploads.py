#!/usr/bin/env python3
"""The Windows virtual scale under wine against the Linux one.

The sample upload and the settings script go once to the Linux scale from
the Linux library (the reference), then to orvel-vscale.exe from the Windows
DLL through orvel-host.exe, and to orvel-vscale.exe from the Linux library.
Each Windows scale must decode the same frames into the same lines and the
same state. Then each fault mode and option goes to both scales from the
Linux orvel-host, which must see the same outcome from either.
Exits 77 (skipped) without wine or the win64 build.
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from processes import Scale, Wine, first_difference, missing_for_wine, run, windows_path  # noqa: E402

# name, scale options, orvel-host command, the result the host must print
# (None: whatever the Linux scale gives).
FAULTS = [
    ("refuse", ["--fault", "refuse"], ["ping"], "-> 1 "),
    ("silent", ["--fault", "silent"], ["tax", "1", "2"], "-> 3 "),
    ("close", ["--fault", "close"], ["tax", "1", "2"], None),
    ("reset", ["--fault", "reset"], ["tax", "1", "2"], "-> 2 "),
    ("late", ["--fault", "late", "--delay-ms", "300"], ["tax", "1", "2"], "-> 0 "),
    ("flood", ["--fault", "flood", "--flood-bytes", "200000"], ["tax", "1", "2"], "-> 0 "),
    ("from-frame", ["--fault", "silent", "--from-frame", "3"], ["upload", "GOODS", "--batch", "500"],
     "-> 3 "),
    ("any-address", ["--address", "0.0.0.0", "--any-address"], ["shop-name", "Магазин"], "-> 0 "),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--win64", required=True, help="the win64 build folder")
    ap.add_argument("--vscale", required=True, help="the Linux orvel-vscale")
    ap.add_argument("--host", required=True, help="the Linux orvel-host")
    ap.add_argument("--library", required=True, help="the Linux library")
    ap.add_argument("--examples", required=True)
    a = ap.parse_args()

    win_scale = os.path.join(a.win64, "tools", "vscale", "orvel-vscale.exe")
    win_host = os.path.join(a.win64, "tools", "host", "orvel-host.exe")
    dll = os.path.join(a.win64, "OrvelAddInWin64.dll")
    skip = missing_for_wine((win_scale, win_host, dll), a.wine)
    if skip:
        return skip
    work = os.path.abspath(a.work)
    wine = Wine(a.wine, work)
    goods = os.path.join(a.examples, "goods.csv")
    settings = os.path.join(a.examples, "store-settings.txt")
    problems = []
    try:
        problems += uploads(a, wine, work, win_scale, win_host, dll, goods, settings)
        problems += faults(a, wine, work, win_scale, goods)
    finally:
        wine.stop_server()
    for p in problems:
        print("FAIL: " + p)
    if not problems:
        print("the Windows scale took every upload and fault as the Linux one")
    return 1 if problems else 0


def linux_host(a, port, *args):
    return [a.host, "--library", a.library, "--address", "127.0.0.1", "--port", str(port),
            "--no-progress"] + list(args)


def uploads(a, wine, work, win_scale, win_host, dll, goods, settings):
    problems = []

    # The reference: the Linux scale.
    ref = Scale([a.vscale], os.path.join(work, "ref.json"))
    if not ref.wait_ready(10):
        return ["the Linux scale did not start: %s" % ref.lines]
    for args in (["--batch", "100", "upload", goods], ["script", settings]):
        rc, out, err = run(linux_host(a, ref.port, *args))
        if rc != 0:
            problems.append("reference %s: exit %d\n%s%s" % (args[-2], rc, out, err))
    ref.stop()
    want_lines, want_state = ref.frame_lines(), ref.state(clock=False)
    frames = sum(1 for l in ref.lines if l.startswith("[frame "))
    if want_state.get("items") is None or len(want_state["items"]) != 1999:
        problems.append("reference: the Linux scale holds %s items" % len(want_state.get("items", [])))

    def windows_scale(name):
        s = Scale(wine.cmd(win_scale, []), os.path.join(work, name + ".json"),
                  ["--frames", str(frames)], env=wine.env)
        return s if s.wait_ready(120) else None

    # From the Windows DLL, through orvel-host.exe.
    runs = []
    s = windows_scale("from_dll")
    if s is None:
        return problems + ["orvel-vscale.exe did not start"]
    for args in (["--batch", "100", "upload", windows_path(goods)], ["script", windows_path(settings)]):
        cmd = wine.cmd(win_host, ["--library", windows_path(dll), "--address", "127.0.0.1",
                                  "--port", str(s.port), "--no-progress"] + args)
        rc, out, err = run(cmd, env=wine.env, timeout=240)
        if rc != 0:
            problems.append("orvel-host.exe %s: exit %d\n%s%s" % (args[-2], rc, out, err))
    runs.append(("Windows DLL to orvel-vscale.exe", s))

    # From the Linux library.
    s = windows_scale("from_linux")
    if s is None:
        return problems + ["orvel-vscale.exe did not start"]
    for args in (["--batch", "100", "upload", goods], ["script", settings]):
        rc, out, err = run(linux_host(a, s.port, *args))
        if rc != 0:
            problems.append("Linux orvel-host %s: exit %d\n%s%s" % (args[-2], rc, out, err))
    runs.append(("Linux library to orvel-vscale.exe", s))

    for name, s in runs:
        if not s.wait_exit(60):
            problems.append("%s: the scale did not stop after %d frames" % (name, frames))
        lines = s.frame_lines()
        if lines != want_lines:
            problems.append("%s: decoded lines differ from the Linux scale's: %s"
                            % (name, first_difference(lines, want_lines)))
        try:
            state = s.state(clock=False)
        except (OSError, ValueError) as e:
            problems.append("%s: no state: %s" % (name, e))
            continue
        if state != want_state:
            keys = [k for k in want_state if state.get(k) != want_state[k]]
            problems.append("%s: state differs from the Linux scale's in %s" % (name, keys))
        else:
            print("%s: %d frames, %d items, the same lines and state as the Linux scale"
                  % (name, frames, len(state["items"])))
    return problems


def outcome(host_out, scale):
    """What must be the same from either scale: the host's results (times
    and the scale's own port left out), the frames, and the connections (a
    client's reset on closing counts as its closing: wine reports either)."""
    out = re.sub(r"\d+\.\d+ s\b", "(time) s", host_out)
    out = out.replace("127.0.0.1:%d" % scale.port, "127.0.0.1:(port)")
    events = [e.replace("closed by the client (reset)", "closed by the client") for e in scale.events()]
    return {"host": out, "frames": scale.frame_lines(), "connections": events}


def faults(a, wine, work, win_scale, goods):
    problems = []
    for name, opts, command, result in FAULTS:
        command = [goods if c == "GOODS" else c for c in command]
        seen = {}
        for side in ("linux", "windows"):
            exe = [a.vscale] if side == "linux" else wine.cmd(win_scale, [])
            s = Scale(exe, os.path.join(work, "%s_%s.json" % (name, side)),
                      opts + ["--exit-after-idle-ms", "1500"],
                      env=wine.env if side == "windows" else None)
            if not s.wait_ready(120):
                problems.append("%s: the %s scale did not start: %s" % (name, side, s.lines))
                s.stop()
                continue
            if name == "any-address" and not s.lines[0].startswith("listening on 0.0.0.0:"):
                problems.append("%s: %s scale says %r" % (name, side, s.lines[0]))
            rc, out, err = run(linux_host(a, s.port, "--timeout", "500", *command))
            ended = s.wait_exit(30)
            seen[side] = outcome(out, s)
            if not ended:
                problems.append("%s: the %s scale did not stop when idle" % (name, side))
            if result is not None and result not in out:
                problems.append("%s: %s scale: the host printed %r, expected %r" % (name, side, out, result))
        if len(seen) == 2 and seen["linux"] != seen["windows"]:
            for k in seen["linux"]:
                x, y = seen["linux"][k], seen["windows"][k]
                if x != y:
                    problems.append("%s: %s differ (linux against windows): %s" % (
                        name, k, first_difference(x, y) if isinstance(x, list) else "%r %r" % (x, y)))
        else:
            print("%s: the same on both scales" % name)
    return problems


if __name__ == "__main__":
    sys.exit(main())
