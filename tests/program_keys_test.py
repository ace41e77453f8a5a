#!/usr/bin/env python3
"""The real program driven with real key events: orbit, views, the running train."""

import os
import sys
import time

import harness
from harness import ProgramTest, red_centroid, train_z
import scene_model as sm

harness.require(*harness.X_TOOLS)


class KeysTest(ProgramTest):
    def test_tap_a_orbits_and_d_returns(self):
        program = self.program()
        program.first_frame()
        program.keys("a")
        # A press and a release: two steps of 2 degrees.
        self.await_picture(program, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)))
        program.keys("d", "shift+w")
        self.await_picture(program, sm.View(640, 480, eye=sm.orbit_eye(azimuth=45, elevation=58.7)))
        self.assertExitCode(0, program, self.end(program))

    def test_cab_view_shows_the_stacks_ahead_and_o_returns(self):
        program = self.program()
        program.first_frame()
        program.keys("p")
        seen = self.await_picture(program, sm.View(640, 480, cab=True), sm.CAB_PROBES, step=4)
        self.assertGreater(seen.get(sm.BOTTOM, 0), 0, "the block stack is not in view ahead")
        # Camera keys do nothing in the cab view; O returns to the orbit where it was.
        program.keys("a", "w", "z", "z")
        self.assert_picture(program.steady_picture(), sm.View(640, 480, cab=True), sm.CAB_PROBES)
        program.keys("o")
        self.await_picture(program, sm.View(640, 480))
        self.assertExitCode(0, program, self.end(program))

    def timed(self, action):
        before = time.monotonic()
        result = action()
        return result, before, time.monotonic()

    def assert_run(self, z, start_z, direction, pressed, pictured, still, what):
        """z where a train started at start_z between pressed[0] and pressed[1] and pictured
        between pictured[0] and pictured[1] can be, at 5.5 units a second, give or take
        the picture's own blur of 0.3. A shown frame can be two frames old (the one on
        screen, drawn from the step before it), so a program seen to hold a frame for still
        seconds may show the train 2 * still behind."""
        ends = [start_z + direction * 5.5 * (pictured[0] - 2 * still - pressed[1]),
                start_z + direction * 5.5 * (pictured[1] - pressed[0])]
        lo, hi = min(ends) - 0.3, max(ends) + 0.3
        self.assertTrue(lo <= z <= hi, "%s: the train is at %.2f, not within %.2f to %.2f (frames held up to %.2f s)"
                        % (what, z, lo, hi, still))

    def test_space_runs_the_train_to_each_end(self):
        program = self.program()
        start = red_centroid(program.first_frame())
        view = sm.View(640, 480)
        _, *pressed = self.timed(lambda: program.keys("space"))
        picture, pictured, still = program.watch(lambda: time.monotonic() >= pressed[1] + 0.8)
        self.assert_run(train_z(picture, start, view), 0.0, -1, pressed, pictured, still, "running towards -z")
        # 9 units take about 1.64 s; then it stands drawn at exactly -8.9.
        self.await_picture(program, sm.View(640, 480, train_z=-8.9))

        _, *pressed = self.timed(lambda: program.keys("space"))
        picture, pictured, still = program.watch(lambda: time.monotonic() >= pressed[1] + 1.5)
        self.assert_run(train_z(picture, start, view), -8.9, 1, pressed, pictured, still, "running back towards +z")
        self.await_picture(program, sm.View(640, 480, train_z=8.9))

        # The cab view travels with the train.
        program.keys("p")
        self.await_picture(program, sm.View(640, 480, cab=True, train_z=8.9),
                           [((0.0, 2.25, 8.4), sm.STACK), ((0.3, 2.0, 7.9), sm.BODY)], step=4)
        program.keys("Escape")
        self.assertExitCode(0, program, program.wait())

    def test_space_starts_on_its_press_and_its_release_changes_nothing(self):
        program = self.program()
        view = sm.View(640, 480)
        start = red_centroid(program.first_frame())
        program.key_down("space")
        try:
            # Still held: only the press has reached the program.
            harness.wait_until("the train to start while Space is held",
                               lambda: train_z(program.picture(), start, view), lambda z: z < -0.5, 30,
                               describe=lambda z: "the train at %.2f" % z)
        finally:
            program.key_up("space")
        self.await_picture(program, sm.View(640, 480, train_z=-8.9))
        self.assertExitCode(0, program, self.end(program))

    def test_stop_and_restart_mid_track_resumes_without_a_jump(self):
        program = self.program()
        view = sm.View(640, 480)
        start = red_centroid(program.first_frame())
        z1, took, still = self.run_for(program, 0.6, start, view)
        # It ran for no longer than the two presses took, and at least a good part of 0.6 s
        # less the two frames a slow program may be behind.
        self.assertTrue(-5.5 * took - 0.3 < z1 < -5.5 * max(0.0, 0.6 - 2 * still) * 0.5,
                        "stopped at %.2f after %.2f s (frames held up to %.2f s)" % (z1, took, still))
        time.sleep(1.5)  # standing still is the point
        self.assertAlmostEqual(z1, train_z(program.picture(), start, view), delta=0.05, msg="moved while stopped")
        z2, took, still = self.run_for(program, 0.3, start, view)
        # 0.3 s more of running, not the 1.5 s of waiting as well.
        self.assertTrue(5.5 * max(0.0, 0.3 - 2 * still) * 0.5 - 0.05 < z1 - z2 < 5.5 * took + 0.3,
                        "from %.2f to %.2f in %.2f s (frames held up to %.2f s)" % (z1, z2, took, still))
        self.assertExitCode(0, program, self.end(program))

    def test_every_key_goes_by_its_place_on_french_and_german_keyboards(self):
        # What each layout types at the US key's place: on AZERTY q at A, z at W and w at Z;
        # on QWERTZ y at Z. Taken by its letter instead, a key would act where it is marked.
        for layout, typed in (("fr", dict(A="q", W="z", Z="w")), ("de", dict(Z="y"))):
            with self.subTest(layout):
                program = self.program(name=layout)
                program.first_frame()
                # Set while the program is connected: Xvfb would reload its own keymap once
                # the last client left.
                harness.run_tool(["setxkbmap", "-layout", layout], program.env)
                self.press_every_key(program, typed)

    def test_no_gl_error_from_the_first_frame_to_exit(self):
        # Mesa names every GL error on standard error where MESA_DEBUG is set: a call made
        # in the wrong state shows there, however right the next frame looks.
        program = self.program(env=dict(os.environ, MESA_DEBUG="1"))
        program.first_frame()
        program.keys("a", "d", "w", "s", "x", "z", "p", "a", "o", "space")
        # Each camera key is undone by its opposite; the cab's A does nothing.
        self.await_picture(program, sm.View(640, 480, train_z=-8.9))
        program.resize(480, 640)
        self.await_picture(program, sm.View(480, 640, train_z=-8.9))
        # A run seen from the cab. Its picture repeats at every tie, so it matches on the way,
        # and a slow program can hold a frame long enough to look still: only the orbit view
        # shows that the train stands at the end.
        program.keys("p", "space")
        self.await_picture(program, sm.View(480, 640, cab=True, train_z=8.9), hold=False)
        program.keys("o")
        self.await_picture(program, sm.View(480, 640, train_z=8.9))
        program.keys("p")
        self.await_picture(program, sm.View(480, 640, cab=True, train_z=8.9))
        program.resize(1, 1)
        program.resize(640, 480)
        program.keys("o")
        self.await_picture(program, sm.View(640, 480, train_z=8.9))
        program.keys("Escape")
        self.assertExitCode(0, program, program.wait())
        self.assertEqual("", program.stderr())

    def test_mouse_clicks_change_nothing(self):
        program = self.program()
        program.first_frame()
        for button in (1, 2, 3):
            program.click(button)
        # Events arrive in order: once A has shown, the clicks before it have been handled.
        program.keys("a")
        self.await_picture(program, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49)))
        self.assertIsNone(program.process.poll())
        program.keys("Escape")
        self.assertExitCode(0, program, program.wait())


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
