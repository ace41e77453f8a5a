#!/usr/bin/env python3
"""The scripts' Debian roots, as root: arguments reach a root whole, a script that fails
half-way leaves nothing mounted, and a root at a path with a space, a backslash or a
newline is unmounted and removed without reaching through a mount. Registered only in a
tree configured as root (tests/CMakeLists.txt), since chroot and mount need it.
    roots_test.py"""

import os
import subprocess
import sys

import harness
from scripts_test import LIB, Scratch, bash


class RootsTest(Scratch):
    def setUp(self):
        self.assertEqual(0, os.geteuid(), "chroot and mount need root: configure and test as root")
        super().setUp()

    def test_arguments_reach_a_root_whole(self):
        """in_root hands each argument over as one, also to CMake: none is pasted into the
        script's text, where a space would split it."""
        script = self.write("note.cmake", 'message(STATUS "note=[${KESTROLA_NOTE}]")\n')
        out = bash('. "%s" && in_root / LC_NOTE="x y" -- \'printf "<%%s>\\n" "$@" "$LC_NOTE"; cmake "$1" -P "$2"\' '
                   '"-DKESTROLA_NOTE=a b; c" "%s"' % (LIB, script))
        self.assertEqual(0, out.returncode, out.stderr)
        self.assertEqual(["<-DKESTROLA_NOTE=a b; c>", "<%s>" % script, "<x y>", "-- note=[a b; c]"],
                         out.stdout.splitlines())

    def test_a_root_leaves_no_mount_behind(self):
        """A script that mounts in a root reached through a symlink, and fails half-way,
        leaves nothing mounted; remove_root then removes it without leaving its file system."""
        real = os.path.join(self.tmp, "real")
        for d in ("proc", "sys", "dev"):
            os.makedirs(os.path.join(real, "root", d))
        link = os.path.join(self.tmp, "link")
        os.symlink(real, link)

        def mounts():
            with open("/proc/mounts") as f:
                return [line.split()[1] for line in f if line.split()[1].startswith(os.path.realpath(real))]

        self.addCleanup(lambda: [subprocess.run(["umount", "-l", m]) for m in reversed(mounts())])
        failed = bash('set -e; . "%s"; root="%s/root"; mount_root "$root"; trap \'unmount_root "$root"\' EXIT; '
                      'test -e "$root/proc/self"; false; echo not reached' % (LIB, link))
        self.assertNotEqual(0, failed.returncode)
        self.assertNotIn("not reached", failed.stdout)
        self.assertEqual([], mounts(), "mounts left behind")
        bash('. "%s"; mount_root "%s/root"' % (LIB, link))
        self.assertEqual(4, len(mounts()), "the root was not mounted again")
        removed = bash('. "%s" && remove_root "%s/root"' % (LIB, link))
        self.assertEqual(0, removed.returncode, removed.stderr)
        self.assertEqual([], mounts())
        self.assertFalse(os.path.exists(os.path.join(real, "root")))
        self.assertTrue(os.path.exists("/proc/self"), "the machine's own /proc went with the root")

    def test_a_root_at_an_unusual_path_is_removed_without_reaching_through_a_mount(self):
        """/proc/mounts writes a space as \\040: a root at such a path, with the host's
        /proc, /sys and /dev in it and a folder bound in, is unmounted and removed, and
        the bound folder keeps its file."""
        def mounts(below):
            with open("/proc/mounts") as f:
                paths = [line.split()[1].encode().decode("unicode_escape") for line in f]
            return [m for m in paths if m == below or m.startswith(below + "/")]

        for name in ("with a space", "a back\\slash", "a tab\tand a\nnewline"):
            with self.subTest(name=name):
                base = os.path.join(self.tmp, name)
                root = os.path.join(base, "root")
                for d in ("proc", "sys", "dev"):
                    os.makedirs(os.path.join(root, d))
                kept = self.write(os.path.join(name, "trees", "file.txt"), "kept\n")
                self.addCleanup(lambda b=base: [subprocess.run(["umount", "-l", m]) for m in mounts(b)])
                result = subprocess.run(["bash", "-c", '. "$0" && mount_root "$1" && bind_tree "$1" "$2" && '
                                         'test -e "$1$2/file.txt" && test -e "$1/proc/self" && remove_root "$1"',
                                         LIB, root, os.path.dirname(kept)], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual([], mounts(base), "mounts left behind")
                self.assertFalse(os.path.exists(root), "the root was not removed")
                self.assertTrue(os.path.exists(kept), "the bound folder's file was deleted through its mount")
                self.assertTrue(os.path.exists("/proc/self"), "the machine's own /proc went with the root")


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
