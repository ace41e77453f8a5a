#!/usr/bin/env python3
"""Pictures of the real window for the README, taken under an X server of its own:
    python3 tools/take_pictures.py build/Kestrola [docs]
The start view, the view after orbiting, the cab view, and the train at the end of the track;
then the start view on a desktop at 200 % (Xft.dpi 192), 1280 x 960."""

import os
import sys
import tempfile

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
            last = [program.first_frame()]

            def shot(name):
                """Once the keys just sent have changed the picture and it holds still."""
                if name != "start":
                    harness.wait_until("the picture for %s to change" % name, program.picture,
                                       lambda p: p.rgb != last[0].rgb, 30, describe=lambda p: "the one before")
                last[0] = program.steady_picture()
                path = os.path.join(out, name + ".png")
                last[0].save_png(path, program.env)
                print(path)

            shot("start")
            program.keys(*(["a"] * 10 + ["w"] * 4 + ["z"] * 5), delay_ms=20)
            shot("orbited")
            program.keys("o", "p")
            shot("cab")
            program.keys("o", "space")
            shot("track_end")  # a running train never holds still: this is it standing at the end
            program.keys("Escape")
            program.wait()
        server.set_dpi(192)
        with harness.Program(server, os.path.join(work, "200")) as program:
            path = os.path.join(out, "start-200.png")
            program.first_frame().save_png(path, program.env)
            print(path)
            program.keys("Escape")
            program.wait()


if __name__ == "__main__":
    main()
