"""The page under a real screen reader: Orca with Chromium on an X server of the test's
own, in a D-Bus session of its own with the accessibility bus, driven by real key events.
What Orca speaks is read from its debug log, where each utterance is a line of its own."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import browser
import harness
import xserver

# Each utterance, as Orca's debug log writes it: SPEECH OUTPUT: 'text' {...}.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?\{", re.DOTALL)
AT_SPI_BUS = "/usr/libexec/at-spi-bus-launcher"

if harness.OPTIONS is not None:
    missing = [tool for tool in ("xdotool", "Xvfb", "dbus-daemon", "orca", "unshare") if shutil.which(tool) is None]
    missing += [] if os.access(AT_SPI_BUS, os.X_OK) else ["at-spi2-core"]
    if missing:
        raise RuntimeError("%s: not installed: run scripts/install-deps.sh --web" % ", ".join(missing))


class Session:
    """Xvfb, a D-Bus session with the accessibility bus, Orca and Chromium on the site,
    all ended with it, with Orca's settings and Chromium's profile in a folder of its own."""

    def __init__(self, url):
        self.url = url
        self.processes = []
        self.orca = None

    def start(self, command, env, **kwargs):
        kwargs = dict(dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), **kwargs)
        process = subprocess.Popen(command, env=env, **kwargs)
        self.processes.append(process)
        return process

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="kestrola-orca-")
        self.log = os.path.join(self.home, "orca.log")
        self.xvfb = xserver.Xvfb(1280, 1024).__enter__()
        env = self.xvfb.env()
        # Orca's settings and any that Chromium keeps stay here, whatever the user's are.
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_RUNTIME_DIR=self.home,
                   NO_AT_BRIDGE="0", ACCESSIBILITY_ENABLED="1", GTK_MODULES="gail:atk-bridge",
                   # No speech server is started (one would wait for a sound server): Orca
                   # logs each utterance all the same.
                   SPEECHD_CMD=shutil.which("false"))
        try:
            bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                             stdout=subprocess.PIPE, text=True)
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
            if not env["DBUS_SESSION_BUS_ADDRESS"]:
                raise AssertionError("dbus-daemon gave no address")
            self.start([AT_SPI_BUS, "--launch-immediately"], env)
            # Orca writes its log through a buffer; a line at a time, it can be read as it
            # speaks. Its own customizations file is run at its start.
            prefs = os.path.join(self.home, "orca")
            os.makedirs(prefs)
            with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
                f.write("import orca.debug\norca.debug.debugFile.reconfigure(line_buffering=True)\n")
            # In a process namespace of its own: Orca will not start beside another of the
            # same user, and --replace would kill every other one, such as another test's.
            self.orca = self.start(["unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc",
                                    "--kill-child", "orca", "--user-prefs", prefs, "--debug-file", self.log], env)
            self.await_spoken("Screen reader on.", 0, 60)
            self.chromium = self.start(
                [browser.chromium_binary(), "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                 "--force-renderer-accessibility", "--no-first-run", "--no-default-browser-check",
                 "--disable-extensions", "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--mute-audio", "--password-store=basic", "--user-data-dir=" + self.home + "/chromium",
                 "--window-position=0,0", "--window-size=1024,768", self.url], env)
            self.env = env
            window = harness.wait_until("Chromium's window", self.window, bool, 60)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True, timeout=20)
        except BaseException:
            self.__exit__()
            raise
        return self

    def window(self):
        if self.chromium.poll() is not None:
            raise harness.Ended("chromium ended with %s" % self.chromium.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "chromium"], env=self.env,
                               capture_output=True, text=True, timeout=20).stdout.split()
        return found[0] if found else None

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            # unshare waits out a SIGTERM; killed, it takes Orca's namespace with it.
            xserver.end(process, 0 if process is self.orca else 5)
        self.xvfb.__exit__()
        shutil.rmtree(self.home, ignore_errors=True)

    def read(self, what):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return [" ".join(found.split()) for found in what.findall(f.read())]
        except FileNotFoundError:
            return []

    def spoken(self):
        # Not waited for in vain: another Orca started with --replace kills this one.
        if self.orca.poll() is not None:
            raise harness.Ended("orca ended with %s" % self.orca.returncode)
        return self.read(SPOKEN)

    def tab_until(self, wanted, since):
        """Presses Tab until Orca says wanted, each Tab stop on the way announced (more
        than "tab"); fails at the first it passes in silence. Returns how many utterances
        Orca has said by then."""
        for _ in range(20):  # more than the page's Tab stops
            subprocess.run(["xdotool", "key", "Tab"], env=self.env, check=True, timeout=20)
            said = harness.wait_until("Orca to announce where Tab went", self.spoken,
                                      lambda said: any(s != "tab" for s in said[since:]), 15,
                                      describe=lambda said: "after %r, only %r" % (said[since - 1], said[since:]))
            if wanted in said[since:]:
                return said.index(wanted, since) + 1
            since = len(said)
        raise AssertionError("Tab never reached %r" % wanted)

    def await_spoken(self, wanted, since, timeout=60):
        """Waits until Orca has said wanted (the whole utterance, or a pattern it matches)
        after its first since utterances; returns how many it has said by then."""
        match = wanted.fullmatch if hasattr(wanted, "fullmatch") else wanted.__eq__
        said = harness.wait_until("Orca to say %r" % getattr(wanted, "pattern", wanted), self.spoken,
                                  lambda said: any(match(s) for s in said[since:]), timeout,
                                  describe=lambda said: "after %d utterances, only %r" % (since, said[since:]))
        return next(i for i in range(since, len(said)) if match(said[i])) + 1

    def key(self, name, wanted, since, timeout=60):
        """Presses the key, then waits until Orca says wanted; returns how many it has said."""
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=self.env, check=True, timeout=20)
        return self.await_spoken(wanted, since, timeout)


# What the page tells of the scene as it has the focus: what it is, its keys, and how a
# screen reader gives it them. Each key with what it does, in the tests' own words.
SCENE = re.compile(r"Kestrola's scene, a steam locomotive on a track, takes the keys %s; in a screen reader, switch "
                   r"to focus mode for them \(in Orca, Orca\+A\)\." % ", ".join(
                       "%s %s" % kw for kw in harness.KEY_WORDS.items()))
MODE = re.compile(r"(Focus|Browse) mode")


class OrcaTest(unittest.TestCase):

    def test_a_screen_reader_user_can_play(self):
        with browser.Server(harness.BINARY) as server, Session(server.url) as orca:
            # The scene has the focus from the start, so that Orca takes the page for an
            # application rather than reading it all out; it is told that Kestrola loads,
            # then once, as the program runs, what the scene is and how to play. The
            # console, folded, is not read out.
            said = orca.await_spoken(SCENE, 0, 120)
            self.assertEqual(1, orca.spoken()[:said].count("Loading Kestrola…"), "the loading not told once")
            self.assertEqual([], [s for s in orca.spoken()[:said] if "console" in s or "Renderer" in s],
                             "the console was read out at the start")
            said = self.focus_mode(orca, said)
            # The letters reach the program, which says what it did.
            said = orca.key("p", "The view from the cab.", said)
            said = orca.key("o", "The orbit view.", said)
            # A camera key says what it did, once: not again for the same key soon after.
            said = orca.key("a", "Orbit left.", said)
            subprocess.run(["xdotool", "key", "a"], env=orca.env, check=True, timeout=20)
            said = orca.key("d", "Orbit right.", said)
            self.assertEqual(1, orca.spoken().count("Orbit left."), "a camera key's feedback repeated")
            said = orca.key("space", "The train runs towards the blocks.", said)
            said = orca.await_spoken("The train stops at the end of the track, by the blocks.", said)
            # The longest run, 3.2 s from end to end: time to stop it by Space.
            said = orca.key("space", "The train runs away from the blocks.", said)
            said = orca.key("space", "The train stops.", said)
            # From the scene, the first Tab reaches the first control, which is announced by
            # its name, and Tab goes on through the controls, each announced, to P's; Enter
            # presses it.
            subprocess.run(["xdotool", "key", "Tab"], env=orca.env, check=True, timeout=20)
            said = orca.await_spoken("A %s push button." % harness.KEY_WORDS["A"], said)
            said = orca.tab_until("P cab view push button.", said)
            said = orca.key("Return", "The view from the cab.", said)
            # Back to the scene by Shift+Tab: told again what it is, once; and with Orca+A
            # where Orca stayed in browse mode, its keys reach it again.
            for _ in range(7):
                subprocess.run(["xdotool", "key", "shift+Tab"], env=orca.env, check=True, timeout=20)
            said = orca.await_spoken(SCENE, said)
            self.assertEqual(2, sum(bool(SCENE.fullmatch(s)) for s in orca.spoken()), "the scene told more than once")
            said = self.focus_mode(orca, said)
            said = orca.key("o", "The orbit view.", said)
            # Tab on past the controls: the console's toggle is announced too, as every
            # Tab stop of the page is.
            orca.tab_until("Kestrola's console toggle button collapsed.", said)

    def focus_mode(self, orca, said):
        """Orca in focus mode on the scene, by Orca+A where it is not; returns how many
        utterances it has said by then."""
        modes = [s for s in orca.spoken() if MODE.fullmatch(s)]
        if modes and modes[-1] == "Focus mode":
            return said
        return orca.key("Insert+a", "Focus mode", said)


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
