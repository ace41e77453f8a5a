#!/usr/bin/env python3
"""cmake --install into a temporary prefix, then the launcher started from / under Xvfb."""

import os
import subprocess
import sys

import harness
from harness import ProgramTest
import scene_model as sm

BUILD_DIR = None


class InstallTest(ProgramTest):
    def test_installed_launcher_runs_from_anywhere(self):
        prefix = os.path.join(self.tmp.name, "prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        launcher = os.path.join(prefix, "bin", "kestrola")
        self.assertTrue(os.access(launcher, os.X_OK))
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ.get("PATH", ""))
        program = self.program(command=["kestrola"], cwd="/", env=env)
        program.first_frame()
        self.await_picture(program, sm.View(640, 480))
        self.assertExitCode(0, program, self.end(program))
        out = program.stdout()
        self.assertEqual(4, out.count("Model loaded"), out)
        self.assertNotIn("Impossible to open", out)


if __name__ == "__main__":
    args = sys.argv[1:]
    BUILD_DIR = args[args.index("--build-dir") + 1]
    del args[args.index("--build-dir"):args.index("--build-dir") + 2]
    sys.argv[1:] = args
    harness.main()
