#!/usr/bin/env python3
"""The shaders as every driver must take them, not only Mesa: a #version that a 4.1 core
context accepts on every platform (macOS's refuses what Mesa lets through) and the
floor's OpenGL offers; each stage, and the two linked, through a second compiler
(glslang), as written and as GLSL 4.10 core; none of the names a forward-compatible core
context has removed; and the page's GLSL ES copies.
    shaders_test.py --floor 3.1"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import harness
from harness import REPO

harness.require("glslangValidator", "cmake", binary=False)

STAGES = (("color_mesh.vert", "vertex"), ("color_mesh.frag", "fragment"))
# The GLSL versions a core context of 4.1 takes on macOS, which takes no others: 1.40,
# 1.50, 3.30, 4.00 and 4.10.
CORE_41 = {140, 150, 330, 400, 410}
# The newest GLSL each OpenGL version's drivers must take.
GLSL_OF = {(3, 1): 140, (3, 2): 150, (3, 3): 330, (4, 0): 400, (4, 1): 410}
# Names a forward-compatible core context has removed and glslang still accepts.
REMOVED = ("attribute", "varying", "gl_FragColor", "gl_FragData", "texture2D", "texture2DProj", "textureCube",
           "shadow2D", "ftransform", "gl_Vertex", "gl_Color", "gl_Normal", "gl_MultiTexCoord0",
           "gl_ModelViewMatrix", "gl_ProjectionMatrix", "gl_ModelViewProjectionMatrix", "gl_TexCoord")


def source(name):
    with open(os.path.join(REPO, name)) as f:
        return f.read()


def removed_names(text):
    code = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    return [name for name in REMOVED if re.search(r"\b%s\b" % name, code)]


class ShadersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="kestrola-shaders-")
        self.addCleanup(self.tmp.cleanup)

    def validate(self, *files):
        checked = subprocess.run(["glslangValidator", *(["-l"] if len(files) > 1 else []), *files],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=60)
        self.assertEqual(0, checked.returncode, checked.stdout)

    def copy(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_a_version_every_core_context_and_the_floor_accept(self):
        major, minor = (int(n) for n in harness.OPTIONS.floor.split("."))
        for name, _ in STAGES:
            with self.subTest(name):
                first = source(name).split("\n", 1)[0]
                match = re.fullmatch(r"#version (\d+)( core)?", first)
                self.assertTrue(match, "%s begins %r" % (name, first))
                version = int(match.group(1))
                self.assertIn(version, CORE_41, "a 4.1 core context on macOS refuses GLSL %d" % version)
                self.assertLessEqual(version, GLSL_OF[(major, minor)], "OpenGL %d.%d offers no GLSL %d"
                                     % (major, minor, version))

    def test_both_stages_build_and_link_as_written_and_as_4_10_core(self):
        written = [os.path.join(REPO, name) for name, _ in STAGES]
        for name in written:
            self.validate(name)
        self.validate(*written)
        as_410 = [self.copy(name, re.sub(r"^#version [^\n]*", "#version 410 core", source(name)))
                  for name, _ in STAGES]
        self.validate(*as_410)
        for name, _ in STAGES:
            with self.subTest(name):
                self.assertEqual([], removed_names(source(name)))

    def test_the_pages_copies_are_glsl_es(self):
        made = []
        for name, stage in STAGES:
            out = os.path.join(self.tmp.name, "web", name)
            subprocess.run(["cmake", "-DIN=" + os.path.join(REPO, name), "-DOUT=" + out, "-DSTAGE=" + stage, "-P",
                            os.path.join(REPO, "packaging", "web", "web_shader.cmake")], check=True, timeout=60)
            with open(out) as f:
                self.assertEqual("#version 300 es", f.readline().strip())
            made.append(out)
        self.validate(*made)

    def test_a_removed_name_is_found_in_code_alone(self):
        # A removed name glslang lets through is found in code, not in a comment.
        self.assertEqual(["gl_FragColor"], removed_names("void main() { gl_FragColor = vec4(1.0); }"))
        self.assertEqual([], removed_names("// gl_FragColor was here\nout vec4 fColor;"))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
