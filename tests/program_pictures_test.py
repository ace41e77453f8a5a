#!/usr/bin/env python3
"""Pictures of the real window against a ray-cast model of the scene."""

import os

import harness
from harness import ProgramTest
import scene_model as sm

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


class SoftpipeTest(ProgramTest):
    """Mesa's softpipe offers no more than OpenGL 3.3: the scene must draw there as well."""

    def test_start_and_cab_views_on_a_3_3_context(self):
        program = self.program(env=dict(os.environ, GALLIUM_DRIVER="softpipe"))
        self.assert_picture(program.first_frame(timeout=120), sm.View(640, 480), sm.START_PROBES)
        program.keys("p")
        self.await_picture(program, sm.View(640, 480, cab=True), sm.CAB_PROBES, timeout=120)
        self.assertExitCode(0, program, self.end(program))
        self.assertIn("Renderer: softpipe\nOpenGL version supported 3.3", program.stdout())


class OpenGL31Test(ProgramTest):
    """Mesa capped at OpenGL 3.1 with GLSL 1.40, as a Raspberry Pi 4 or 5 offers: no core
    profile, so the third attempt's context draws the scene."""

    ENV = dict(MESA_GL_VERSION_OVERRIDE="3.1", MESA_GLSL_VERSION_OVERRIDE="140")

    def test_views_and_the_run_on_a_3_1_context(self):
        program = self.program(env=dict(os.environ, **self.ENV))
        self.assert_picture(program.first_frame(), sm.View(640, 480), sm.START_PROBES)
        self.assertRegex(program.stdout().splitlines()[1], r"^OpenGL version supported 3\.1 Mesa")
        program.keys("a")
        self.await_picture(program, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)))
        program.keys("p")
        self.await_picture(program, sm.View(640, 480, cab=True), sm.CAB_PROBES)
        program.keys("o", "d", "space")
        self.await_picture(program, sm.View(640, 480, train_z=-8.9))
        self.assertEqual("", program.stderr())
        self.assertExitCode(0, program, self.end(program))


if __name__ == "__main__":
    harness.main()
