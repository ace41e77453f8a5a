#!/usr/bin/env python3
"""Kestrola's icon, cut from the real program's start picture: the window made large under
an X server of its own, cropped to a square round the train, the white ground made clear,
and scaled to the hicolor sizes; and the page's icon from the smallest of them.
    python3 tools/make_icon.py build/Kestrola [packaging/linux/icons]"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402
import scene_model as sm  # noqa: E402
from xserver import Xvfb  # noqa: E402

SIZES = (48, 64, 128, 256)
WIDTH, HEIGHT = 3200, 2400  # 5 times the start window: the train some 350 pixels across
# The train's extent in the world: wheels, body, cab and the cone's rim.
TRAIN = [(x, y, z) for x in (-0.8, 0.8) for y in (0.05, 3.0) for z in (-1.85, 1.85)]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    harness.BINARY = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(harness.REPO, "packaging", "linux",
                                                                               "icons"))
    with Xvfb(WIDTH + 200, HEIGHT + 200) as server, tempfile.TemporaryDirectory(prefix="kestrola_icon_") as work:
        with harness.Program(server, work) as program:
            program.first_frame()
            program.resize(WIDTH, HEIGHT)
            picture = program.steady_picture()
            program.keys("Escape")
            program.wait()
        full = os.path.join(work, "start.png")
        picture.save_png(full, program.env)
        crop(full, out)


def crop(full, out):
    corners = [sm.View(WIDTH, HEIGHT).project(p) for p in TRAIN]
    xs, ys = [c[0] for c in corners], [c[1] for c in corners]
    side = int(max(max(xs) - min(xs), max(ys) - min(ys)) * 1.08)
    left = int((min(xs) + max(xs) - side) / 2)
    top = int((min(ys) + max(ys) - side) / 2)
    for size in SIZES:
        path = os.path.join(out, "%dx%d" % (size, size), "kestrola.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["convert", full, "-crop", "%dx%d+%d+%d" % (side, side, left, top), "+repage",
                        "-fuzz", "3%", "-transparent", "white", "-filter", "Lanczos", "-resize",
                        "%dx%d" % (size, size), "-strip", "-define", "png:exclude-chunks=date,time", path],
                       check=True)
        print(path)
    # The page's icon: the same, at a browser tab's 32 pixels, in a palette, so that it
    # costs the page's download some 600 bytes.
    web = os.path.join(os.path.dirname(os.path.dirname(out)), "web", "kestrola.png")
    subprocess.run(["convert", os.path.join(out, "48x48", "kestrola.png"), "-resize", "32x32", "-colors", "64",
                    "-strip", "-define", "png:exclude-chunks=date,time", "PNG8:" + os.path.normpath(web)], check=True)
    print(os.path.normpath(web))


if __name__ == "__main__":
    main()
