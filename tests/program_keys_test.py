#!/usr/bin/env python3
"""The real program driven with real key events: orbit, views, the running train."""

import time

import harness
from harness import ProgramTest, red_centroid, train_z
import scene_model as sm

CAB_PROBES = [
    ((0.0, 2.25, -0.5), sm.STACK),    # the smoke stack, straight ahead
    ((0.0, 2.9, -0.3), sm.STACK),     # the cone on it
    ((0.3, 2.0, -1.0), sm.BODY),      # the body's top below the eye
    ((0.0, 14.0, -18.0), sm.WHITE),   # sky
]


class KeysTest(ProgramTest):
    def test_tap_a_orbits_and_d_returns(self):
        program = self.program()
        program.settle()
        program.keys("a")
        program.settle()
        # A press and a release: two steps of 2 degrees.
        self.assert_picture(program.picture(), sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)))
        program.keys("d", "shift+w")
        program.settle()
        self.assert_picture(program.picture(), sm.View(640, 480, eye=sm.orbit_eye(azimuth=45, elevation=58.7)))
        self.assertEqual(0, self.end(program))

    def test_cab_view_shows_the_stacks_ahead_and_o_returns(self):
        program = self.program()
        program.settle()
        program.keys("p")
        program.settle()
        seen = self.assert_picture(program.picture(), sm.View(640, 480, cab=True), CAB_PROBES, step=4)
        self.assertGreater(seen.get(sm.BOTTOM, 0), 0, "the block stack is not in view ahead")
        # Camera keys do nothing in the cab view; O returns to the orbit where it was.
        program.keys("a", "w", "z", "z")
        program.settle()
        self.assert_picture(program.picture(), sm.View(640, 480, cab=True), CAB_PROBES)
        program.keys("o")
        program.settle()
        self.assert_picture(program.picture(), sm.View(640, 480))
        self.assertEqual(0, self.end(program))

    def timed(self, action):
        before = time.time()
        result = action()
        return result, before, time.time()

    def assert_run(self, z, start_z, direction, pressed, pictured, what):
        """z where a train started at start_z between pressed[0] and pressed[1] and pictured
        between pictured[0] and pictured[1] can be, at 5.5 units a second, give or take
        a frame and the picture's own blur of 0.3."""
        ends = [start_z + direction * 5.5 * (pictured[0] - pressed[1]),
                start_z + direction * 5.5 * (pictured[1] - pressed[0])]
        lo, hi = min(ends) - 0.3, max(ends) + 0.3
        self.assertTrue(lo <= z <= hi, "%s: the train is at %.2f, not within %.2f to %.2f" % (what, z, lo, hi))

    def test_space_runs_the_train_to_each_end(self):
        program = self.program()
        program.settle()
        start = red_centroid(program.picture())
        view = sm.View(640, 480)
        _, *pressed = self.timed(lambda: program.keys("space"))
        time.sleep(max(0, pressed[1] + 0.8 - time.time()))
        picture, *pictured = self.timed(program.picture)
        self.assert_run(train_z(picture, start, view), 0.0, -1, pressed, pictured, "running towards -z")
        time.sleep(max(0, pressed[1] + 2.5 - time.time()))
        # 9 units take about 1.64 s; then it stands drawn at exactly -8.9.
        self.assert_picture(program.picture(), sm.View(640, 480, train_z=-8.9))
        time.sleep(0.5)
        self.assert_picture(program.picture(), sm.View(640, 480, train_z=-8.9))

        _, *pressed = self.timed(lambda: program.keys("space"))
        time.sleep(max(0, pressed[1] + 1.5 - time.time()))
        picture, *pictured = self.timed(program.picture)
        self.assert_run(train_z(picture, start, view), -8.9, 1, pressed, pictured, "running back towards +z")
        time.sleep(max(0, pressed[1] + 4.3 - time.time()))
        self.assert_picture(program.picture(), sm.View(640, 480, train_z=8.9))

        # The cab view travels with the train.
        program.keys("p")
        program.settle()
        self.assert_picture(program.picture(), sm.View(640, 480, cab=True, train_z=8.9),
                            [((0.0, 2.25, 8.4), sm.STACK), ((0.3, 2.0, 7.9), sm.BODY)], step=4)
        program.keys("Escape")
        self.assertEqual(0, program.wait())

    def test_stop_and_restart_mid_track_resumes_without_a_jump(self):
        program = self.program()
        program.settle()
        view = sm.View(640, 480)
        start = red_centroid(program.picture())
        self.xdotool_chain(program, "key", "space", "sleep", "0.6", "key", "space")
        program.settle()
        z1 = train_z(program.picture(), start, view)
        self.assertTrue(-4.5 < z1 < -2.5, "stopped at %.2f after 0.6 s" % z1)
        time.sleep(1.5)
        self.assertAlmostEqual(z1, train_z(program.picture(), start, view), delta=0.05, msg="moved while stopped")
        self.xdotool_chain(program, "key", "space", "sleep", "0.3", "key", "space")
        program.settle()
        z2 = train_z(program.picture(), start, view)
        # 0.3 s more of running: 1.65 units, not the 1.8 s of waiting as well.
        self.assertAlmostEqual(1.65, z1 - z2, delta=0.45, msg="from %.2f to %.2f" % (z1, z2))
        self.assertEqual(0, self.end(program))

    def test_mouse_clicks_change_nothing(self):
        program = self.program()
        program.settle()
        before = program.picture()
        for button in (1, 2, 3):
            program.click(button)
        program.settle()
        self.assertEqual(before.rgb, program.picture().rgb)
        self.assertIsNone(program.process.poll())
        program.keys("Escape")
        self.assertEqual(0, program.wait())


if __name__ == "__main__":
    harness.main()
