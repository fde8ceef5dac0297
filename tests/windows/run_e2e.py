#!/usr/bin/env python3
"""Runs the Windows end-to-end program under wine against virtual scales.

Starts one orvel-vscale per behaviour on 127.0.0.1 (port 0), runs the .exe
under wine with their ports, stops each scale by its PID and checks on the
Linux side what every scale received: its frame lines and its state JSON.
The expectations follow the order in which e2e_test.cpp runs its tests.
"""
import argparse
import os
import re
import select
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import Scale, Wine, windows_path  # noqa: E402

SCALES = {
    "ok": [],
    "late": ["--fault", "late", "--delay-ms", "200"],
    "flood": ["--fault", "flood", "--flood-bytes", "100000"],
    "silent": ["--fault", "silent"],
    "close": ["--fault", "close"],
    "reset": ["--fault", "reset"],
    "upload_fault": ["--fault", "silent", "--from-frame", "2"],
    "refused": ["--fault", "refuse"],
    # The scales of ScalesThatEndOrSplitTheirAnswers, below.
}

# The scales of ScalesThatEndOrSplitTheirAnswers, one connection an upload:
# name: (options, frames of each upload, what its frames read on each
# connection must be (None: not decided), whether a piece of an answer may
# acknowledge a frame never read, whether the scale reads to the end).
EACH = ["--each-connection"]
PIECES_DIE = ["--fault", "pieces", "--reset-at", "3"] + EACH
SLOW_LONG = ["--fault", "flood", "--flood-bytes", "12", "--slow-every", "4", "--delay-ms", "3"] + EACH
SPLIT_SCALES = {
    # Answer, then close at once; answer, then end its side and read no more;
    # answer two frames, close on the third; reset as frame 2 arrives.
    "answer_close": (["--fault", "answer-close"] + EACH, 3, 1, False, False),
    "answer_shutdown": (["--fault", "answer-shutdown"] + EACH, 3, 1, False, False),
    "close_last": (["--fault", "close", "--from-frame", "3"] + EACH, 3, 3, False, False),
    "reset_at_2": (["--reset-at", "2"] + EACH, 3, 1, False, False),
    # Answer in two writes, back to back or 0, 50, 300 us apart and reset
    # as the last frame arrives.
    "pieces": (["--fault", "pieces"], 3, 3, True, True),
    "pieces_0_die": (PIECES_DIE, 3, None, True, False),
    "pieces_50_die": (PIECES_DIE + ["--gap-us", "50"], 3, None, True, False),
    "pieces_300_die": (PIECES_DIE + ["--gap-us", "300"], 3, None, True, False),
    # Answer, then 25 bytes of its own 2 us later.
    "chatter": (["--fault", "chatter", "--chatter-us", "2", "--flood-bytes", "25"], 3, 3, False, True),
    # Answer with 12 bytes, more than a receive takes, every 4th 3 ms late;
    # the same, reset as frame 5 arrives.
    "slow_long": (SLOW_LONG, 6, 6, False, True),
    "slow_long_die": (SLOW_LONG + ["--reset-at", "5"], 6, None, False, False),
}
SCALES.update({name: row[0] for name, row in SPLIT_SCALES.items()})
SPLIT_UPLOADS = 200
SPLIT_LINE = re.compile(r"^split (\S+) (\d+) (-?\d+) (\d+) (\d+)$")
LATE = re.compile(r"^connection (\d+): frame \d+ answered after the client had sent more$")
PAUSED = re.compile(r"^connection (\d+): answer split across a pause$")
RESET = re.compile(r"^connection (\d+) closed by the client \(reset\)")

RECORDS = "207/0 item records: %d"
TAX_1_2 = "218/0 tax: first 1 second 2"

# What each scale must have received, frame by frame (the decoded first line
# of each), and how the frames were spread over connections.
EXPECTED_FRAMES = {
    "ok": [
        '209/0 description 3: "Рыба свежая, охлаждённая"',
        "216/0 fixed key 7: item 1234567",
        "207/3 item request: item 42",
        '213/0 ticker text: "Свежая рыба №1 за 5?"',
        "218/0 tax: first 1 second 1800",
        "215/0 tare: first 2 second -5",
        '210/0 goods group 7: "Рыба"',
        '204/0 seller 4: "Ёжиков"',
        '212/0 shop name: "Магазин Океан"',
        "238/0 date and time: 2012-03-04 05:06:07",
        "207/8 delete all items",
    ] + [RECORDS % n for n in (10, 10, 5)] + [RECORDS % n for n in (655, 655, 655, 34)],
    "late": [TAX_1_2, TAX_1_2],
    "flood": [TAX_1_2, TAX_1_2] + [RECORDS % n for n in (10, 10, 5)],
    "silent": [TAX_1_2, TAX_1_2],
    "close": [TAX_1_2, RECORDS % 1],
    "reset": [TAX_1_2, TAX_1_2],
    "upload_fault": [RECORDS % 10, RECORDS % 10],
    "refused": [],
}
# Frames of one call share a connection; every call has its own.
EXPECTED_CONNECTIONS = {
    "ok": list(range(1, 12)) + [12] * 3 + [13] * 4,
    "late": [1, 2],
    "flood": [1, 2, 3, 3, 3],
    "silent": [1, 2],
    "close": [1, 2],
    "reset": [1, 2],
    "upload_fault": [1, 1],
    "refused": [],
}


class FullQueue:
    """A listener on 127.0.0.1 that never accepts, its queue filled: a
    connect to it gets no answer, as from a scale that drops packets."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        self.fillers = []
        self.full = False
        for _ in range(16):
            s = socket.socket()
            s.setblocking(False)
            self.fillers.append(s)
            if s.connect_ex(("127.0.0.1", self.port)) == 0:
                continue
            _, writable, _ = select.select([], [s], [], 0.2)
            if not writable:
                self.full = True
                break

    def close(self):
        for s in self.fillers:
            s.close()
        self.listener.close()


def item(number, name):
    return {"itemNumber": number, "name": name, "value": 100 * number, "byteA": 1, "byteB": 2,
            "wordA": 3, "wordB": 4, "wordC": 5, "wordD": 6, "wordE": 7, "wordF": 8,
            "zeros": "0" * 13}


def check_scales(scales, outcomes):
    problems = []

    def expect(cond, what):
        if not cond:
            problems.append(what)

    for name, scale in scales.items():
        if name in SPLIT_SCALES:
            check_split(name, scale, outcomes, expect)
            continue
        frames = scale.frames()
        expect([t for _, t in frames] == EXPECTED_FRAMES[name],
               "%s: frames %s" % (name, [t for _, t in frames]))
        expect([c for c, _ in frames] == EXPECTED_CONNECTIONS[name],
               "%s: connections of the frames %s" % (name, [c for c, _ in frames]))
        try:
            state = scale.state()
        except (OSError, ValueError) as e:
            problems.append("%s: no state: %s" % (name, e))
            continue
        expect(state["framesReceived"] == len(EXPECTED_FRAMES[name]),
               "%s: framesReceived %s" % (name, state["framesReceived"]))
        expected_connections = len(set(EXPECTED_CONNECTIONS[name]))
        expect(state["connectionsAccepted"] == expected_connections,
               "%s: connectionsAccepted %s" % (name, state["connectionsAccepted"]))
        if name == "ok":
            # The names came in code page 866: the scale decodes them from it.
            want = [item(n, "Товар %d" % n) for n in range(1, 2000)]
            want += [item(n, "Рыба №%d" % n) for n in range(5001, 5026)]
            got = state["items"]
            diff = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), None)
            expect(got == want, "ok: %d items, expected %d; first difference: %s instead of %s"
                   % (len(got), len(want), got[diff] if diff is not None else "-",
                      want[diff] if diff is not None else "-"))
            expect(state["descriptions"] == [{"number": 3, "text": "Рыба свежая, охлаждённая"}],
                   "ok: descriptions %s" % state["descriptions"])
            expect(state["fixedKeys"] == [{"key": 7, "itemCode": 1234567}],
                   "ok: fixedKeys %s" % state["fixedKeys"])
            expect(state["itemRequests"] == [42], "ok: itemRequests %s" % state["itemRequests"])
            expect(state["tickerText"] == "Свежая рыба №1 за 5?",
                   "ok: tickerText %r" % state["tickerText"])
            expect(state["shopName"] == "Магазин Океан", "ok: shopName %r" % state["shopName"])
            expect(state["taxes"] == [{"first": 1, "second": 1800}], "ok: taxes %s" % state["taxes"])
            expect(state["tares"] == [{"first": 2, "second": -5}], "ok: tares %s" % state["tares"])
            expect(state["goodsGroups"] == [{"number": 7, "name": "Рыба"}],
                   "ok: goodsGroups %s" % state["goodsGroups"])
            expect(state["sellers"] == [{"number": 4, "name": "Ёжиков"}],
                   "ok: sellers %s" % state["sellers"])
            expect(state["clock"] == "2012-03-04 05:06:07", "ok: clock %r" % state["clock"])
            expect(state["deleteAllCount"] == 1, "ok: deleteAllCount %s" % state["deleteAllCount"])
        if name == "upload_fault":
            # The second frame arrived but got no answer; no third one came.
            numbers = [i["itemNumber"] for i in state["items"]]
            expect(numbers == list(range(1, 21)), "upload_fault: items %s" % numbers)
    return problems


def check_split(name, scale, outcomes, expect):
    """Upload by upload, what holds in every order of events: result 0 only
    when the scale read every frame on its connection; no more frames
    acknowledged than it read (after answers in pieces, the count orvel-host
    resumes from); no reset at a scale that reads to the end. How often the
    races went which way is printed, never held to a figure."""
    _, frames, want_read, split, reads_to_end = SPLIT_SCALES[name]
    per_connection = {}
    for c, _ in scale.frames():
        per_connection[c] = per_connection.get(c, 0) + 1
    got = outcomes.get(name, [])
    expect(len(got) == SPLIT_UPLOADS, "%s: %d uploads reported, expected %d" % (name, len(got), SPLIT_UPLOADS))
    wrong = []
    for upload, result, acknowledged, trusted in got:
        read = per_connection.get(upload + 1, 0)
        counted = trusted if split else acknowledged
        if ((result == 0 and read != frames) or counted > read or
                (want_read is not None and read != want_read)):
            wrong.append("upload %d: result %d, the scale read %d, acknowledged %d, resumed after %d"
                         % (upload, result, read, acknowledged, trusted))
    expect(not wrong, "%s: %d uploads whose result or count does not match what the scale read: %s"
           % (name, len(wrong), wrong[:3]))
    resets = [l for l in scale.lines if RESET.match(l)]
    if reads_to_end:
        expect(not resets, "%s: %d connections reset at the scale: %s" % (name, len(resets), resets[:3]))
    late = [l for l in scale.lines if LATE.match(l)]
    paused = [l for l in scale.lines if PAUSED.match(l)]
    print("note: %s: result 0 in %d of %d; %d answers after the component went on, %d resets at the "
          "scale, %d answers split across a pause" % (name, sum(1 for o in got if o[1] == 0), len(got),
                                                      len(late), len(resets), len(paused)))


def split_outcomes(log_text):
    """The split lines the program printed: scale -> [(upload, result,
    acknowledged, trusted)]."""
    out = {}
    for line in log_text.splitlines():
        m = SPLIT_LINE.match(line.strip())
        if m:
            out.setdefault(m.group(1), []).append(tuple(int(m.group(k)) for k in range(2, 6)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", required=True)
    ap.add_argument("--vscale", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--dll", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()

    if not Wine.found(a.wine):
        print("wine not found: install wine, wine32:i386 and wine64 (make toolchains does it as root)")
        return 1
    for path in (a.exe, a.dll, a.vscale):
        if not os.path.exists(path):
            print("missing %s (build the Windows presets first: make win32 win64)" % path)
            return 1
    a.work = os.path.abspath(a.work)
    os.makedirs(a.work, exist_ok=True)

    wine = Wine(a.wine, a.work)
    scales = {name: Scale([a.vscale], os.path.join(a.work, name + ".json"), args)
              for name, args in SCALES.items()}
    queue = FullQueue()
    rc = 1
    outcomes = {}
    try:
        for name, s in scales.items():
            if not s.wait_ready(10):
                print("scale %s did not start: %s" % (name, s.lines))
                return 1
        cmd = wine.cmd(a.exe, ["--dll=" + windows_path(a.dll)])
        cmd += ["--scale=%s:%d" % (n, s.port) for n, s in scales.items()]
        if not queue.full:
            print("could not fill a listener's queue")
            return 1
        cmd.append("--scale=fullqueue:%d" % queue.port)
        log_path = os.path.join(a.work, "e2e.log")
        started = time.monotonic()
        with open(log_path, "w") as log:
            proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, env=wine.env,
                                    stdin=subprocess.DEVNULL)
            try:
                rc = proc.wait(timeout=240)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                print("the program under wine did not finish within 240 s")
                rc = 1
        wine.stop_server()
        with open(log_path, encoding="utf-8", errors="replace") as log:
            log_text = log.read()
        sys.stdout.write("".join(l + "\n" for l in log_text.splitlines() if not SPLIT_LINE.match(l.strip())))
        outcomes = split_outcomes(log_text)
        print("wine run: exit %d after %.1f s" % (rc, time.monotonic() - started))
    finally:
        for s in scales.values():
            s.stop()
        queue.close()

    problems = check_scales(scales, outcomes)
    for p in problems:
        print("scale side: " + p)
    if rc != 0 or problems:
        for name, s in scales.items():
            if name != "ok":
                print("--- scale %s ---\n%s" % (name, "\n".join(s.lines)))
        return 1
    print("every scale received what it should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
