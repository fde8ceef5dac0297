#!/usr/bin/env python3
"""A load on every CPU: one busy process per CPU this process may run on.

    load.py --parent PID [--max-seconds N]

Each busy process spins, and every few milliseconds looks whether PID is
still there; it exits when PID has ended, or after N seconds (default 3600)
whatever happens. The first process waits for them and exits with them, so
killing it by its own PID and letting the parent end both stop the load.
"""
import argparse
import os
import signal
import sys
import time


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def spin(parent, until):
    while alive(parent) and time.monotonic() < until:
        for _ in range(20000):
            pass
    os._exit(0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parent", type=int, required=True, help="the load ends when this process ends")
    ap.add_argument("--max-seconds", type=float, default=3600)
    a = ap.parse_args()
    until = time.monotonic() + a.max_seconds
    children = []
    for _ in range(len(os.sched_getaffinity(0))):
        pid = os.fork()
        if pid == 0:
            spin(a.parent, until)
        children.append(pid)

    def stop(*_):
        for pid in children:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    for pid in children:
        while True:
            try:
                os.waitpid(pid, 0)
                break
            except InterruptedError:
                continue
            except ChildProcessError:
                break
    return 0


if __name__ == "__main__":
    sys.exit(main())
