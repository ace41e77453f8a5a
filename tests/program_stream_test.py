#!/usr/bin/env python3
"""The GL call stream of the real program, recorded with apitrace, against the scene
worked out here: 54 draws a frame, the nine colours in order, the start projection and
camera, and every piece's model matrix."""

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


# ---- the scene's transforms, worked out in double precision ----

def mul(a, b):
    """a x b for 4 x 4 matrices as lists of rows."""
    return [[sum(a[i][n] * b[n][j] for n in range(4)) for j in range(4)] for i in range(4)]


def translate(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def scale(x, y, z):
    return [[x, 0, 0, 0], [0, y, 0, 0], [0, 0, z, 0], [0, 0, 0, 1]]


def rotate_x(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def rotate_z(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def chain(*ms):
    out = ms[0]
    for m in ms[1:]:
        out = mul(out, m)
    return out


def column_major(m):
    return [m[r][c] for c in range(4) for r in range(4)]


def expected_pieces(t=0.0, wheel_ang=0.0):
    """(mesh, model matrix) for every draw of a frame, in drawing order."""
    pieces = [("cube", chain(translate(0, -0.25, i), scale(1.5, 0.125, 0.125))) for i in range(-10, 11)]
    pieces += [("cube", chain(translate(x, -0.125, 0), scale(0.125, 0.125, 11))) for x in (-0.625, 0.625)]
    base = translate(0, 0, t)
    pieces += [("cube", chain(base, translate(0, 1.25, 0), scale(0.5, 0.75, 2))),
               ("cube", chain(base, translate(0, 2.5, 1.25), scale(0.5, 0.5, 0.75))),
               ("cylinder", chain(base, translate(0, 2.25, -0.75), scale(0.25, 0.5, 0.25))),
               ("cone", chain(base, translate(0, 2.5, -0.75), rotate_x(180), scale(0.5, 0.5, 0.5)))]
    for n, (x, z) in enumerate([(0.65, 1.4 + t), (0.65, t - 0.1), (0.65, t - 1.4),
                                (-0.65, 1.4 + t), (-0.65, t - 0.1), (-0.65, t - 1.4)]):
        centre = translate(x, 0.5, z)
        turn = rotate_x(wheel_ang)
        ring = chain(centre, turn, rotate_z(90), scale(0.45, 0.3, 0.45)) if n == 0 else \
            chain(centre, rotate_z(90), scale(0.45, 0.3, 0.45))
        pieces.append(("torus", ring))
        pieces += [("cube", chain(centre, turn, rotate_x(120 * i), scale(0.03, 0.45, 0.03))) for i in range(3)]
    pieces += [("cube", chain(translate(0, y, -13), scale(s, s, s))) for y, s in ((2.125, 2), (5.125, 1), (6.625, 0.5))]
    return pieces


def ortho(l, r, b, t, n, f):
    return [[2 / (r - l), 0, 0, (l + r) / (l - r)], [0, 2 / (t - b), 0, (b + t) / (b - t)],
            [0, 0, 2 / (n - f), (n + f) / (n - f)], [0, 0, 0, 1]]


def lookat(eye):
    f = sm.unit(sm.sub((0, 0, 0), eye))
    s = sm.unit(sm.cross(f, (0, 1, 0)))
    u = sm.cross(s, f)
    rot = [[s[0], s[1], s[2], 0], [u[0], u[1], u[2], 0], [-f[0], -f[1], -f[2], 0], [0, 0, 0, 1]]
    return mul(rot, translate(-eye[0], -eye[1], -eye[2]))


def wheel_angle(t):
    """The wheel's turn for a train at t, in single precision as it is kept: t over the
    radius 0.5, times 180 / 3.14159; then the single-precision radians that the rotation takes."""
    degrees = sm.f32(sm.f32(sm.f32(t) / 0.5) * sm.f32(180 / 3.14159))
    return math.degrees(sm.f32(degrees * sm.f32(math.pi / 180)))


COLOURS = [sm.TIES, sm.RAIL, sm.BODY, sm.CAB, sm.STACK, (0.0, 0.0, 0.0), sm.BOTTOM, sm.MIDDLE, sm.TOP]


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

        # The meshes, uploaded once in the order cube, cone, cylinder, torus, 16 bytes a corner.
        sizes = [int(m) for m in re.findall(r"glBufferData\(target = GL_ARRAY_BUFFER, size = (\d+)", dump)]
        self.assertEqual([48 * faces[n] for n in ("cube", "cone", "cylinder", "torus")], sizes)
        arrays = [int(a) for a in re.search(r"glGenVertexArrays\(n = 4, arrays = \{([^}]*)\}", dump).group(1).split(",")]
        vao_of = dict(zip(("cube", "cylinder", "cone", "torus"), arrays))

        drawn = frames(dump)
        self.assertGreater(len(drawn), 3, "too few frames recorded")
        eye = sm.orbit_eye()
        travelled = 0.0
        for number, frame in enumerate(drawn):
            with self.subTest(frame=number):
                names = [name for name, _ in frame]
                self.assertEqual(54, names.count("glDrawArrays"))
                self.assertEqual(9, names.count("glUniform4fv"))
                self.assertEqual(56, names.count("glUniformMatrix4fv"))
                colours = [tuple(values(args)) for name, args in frame if name == "glUniform4fv"]
                for got, want in zip(colours, COLOURS):
                    self.assertEqual(len(want) + 1, len(got))
                    for g, w in zip(got, want + (1.0,)):
                        self.assertAlmostEqual(w, g, places=6)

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
                t = draws[23][2][14] if len(draws) > 23 else 0.0
                travelled = max(travelled, abs(t))
                pieces = expected_pieces(t, wheel_angle(t))
                self.assertEqual(len(pieces), len(draws))
                for k, ((vao, count, matrix), (mesh, model)) in enumerate(zip(draws, pieces)):
                    self.assertEqual((vao_of[mesh], 3 * faces[mesh]), (vao, count), "draw %d: %s" % (k, mesh))
                    self.assert_matrix(column_major(model), matrix, "draw %d (%s)" % (k, mesh))

        self.assertGreater(travelled, 1.0, "the train never ran while it was traced")

    def assert_matrix(self, want, got, what):
        self.assertEqual(16, len(got), what)
        for i, (w, g) in enumerate(zip(want, got)):
            self.assertAlmostEqual(w, g, delta=2e-6 * max(1.0, abs(w)), msg="%s, element %d" % (what, i))


if __name__ == "__main__":
    sys.exit(harness.run_file(__file__))
