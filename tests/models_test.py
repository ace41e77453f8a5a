#!/usr/bin/env python3
"""The shipped meshes: closed, wound counter-clockwise from outside, unit outward
normals, texture coordinates in [0, 1], and the extents the scene is laid out for."""

import math
import os
import re
import sys
import unittest

from harness import ASSETS, MODELS
from scene_model import SHAPES, cross, dot, sub

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(name):
    v, vt, vn, faces = [], [], [], []
    with open(os.path.join(REPO, "models", name + ".obj")) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "v":
                v.append(tuple(map(float, words[1:4])))
            elif words[0] == "vt":
                vt.append(tuple(map(float, words[1:3])))
            elif words[0] == "vn":
                vn.append(tuple(map(float, words[1:4])))
            elif words[0] == "f":
                assert len(words) == 4, "not a triangle: " + line
                faces.append([tuple(int(i) for i in corner.split("/")) for corner in words[1:]])
            else:
                raise AssertionError("unexpected statement: " + line)
    return v, vt, vn, faces


class ModelsTest(unittest.TestCase):
    def test_the_build_list_is_what_the_program_reads_and_ships(self):
        """The build's list of assets names what the program's own code opens (its ../
        paths), and the models folder holds those models and no others."""
        with open(os.path.join(REPO, "Kestrola.cpp")) as f:
            opened = re.findall(r'"\.\./([\w/]+\.(?:obj|vert|frag))"', f.read())
        self.assertEqual(sorted(ASSETS), sorted(opened))
        self.assertEqual(sorted(a for a in ASSETS if a.startswith("models/")),
                         sorted("models/" + name for name in os.listdir(os.path.join(REPO, "models"))))

    def test_meshes_are_closed_outward_and_well_formed(self):
        for name in MODELS:
            with self.subTest(mesh=name):
                v, vt, vn, faces = read(name)
                edges = {}
                volume = 0.0
                for face in faces:
                    for p, t, n in face:
                        self.assertTrue(1 <= p <= len(v) and 1 <= t <= len(vt) and 1 <= n <= len(vn))
                    a, b, c = (v[corner[0] - 1] for corner in face)
                    geometric = cross(sub(b, a), sub(c, a))
                    self.assertGreater(math.sqrt(dot(geometric, geometric)), 1e-9, "degenerate triangle")
                    for corner in face:
                        self.assertGreater(dot(geometric, vn[corner[2] - 1]), 0, "triangle wound clockwise")
                    volume += dot(a, cross(b, c)) / 6
                    for i in range(3):
                        edge = (face[i][0], face[(i + 1) % 3][0])
                        edges[edge] = edges.get(edge, 0) + 1
                # Closed and consistently wound: each edge once each way.
                for (p, q), count in edges.items():
                    self.assertEqual(1, count, "edge %d-%d used %d times one way" % (p, q, count))
                    self.assertEqual(1, edges.get((q, p), 0), "edge %d-%d has no twin" % (p, q))
                self.assertGreater(volume, 0, "inside out")
                for n in vn:
                    self.assertAlmostEqual(1.0, math.sqrt(dot(n, n)), places=6)
                for t in vt:
                    self.assertTrue(0 <= t[0] <= 1 and 0 <= t[1] <= 1, t)

    def test_each_mesh_has_the_shape_the_scene_is_laid_out_for(self):
        """Each model the program reads has the shape the scene's model gives it: one
        without a shape there fails, naming it."""
        for name in MODELS:
            with self.subTest(mesh=name):
                self.assertIn(name, SHAPES, "models/%s.obj is read by the program, but tests/scene_model.py gives "
                                            "it no shape (SHAPES) to check it against" % name)
                CHECKS[SHAPES[name]](self, read(name)[0])


def box(test, v):
    """The box from -1 to 1 along each axis."""
    test.assertEqual({-1.0, 1.0}, {c for p in v for c in p})
    test.assertEqual(8, len(set(v)))


def round_solid(test, v, apex=None):
    """Its n rim vertices at each end (y -1 and 1) on the circle of radius 2 / (1 + cos(pi / n)),
    whose n-gon strays from the unit circle as far outside (at its vertices) as inside; or
    with apex, one end that point alone."""
    n = len([p for p in v if p[1] == -1.0])
    for p in v:
        if p != apex:
            test.assertEqual(1.0, abs(p[1]), "a vertex %s between the ends" % (p,))
            radius = math.hypot(p[0], p[2])
            test.assertAlmostEqual(2 / (1 + math.cos(math.pi / n)), radius, places=6)
            test.assertAlmostEqual(radius - 1, 1 - radius * math.cos(math.pi / n), places=6)
            test.assertLess(radius, 1.03, "too few sides: the outline strays 3 % or more")


def cone(test, v):
    round_solid(test, v, apex=(0.0, 1.0, 0.0))
    test.assertEqual([(0.0, 1.0, 0.0)], [p for p in v if p[1] == 1.0], "the cone's apex is at +y")


def ring(test, v):
    """In the x-z plane, its tube thin enough that a wheel, scaled by 0.3 along its axle,
    spans 0.65 +- 0.3 r within the rail (0.5 to 0.75 from the middle); its outer n-gon
    straddles the unit circle as a round solid's does."""
    r = max(abs(p[1]) for p in v)
    test.assertLess(0.65 + 0.3 * r, 0.75)
    test.assertGreater(0.65 - 0.3 * r, 0.5)
    n = len({round(math.atan2(p[2], p[0]), 6) for p in v})
    test.assertAlmostEqual(2 / (1 + math.cos(math.pi / n)), max(math.hypot(p[0], p[2]) for p in v), places=6)


CHECKS = {"box": box, "cylinder": round_solid, "cone": cone, "ring": ring}

if __name__ == "__main__":
    import harness
    sys.exit(harness.run_file(__file__))
