#!/usr/bin/env python3
"""A soak of the real program: random key events of every control, random resizes and
Space presses for KESTROLA_SOAK_SECONDS (default 60; a shorter soak runs on until memory has
been sampled three times past its warm-up). Checked throughout: frames keep
arriving, resident memory stays flat after warm-up, the train is never drawn beyond the
ends of its run, and Escape still ends the program with exit code 0."""

import os
import random
import sys
import time

import harness
from harness import ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)

SECONDS = float(os.environ.get("KESTROLA_SOAK_SECONDS", "60"))
# The body, 4 long and 1.5 high, anywhere from -8.9 to 8.9: its every position lies in here.
ENVELOPE = sm.Box((0, 1.25, 0), (0.5, 0.75, 8.9 + 2), None)


class Camera:
    """The key handler's camera arithmetic, in single precision, for the keys the soak sends."""

    def __init__(self):
        self.azimuth, self.elevation, self.radius, self.proj = sm.f32(45), sm.f32(54.7), sm.f32(3.46), 0

    def event(self, key):
        f = sm.f32
        if key == "o":
            self.proj = 0
        elif key == "p":
            self.proj = 1
        if self.proj != 0:
            return
        if key == "a":
            self.azimuth = f(self.azimuth + 2)
            if self.azimuth > 360:
                self.azimuth = f(self.azimuth - 360)
        elif key == "d":
            self.azimuth = f(self.azimuth - 2)
            if self.azimuth < 0:
                self.azimuth = f(self.azimuth + 360)
        elif key == "w":
            self.elevation = f(self.elevation + 2)
            if self.elevation > 180:
                self.elevation = 179.0
        elif key == "s":
            self.elevation = f(self.elevation - 2)
            if self.elevation < 0:
                self.elevation = 1.0
        elif key == "x":
            self.radius = f(self.radius + f(0.1))
        elif key == "z":
            self.radius = f(self.radius - f(0.1))
            if self.radius < 0.5:
                self.radius = 0.5

    def tap(self, key):
        self.event(key)  # press
        self.event(key)  # release

    def eye(self):
        return sm.orbit_eye(self.azimuth, self.elevation, self.radius)


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class SoakTest(ProgramTest):
    def test_soak(self):
        rng = random.Random(20261222)
        program = self.program()
        program.first_frame()
        camera, size = Camera(), (640, 480)
        started = time.time()
        rss, checkpoints, beyond = [], 0, []

        def tap(*keys):
            program.keys(*keys, delay_ms=5)
            for k in keys:
                if k != "space":
                    camera.tap(k)

        warm_up = min(10.0, SECONDS / 4)

        def warm_samples():
            return [kib for t, kib in rss if t > warm_up]

        # A short soak runs on until the memory check has three samples past the warm-up.
        while time.time() - started < SECONDS or len(warm_samples()) < 3:
            for _ in range(rng.randint(3, 12)):
                roll = rng.random()
                if roll < 0.75:
                    tap(*[rng.choice("adwsxzop") for _ in range(rng.randint(1, 8))])
                elif roll < 0.9:
                    tap("space")
                else:
                    size = (rng.randint(120, 900), rng.randint(120, 900))
                    program.resize(*size)

            # Checkpoint: in the orbit view, one more key must show in a fresh frame.
            if camera.proj != 0:
                tap("o")
            before = program.steady_picture()
            tap("a")
            harness.wait_until("a new frame %.0f s into the soak" % (time.time() - started), program.picture,
                               lambda p: p.rgb != before.rgb, 30, describe=lambda p: "the picture before the key")
            after = program.steady_picture()
            self.assertIsNone(program.process.poll(), "the program ended during the soak")
            checkpoints += 1
            rss.append((time.time() - started, resident_kib(program.process.pid)))

            view = sm.View(size[0], size[1], eye=camera.eye())
            for y in range(after.height):
                for x in range(after.width):
                    if after.at(x, y) == (255, 0, 0) and not self.in_envelope(view, x, y):
                        beyond.append((x, y))
            self.assertFalse(beyond, "body drawn beyond the ends of the track at %s (view %s, eye %s)"
                             % (beyond[:5], size, camera.eye()))

        program.keys("Escape")
        self.assertExitCode(0, program, program.wait(timeout=30))

        warm = warm_samples()
        growth = max(warm) - min(warm)
        print("\nsoak: %.0f s, %d checkpoints, resident memory after warm-up %d to %d KiB (spread %d KiB)"
              % (time.time() - started, checkpoints, min(warm), max(warm), growth))
        # Flat: what a resize may reallocate, not a leak per frame (thousands of frames run).
        self.assertLess(growth, 24 * 1024)

    @staticmethod
    def in_envelope(view, x, y):
        for dx, dy in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, 1), (-1, 1), (1, -1)):
            o, d = view.ray(x + dx, y + dy)
            if ENVELOPE.hits(o, d):
                return True
        return False


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
