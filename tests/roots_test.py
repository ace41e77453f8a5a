#!/usr/bin/env python3
"""The scripts' Debian roots, as root: arguments reach a root whole, a script that fails
half-way leaves nothing mounted, and a root at a path with a space, a backslash or a
newline is unmounted and removed without reaching through a mount, and the sibling path
without the newline left alone; a root script stopped part-way unmounts what it mounted
and leaves nothing running. Registered only in a
tree configured as root (tests/CMakeLists.txt), since chroot and mount need it.
    roots_test.py"""

import os
import signal
import subprocess
import sys
import time

import harness
from scripts_test import LIB, REPO, Scratch, bash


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
            return mounted_below(os.path.realpath(real))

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
        for name in ("with a space", "a back\\slash", "a tab\tand a\nnewline"):
            with self.subTest(name=name):
                base = os.path.join(self.tmp, name)
                root = os.path.join(base, "root")
                for d in ("proc", "sys", "dev"):
                    os.makedirs(os.path.join(root, d))
                kept = self.write(os.path.join(name, "trees", "file.txt"), "kept\n")
                self.addCleanup(lambda b=base: [subprocess.run(["umount", "-l", m]) for m in mounted_below(b)])
                result = subprocess.run(["bash", "-c", '. "$0" && mount_root "$1" && bind_tree "$1" "$2" && '
                                         'test -e "$1$2/file.txt" && test -e "$1/proc/self" && remove_root "$1"',
                                         LIB, root, os.path.dirname(kept)], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual([], mounted_below(base), "mounts left behind")
                self.assertFalse(os.path.exists(root), "the root was not removed")
                self.assertTrue(os.path.exists(kept), "the bound folder's file was deleted through its mount")
                self.assertTrue(os.path.exists("/proc/self"), "the machine's own /proc went with the root")

    def test_a_script_stopped_part_way_leaves_nothing_mounted_or_running(self):
        """A root script stopped by TERM, INT or HUP (to its process group, as a CI time
        limit or a cancelled job sends it) while it works in its root, its mounts made,
        unmounts them and ends with the signal's status, leaving no process behind. The
        kept Wayland root is a stand-in here: its /usr/bin/env, the first program the
        script runs in it, waits until it is stopped."""
        sleeper = self.write("sleeper.cpp", "#include <unistd.h>\nint main(void) { for (;;) pause(); }\n")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                roots = os.path.join(self.tmp, sig.name, "roots")
                root = os.path.join(roots, "wayland-root")
                for d in ("proc", "sys", "dev", "usr/bin"):
                    os.makedirs(os.path.join(root, d))
                subprocess.run(["g++", "-static", "-o", os.path.join(root, "usr", "bin", "env"), sleeper], check=True)
                open(os.path.join(root, ".kestrola-made"), "w").close()
                setup = bash('. "%s" && wayland_setup' % LIB)
                with open(os.path.join(root, ".kestrola-ready"), "w") as f:
                    f.write(setup.stdout.rstrip("\n"))
                self.addCleanup(lambda r=root: [subprocess.run(["umount", "-l", m]) for m in mounted_below(r)])
                log = open(os.path.join(self.tmp, sig.name, "log"), "w+")
                self.addCleanup(log.close)
                script = subprocess.Popen([os.path.join(REPO, "scripts", "test-wayland.sh")], stdout=log,
                                          stderr=subprocess.STDOUT, start_new_session=True,
                                          env=dict(os.environ, KESTROLA_ROOTS=roots))
                self.addCleanup(lambda p=script: p.poll() is not None or os.killpg(p.pid, signal.SIGKILL))
                deadline = time.monotonic() + 60
                while not harness.processes("root", root) and script.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                log.seek(0)
                self.assertTrue(harness.processes("root", root), "the script never ran in its root; it said: " + log.read())
                self.assertTrue(mounted_below(root), "the script mounted nothing in its root")
                os.killpg(script.pid, sig)
                try:
                    status = script.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    status = "still running 30 s after %s" % sig.name
                log.seek(0)
                self.assertEqual(128 + sig, status, log.read())
                self.assertEqual([], mounted_below(root), "left mounted")
                self.assertEqual([], harness.processes("root", root), "left running in the root")
                # What bash started last may take a moment more to end than bash itself.
                deadline = time.monotonic() + 10
                while in_group(script.pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual([], [command_line(p) for p in in_group(script.pid)], "left running")

    def test_a_root_whose_path_ends_in_a_newline_is_itself(self):
        """Not the sibling path without the newline: its mounts are found, unmounted and the
        root removed without reaching through them, and the sibling's mount stays."""
        root, sibling = os.path.join(self.tmp, "root\n"), os.path.join(self.tmp, "root")
        kept = self.write(os.path.join("kept", "file.txt"), "kept\n")
        for d in (os.path.join(root, "mnt"), os.path.join(sibling, "mnt")):
            os.makedirs(d)
            subprocess.run(["mount", "--bind", os.path.dirname(kept), d], check=True)
            self.addCleanup(subprocess.run, ["umount", "-l", d])
        found = subprocess.run(["bash", "-c", '. "$0" && mounts_below "$1"', LIB, root], stdout=subprocess.PIPE,
                               timeout=60, check=True).stdout.decode()
        self.assertEqual([os.path.join(root, "mnt")], found.split("\0")[:-1])
        removed = subprocess.run(["bash", "-c", '. "$0" && remove_root "$1"', LIB, root], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, universal_newlines=True, timeout=60)
        self.assertEqual(0, removed.returncode, removed.stdout)
        self.assertFalse(os.path.exists(root), "the root was not removed")
        self.assertTrue(os.path.exists(kept), "a file was deleted through the root's mount")
        self.assertEqual([os.path.join(sibling, "mnt")], mounted_below(sibling), "the sibling's mount went")


def mounted_below(path):
    """What the kernel has mounted at path or below it."""
    with open("/proc/mounts") as f:
        paths = [line.split()[1].encode().decode("unicode_escape") for line in f]
    return [m for m in paths if m == path or m.startswith(path + "/")]


def in_group(group):
    """The processes of a process group."""
    return [int(pid) for pid in filter(str.isdigit, os.listdir("/proc")) if harness.group_of(int(pid)) == group]


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return "%d: %s" % (pid, f.read().replace(b"\0", b" ").decode(errors="replace").strip())
    except OSError:
        return "%d: (gone)" % pid


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
