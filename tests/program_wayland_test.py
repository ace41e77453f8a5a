#!/usr/bin/env python3
"""The real program as a native Wayland client (GLFW 3.4 with no X server at all), under
sway's headless backend: a native xdg_shell toplevel named for its desktop entry, its
console lines, its pictures against the ray-cast model at scale 1, 1.5 and 2 (where the
framebuffer outgrows the window), the train's run, Escape and the compositor's close.
    program_wayland_test.py --binary Kestrola --keys wl_keys"""

import os
import re
import sys

import harness
from harness import ProgramTest
import scene_model as sm
from sway import Sway, WaylandProgram

harness.require("sway", "swaymsg", "grim", "convert")

DESKTOP_ENTRY = os.path.join(harness.REPO, "packaging", "linux", "kestrola.desktop")


class WaylandTest(ProgramTest):
    needs_display = False
    scale = 1

    def setUp(self):
        super().setUp()
        self.sway = Sway(self.scale).__enter__()
        self.addCleanup(self.sway.__exit__, None, None, None)

    def program(self, name="run", **kwargs):
        workdir = os.path.join(self.tmp.name, name)
        os.makedirs(workdir, exist_ok=True)
        program = WaylandProgram(self.sway, workdir, harness.OPTIONS.keys, **kwargs)
        program.__enter__()
        self.addCleanup(program.kill)
        return program

    def view(self, **kwargs):
        return sm.View(int(640 * self.scale), int(480 * self.scale), **kwargs)


class NativeWaylandTest(WaylandTest):
    def test_a_native_window_and_the_tour(self):
        program = self.program()
        node = program.node()
        self.assertEqual("xdg_shell", node.get("shell"), "not a native Wayland client: %s" % node.get("shell"))
        self.assertEqual(os.path.basename(DESKTOP_ENTRY)[:-len(".desktop")], node.get("app_id"))
        self.assertEqual((640, 480), program.geometry())
        self.take_the_tour(program, self.view)
        self.assertStartUpLines(program.stdout().splitlines())

    def test_the_compositor_closing_the_window(self):
        program = self.program()
        program.first_frame()
        self.assertExitCode(0, program, self.end(program))

    def test_the_app_id_whichever_attempt_made_the_window(self):
        # 3.3 meets the second context attempt, 3.1 only the third: each sets the id anew.
        for version, glsl in (("3.3", "330"), ("3.1", "140")):
            with self.subTest(version):
                env = dict(os.environ, MESA_GL_VERSION_OVERRIDE=version, MESA_GLSL_VERSION_OVERRIDE=glsl)
                program = self.program(name="gl-" + version, env=env)
                self.assert_picture(program.first_frame(), self.view(), sm.START_PROBES)
                self.assertRegex(program.stdout().splitlines()[1], r"^OpenGL version supported %s" % re.escape(version))
                self.assertEqual("kestrola", program.node().get("app_id"))
                self.assertExitCode(0, program, self.end(program))


class HighDpiTest(WaylandTest):
    """An output at scale 2: the 640 x 480 window has a 1280 x 960 framebuffer, drawn at
    its own detail."""
    scale = 2

    def assert_own_detail(self, picture):
        """The capture is the size of the output's pixels whatever the framebuffer's, so
        the framebuffer is judged by its edges: along rows across the track and the train,
        the pixels where the model at the framebuffer's size changes colour must show the
        model's colours, as a framebuffer of that size draws them. A window-sized
        framebuffer, enlarged by the compositor, gets them wrong in blocks or blends."""
        fine = self.view()
        edges = []
        for row in range(int(200 * self.scale), int(300 * self.scale), int(4 * self.scale)):
            colours = [fine.colour_at(x, row) for x in range(fine.width)]
            for x in range(1, fine.width - 1):
                near = colours[x - 1:x + 2]
                # Edges beside a wheel, which the model leaves unmodelled, tell nothing.
                if None not in near and (near[1] != near[0] or near[1] != near[2]):
                    edges.append((x, row, colours[x]))
        self.assertGreater(len(edges), 100, "too few edges in the rows to judge the detail by")
        right = sum(1 for x, y, c in edges
                    if all(abs(a - round(b * 255)) <= 3 for a, b in zip(picture.at(x, y), c)))
        self.assertGreater(right / len(edges), 0.9, "only %d of %d edge pixels show the %dx%d framebuffer's detail"
                           % (right, len(edges), fine.width, fine.height))

    def test_the_framebuffer_outgrows_the_window_with_its_own_detail(self):
        program = self.program()
        self.assertEqual((640, 480), program.geometry())
        self.await_picture(program, self.view(), sm.START_PROBES)
        picture = program.steady_picture()
        self.assertEqual((int(640 * self.scale), int(480 * self.scale)), (picture.width, picture.height))
        self.assert_own_detail(picture)
        program.keys("p")
        self.await_picture(program, self.view(cab=True), sm.CAB_PROBES)
        self.assertExitCode(0, program, self.end(program))


class FractionalDpiTest(HighDpiTest):
    """At scale 1.5, a 960 x 720 framebuffer."""
    scale = 1.5


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
