#!/usr/bin/env python3
"""Faults of the running program: tiny windows, a stopped process, missing shaders."""

import os
import signal
import sys
import time

import harness
from harness import ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)


class FaultsTest(ProgramTest):
    def test_window_of_one_pixel_and_back(self):
        program = self.program()
        program.first_frame()
        program.resize(1, 1)
        harness.wait_until("a picture of one pixel", program.picture, lambda p: (p.width, p.height) == (1, 1), 30,
                           describe=lambda p: p.summary())
        program.resize(640, 480)
        self.await_picture(program, sm.View(640, 480))
        self.assertExitCode(0, program, self.end(program))

    def test_stopped_process_lands_the_train_at_the_end_it_passed(self):
        program = self.program()
        view = sm.View(640, 480)
        start = harness.red_centroid(program.first_frame())
        program.keys("space")
        # Under way, but far from the end: then three seconds without a frame, after which
        # the next step alone covers 16 units or more.
        harness.wait_until("the train under way", lambda: harness.train_z(program.picture(), start, view),
                           lambda z: z < -0.5, 30, interval=0.01)
        os.kill(program.process.pid, signal.SIGSTOP)
        try:
            moved = harness.train_z(program.picture(), start, view)
            time.sleep(3.0)  # the stall itself is the point
        finally:
            os.kill(program.process.pid, signal.SIGCONT)
        self.assertGreater(moved, -6.0, "too far along before the stall to show the jump")
        self.await_picture(program, sm.View(640, 480, train_z=-8.9))
        # Stopped and turned round: the next start runs towards +z.
        z, took, _ = self.run_for(program, 0.5, start, view)
        self.assertTrue(-8.9 + 5.5 * 0.5 * 0.5 < z < -8.9 + 5.5 * took + 0.3, "at %.2f after %.2f s" % (z, took))
        self.assertExitCode(0, program, self.end(program))

    def test_missing_shader_source_draws_nothing_but_runs(self):
        for missing in ("color_mesh.frag", "color_mesh.vert"):
            with self.subTest(missing=missing):
                program = self.program(name=missing, leave_out=(missing,))
                picture = program.first_frame()
                self.assertEqual({(255, 255, 255)}, set(picture.at(x, y) for x in range(0, 640, 5)
                                                       for y in range(0, 480, 5)))
                program.keys("a", "p", "space")
                self.assertEqual(picture.rgb, program.steady_picture().rgb)
                self.assertIsNone(program.process.poll())
                self.assertExitCode(0, program, self.end(program))
                self.assertIn("OpenGL window successfully created", program.stdout())
                self.assertEqual("", program.stderr())


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
