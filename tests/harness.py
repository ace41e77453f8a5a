"""Drives the real Kestrola binary in an X server of its own, as a user would.

A test starts the program from a directory directly below a copy of the assets (links
to the repository's shader sources and models, so a test can take one away), finds its
window, sends it real key events, takes its picture, resizes it, closes it as a window
manager would, and always ends what it started.
"""

import ctypes
import ctypes.util
import email.utils
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import Xvfb, temporary_dir  # noqa: E402,F401
import scene_model as sm  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# What the program reads (packaging/assets.txt), and the models among it.
ASSETS, MODELS = sm.ASSETS, sm.MODELS

# The window's title, as the program must name its window; the tests hold every window to it.
TITLE = "Kestrola"

# What each of the program's keys does, in the tests' own words (from what the program does
# when it is pressed, not from the table the page and the manual are made from), in the
# order the page shows them.
KEY_WORDS = {"A": "orbit left", "D": "orbit right", "W": "tilt down", "S": "tilt up", "X": "camera out",
             "Z": "camera in", "P": "cab view", "O": "orbit view", "Space": "start or stop the train",
             "Escape": "end the program"}


def releases():
    """Every release in the package's changelog (packaging/linux/changelog, Debian's form,
    newest first), the one place releases are written: (version, date as YYYY-MM-DD)."""
    with open(os.path.join(REPO, "packaging", "linux", "changelog")) as f:
        text = f.read()
    versions = re.findall(r"^kestrola \(([^)]+)\)", text, re.M)
    dates = [email.utils.parsedate_to_datetime(when).strftime("%Y-%m-%d")
             for when in re.findall(r"^ -- .+?  (.+)$", text, re.M)]
    assert versions and len(versions) == len(dates), "packaging/linux/changelog: an entry without its date"
    return list(zip(versions, dates))


RELEASES = releases()
VERSION = RELEASES[0][0]

sys.path.insert(0, os.path.join(REPO, "packaging"))
import controls  # noqa: E402

# The program's keys, from the table every text that names them is made from: each a dict
# of key, glfw, dom (the page's key code), label, phrase and detail.
CONTROLS = controls.read()
BINARY = None  # set from --binary by main()
EMULATOR = []  # what runs BINARY, from --emulator (wine for a Windows build, qemu-user for ARM)
OPTIONS = None  # every option main() read


def faces(name):
    """Faces in a shipped model file: its mesh draws three corners for each."""
    with open(os.path.join(REPO, "models", name + ".obj")) as f:
        return sum(1 for line in f if line.startswith("f "))


def note_wait(what, seconds, timeout):
    """With KESTROLA_WAIT_LOG set, every wait that was met is appended there: how long it
    took against its deadline, so that a loaded run shows how close it came."""
    log = os.environ.get("KESTROLA_WAIT_LOG")
    if log:
        with open(log, "a") as f:
            f.write("%.2f\t%.0f\t%s\n" % (seconds, timeout, what.replace("\n", " ")))


class Ended(AssertionError):
    """What was awaited can no longer come: the program or the page has ended."""


def listening_sockets():
    """Each TCP socket that listens, from the kernel's own tables: its address, its port and
    its inode."""
    found = []
    for table, family in (("/proc/net/tcp", socket.AF_INET), ("/proc/net/tcp6", socket.AF_INET6)):
        try:
            with open(table) as f:
                rows = [line.split() for line in f.read().splitlines()[1:]]
        except OSError:
            continue
        for row in rows:
            if row[3] != "0A":
                continue
            address, _, port = row[1].partition(":")
            raw = bytes.fromhex(address)  # in 32-bit words of the host's order
            words = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
            found.append((socket.inet_ntop(family, words), int(port, 16), row[9]))
    return found


def listening_ports(pid):
    """The TCP ports that process pid listens on: for a server started on port 0, which
    picked its own."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
    except OSError:
        return []
    return sorted({port for _, port, inode in listening_sockets() if inode in inodes})


# The time this file may take, from KESTROLA_BUDGET_SECONDS (the CTest test's time limit
# less a margin): no wait runs past it, so that a failing file ends by its own deadline,
# saying what it saw, before CTest would stop it saying nothing.
BUDGET_ENDS = (time.monotonic() + float(os.environ["KESTROLA_BUDGET_SECONDS"])
               if os.environ.get("KESTROLA_BUDGET_SECONDS") else None)


def wait_until(what, probe, ok, timeout, interval=0.05, describe=repr):
    """probe() until ok(its value) holds; returns that value. At the deadline fails, saying
    what was awaited and what was seen last. A probe that raises AssertionError counts as
    not yet, and its message is what was seen; one that raises Ended fails at once."""
    started = time.monotonic()
    deadline = started + timeout
    if BUDGET_ENDS is not None and BUDGET_ENDS < deadline:
        deadline = max(started, BUDGET_ENDS)
        timeout = deadline - started
        what += " (cut short by the file's time limit, KESTROLA_BUDGET_SECONDS)"
    seen = "nothing"
    while True:
        try:
            value = probe()
            if ok(value):
                note_wait(what, time.monotonic() - started, timeout)
                return value
            seen = describe(value)
        except Ended:
            raise
        except AssertionError as e:
            seen = str(e)
        if time.monotonic() > deadline:
            raise AssertionError("waited %.0f s for %s; last seen: %s" % (timeout, what, seen))
        time.sleep(interval)


def run_tool(args, env, timeout=20, check=True):
    return subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          check=check)


def session_of(pid):
    """The session process pid is in, or None once it has gone."""
    return process_stat(pid, 3)


def group_of(pid):
    """The process group pid is in, or None once it has gone."""
    return process_stat(pid, 2)


def process_stat(pid, field):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[field])  # state, ppid, pgrp, session
    except (OSError, ValueError, IndexError):
        return None


def files_below(top):
    """Every file below top, by its path from top, with its bytes."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), top)] = f.read()
    return found


def processes(link, target):
    """The processes whose /proc/PID/link (exe, root, cwd) is target."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/%s" % (pid, link)) == target:
                found.append(int(pid))
        except OSError:
            pass
    return found


def mapped_windows(env):
    """Each window mapped on env's display that has a process or a title: (id, the pid of
    its _NET_WM_PID or None, its title or None)."""
    found = []
    for window in run_tool(["xdotool", "search", "--onlyvisible", "--name", ""], env, check=False).stdout.split():
        props = run_tool(["xprop", "-id", window.decode(), "_NET_WM_PID", "_NET_WM_NAME", "WM_NAME"], env,
                         check=False).stdout.decode(errors="replace")
        pid = re.search(r"^_NET_WM_PID\(CARDINAL\) = (\d+)$", props, re.M)
        titles = re.findall(r'^(?:_NET_WM_NAME|WM_NAME)\(\w+\) = "(.*)"$', props, re.M)
        if pid or titles:
            found.append((int(window), int(pid.group(1)) if pid else None, titles[0] if titles else None))
    return found


def describe_windows(windows):
    """What a failed wait for a window saw: each window with its title and process."""
    if not windows:
        return "no window mapped"
    return "windows mapped: " + ", ".join("%s %r (pid %s)" % (window, title, pid) for window, pid, title in windows)


def check_title(window, title):
    """A window of the program bears TITLE, or the test fails at once, naming what it bears."""
    if title != TITLE:
        raise AssertionError("the program's window %s is titled %r, not %r" % (window, title, TITLE))


def stage_assets(root, leave_out=()):
    """Each of ASSETS under root as a link to the repository's, but those whose names are in
    leave_out; returns root/run."""
    for asset in ASSETS:
        os.makedirs(os.path.join(root, os.path.dirname(asset)), exist_ok=True)
        if os.path.basename(asset) not in leave_out:
            os.symlink(os.path.join(REPO, asset), os.path.join(root, asset))
    run = os.path.join(root, "run")
    os.makedirs(run, exist_ok=True)
    return run


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def unpainted(self):
        """All black: what the X server shows of a window nothing has been presented in yet."""
        return not any(self.rgb)

    def summary(self):
        colours = {}
        for i in range(0, len(self.rgb), 3 * 97):
            c = tuple(self.rgb[i:i + 3])
            colours[c] = colours.get(c, 0) + 1
        top = sorted(colours.items(), key=lambda kv: -kv[1])[:4]
        return "a %dx%d picture, mostly %s" % (self.width, self.height, ", ".join("%s" % (c,) for c, _ in top))

    def save_png(self, path, env):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(self.rgb)
        subprocess.run(["convert", "ppm:-", path], input=ppm, env=env, check=True)


def parse_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "unexpected picture format"
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[pos + 1:pos + 1 + 3 * width * height])


def picture_from_png(png, *options):
    """A PNG's picture, through ImageMagick's convert with any further options."""
    ppm = subprocess.run(["convert", "png:-", *options, "-depth", "8", "ppm:-"], input=png, stdout=subprocess.PIPE,
                         check=True, timeout=30).stdout
    return parse_ppm(ppm)


class X11:
    """The few Xlib calls a window manager would make, through ctypes."""

    ClientMessage = 33

    class ClientMessageEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

    def __init__(self, display):
        lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.display = lib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display)

    def delete_window(self, window):
        """What a window manager sends when the user clicks the close button."""
        event = self.ClientMessageEvent()
        event.type = self.ClientMessage
        event.send_event = 1
        event.display = self.display
        event.window = window
        event.message_type = self.lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.display)

    def close(self):
        self.lib.XCloseDisplay(self.display)


class Pictured:
    """Something whose pictures can be taken: picture(), and check_running() raising once
    it has ended."""

    def watch(self, done):
        """Pictures back to back until done() holds after one: the last, the times around
        it, and the longest any picture was seen to stand still (while the train runs, the
        time the program held a frame). Where every take showed a new picture, a frame
        took no longer than a take, so the longest take stands for it: a slow, emulated
        program may draw a new frame for every take and still be a frame behind."""
        last, since, still, longest_take = None, None, 0.0, 0.0
        while True:
            before = time.monotonic()
            picture = self.picture()
            after = time.monotonic()
            longest_take = max(longest_take, after - before)
            if last is not None and picture.rgb == last.rgb:
                still = max(still, after - since)
            else:
                since = before
            last = picture
            if done():
                return picture, (before, after), max(still, longest_take)

    def steady_picture(self, timeout=30, what="a picture that has stopped changing", span=0.0):
        """A picture that two takes in a row agree on, and that is not the unpainted window.
        With span, the same picture must also have been seen across at least span seconds:
        a loaded program can hold one frame for two takes while its train still runs."""
        state = {"picture": None, "since": 0.0}

        def take():
            self.check_running()
            before = time.monotonic()
            picture = self.picture()
            seen_before = state["picture"] is not None and state["picture"].rgb == picture.rgb
            if not seen_before:
                state["since"] = before
            state["picture"] = picture
            return seen_before, time.monotonic() - state["since"], picture

        return wait_until(what, take, lambda t: t[0] and t[1] >= span and not t[2].unpainted(), timeout,
                          describe=lambda t: t[2].summary())[2]


class Program(Pictured):
    """The real binary, started from a directory directly below its assets."""

    def __init__(self, server, workdir, leave_out=(), env=None, stdin=subprocess.DEVNULL, command_prefix=(),
                 command=None, cwd=None):
        self.server = server
        self.env = server.env(env) if server else dict(env if env is not None else os.environ)
        self.run_dir = cwd or stage_assets(os.path.join(workdir, "assets"), leave_out)
        # What a desktop session gives every program: a private runtime directory (without
        # it some drivers warn on standard error), at a short path, since socket paths in it
        # (GLFW 3.4 looks for a Wayland one) have a 108-byte limit.
        self.runtime = tempfile.mkdtemp(prefix="kestrola-xdg-")
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        self.stdout_path = os.path.join(workdir, "stdout.txt")
        self.stderr_path = os.path.join(workdir, "stderr.txt")
        self.stdin = stdin
        self.command = list(command_prefix) + EMULATOR + (command or [BINARY])
        self.process = None
        self.window_id = None

    def __enter__(self):
        # A session of its own, so that its windows are told by their process's session,
        # whatever launcher, tracer or wine process between it and the test made them.
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(self.command, cwd=self.run_dir, env=self.env, stdin=self.stdin,
                                            stdout=out, stderr=err, start_new_session=True)
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def wait(self, timeout=20):
        return self.process.wait(timeout=timeout)

    def stdout(self):
        with open(self.stdout_path, errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def ours(self, pid):
        """Whether process pid is the one started or was started by it."""
        return pid is not None and session_of(pid) == self.process.pid

    def window(self, timeout=60):
        """The id of the program's window (the one a process it started maps), once it is
        mapped; it must bear TITLE."""
        if self.window_id is None:
            def search():
                shown = mapped_windows(self.env)
                if not any(self.ours(pid) for _, pid, _ in shown):
                    self.check_running()
                return shown

            shown = wait_until("the window of the program started (pid %d)" % self.process.pid, search,
                               lambda shown: any(self.ours(pid) for _, pid, _ in shown), timeout,
                               describe=describe_windows)
            window, _, title = next(w for w in shown if self.ours(w[1]))
            check_title(window, title)
            self.window_id = window
        return self.window_id

    def first_frame(self, timeout=60):
        """The first presented picture: no longer the unpainted black, and two in a row agree."""
        self.window(timeout)
        return self.steady_picture(timeout, what="the first frame")

    def check_running(self):
        if self.process.poll() is not None:
            raise Ended("Kestrola ended (code %s); stderr: %s" % (self.process.returncode, self.stderr()))

    def geometry(self):
        out = run_tool(["xdotool", "getwindowgeometry", str(self.window())], self.env).stdout.decode()
        size = out.split("Geometry:")[1].split()[0]
        w, h = size.split("x")
        return int(w), int(h)

    def title(self):
        return run_tool(["xdotool", "getwindowname", str(self.window())], self.env).stdout.decode().strip()

    def focus(self):
        run_tool(["xdotool", "windowfocus", "--sync", str(self.window())], self.env)

    def keys(self, *names, delay_ms=40):
        """Real key events (XTEST) to the focused window: a press and a release each."""
        self.focus()
        run_tool(["xdotool", "key", "--delay", str(delay_ms)] + list(names), self.env)

    def key_down(self, name):
        self.focus()
        run_tool(["xdotool", "keydown", name], self.env)

    def key_up(self, name):
        run_tool(["xdotool", "keyup", name], self.env)

    def click(self, button=1):
        run_tool(["xdotool", "mousemove", "--window", str(self.window()), "100", "100", "click", str(button)],
                 self.env)

    def resize(self, width, height, timeout=10):
        run_tool(["xdotool", "windowsize", "--sync", str(self.window()), str(width), str(height)], self.env,
                 check=False)
        wait_until("the window resized to %dx%d" % (width, height), self.geometry, lambda size: size == (width, height),
                   timeout)

    def picture(self):
        data = run_tool(["import", "-window", str(self.window()), "-depth", "8", "ppm:-"], self.env).stdout
        return parse_ppm(data)

    def takes_closes(self):
        """Whether the window lists WM_DELETE_WINDOW in its WM_PROTOCOLS: what a window
        manager checks before it sends a close (without it, it would kill the client)."""
        out = run_tool(["xprop", "-id", str(self.window()), "WM_PROTOCOLS"], self.env, check=False).stdout
        return b"WM_DELETE_WINDOW" in out

    def shown(self):
        """Whether the window is still mapped."""
        found = run_tool(["xdotool", "search", "--onlyvisible", "--name", ""], self.env, check=False)
        return str(self.window()).encode() in found.stdout.split()

    def close_window(self, timeout=60):
        """A window manager's close, sent once the window takes closes, and awaited until
        the window has gone: a close that was not taken fails here, not as a program that
        never ended."""
        wait_until("the window to take closes (WM_DELETE_WINDOW)", self.takes_closes, bool, timeout,
                   describe=lambda _: "WM_PROTOCOLS without it")
        x = X11(self.server.display)
        try:
            x.delete_window(self.window())
        finally:
            x.close()
        wait_until("the closed window to go", lambda: self.process.poll() is not None or not self.shown(), bool,
                   timeout, describe=lambda _: "still mapped, the program running")


# Every key the program takes, in an order in which each one's effect shows: the view
# (as View's keywords) after it is tapped following the row before, None where a picture
# cannot tell (the orbit view is parallel, so X and Z keep its size). Escape ends the run.
EVERY_KEY = [
    ("A", dict(eye=sm.orbit_eye(azimuth=49))),
    ("D", {}),
    ("W", dict(eye=sm.orbit_eye(elevation=58.7))),
    ("S", {}),
    ("X", None),
    ("Z", None),
    ("P", dict(cab=True)),
    ("O", {}),
    ("Space", dict(train_z=-8.9)),
    ("Escape", None),
]
assert [key for key, _ in EVERY_KEY] == [row["key"] for row in CONTROLS], "EVERY_KEY is not the table's keys"


def tour(view):
    """The tour every platform takes, a step a row: what it shows, the keys pressed (none
    for the first frame), the view the picture must then match and the points it is held
    to. view(**kwargs) gives the platform's view: its framebuffer's size."""
    return [
        ("the start picture", (), view(), sm.START_PROBES),
        ("A: 4 degrees of orbit", ("a",), view(eye=sm.orbit_eye(azimuth=49)), ()),
        ("P: the view from the cab", ("p",), view(cab=True), sm.CAB_PROBES),
        ("O, D and Space: the orbit view, the train run to its -z end", ("o", "d", "space"),
         view(train_z=-8.9), ()),
        ("P at the -z end: the cab view where the train now stands", ("p",), view(cab=True, train_z=-8.9), ()),
    ]


# A start without cube.obj: its lines, from the fourth on, as the program prints them.
MISSING_CUBE_LINES = ["Loading OBJ file ../models/cube.obj...",
                      "Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details",
                      "Loading OBJ file ../models/cone.obj..."]


class ProgramTest(unittest.TestCase):
    """Each test gets its own X server and working directory, both ended afterwards."""

    needs_display = True

    def setUp(self):
        self.tmp = temporary_dir(self.id().split(".")[-1])
        self.addCleanup(self.tmp.cleanup)
        self.server = None
        if self.needs_display:
            self.server = Xvfb()
            self.server.__enter__()
            self.addCleanup(self.server.__exit__, None, None, None)

    def program(self, name="run", **kwargs):
        workdir = os.path.join(self.tmp.name, name)
        os.makedirs(workdir, exist_ok=True)
        program = Program(self.server, workdir, **kwargs)
        program.__enter__()
        self.addCleanup(program.kill)
        return program

    def end(self, program, timeout=20):
        """Closes the window as a window manager would and returns the exit code."""
        program.close_window(timeout)
        return program.wait(timeout)

    def press_every_key(self, program, typed=None, view=None, timeout=60):
        """Each of EVERY_KEY tapped in a running program and its picture awaited, then the
        exit code of Escape's end; typed names what to press for a key (its name by default),
        view(**kwargs) gives the platform's view."""
        view = view or (lambda **kwargs: sm.View(640, 480, **kwargs))
        typed = typed or {}
        for key, shown in EVERY_KEY:
            with self.subTest(key=key):
                program.keys(typed.get(key, "Escape" if key == "Escape" else key.lower()))
                if shown is not None:
                    self.await_picture(program, view(**shown), timeout=timeout)
        self.assertExitCode(0, program, program.wait(timeout))

    def take_the_tour(self, program, view=None, timeout=60):
        """The tour on any platform: program is anything that can take pictures
        (Pictured), press keys (keys) and be awaited for its exit code (wait). Escape ends
        it with exit code 0."""
        view = view or (lambda **kwargs: sm.View(640, 480, **kwargs))
        for what, keys, expected, probes in tour(view):
            if keys:
                program.keys(*keys)
                self.await_picture(program, expected, probes, timeout=timeout)
            else:
                self.assert_picture(program.first_frame(timeout=max(timeout, 120)), expected, probes)
        program.keys("Escape")
        self.assertExitCode(0, program, program.wait(timeout))

    def assert_missing_cube(self, program, console, timeout=120, view=None):
        """A start without cube.obj: the rest of the scene drawn, and the lines that say
        so; console() gives the console's lines, view(**kwargs) the platform's view."""
        view = view or (lambda **kwargs: sm.View(640, 480, **kwargs))
        self.await_picture(program, view(missing=("cube",)), timeout=timeout)
        self.assertEqual(MISSING_CUBE_LINES, console()[3:6])

    def assertExitCode(self, expected, program, code):
        """The exit code, with the program's standard error when it is not the one expected
        (a sanitizer's report, say)."""
        self.assertEqual(expected, code, "exit code %s; stderr ends: %s" % (code, program.stderr()[-4000:]))

    def assertStartUpLines(self, lines, version=r"[0-9]+\.[0-9]+"):
        """The console lines of a start with every model: the renderer, the version (a
        pattern), the window, then each model's lines with its vertex count, three
        corners a face."""
        self.assertRegex(lines[0], r"^Renderer: \S")
        self.assertRegex(lines[1], r"^OpenGL version supported " + version)
        self.assertEqual("OpenGL window successfully created", lines[2])
        expected = []
        for name in MODELS:
            expected += ["Loading OBJ file ../models/%s.obj..." % name, "Model loaded",
                         "Vertices read: %d" % (3 * faces(name))]
        self.assertEqual(expected, lines[3:])

    def xdotool_chain(self, program, *args):
        """One xdotool run, so that its own sleeps time the keys exactly."""
        program.focus()
        run_tool(["xdotool"] + [str(a) for a in args], program.env, timeout=30)

    def run_for(self, program, seconds, start_centroid, view):
        """Space, a wait of seconds, Space again, in one xdotool run that times them; then,
        once the train stands, where it stands, how long the two presses took from first to
        last, and the longest the program was seen to hold a frame meanwhile."""
        program.focus()
        before = time.monotonic()
        chain = subprocess.Popen(["xdotool", "key", "space", "sleep", str(seconds), "key", "space"], env=program.env)
        try:
            _, _, still = program.watch(lambda: chain.poll() is not None)
        finally:
            chain.wait(timeout=30)
        took = time.monotonic() - before
        # Standing means the same picture for longer than any frame was seen held.
        standing = program.steady_picture(span=max(0.5, 3 * still))
        return train_z(standing, start_centroid, view), took, still

    def await_picture(self, program, view, probes=(), timeout=30, hold=True, **checks):
        """Waits until the window shows what the model gives for view, then checks it once
        more: a key's effect is awaited, and the picture must then hold still on it. With
        hold false it returns at the first match, for a picture the scene passes through."""
        def matches():
            program.check_running()
            self.assert_picture(program.picture(), view, probes, **checks)
            return True

        # The model's picture first, so that the deadline measures the program, not the model.
        step = checks.get("step") or grid_step(view)
        for y in range(step // 2, view.height, step):
            for x in range(step // 2, view.width, step):
                view.settled_colour(x, y)

        wait_until("the picture of %s" % view.describe(), matches, bool, timeout)
        if not hold:
            return None
        return self.assert_picture(program.steady_picture(timeout), view, probes, **checks)

    def assert_picture(self, picture, view, probes=(), step=None, min_per_colour=20, tolerance=3):
        """Probes a grid of pixels, and the named points, against the independent model."""
        step = step or grid_step(view)
        failures, seen = [], {}

        def check(x, y, expected, what):
            observed = picture.at(x, y)
            want = tuple(round(c * 255) for c in expected)
            if any(abs(o - w) > tolerance for o, w in zip(observed, want)):
                failures.append("probe colour at (%d, %d)%s: expected %s %s, observed %s"
                                % (x, y, what, scene_names(expected), want, observed))

        for world, expected_colour in probes:
            px, py = view.project(world)
            self.assertTrue(0 <= px < picture.width and 0 <= py < picture.height, "probe %s off screen" % (world,))
            # The pixel under the point, or the nearest one beside it that lies clear of an edge.
            near = sorted(((dx * dx + dy * dy, int(px) + dx, int(py) + dy) for dx in (-2, -1, 0, 1, 2)
                           for dy in (-2, -1, 0, 1, 2)))
            spot = next(((x, y) for _, x, y in near if view.settled_colour(x, y) == expected_colour), None)
            self.assertIsNotNone(spot, "the model shows no %s near the probe %s" % (scene_names(expected_colour), world))
            check(spot[0], spot[1], expected_colour, " [%s at %s]" % (scene_names(expected_colour), world))

        for y in range(step // 2, picture.height, step):
            for x in range(step // 2, picture.width, step):
                expected = view.settled_colour(x, y)
                if expected is None:
                    continue
                seen[expected] = seen.get(expected, 0) + 1
                check(x, y, expected, "")
        if failures:
            self.fail("%d of the probes failed:\n%s" % (len(failures), "\n".join(failures[:25])))
        return seen


def grid_step(view):
    """The grid's spacing: 8 pixels at 640 pixels across, and as many probes, each as far
    from the next in the scene, in a larger framebuffer."""
    return max(8, round(8 * view.width / 640))


def red_centroid(picture):
    xs = ys = n = 0
    for y in range(picture.height):
        row = picture.rgb[3 * y * picture.width:3 * (y + 1) * picture.width]
        for x in range(picture.width):
            if row[3 * x] > 240 and row[3 * x + 1] < 15 and row[3 * x + 2] < 15:
                xs, ys, n = xs + x, ys + y, n + 1
    assert n > 0, "no body in the picture"
    return xs / n, ys / n


def train_z(picture, start_centroid, view):
    """In the orthographic view the train's picture only slides as z changes: by the
    projection of one unit of z per unit."""
    a, b = view.project((0, 1.25, 0)), view.project((0, 1.25, 1))
    v = (b[0] - a[0], b[1] - a[1])
    c = red_centroid(picture)
    d = (c[0] - start_centroid[0], c[1] - start_centroid[1])
    return (d[0] * v[0] + d[1] * v[1]) / (v[0] ** 2 + v[1] ** 2)


def scene_names(colour):
    from scene_model import NAMES
    return NAMES.get(colour, str(colour))


# The options a test file may be given, each read from OPTIONS (dashes as underscores).
OPTION_NAMES = ("--binary", "--emulator", "--zip", "--keys", "--axe", "--engine", "--floor", "--build-dir", "--root",
                "--picture", "--download-budget")


def configure(options):
    """The options pytest read (conftest.py), for the suites: BINARY, EMULATOR, OPTIONS."""
    global BINARY, EMULATOR, OPTIONS
    OPTIONS = options
    BINARY = os.path.abspath(options.binary) if options.binary else None
    EMULATOR = [shutil.which(options.emulator) or os.path.abspath(options.emulator)] if options.emulator else []


# What a test of a program in an X server of its own runs.
X_TOOLS = ("xdotool", "xprop", "import", "Xvfb")


def require(*tools, binary=True):
    """What a test file cannot do without: the programs, and a --binary to test. Called as
    the file is collected, so that a missing one fails it at once, saying what to do; not
    yet where the file is run as a program, before pytest has read the options."""
    if OPTIONS is None:
        return
    for tool in tools:
        if shutil.which(tool) is None:
            raise RuntimeError("%s is not installed: run scripts/install-deps.sh --test" % tool)
    if binary and not BINARY:
        raise RuntimeError("give the program to test as --binary")


def run_file(path):
    """A test file run as a program: pytest on that file, with the command line's options."""
    import pytest
    return pytest.main([path, "-p", "no:cacheprovider", "-v", "-rfE"] + sys.argv[1:])


class Case:
    """A test case's helpers (its X server, programs and assertions, set up and cleaned up)
    for a pytest function: cls is a ProgramTest or one derived from it."""

    def __init__(self, cls):
        self.case = cls()

    def __enter__(self):
        self.case.setUp()
        return self.case

    def __exit__(self, *exc):
        self.case.doCleanups()
        return False
