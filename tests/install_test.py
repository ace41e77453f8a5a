#!/usr/bin/env python3
"""cmake --install into a temporary prefix, then the launcher started from / under Xvfb,
and its two options."""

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

    def test_launcher_options(self):
        prefix = os.path.join(self.tmp.name, "prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        check_launcher_options(self, os.path.join(prefix, "bin", "kestrola"), prefix)


def check_launcher_options(test, launcher, prefix):
    """--help and --version print and exit with 0; anything else is named on standard error
    with the usage line, and exits with 2; none of them opens a window."""
    usage = "usage: kestrola [--help | --version]"
    run = lambda *args: subprocess.run([launcher, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       timeout=30, cwd="/", env=dict(os.environ, DISPLAY=""))
    shown = run("--help")
    test.assertEqual((0, b""), (shown.returncode, shown.stderr))
    text = shown.stdout.decode()
    test.assertEqual(usage, text.splitlines()[0])
    for needed in ("Space", "Escape", "A / D", prefix + "/lib/kestrola/Kestrola",
                   prefix + "/share/kestrola/models/*.obj", prefix + "/share/kestrola/color_mesh.vert"):
        test.assertIn(needed, text)
    shown = run("--version")
    test.assertEqual((0, b"Kestrola 1.0.0\n", b""), (shown.returncode, shown.stdout, shown.stderr))
    # Every form the usage line does not give: the first word that does not fit is named.
    for args, named in ((["--bogus"], "unknown option '--bogus'"), (["-h"], "unknown option '-h'"),
                        (["--help=all"], "unknown option '--help=all'"), (["--"], "unknown option '--'"),
                        (["-"], "unknown option '-'"), ([""], "unexpected argument ''"),
                        (["extra"], "unexpected argument 'extra'"),
                        (["extra", "--help"], "unexpected argument 'extra'"),
                        (["--help", "extra"], "unexpected argument 'extra'"),
                        (["--help", "--help"], "unknown option '--help'"),
                        (["--help", "--version"], "unknown option '--version'"),
                        (["--version", "extra"], "unexpected argument 'extra'"),
                        (["--version", "--version"], "unknown option '--version'"),
                        (["--version", "--help"], "unknown option '--help'"),
                        (["--help", "extra", "more"], "unexpected argument 'extra'")):
        with test.subTest(args=args):
            shown = run(*args)
            test.assertEqual(2, shown.returncode)
            test.assertEqual(b"", shown.stdout)
            test.assertEqual(["kestrola: %s; %s" % (named, usage)], shown.stderr.decode().splitlines())


if __name__ == "__main__":
    args = sys.argv[1:]
    BUILD_DIR = args[args.index("--build-dir") + 1]
    del args[args.index("--build-dir"):args.index("--build-dir") + 2]
    sys.argv[1:] = args
    harness.main()
