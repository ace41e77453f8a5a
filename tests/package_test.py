#!/usr/bin/env python3
"""The .deb as a user meets it, on this machine (root): the package named and versioned as
the newest release, built hardened, checked by lintian, desktop-file-validate and
appstreamcli; installed with apt-get, which resolves its dependencies; kestrola started
from / and through its desktop entry, each showing the start picture; its manual page and
options; then removed, leaving none of its files. Whatever happens, the machine is left
with the packages it had.
    python3 tests/package_test.py --binary dist/kestrola_<version>_amd64.deb"""

import os
import re
import shlex
import shutil
import subprocess
import sys

import harness
from harness import ProgramTest
import scene_model as sm
from install_test import appstream_findings, check_launcher_options, missing_paths

harness.require(*harness.X_TOOLS)

APT = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def installed_packages():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${db:Status-Abbrev}\\n"], stdout=subprocess.PIPE,
                         check=True).stdout.decode()
    return {line.split()[0] for line in out.splitlines() if line.split()[1:2] == ["ii"]}


def package_names(relations):
    """The package names in a Depends field's text."""
    return {re.sub(r"[\s(:].*", "", part.strip()) for part in re.split(r"[,|]", relations) if part.strip()}


class PackageTest(ProgramTest):
    def test_the_package_holds_what_debian_requires(self):
        """Its copyright file, a Depends that covers every library the program links (as
        dpkg-shlibdeps reads the program itself), and every gzip without a name or a time."""
        deb = harness.BINARY
        unpacked = self.tmp.name
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(unpacked, "root")], check=True, timeout=60)
        root = os.path.join(unpacked, "root")
        copyright_file = os.path.join(root, "usr", "share", "doc", "kestrola", "copyright")
        self.assertTrue(os.path.isfile(copyright_file), "no /usr/share/doc/kestrola/copyright")
        with open(copyright_file) as f:
            self.assertIn("Copyright", f.read())
        os.makedirs(os.path.join(unpacked, "debian"))
        with open(os.path.join(unpacked, "debian", "control"), "w") as f:
            f.write("Source: kestrola\n\nPackage: kestrola\nArchitecture: any\n")
        read = subprocess.run(["dpkg-shlibdeps", "-O", os.path.join("root", "usr", "lib", "kestrola", "Kestrola")],
                              cwd=unpacked, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                              timeout=120)
        self.assertEqual(0, read.returncode, read.stderr)
        needed = package_names(read.stdout.strip().partition("=")[2])
        self.assertTrue(needed, read.stdout)
        depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], stdout=subprocess.PIPE, universal_newlines=True,
                                 check=True).stdout
        self.assertEqual([], sorted(needed - package_names(depends)), "linked, not in Depends: " + depends)
        zipped = [os.path.join(folder, name) for folder, _, names in os.walk(root) for name in names
                  if name.endswith(".gz")]
        self.assertTrue(zipped, "no manual page or changelog")
        for path in zipped:
            with self.subTest(os.path.relpath(path, root)):
                with open(path, "rb") as f:
                    header = f.read(10)
                self.assertEqual(b"\x1f\x8b", header[:2])
                self.assertFalse(header[3] & 0x08, "the gzip holds a file name")
                self.assertEqual(b"\0\0\0\0", header[4:8], "the gzip holds a time")

    def test_named_versioned_and_hardened_as_a_release(self):
        """Named and versioned as the newest release, which the README's commands install;
        lintian finding no error or warning; its program built with Debian's hardening, as
        lintian's information and hardening-check see it."""
        deb = harness.BINARY
        field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], stdout=subprocess.PIPE, check=True,
                                            universal_newlines=True).stdout.strip()
        self.assertEqual(harness.VERSION, field("Version"), "the package's version is not the newest release's")
        self.assertEqual("kestrola_%s_%s.deb" % (field("Version"), field("Architecture")), os.path.basename(deb))
        with open(os.path.join(harness.REPO, "README.md")) as f:
            installed = re.findall(r"apt-get install (\./dist/\S+\.deb)", f.read())
        self.assertEqual(["./dist/kestrola_%s_amd64.deb" % harness.VERSION], installed, "the README's install")

        lint = subprocess.run(["lintian", "--display-info", "--tag-display-limit", "0", deb], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True, timeout=300).stdout
        self.assertEqual([], [line for line in lint.splitlines() if line[:2] in ("E:", "W:")
                              or "hardening-no-" in line], lint)
        self.assertTrue(shutil.which("hardening-check"), "hardening-check is not installed: run "
                                                         "scripts/install-deps.sh --package")
        root = os.path.join(self.tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True, timeout=60)
        # Debian 12's dpkg-buildflags has no control-flow protection to ask for.
        checked = subprocess.run(["hardening-check", "--nocfprotection", os.path.join(root, "usr", "lib", "kestrola",
                                                                                      "Kestrola")],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=60)
        self.assertEqual(0, checked.returncode, checked.stdout)
        for feature in ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                        "Read-only relocations", "Immediate binding"):
            self.assertRegex(checked.stdout, r"\n %s: yes" % feature)

    def test_install_use_and_remove(self):
        deb = harness.BINARY
        before = installed_packages()
        self.assertNotIn("kestrola", before, "remove the installed kestrola package first")
        self.addCleanup(self.restore, before)
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", deb], env=APT, check=True,
                       stdout=subprocess.DEVNULL, timeout=600)
        files = subprocess.run(["dpkg", "-L", "kestrola"], stdout=subprocess.PIPE, check=True).stdout.decode().split()

        with self.subTest("desktop-file-validate"):
            checked = subprocess.run(["desktop-file-validate", "/usr/share/applications/kestrola.desktop"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(0, checked.returncode, checked.stdout.decode())
        with self.subTest("appstreamcli"):
            self.assertEqual([], appstream_findings("/usr/share/metainfo/org.kestrola.kestrola.metainfo.xml"))

        with self.subTest("kestrola from /"):
            self.assert_starts(["kestrola"], "/", "from-root")
        with self.subTest("the desktop entry"):
            with open("/usr/share/applications/kestrola.desktop") as f:
                exec_line = next(line for line in f if line.startswith("Exec="))[len("Exec="):].strip()
            # As a desktop runs it: field codes dropped, from the home directory.
            command = [word for word in shlex.split(exec_line) if not word.startswith("%")]
            self.assert_starts(command, os.path.expanduser("~"), "desktop")

        with self.subTest("manual page"):
            shown = subprocess.run(["man", "--warnings", "kestrola"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat"), timeout=60)
            self.assertEqual((0, ""), (shown.returncode, shown.stderr.decode()))
            page = shown.stdout.decode()
            for heading in ("NAME", "SYNOPSIS", "CONTROLS", "FILES", "EXIT STATUS", "DIAGNOSTICS"):
                self.assertIn("\n" + heading + "\n", page)
            self.assertIn("/usr/share/kestrola/models", page)
            self.assertEqual([], missing_paths(self, page, "/usr"), "the manual names what is not installed")

        with self.subTest("options"):
            check_launcher_options(self, "/usr/bin/kestrola", "/usr")

        subprocess.run(["apt-get", "remove", "-y", "-qq", "kestrola"], env=APT, check=True,
                       stdout=subprocess.DEVNULL, timeout=300)
        left = [path for path in files if os.path.lexists(path) and not os.path.isdir(path)]
        left += [path for path in ("/usr/lib/kestrola", "/usr/share/kestrola", "/usr/share/doc/kestrola")
                 if os.path.lexists(path)]
        self.assertEqual([], left, "left behind by apt-get remove")

    def assert_starts(self, command, cwd, name):
        program = self.program(name=name, command=command, cwd=cwd)
        self.assert_picture(program.first_frame(), sm.View(640, 480), sm.START_PROBES)
        self.assertExitCode(0, program, self.end(program))

    def restore(self, before):
        """Removes kestrola and whatever its install brought in."""
        added = sorted(installed_packages() - before)
        if added:
            subprocess.run(["apt-get", "remove", "-y", "-qq"] + added, env=APT, stdout=subprocess.DEVNULL,
                           timeout=300)


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
