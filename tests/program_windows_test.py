#!/usr/bin/env python3
"""Kestrola.exe under wine, driven as on Linux by real key events: its console lines and
window, pictures against the ray-cast model, the train's run, both ways to end it and a
missing model; then the zip, unpacked and started as a double-click would start it."""

import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import zipfile

import harness
from harness import REPO, ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)


def windows_path(path):
    """A Linux path as wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WindowsTest(ProgramTest):
    def test_start_up_lines_window_and_the_tour(self):
        program = self.program()
        program.first_frame(timeout=120)
        self.assertEqual((640, 480), program.geometry())
        self.assertEqual(harness.TITLE, program.title())
        self.take_the_tour(program)
        self.assertStartUpLines(program.stdout().splitlines())
        self.assertEqual("", program.stderr())

    def test_closing_the_window_ends_it(self):
        program = self.program()
        program.first_frame(timeout=120)
        self.assertExitCode(0, program, self.end(program, timeout=60))

    def test_missing_model_is_reported_and_the_rest_drawn(self):
        # Standard input is at its end, so the wait for a character returns at once.
        program = self.program(leave_out=("cube.obj",))
        program.first_frame(timeout=120)
        self.assert_missing_cube(program, lambda: program.stdout().replace("\r\n", "\n").splitlines(), timeout=60)
        self.assertExitCode(0, program, self.end(program, timeout=60))


class DesktopScaleTest(ProgramTest):
    """Windows at 200 %: the window is 640 x 480 in the desktop's units, 1280 x 960 pixels,
    and the scene is drawn at that size. In a wine prefix of its own, made for the test,
    whose desktop is at 192 DPI."""

    def test_the_window_at_200_percent(self):
        prefix = os.path.join(self.tmp.name, "prefix")
        env = dict(os.environ, KESTROLA_WINEPREFIX=prefix)
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=dict(env, WINEPREFIX=prefix), check=False)
        harness.run_tool(harness.EMULATOR + ["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                             "/t", "REG_DWORD", "/d", "192", "/f"], self.server.env(env), timeout=300)
        program = self.program(env=env)
        picture = program.first_frame(timeout=120)
        self.assertEqual((1280, 960), program.geometry())
        self.assert_picture(picture, sm.View(1280, 960), sm.START_PROBES)
        program.keys("a")
        self.await_picture(program, sm.View(1280, 960, eye=sm.orbit_eye(azimuth=49)), timeout=60)
        program.keys("Escape")
        self.assertExitCode(0, program, program.wait(60))


class ZipTest(ProgramTest):
    """A double-click starts a program in its own folder: the starter at the top of the
    zip, or Kestrola.exe in bin/. Unpacked where a user's downloads are, whose path has
    spaces."""

    def unpack(self):
        with zipfile.ZipFile(harness.OPTIONS.zip) as archive:
            # The starter, its readme, the program and what it reads: nothing else.
            self.assertEqual(sorted(["Kestrola/Kestrola.cmd", "Kestrola/README.txt", "Kestrola/bin/Kestrola.exe"] +
                                    ["Kestrola/" + asset for asset in harness.ASSETS]), sorted(archive.namelist()))
            into = os.path.join(self.tmp.name, "My Downloads")
            archive.extractall(into)
        return os.path.join(into, "Kestrola")

    def test_the_starter_and_the_program_each_start_the_scene(self):
        top = self.unpack()
        for name, cwd, command in (("starter", top, ["cmd", "/c", "Kestrola.cmd"]),
                                   ("program", os.path.join(top, "bin"), [os.path.join(top, "bin", "Kestrola.exe")])):
            with self.subTest(name):
                program = self.program(name=name, cwd=cwd, command=command)
                self.assert_picture(program.first_frame(timeout=120), sm.View(640, 480), sm.START_PROBES)
                program.keys("Escape")
                self.assertExitCode(0, program, program.wait(60))

    def test_the_readme_names_only_what_the_zip_holds(self):
        """Each file and folder README.txt names (Kestrola.cmd, the bin folder, and what
        Kestrola.exe reads as ..\\ paths from bin), in the unpacked zip."""
        top = self.unpack()
        with open(os.path.join(top, "README.txt"), newline="") as f:
            text = f.read()
        named = set(re.findall(r"\b[\w-]+\.(?:cmd|exe|txt)\b", text)) | set(re.findall(r"\b(bin) folder\b", text))
        from_bin = re.findall(r"\.\.((?:\\[\w.*-]+)+)", text)
        self.assertTrue(named and from_bin, "README.txt names no file")
        missing = [name for name in named if not glob.glob(os.path.join(top, name)) and
                   not glob.glob(os.path.join(top, "bin", name))]
        missing += [".." + path for path in from_bin
                    if not glob.glob(os.path.join(top, *path.strip("\\").split("\\")))]
        self.assertEqual([], missing, "README.txt names what the zip does not hold")

    def test_the_starter_from_another_drive_and_folder(self):
        # As a shortcut, or a command prompt somewhere else, starts it.
        top = self.unpack()
        prefix = os.environ.get("KESTROLA_WINEPREFIX") or os.path.join(REPO, "build-windows", "wine-prefix")
        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere)
        for name, cwd in (("another folder", elsewhere), ("drive C:", os.path.join(prefix, "drive_c"))):
            with self.subTest(name):
                program = self.program(name=name.replace(" ", "-").strip(":"), cwd=cwd,
                                       command=["cmd", "/c", windows_path(os.path.join(top, "Kestrola.cmd"))])
                self.assert_picture(program.first_frame(timeout=120), sm.View(640, 480), sm.START_PROBES)
                program.keys("Escape")
                self.assertExitCode(0, program, program.wait(60))
                self.assertNotIn("Impossible to open", program.stdout())

    def test_the_starters_console_waits_for_a_key_after_a_failure(self):
        # A double-click's console would close with the error unread.
        top = self.unpack()
        env = dict(os.environ, MESA_GL_VERSION_OVERRIDE="3.0", MESA_GLSL_VERSION_OVERRIDE="130")
        program = self.program(cwd=top, command=["cmd", "/c", "Kestrola.cmd"], env=env, stdin=subprocess.PIPE)
        harness.wait_until("the error, then the prompt to press a key", lambda: (program.stderr(), program.stdout()),
                           lambda seen: "needs OpenGL" in seen[0] and "key" in seen[1].split("OpenGL version", 1)[-1],
                           120)
        self.assertIsNone(program.process.poll(), "the console closed without waiting")
        program.process.stdin.write(b"\r\n")
        program.process.stdin.close()
        program.wait(60)

    def test_the_starter_without_its_folder_starts_nothing_else(self):
        # A half-unpacked zip, started from a folder that holds another Kestrola.exe (here
        # wine's hostname.exe, which would print this machine's name).
        top = self.unpack()
        shutil.rmtree(os.path.join(top, "bin"))
        elsewhere = os.path.join(self.tmp.name, "elsewhere")
        os.makedirs(elsewhere)
        stand_in = os.path.join(os.path.dirname(shutil.which("wine")), "..", "lib", "x86_64-linux-gnu", "wine",
                                "x86_64-windows", "hostname.exe")
        shutil.copy(stand_in, os.path.join(elsewhere, "Kestrola.exe"))
        program = self.program(cwd=elsewhere, command=["cmd", "/c", windows_path(os.path.join(top, "Kestrola.cmd"))],
                               stdin=subprocess.PIPE)
        harness.wait_until("the starter's error, then its prompt", lambda: (program.stderr(), program.stdout()),
                           lambda seen: "Kestrola cannot start" in seen[0] and "key" in seen[1], 120)
        self.assertIsNone(program.process.poll(), "the console closed without waiting")
        program.process.stdin.write(b"\r\n")
        program.process.stdin.close()
        self.assertEqual(1, program.wait(60))
        self.assertNotIn(socket.gethostname().upper(), program.stdout().upper(), "another folder's Kestrola.exe ran")

    def test_the_text_files_have_windows_line_ends(self):
        top = self.unpack()
        for name in ("README.txt", "Kestrola.cmd"):
            with self.subTest(name):
                with open(os.path.join(top, name), "rb") as f:
                    text = f.read()
                self.assertGreater(text.count(b"\r\n"), 2)
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "a line ends without CR")


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
