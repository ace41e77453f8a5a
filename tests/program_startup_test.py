#!/usr/bin/env python3
"""Start-up and exit of the real program: console lines, window, exit codes."""

import os
import subprocess
import sys

import harness
from harness import ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)


class StartupTest(ProgramTest):
    def test_window_console_and_exit_on_close(self):
        program = self.program()
        self.assertEqual((640, 480), program.geometry())
        self.assertEqual(harness.TITLE, program.title())
        program.first_frame()
        self.assertExitCode(0, program, self.end(program))
        self.assertStartUpLines(program.stdout().splitlines())
        self.assertEqual("", program.stderr())

    def test_window_class_is_the_desktop_entrys(self):
        """The desktop matches a window to its launcher by WM_CLASS on X11."""
        with open(os.path.join(harness.REPO, "packaging", "linux", "kestrola.desktop")) as f:
            wm_class = next(line for line in f if line.startswith("StartupWMClass="))[len("StartupWMClass="):].strip()
        program = self.program()
        shown = harness.run_tool(["xprop", "-id", str(program.window()), "WM_CLASS"], program.env).stdout.decode()
        self.assertEqual('WM_CLASS(STRING) = "%s", "%s"' % (wm_class, wm_class), shown.strip())
        self.assertExitCode(0, program, self.end(program))

    def test_console_lines_reach_a_file_while_the_window_is_open(self):
        """Standard output to a file, as a desktop's launch sends it to the journal: the
        lines are there while the program runs, and stay when it is killed."""
        program = self.program()
        program.first_frame()
        self.assertStartUpLines(program.stdout().splitlines())
        program.process.terminate()
        program.wait()
        self.assertStartUpLines(program.stdout().splitlines())

    def test_missing_mesh_waits_for_a_character_then_draws_the_rest(self):
        program = self.program(leave_out=("cube.obj",), stdin=subprocess.PIPE)
        self.addCleanup(program.process.stdin.close)
        program.window()
        harness.wait_until("the prompt for the missing cube", program.stdout, lambda out: "Impossible" in out, 60)
        self.assertIsNone(program.process.poll())
        self.assertEqual(["Loading OBJ file ../models/cube.obj...",
                          "Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details"],
                         program.stdout().splitlines()[3:])
        # Nothing drawn yet: start-up stands at the prompt.
        before = program.picture()
        self.assertNotIn((255, 255, 0), {before.at(x, y) for x in range(0, 640, 4) for y in range(0, 480, 4)})

        program.process.stdin.write(b"\n")
        program.process.stdin.flush()
        view = sm.View(640, 480, missing=("cube",))
        seen = self.await_picture(program, view, probes=[
            ((0.0, 2.125, -11.0), sm.WHITE),       # where the bottom block's face would be
            ((0.0, 2.0, 0.5), sm.WHITE),           # where the body meets the cab
            ((0.0, 2.5, -0.75 + 0.25), sm.STACK),  # the smoke stack, now seen whole
        ])
        self.assertGreater(seen.get(sm.STACK, 0), 0)
        self.assertGreater(seen.get(sm.WHITE, 0), 1000)
        self.assertExitCode(0, program, self.end(program))
        self.assertIn("Loading OBJ file ../models/torus.obj...", program.stdout())


class NoDisplayTest(ProgramTest):
    needs_display = False

    def test_no_display_reports_both_errors_and_exits_1(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        program = self.program(env=env)
        self.assertExitCode(1, program, program.wait())
        self.assertEqual("ERROR: could not start GLFW3\nERROR: could not open window with GLFW3\n", program.stderr())
        self.assertEqual("", program.stdout())


class OldContextTest(ProgramTest):
    def test_old_opengl_is_refused_in_one_line(self):
        # Mesa then offers no core profile at all: the first two attempts fail and the
        # third gives a 3.0 context without vertex arrays in its version.
        env = dict(os.environ, MESA_GL_VERSION_OVERRIDE="3.0", MESA_GLSL_VERSION_OVERRIDE="130")
        program = self.program(env=env)
        self.assertExitCode(1, program, program.wait())
        out = program.stdout().splitlines()
        self.assertRegex(out[1], r"^OpenGL version supported 3\.0 ")
        # The whole line: at 3.0 the entry points are all there, so none is named missing.
        driver = out[1][len("OpenGL version supported "):]
        self.assertEqual("ERROR: Kestrola needs OpenGL 3.1 or later (vertex arrays, buffers, shaders, uniforms), "
                         "but the driver gave OpenGL %s\n" % driver, program.stderr())
        self.assertNotIn("OpenGL window successfully created", out)


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
