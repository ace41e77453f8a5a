#!/usr/bin/env python3
"""The GL call stream of the real program, recorded with apitrace, against the scene's
pieces (tests/scene_model.py): a draw for each, of its mesh, after its model matrix, the
colours uploaded as they change, in order, and the start projection and camera."""

import math
import os
import re
import shutil
import subprocess
import sys

import harness
from harness import ProgramTest
import scene_model as sm

harness.require(*harness.X_TOOLS)


def column_major(m):
    return [m[r][c] for c in range(4) for r in range(4)]


def ortho(l, r, b, t, n, f):
    return [[2 / (r - l), 0, 0, (l + r) / (l - r)], [0, 2 / (t - b), 0, (b + t) / (b - t)],
            [0, 0, 2 / (n - f), (n + f) / (n - f)], [0, 0, 0, 1]]


def lookat(eye):
    f = sm.unit(sm.sub((0, 0, 0), eye))
    s = sm.unit(sm.cross(f, (0, 1, 0)))
    u = sm.cross(s, f)
    rot = [[s[0], s[1], s[2], 0], [u[0], u[1], u[2], 0], [-f[0], -f[1], -f[2], 0], [0, 0, 0, 1]]
    return sm.mul(rot, sm.translate(-eye[0], -eye[1], -eye[2]))


def wheel_angle(t):
    """The wheel's turn for a train at t, in single precision as it is kept: t over the
    radius 0.5, times 180 / 3.14159; then the single-precision radians that the rotation takes."""
    degrees = sm.f32(sm.f32(sm.f32(t) / 0.5) * sm.f32(180 / 3.14159))
    return math.degrees(sm.f32(degrees * sm.f32(math.pi / 180)))


# ---- reading the dump ----

CALL = re.compile(r"^\d+ (\w+)\((.*)\)")


def values(args):
    return [float(v) for v in re.search(r"value = \{([^}]*)\}", args).group(1).split(",")]


def frames(dump):
    """Lists of (function, arguments), one per frame that drew anything. A frame begins at its
    glClear: the swap is not always in the trace, since a GLFW that loads libGLX itself at run
    time calls glXSwapBuffers past the tracer."""
    out, current = [], None
    for line in dump.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        if m.group(1) == "glClear":
            if current and any(name == "glDrawArrays" for name, _ in current):
                out.append(current)
            current = []
        if current is not None:
            current.append((m.group(1), m.group(2)))
    return out  # the last frame may be cut short by the exit, so it is left out


class StreamTest(ProgramTest):
    def setUp(self):
        if shutil.which("apitrace") is None:
            self.fail("apitrace is not installed: run scripts/install-deps.sh --test")
        super().setUp()

    def record(self):
        trace = os.path.join(self.tmp.name, "kestrola.trace")
        program = self.program(command_prefix=("apitrace", "trace", "--output", trace))
        # Standing frames, then a short run that stops mid-track, then standing again.
        program.first_frame()
        self.xdotool_chain(program, "key", "space", "sleep", 0.6, "key", "space")
        program.steady_picture()
        self.assertExitCode(0, program, self.end(program))
        dump = subprocess.run(["apitrace", "dump", "--color=never", trace], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True, timeout=120).stdout.decode()
        return dump, program

    def test_frames_standing_and_running(self):
        dump, program = self.record()
        faces = {name: harness.faces(name) for name in harness.MODELS}

        # The meshes, uploaded once in the order the program reads them, 16 bytes a corner:
        # each mesh's vertex array is the one bound as its buffer is filled.
        uploads, bound = [], None
        for line in dump.splitlines():
            m = CALL.match(line)
            if m and m.group(1) == "glBindVertexArray":
                bound = int(re.search(r"array = (\d+)", m.group(2)).group(1))
            elif m and m.group(1) == "glBufferData" and "target = GL_ARRAY_BUFFER" in m.group(2):
                uploads.append((bound, int(re.search(r"size = (\d+)", m.group(2)).group(1))))
        self.assertEqual([48 * faces[name] for name in harness.MODELS], [size for _, size in uploads],
                         "the meshes uploaded, against %s" % (harness.MODELS,))
        vao_of = dict(zip(harness.MODELS, [vao for vao, _ in uploads]))
        mesh_of = {vao: name for name, vao in vao_of.items()}

        drawn = frames(dump)
        self.assertGreater(len(drawn), 3, "too few frames recorded")
        eye = sm.orbit_eye()
        travelled = 0.0
        for number, frame in enumerate(drawn):
            with self.subTest(frame=number):
                colours = [tuple(values(args)) for name, args in frame if name == "glUniform4fv"]
                matrices = [values(args) for name, args in frame if name == "glUniformMatrix4fv"]
                self.assert_matrix(column_major(ortho(-20, 20, -15, 15, -20, 20)), matrices[0], "projection")
                self.assert_matrix(column_major(lookat(eye)), matrices[1], "camera")

                # Every draw: the mesh bound and the model matrix uploaded just before it.
                draws, last_matrix, bound = [], None, None
                for name, args in frame[frame.index(("glUseProgram", "program = 1")):]:
                    if name == "glUniformMatrix4fv":
                        last_matrix = values(args)
                    elif name == "glBindVertexArray":
                        bound = int(re.search(r"array = (\d+)", args).group(1))
                    elif name == "glDrawArrays":
                        count = int(re.search(r"count = (\d+)", args).group(1))
                        draws.append((bound, count, last_matrix))
                # Where the train stands, read off the body's matrix; the wheels have turned
                # with it, by its z over the wheel's radius in degrees.
                body = next(k for k, (_, _, _, colour) in enumerate(sm.pieces()) if colour == sm.BODY)
                t = draws[body][2][14] if len(draws) > body else 0.0
                travelled = max(travelled, abs(t))
                pieces = sm.pieces(t, wheel_angle(t))
                self.assertEqual([mesh for _, mesh, _, _ in pieces],
                                 [mesh_of.get(vao, "vertex array %s" % vao) for vao, _, _ in draws],
                                 "the meshes the frame draws, against the scene's pieces")
                for k, ((vao, count, matrix), (part, mesh, model, _)) in enumerate(zip(draws, pieces)):
                    self.assertEqual((vao_of[mesh], 3 * faces[mesh]), (vao, count), "draw %d: %s" % (k, part))
                    self.assert_matrix(column_major(model), matrix, "draw %d (%s, %s)" % (k, part, mesh))
                want = sm.colour_uploads(pieces)
                self.assertEqual(len(want), len(colours), "the colours uploaded")
                for got, colour in zip(colours, want):
                    self.assertEqual(len(colour) + 1, len(got))
                    for g, w in zip(got, colour + (1.0,)):
                        self.assertAlmostEqual(w, g, places=6)
                self.assertEqual(len(pieces) + 2, len(matrices), "a model matrix a draw, a projection and a camera")

        self.assertGreater(travelled, 1.0, "the train never ran while it was traced")

    def assert_matrix(self, want, got, what):
        self.assertEqual(16, len(got), what)
        for i, (w, g) in enumerate(zip(want, got)):
            self.assertAlmostEqual(w, g, delta=2e-6 * max(1.0, abs(w)), msg="%s, element %d" % (what, i))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
