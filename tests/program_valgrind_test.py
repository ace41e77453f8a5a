#!/usr/bin/env python3
"""The real program under valgrind memcheck for a few seconds of frames and key events:
no invalid access and nothing definitely lost in the program's own code. What valgrind
reports inside the system's libraries (the dynamic loader, Mesa) is counted, not failed."""

import os
import shutil
import sys
import xml.etree.ElementTree as ET

import harness
from harness import ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)

OWN_SOURCES = ("Kestrola.cpp", "Kestrola.h", "utils.cpp", "objloader.cpp", "vmath.h")
ALLOCATORS = ("malloc", "calloc", "realloc", "memalign", "posix_memalign", "aligned_alloc", "strdup", "strndup",
              "operator new", "operator new[]")


def own_frame(frame):
    return frame.findtext("file") in OWN_SOURCES or frame.findtext("obj") == os.path.realpath(harness.BINARY)


def allocator_frame(frame):
    fn = frame.findtext("fn") or ""
    return "vgpreload" in (frame.findtext("obj") or "") or fn.split("(")[0] in ALLOCATORS


def ours(kind, frames):
    """A leak is ours when the code that asked for the memory is: the first frame past the
    allocator. Libraries reached from our main leak too, and without symbols only that
    frame tells them apart. Any other report is ours when any frame is."""
    if kind.startswith("Leak_"):
        callers = [f for f in frames if not allocator_frame(f)]
        return bool(callers) and own_frame(callers[0])
    return any(own_frame(f) for f in frames)


class ValgrindTest(ProgramTest):
    def test_memcheck(self):
        if shutil.which("valgrind") is None:
            self.fail("valgrind is not installed: run scripts/install-deps.sh --test")
        report = os.path.join(self.tmp.name, "memcheck.xml")
        program = self.program(command_prefix=(
            "valgrind", "--tool=memcheck", "--leak-check=full", "--xml=yes", "--xml-file=" + report))
        program.first_frame(timeout=180)
        program.keys("a", "w", "x", "z", "space")
        self.await_picture(program, sm.View(640, 480, eye=sm.orbit_eye(azimuth=49, elevation=58.7), train_z=-8.9),
                           timeout=120)
        program.keys("p", "o", "d", "s")
        program.resize(500, 700)
        self.await_picture(program, sm.View(500, 700, train_z=-8.9), timeout=120)
        self.assertExitCode(0, program, self.end(program, timeout=120))

        own, other = [], []
        for error in ET.parse(report).getroot().findall("error"):
            kind = error.findtext("kind")
            frames = error.find("stack").findall("frame")
            counts = kind.startswith("Invalid") or kind in ("Leak_DefinitelyLost", "UninitCondition", "UninitValue")
            if counts and ours(kind, frames):
                where = ["%s (%s:%s)" % (f.findtext("fn"), f.findtext("file"), f.findtext("line")) for f in frames[:6]]
                own.append("%s: %s\n    %s" % (kind, error.findtext("what") or error.findtext("xwhat/text"),
                                              "\n    ".join(where)))
            elif counts:
                other.append(kind)
        print("\nmemcheck: %d reports in the program's own code, %d inside system libraries (%s)"
              % (len(own), len(other), ", ".join(sorted(set(other))) or "none"))
        self.assertFalse(own, "\n".join(own))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
