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


if __name__ == "__main__":
    harness.main()
