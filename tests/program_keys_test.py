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

    def test_space_runs_the_train_to_each_end(self):
        program = self.program()
        program.settle()
        start = red_centroid(program.picture())
        view = sm.View(640, 480)
        t0 = time.time()
        program.keys("space")
        time.sleep(max(0, t0 + 1.0 - time.time()))
        z_running = train_z(program.picture(), start, view)
        # 5.5 units a second: about -5.5 after one second (the picture lags by a frame or so).
        self.assertTrue(-7.5 < z_running < -4.0, "after 1 s the train is at %.2f" % z_running)
        time.sleep(max(0, t0 + 2.5 - time.time()))
        # 9 units take about 1.64 s; then it stands drawn at exactly -8.9.
        self.assert_picture(program.picture(), sm.View(640, 480, train_z=-8.9))
        time.sleep(0.5)
        self.assert_picture(program.picture(), sm.View(640, 480, train_z=-8.9))

        t1 = time.time()
        program.keys("space")
        time.sleep(max(0, t1 + 1.5 - time.time()))
        z_back = train_z(program.picture(), start, view)
        self.assertTrue(-2.0 < z_back < 1.0, "1.5 s into the run back the train is at %.2f" % z_back)
        time.sleep(max(0, t1 + 4.3 - time.time()))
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
