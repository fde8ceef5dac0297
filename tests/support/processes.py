"""Running the tools as processes, on Linux and under wine, for the Python tests.

Every program runs with a bounded time; scales are stopped by their PID (or
stop by themselves, or with the test that started them), and the wine server
of the test's own prefix is ended when the test is done.
"""
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading

SKIP = 77
LISTENING = re.compile(r"^listening on [0-9.]+:(\d+)$")
FRAME = re.compile(r"^\[frame \d+, connection (\d+)\] ")
CLOCK_LINE = re.compile(r"(238/0 date and time: ).*$")


class Wine:
    def __init__(self, wine, work):
        self.wine = wine
        self.prefix = os.path.join(os.path.abspath(work), "prefix")
        os.makedirs(self.prefix, exist_ok=True)
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            "LC_ALL": "ru_RU.UTF-8",  # OEM code page 866, as on a Russian Windows
            "WINEDLLOVERRIDES": "mscoree,mshtml=",  # no Mono or Gecko prompts
        })

    @staticmethod
    def found(wine):
        return shutil.which(wine) is not None

    def cmd(self, exe, args):
        return [self.wine, exe] + list(args)

    def stop_server(self):
        """Ends this prefix's wine server, and only it."""
        server = os.path.join(os.path.dirname(shutil.which(self.wine) or ""), "wineserver")
        if not os.path.exists(server):
            server = "wineserver"
        subprocess.run([server, "-k"], env=self.env, timeout=30, check=False)


def missing_for_wine(paths, wine):
    """Why the test cannot run (printed, and SKIP returned), or None."""
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        print("skipped: not built: %s (make win64)" % ", ".join(missing))
        return SKIP
    if not Wine.found(wine):
        print("skipped: no wine")
        return SKIP
    return None


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(cmd, env=None, timeout=120, cwd=None):
    """(exit code, stdout, stderr) of a program that must end within timeout.
    Its output goes to files, not pipes: a wine service that the program
    happens to start inherits them and lives on, and a pipe would then wait
    for that service's end rather than the program's."""
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        p = subprocess.run(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out_file,
                           stderr=err_file, timeout=timeout)
        out_file.seek(0)
        err_file.seek(0)
        out = out_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
        err = err_file.read().decode("utf-8", "replace").replace("\r\n", "\n")
    return p.returncode, out, err


def end_with_parent():
    """Lets a scale end with the test, should the test itself be killed."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Scale:
    """One orvel-vscale (Linux or under wine) on 127.0.0.1, port 0."""

    def __init__(self, cmd, state_path, args=(), env=None):
        self.state_path = state_path
        if os.path.exists(state_path):
            os.remove(state_path)
        self.lines = []
        self.port = None
        self.ready = threading.Event()
        self.proc = subprocess.Popen(
            cmd + ["--port", "0", "--state", state_path] + list(args), env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            preexec_fn=end_with_parent)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            m = LISTENING.match(line)
            if m and self.port is None:
                self.port = int(m.group(1))
                self.ready.set()
            self.lines.append(line)
        self.ready.set()

    def wait_ready(self, seconds=60):
        return self.ready.wait(seconds) and self.port is not None

    def wait_exit(self, seconds):
        """True when the scale ended by itself within the time."""
        try:
            self.proc.wait(timeout=seconds)
            ended = True
        except subprocess.TimeoutExpired:
            ended = False
        self.stop()
        return ended

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        self.reader.join(10)

    def frame_lines(self):
        """The decoded frames, record lines included, with the clock's time left out."""
        out, inside = [], False
        for line in self.lines:
            if FRAME.match(line):
                inside = True
                out.append(CLOCK_LINE.sub(r"\1(time)", FRAME.sub("", line)))
            elif inside and line.startswith("    "):
                out.append(line)
            else:
                inside = False
        return out

    def frames(self):
        """(connection, first line) of every frame, as the scale printed them."""
        out = []
        for line in self.lines:
            m = FRAME.match(line)
            if m:
                out.append((int(m.group(1)), line[m.end():]))
        return out

    def events(self):
        return [l for l in self.lines if l.startswith("connection ")]

    def state(self, clock=True):
        """The state JSON; clock=False leaves the scale's clock out."""
        with open(self.state_path, encoding="utf-8") as f:
            s = json.load(f)
        if not clock and s.get("clock"):
            s["clock"] = "(time)"
        return s


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "line %d: %r against %r" % (i + 1, x, y)
    return "lengths %d against %d" % (len(a), len(b))
