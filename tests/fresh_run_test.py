#!/usr/bin/env python3
"""The README's run command in a fresh Debian root, as a new user would type it: inside
the root (chroot), scripts/run.sh installs what it needs, builds and opens the window on
an X server of this test's own, whose socket the root shares; the window must show the
start picture, and Escape must end it all with exit code 0.
    fresh_run_test.py --root ROOT [--picture PNG]"""

import os
import subprocess

import harness
from harness import ProgramTest
import scene_model as sm


class FreshRunTest(ProgramTest):
    def test_run_command_from_nothing(self):
        root = harness.OPTIONS.root
        sockets = os.path.join(root, "tmp", ".X11-unix")
        os.makedirs(sockets, exist_ok=True)
        subprocess.run(["mount", "--bind", "/tmp/.X11-unix", sockets], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", sockets])
        command = ["chroot", root, "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                   "DISPLAY=" + self.server.display, "XDG_RUNTIME_DIR=/tmp", "/bin/bash", "-c",
                   "cd /root/kestrola && scripts/run.sh"]
        program = self.program(command=command, cwd="/")
        # Packages, configuration and the build come first: minutes, on a slow archive.
        picture = program.first_frame(timeout=1200)
        if harness.OPTIONS.picture:
            picture.save_png(harness.OPTIONS.picture, program.env)
        self.assert_picture(picture, sm.View(640, 480), sm.START_PROBES)
        program.keys("Escape")
        self.assertExitCode(0, program, program.wait(timeout=60))


if __name__ == "__main__":
    harness.main("--root", "--picture", binary=False)
