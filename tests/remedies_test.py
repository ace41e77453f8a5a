#!/usr/bin/env python3
"""Every remedy of docs/platforms.md's troubleshooting, tried: a variable it names is one
that GLFW, or a library GLFW or Mesa loads for the program, reads (found among their
strings); a program it names is here (or is the launcher the build makes), a package it
names is in the archive, and the command that runs the program under Xvfb shows its
window. Rows about GLFW 3.4 and Wayland are tried where GLFW is 3.4 (the Wayland tree on
Debian 13); the others everywhere.
    remedies_test.py --build-dir BUILD"""

import ctypes
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import unittest

import harness

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Beside the program's GLFW, what reads the environment for it: GLFW; Xlib and
# libwayland-client, which GLFW uses; Mesa's GLX, EGL and drivers.
READERS = ("libglfw.so*", "libX11.so*", "libwayland-client.so*", "libGLX_mesa.so*", "libEGL_mesa.so*",
           "libgallium*.so", "dri/*_dri.so")


def glfw_version(path):
    lib = ctypes.CDLL(path)
    lib.glfwGetVersionString.restype = ctypes.c_char_p
    return tuple(int(n) for n in re.match(rb"(\d+)\.(\d+)", lib.glfwGetVersionString()).groups())


def rows():
    """The troubleshooting table's rows: (what you see, because, do)."""
    with open(os.path.join(REPO, "docs", "platforms.md"), encoding="utf-8") as f:
        section = f.read().split("\n## Troubleshooting\n", 1)[1].split("\n## ", 1)[0]
    return [tuple(cell.strip() for cell in line.strip().strip("|").split("|"))
            for line in section.splitlines() if line.startswith("| ") and not line.startswith("| You see")]


def newer_only(row):
    """Whether a row is about what only GLFW 3.4 does (its Wayland, its choice of platform)."""
    return bool(re.search(r"GLFW 3\.4|Wayland", " ".join(row)))


class RemediesTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(harness.OPTIONS.build_dir, "give the build tree as --build-dir")
        self.build = os.path.abspath(harness.OPTIONS.build_dir)
        linked = subprocess.run(["ldd", os.path.join(self.build, "Kestrola")], stdout=subprocess.PIPE,
                                universal_newlines=True, timeout=30).stdout
        glfw = re.search(r"libglfw\S* => (\S+)", linked)
        self.assertTrue(glfw, "the program links no GLFW: %s" % linked)
        self.libdir = os.path.dirname(os.path.realpath(glfw.group(1)))
        self.newer = glfw_version(glfw.group(1)) >= (3, 4)
        # Each row where it applies: about GLFW 3.4 where GLFW is 3.4 or later, else where not.
        self.rows = [row for row in rows() if newer_only(row) == self.newer]
        self.assertTrue(self.rows, "docs/platforms.md has no troubleshooting for this GLFW")

    def test_each_variable_named_is_read(self):
        readers = [p for pattern in READERS for p in glob.glob(os.path.join(self.libdir, pattern))]
        named = {name for row in self.rows for name in re.findall(r"`\$?([A-Z][A-Z0-9_]{2,})\b", " ".join(row[1:]))}
        self.assertTrue(named, "the troubleshooting names no variable")
        read = []
        for path in readers:
            with open(path, "rb") as f:
                read.append(f.read())
        # A name the library asks for is a string of its own, or the end of a longer one.
        unread = [name for name in sorted(named) if not any(
            re.search(rb"(?<![A-Za-z0-9])" + name.encode() + rb"\x00", data) for data in read)]
        self.assertEqual([], unread, "named in the troubleshooting, read by none of %s" % readers)

    def commands(self):
        """The commands the Do column gives (a text in backticks with a space, or a script),
        split as the shell would."""
        return [shlex.split(c) for row in self.rows for c in re.findall(r"`([^`]+)`", row[2])
                if " " in c or c.startswith("scripts/")]

    def test_each_command_named_is_here(self):
        programs, packages = [], []
        for words in self.commands():
            while words and (re.match(r"^[A-Z_]+=", words[0]) or words[0] == "sudo"):
                words = words[1:]
            if words[:2] == ["env", "-u"]:
                self.assertEqual(0, subprocess.run(words[:3] + ["true"], timeout=30).returncode, words)
                words = words[3:]
            if words[:2] == ["apt-get", "install"]:
                packages += words[2:]
            programs += words[:1]
        self.assertTrue(programs, "the troubleshooting gives no command")
        packages += [p for row in self.rows for p in re.findall(r"Mesa's `([a-z0-9.+-]+)`", row[2])]
        for program in programs:
            with self.subTest(program):
                here = (shutil.which(program) or os.access(os.path.join(REPO, program), os.X_OK) or
                        program == "kestrola" and os.path.exists(os.path.join(self.build, "kestrola")) or
                        program == "./Kestrola" and os.access(os.path.join(self.build, "Kestrola"), os.X_OK))
                self.assertTrue(here, "%s is named in the troubleshooting, and is not here" % program)
        for package in packages:
            with self.subTest(package):
                shown = subprocess.run(["apt-cache", "show", "--no-all-versions", package], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, universal_newlines=True, timeout=60)
                self.assertIn("Package: %s\n" % package, shown.stdout, "%s is in no archive here" % package)

    def test_each_command_that_starts_the_program_shows_its_window(self):
        """As given, from the build tree, where it can run here (an X server of its own):
        the program's line that its window was made."""
        started = [words for words in self.commands() if words[0] == "xvfb-run"]
        self.assertEqual(not self.newer, bool(started), self.commands())
        for words in started:
            with self.subTest(" ".join(words)):
                # Line-buffered output (coreutils' stdbuf, the command unchanged), so that the
                # program's lines are seen while it runs.
                preload = " ".join(filter(None, (os.environ.get("LD_PRELOAD"), "/usr/libexec/coreutils/libstdbuf.so")))
                env = dict(os.environ, LD_PRELOAD=preload, _STDBUF_O="L")
                env.pop("DISPLAY", None)
                process = subprocess.Popen(words, cwd=self.build, env=env, stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT, start_new_session=True)
                self.addCleanup(process.wait, 30)
                self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, signal.SIGTERM))
                seen = []
                threading.Thread(target=lambda: seen.extend(iter(process.stdout.readline, b"")), daemon=True).start()
                harness.wait_until("the window, from %s" % " ".join(words), lambda: b"".join(seen),
                                   lambda out: b"OpenGL window successfully created" in out, 60,
                                   describe=lambda out: "%s (exit %s)" % (out.decode(errors="replace"), process.poll()))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
