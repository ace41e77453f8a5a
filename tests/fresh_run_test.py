#!/usr/bin/env python3
"""The README's run command in a fresh Debian root, as a new user would type it: inside
the root (chroot), scripts/run.sh installs what it needs, builds and opens the window on
an X server of this test's own, whose socket the root shares; the window must show the
start picture, and Escape must end it all with exit code 0.
    fresh_run_test.py --root ROOT [--picture PNG]"""

import os
import subprocess
import sys

import pytest

import harness
import scene_model as sm

harness.require(*harness.X_TOOLS, binary=False)


@pytest.fixture
def fresh_root():
    """The fresh Debian root the scripts made (--root), with this test's X server's socket
    shared into it for the test's length."""
    root = harness.OPTIONS.root
    assert root, "give the fresh root as --root"
    return root


def test_run_command_from_nothing(program_test, fresh_root):
    sockets = os.path.join(fresh_root, "tmp", ".X11-unix")
    os.makedirs(sockets, exist_ok=True)
    subprocess.run(["mount", "--bind", "/tmp/.X11-unix", sockets], check=True)
    program_test.addCleanup(subprocess.run, ["umount", "-l", sockets])
    command = ["chroot", fresh_root, "/usr/bin/env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
               "DISPLAY=" + program_test.server.display, "XDG_RUNTIME_DIR=/tmp", "/bin/bash", "-c",
               "cd /root/kestrola && scripts/run.sh"]
    program = program_test.program(command=command, cwd="/")
    # Packages, configuration and the build come first: minutes, on a slow archive.
    picture = program.first_frame(timeout=1200)
    if harness.OPTIONS.picture:
        picture.save_png(harness.OPTIONS.picture, program.env)
    program_test.assert_picture(picture, sm.View(640, 480), sm.START_PROBES)
    program.keys("Escape")
    program_test.assertExitCode(0, program, program.wait(timeout=60))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
