#!/usr/bin/env python3
"""Pictures of the real window for the README, taken under an X server of its own:
    python3 tools/take_pictures.py build/Kestrola [docs]
The start view, the view after orbiting, the cab view, and the train at the end of the track."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402
from xserver import Xvfb  # noqa: E402


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    harness.BINARY = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(harness.REPO, "docs"))
    os.makedirs(out, exist_ok=True)
    with Xvfb() as server, tempfile.TemporaryDirectory(prefix="kestrola_pictures_") as work:
        with harness.Program(server, work) as program:
            program.window()
            program.settle(0.5)

            def shot(name):
                program.settle(0.5)
                path = os.path.join(out, name + ".png")
                program.picture().save_png(path, program.env)
                print(path)

            shot("start")
            program.keys(*(["a"] * 10 + ["w"] * 4 + ["z"] * 5), delay_ms=20)
            shot("orbited")
            program.keys("o", "p")
            shot("cab")
            program.keys("o", "space")
            time.sleep(2.5)
            shot("track_end")
            program.keys("Escape")
            program.wait()


if __name__ == "__main__":
    main()
