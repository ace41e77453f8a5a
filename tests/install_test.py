#!/usr/bin/env python3
"""cmake --install into a temporary prefix, then the launcher started from / under Xvfb,
and its two options."""

import os
import shlex
import struct
import subprocess
import sys

import harness
from harness import ProgramTest
import scene_model as sm

harness.require("xdotool", "import", "Xvfb")



class InstallTest(ProgramTest):
    def install(self):
        prefix = os.path.join(self.tmp.name, "prefix")
        subprocess.run(["cmake", "--install", harness.OPTIONS.build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        return prefix

    def test_installed_launcher_runs_from_anywhere(self):
        prefix = self.install()
        launcher = os.path.join(prefix, "bin", "kestrola")
        self.assertTrue(os.access(launcher, os.X_OK))
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", ""))
        program = self.program(command=["kestrola"], cwd="/", env=env)
        program.first_frame()
        self.await_picture(program, sm.View(640, 480))
        self.assertExitCode(0, program, self.end(program))
        out = program.stdout()
        self.assertEqual(4, out.count("Model loaded"), out)
        self.assertNotIn("Impossible to open", out)

    def test_the_launcher_through_a_link_in_another_directory(self):
        # As /usr/games or a user's ~/bin holds one: an absolute link and a relative one.
        prefix = self.install()
        launcher = os.path.join(prefix, "bin", "kestrola")
        for kind, target in (("absolute", launcher), ("relative", None)):
            with self.subTest(kind):
                links = os.path.join(self.tmp.name, "links-" + kind, "bin")
                os.makedirs(links)
                link = os.path.join(links, "kestrola")
                os.symlink(target or os.path.relpath(launcher, links), link)
                shown = subprocess.run([link, "--help"], stdout=subprocess.PIPE, timeout=30, cwd="/")
                self.assertIn(prefix + "/lib/kestrola/Kestrola", shown.stdout.decode())
                program = self.program(name="link-" + kind, command=[link], cwd="/")
                self.assert_picture(program.first_frame(), sm.View(640, 480), sm.START_PROBES)
                self.assertExitCode(0, program, self.end(program))
                self.assertNotIn("Impossible to open", program.stdout())

    def test_the_desktop_entry_as_a_desktop_reads_it(self):
        prefix = self.install()
        entry = read_desktop_entry(os.path.join(prefix, "share", "applications", "kestrola.desktop"))
        self.assertEqual("Application", entry["Type"])
        self.assertEqual("Kestrola", entry["Name"])
        self.assertEqual("false", entry["Terminal"])
        # Exec's program is found on the PATH the install gives, with no field codes to fill.
        words = shlex.split(entry["Exec"])
        self.assertEqual([], [w for w in words if w.startswith("%")])
        self.assertTrue(os.access(os.path.join(prefix, "bin", words[0]), os.X_OK), entry["Exec"])
        # The icon by its name in the hicolor theme, at each size it claims.
        for size in (48, 64, 128, 256):
            icon = os.path.join(prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                                entry["Icon"] + ".png")
            self.assertEqual((size, size), png_size(icon), icon)
        # One of the freedesktop main categories, in the list form a desktop splits.
        self.assertTrue(entry["Categories"].endswith(";"))
        self.assertIn("Game", entry["Categories"].split(";"))
        # The window a desktop matches to the entry: named as the program's X11 class.
        self.assertEqual("Kestrola", entry["StartupWMClass"])

    def test_launcher_options(self):
        prefix = self.install()
        check_launcher_options(self, os.path.join(prefix, "bin", "kestrola"), prefix)


def read_desktop_entry(path):
    """The [Desktop Entry] group's keys, as the desktop entry specification reads them."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]":
                key, _, value = line.partition("=")
                keys[key.strip()] = value.strip()
    return keys


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    return struct.unpack(">II", header[16:24])


def check_launcher_options(test, launcher, prefix):
    """--help and --version print and exit with 0; anything else is named on standard error
    with the usage line, and exits with 2; none of them opens a window."""
    usage = "usage: kestrola [--help | --version]"
    run = lambda *args: subprocess.run([launcher, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       timeout=30, cwd="/", env=dict(os.environ, DISPLAY=""))
    shown = run("--help")
    test.assertEqual((0, b""), (shown.returncode, shown.stderr))
    text = shown.stdout.decode()
    test.assertEqual(usage, text.splitlines()[0])
    for needed in ("Space", "Escape", "A / D", prefix + "/lib/kestrola/Kestrola",
                   prefix + "/share/kestrola/models/*.obj", prefix + "/share/kestrola/color_mesh.vert"):
        test.assertIn(needed, text)
    shown = run("--version")
    test.assertEqual((0, b"Kestrola 1.0.0\n", b""), (shown.returncode, shown.stdout, shown.stderr))
    # Every form the usage line does not give: the first word that does not fit is named.
    for args, named in ((["--bogus"], "unknown option '--bogus'"), (["-h"], "unknown option '-h'"),
                        (["--help=all"], "unknown option '--help=all'"), (["--"], "unknown option '--'"),
                        (["-"], "unknown option '-'"), ([""], "unexpected argument ''"),
                        (["extra"], "unexpected argument 'extra'"),
                        (["extra", "--help"], "unexpected argument 'extra'"),
                        (["--help", "extra"], "unexpected argument 'extra'"),
                        (["--help", "--help"], "unknown option '--help'"),
                        (["--help", "--version"], "unknown option '--version'"),
                        (["--version", "extra"], "unexpected argument 'extra'"),
                        (["--version", "--version"], "unknown option '--version'"),
                        (["--version", "--help"], "unknown option '--help'"),
                        (["--help", "extra", "more"], "unexpected argument 'extra'")):
        with test.subTest(args=args):
            shown = run(*args)
            test.assertEqual(2, shown.returncode)
            test.assertEqual(b"", shown.stdout)
            test.assertEqual(["kestrola: %s; %s" % (named, usage)], shown.stderr.decode().splitlines())


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
