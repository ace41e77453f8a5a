#!/usr/bin/env python3
"""Pictures of the real window against a ray-cast model of the scene."""

import harness
from harness import ProgramTest
import scene_model as sm

# Points on faces that the start view shows, with the colour each must have.
START_PROBES = [
    ((0.0, 2.125, -11.0), sm.BOTTOM),      # bottom block, face towards the track
    ((2.0, 2.125, -13.0), sm.BOTTOM),      # bottom block, side
    ((0.0, 5.125, -12.0), sm.MIDDLE),      # middle block, front
    ((0.0, 7.125, -13.0), sm.TOP),         # top block, top
    ((0.5, 1.6, -1.0), sm.BODY),           # body, side above the wheels
    ((0.0, 2.0, -1.5), sm.BODY),           # body, top ahead of the stack
    ((0.5, 2.5, 1.25), sm.CAB),            # cab, side
    ((0.0, 3.0, 1.25), sm.CAB),            # cab, top
    ((1.25, -0.125, 6.0), sm.TIES),        # a tie's top, outside the rails
    ((0.625, 0.0, 8.5), sm.RAIL),          # a rail's top between ties
    ((0.0, -0.125, 9.5), sm.WHITE),        # between two ties, inside the rails: the ground is bare
    ((10.0, 0.0, 10.0), sm.WHITE),         # background
]


class PicturesTest(ProgramTest):
    def test_start_view(self):
        program = self.program()
        picture = program.first_frame()
        self.assertEqual((640, 480), (picture.width, picture.height))
        seen = self.assert_picture(picture, sm.View(640, 480), START_PROBES)
        for colour in (sm.BOTTOM, sm.MIDDLE, sm.BODY, sm.CAB, sm.TIES, sm.RAIL, sm.WHITE):
            self.assertGreater(seen.get(colour, 0), 0, "no grid probe saw the %s" % sm.NAMES[colour])
        self.assertExitCode(0, program, self.end(program))

    def test_view_follows_a_resize_to_portrait(self):
        program = self.program()
        program.first_frame()
        program.resize(480, 640)
        self.await_picture(program, sm.View(480, 640), START_PROBES)
        # and back: the start picture again
        program.resize(640, 480)
        self.await_picture(program, sm.View(640, 480), START_PROBES[:4])
        self.assertExitCode(0, program, self.end(program))


if __name__ == "__main__":
    harness.main()
