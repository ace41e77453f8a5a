#!/usr/bin/env python3
"""Faults of the running program: tiny windows, a stopped process, missing shaders."""

import os
import signal
import time

import harness
from harness import ProgramTest
import scene_model as sm


class FaultsTest(ProgramTest):
    def test_window_of_one_pixel_and_back(self):
        program = self.program()
        program.window()
        program.resize(1, 1)
        program.settle()
        self.assertIsNone(program.process.poll())
        self.assertEqual((1, 1), (program.picture().width, program.picture().height))
        program.resize(640, 480)
        program.settle()
        self.assert_picture(program.picture(), sm.View(640, 480))
        self.assertEqual(0, self.end(program))

    def test_stopped_process_lands_the_train_at_the_end_it_passed(self):
        program = self.program()
        program.settle()
        view = sm.View(640, 480)
        start = harness.red_centroid(program.picture())
        program.keys("space")
        time.sleep(0.3)
        # Three seconds without a frame: the next step alone covers 16 units or more.
        os.kill(program.process.pid, signal.SIGSTOP)
        time.sleep(3.0)
        os.kill(program.process.pid, signal.SIGCONT)
        program.settle(0.6)
        self.assert_picture(program.picture(), sm.View(640, 480, train_z=-8.9))
        # Stopped and turned round: the next start runs towards +z.
        self.xdotool_chain(program, "key", "space", "sleep", "0.5", "key", "space")
        program.settle()
        z = harness.train_z(program.picture(), start, view)
        self.assertAlmostEqual(-8.9 + 5.5 * 0.5, z, delta=0.5)
        self.assertEqual(0, self.end(program))

    def test_missing_shader_source_draws_nothing_but_runs(self):
        for missing in ("color_mesh.frag", "color_mesh.vert"):
            with self.subTest(missing=missing):
                program = self.program(name=missing, leave_out=(missing,))
                program.settle()
                picture = program.picture()
                self.assertEqual({(255, 255, 255)}, set(picture.at(x, y) for x in range(0, 640, 5)
                                                       for y in range(0, 480, 5)))
                program.keys("a", "p", "space")
                program.settle()
                self.assertIsNone(program.process.poll())
                self.assertEqual(0, self.end(program))
                self.assertIn("OpenGL window successfully created", program.stdout())
                self.assertEqual("", program.stderr())


if __name__ == "__main__":
    harness.main()
