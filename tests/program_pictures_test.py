#!/usr/bin/env python3
"""Pictures of the real window against a ray-cast model of the scene."""

import os
import sys

import pytest

import harness
from harness import ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)


class PicturesTest(ProgramTest):
    def test_start_view(self):
        program = self.program()
        picture = program.first_frame()
        self.assertEqual((640, 480), (picture.width, picture.height))
        seen = self.assert_picture(picture, sm.View(640, 480), sm.START_PROBES)
        for colour in (sm.BOTTOM, sm.MIDDLE, sm.BODY, sm.CAB, sm.TIES, sm.RAIL, sm.WHITE):
            self.assertGreater(seen.get(colour, 0), 0, "no grid probe saw the %s" % sm.NAMES[colour])
        self.assertExitCode(0, program, self.end(program))

    def test_both_views_follow_a_resize_to_portrait(self):
        program = self.program()
        program.first_frame()
        program.resize(480, 640)
        self.await_picture(program, sm.View(480, 640), sm.START_PROBES)
        # The cab view keeps the width's extent and widens upwards and downwards.
        program.keys("p")
        self.await_picture(program, sm.View(480, 640, cab=True), sm.CAB_PROBES)
        program.keys("o")
        # and back: the start picture again
        program.resize(640, 480)
        self.await_picture(program, sm.View(640, 480), sm.START_PROBES[:4])
        self.assertExitCode(0, program, self.end(program))


class DesktopScaleTest(ProgramTest):
    """A desktop scaled to 200 % or 150 % on X11: the window is 640 x 480 in the desktop's
    units, so its pixels and its framebuffer are that many times larger, and the scene is
    drawn at that size."""

    def test_the_window_follows_the_desktops_scale(self):
        for dpi, scale in ((192, 2), (144, 1.5)):
            with self.subTest(dpi=dpi):
                self.server.set_dpi(dpi)
                program = self.program(name="dpi-%d" % dpi)
                size = (int(640 * scale), int(480 * scale))
                self.assertEqual(size, program.geometry())
                self.assert_picture(program.first_frame(), sm.View(*size), sm.START_PROBES)
                program.keys("a")
                self.await_picture(program, sm.View(*size, eye=sm.orbit_eye(azimuth=49)))
                self.assertExitCode(0, program, self.end(program))


# The tour on each driver: llvmpipe as it comes; softpipe, which offers no more than OpenGL
# 3.3; and Mesa capped at OpenGL 3.1 with GLSL 1.40, as a Raspberry Pi 4 or 5 offers, with
# no core profile, so that the third attempt's context draws the scene. Each with the
# version line it must print.
DRIVERS = [
    ("llvmpipe", {}, r"^OpenGL version supported [34]\.[0-9]+ "),
    ("softpipe", dict(GALLIUM_DRIVER="softpipe"), r"^OpenGL version supported 3\.3 "),
    ("OpenGL 3.1", dict(MESA_GL_VERSION_OVERRIDE="3.1", MESA_GLSL_VERSION_OVERRIDE="140"),
     r"^OpenGL version supported 3\.1 Mesa"),
]


@pytest.mark.parametrize("name, env, version", DRIVERS, ids=[driver[0] for driver in DRIVERS])
def test_the_tour_on_each_driver(program_test, name, env, version):
    program = program_test.program(name=name.replace(" ", "-"), env=dict(os.environ, **env))
    program_test.take_the_tour(program, timeout=120 if env else 30)
    program_test.assertRegex(program.stdout().splitlines()[1], version)
    if name == "softpipe":
        program_test.assertEqual("Renderer: softpipe", program.stdout().splitlines()[0])
    program_test.assertEqual("", program.stderr())


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
