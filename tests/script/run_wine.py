#!/usr/bin/env python3
"""Runs a Windows test program under wine in a prefix of its own; its exit
code is the test's (77: skipped, no wine)."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import SKIP, Wine, missing_for_wine  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    skip = missing_for_wine([a.exe], a.wine)
    if skip is not None:
        return skip
    wine = Wine(a.wine, a.work)
    try:
        p = subprocess.run(wine.cmd(a.exe, []), env=wine.env, stdin=subprocess.DEVNULL, timeout=90)
        return p.returncode
    finally:
        wine.stop_server()


if __name__ == "__main__":
    sys.exit(main())
