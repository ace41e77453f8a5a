#!/usr/bin/env python3
"""Writes the four meshes of the scene into models/: cube, cylinder, cone, torus.

Every mesh fills the box from -1 to 1 on each axis, centred on the origin: the cube
with edge 2; the cylinder and the cone with their axes along y (the cone's apex at +y);
the torus lying in the x-z plane around the y axis with outer radius 1. A round mesh
straddles its true circles (see below), so its vertices lie a little outside them and
its edges a little inside, by less than half a pixel on the screen. Meshes are
closed, wound counter-clockwise seen from outside, with unit outward normals and
texture coordinates in [0, 1]. Only triangles are written, every corner as v/vt/vn.

Level of detail: the fewest sides for which a round silhouette stays within half a
pixel of the true circle in a 1920 x 1080 framebuffer in both views. The best n-gon for
that straddles the circle: its vertices lie at r * 2 / (1 + cos(pi / n)), its edge
midpoints as far inside, so it strays by r (1 - c) / (1 + c) with c = cos(pi / n) either
way, and n = ceil(pi / acos((1 - e) / (1 + e))) for e = 0.5 / r, r in pixels. The
shorter side, 1080 pixels, spans:
  orbit view: 30 world units (orthographic, whatever the orbit radius): 36 px per unit;
  cab view:   2 units at depth 1 (frustum -1..1 at near 1): 540 / d px per unit at depth d.
Circles, taking each at the nearest depth any of its points can have (a bound: a circle
seen obliquely strays less):
  smoke stack (cylinder), radius 0.25: orbit 9 px; cab: its axis lies 2 ahead of the
      eye, nearest point at depth 1.75: 0.25 * 540 / 1.75 = 77.1 px           -> n = 20
  cone, base radius 0.5: orbit 18 px; cab: axis at depth 2, nearest point at depth
      1.5: 0.5 * 540 / 1.5 = 180 px                                           -> n = 30
  wheel (torus): hidden by the body in the cab view: a ray from the eye (0, 2.5) to a
      ring point (|x| <= 0.71, y <= 0.95) crosses the body's top at |x| <= 0.71/3 < 0.5,
      and a point inside the 1080p frustum (depth >= y drop 1.55) leaves the body at
      depth >= 0.77 * 1.55 > 1, past the near plane, so the body is drawn in front of it.
      Orbit view only: outer radius 0.45 -> 16.2 px, straddled               -> n = 10
      tube, radius 0.2 of the mesh, 0.09 across the ring -> 3.24 px, inscribed with
      an even count so that rings of vertices lie on the outer and inner circles,
      where the wheel's face-on silhouette is: 3.24 (1 - cos(pi / n)) <= 0.5  -> n = 6
The tube radius 0.2 keeps a wheel over its rail and clear of the body: the ring stands
at |x| = 0.65 with half-thickness 0.3 * 0.2 = 0.06, so it spans 0.59 to 0.71, inside the
rail's 0.5 to 0.75 and outside the body's side at 0.5.

Run from anywhere: python3 tools/make_models.py
"""

import math
import os

PIXELS_SHORT_SIDE = 1080
ORBIT_PX_PER_UNIT = PIXELS_SHORT_SIDE / 30.0
CAB_PX_PER_UNIT_AT_1 = PIXELS_SHORT_SIDE / 2.0


def straddled_sides(radius_px):
    e = 0.5 / radius_px
    return math.ceil(math.pi / math.acos((1 - e) / (1 + e)))


def inscribed_even_sides(radius_px):
    n = math.ceil(math.pi / math.acos(1.0 - 0.5 / radius_px))
    return n + n % 2


def straddle(sides):
    """Vertex radius of an n-gon straddling the unit circle."""
    return 2.0 / (1.0 + math.cos(math.pi / sides))


def pixels(world_radius, nearest_cab_depth=None):
    px = world_radius * ORBIT_PX_PER_UNIT
    if nearest_cab_depth is not None:
        px = max(px, world_radius * CAB_PX_PER_UNIT_AT_1 / nearest_cab_depth)
    return px


CYLINDER_SIDES = straddled_sides(pixels(0.25, nearest_cab_depth=2.0 - 0.25))
CONE_SIDES = straddled_sides(pixels(0.5, nearest_cab_depth=2.0 - 0.5))
TUBE_RADIUS = 0.2
TORUS_MAJOR_SIDES = straddled_sides(pixels(0.45))
TORUS_MINOR_SIDES = inscribed_even_sides(pixels(0.45 * TUBE_RADIUS))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def unit(a):
    n = math.sqrt(dot(a, a))
    return tuple(x / n for x in a)


class Mesh:
    def __init__(self):
        self.v, self.vt, self.vn, self.faces = [], [], [], []
        self._index = ({}, {}, {})

    def _add(self, table, lists, value):
        key = tuple(0.0 if abs(x) < 1e-12 else round(x, 12) for x in value)
        if key not in table:
            lists.append(key)
            table[key] = len(lists)
        return table[key]

    def corner(self, position, uv, normal):
        return (self._add(self._index[0], self.v, position),
                self._add(self._index[1], self.vt, uv),
                self._add(self._index[2], self.vn, unit(normal)))

    def triangle(self, a, b, c):
        """Corners in counter-clockwise order seen from outside; checked against the normals."""
        pa, pb, pc = (self.v[k[0] - 1] for k in (a, b, c))
        face_normal = cross(sub(pb, pa), sub(pc, pa))
        mean_normal = [sum(self.vn[k[2] - 1][i] for k in (a, b, c)) for i in range(3)]
        assert dot(face_normal, mean_normal) > 0, "triangle wound clockwise"
        self.faces.append((a, b, c))

    def write(self, path, title):
        def num(x):
            text = "%.9g" % x
            return "0" if text in ("-0", "0") else text

        with open(path, "w") as out:
            out.write("# %s: %d triangles, written by tools/make_models.py\n" % (title, len(self.faces)))
            for p in self.v:
                out.write("v %s %s %s\n" % tuple(num(x) for x in p))
            for t in self.vt:
                out.write("vt %s %s\n" % tuple(num(x) for x in t))
            for n in self.vn:
                out.write("vn %s %s %s\n" % tuple(num(x) for x in n))
            for face in self.faces:
                out.write("f %s\n" % " ".join("%d/%d/%d" % corner for corner in face))


def ring(k, sides, radius=1.0):
    angle = 2.0 * math.pi * (k % sides) / sides
    return radius * math.cos(angle), radius * math.sin(angle)


def quad(mesh, a, b, c, d):
    mesh.triangle(a, b, c)
    mesh.triangle(a, c, d)


def cube():
    mesh = Mesh()
    # Each face: its normal and two edge directions u, v with u x v = normal.
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    for n, u, v in faces:
        corners = []
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = tuple(n[i] + su * u[i] + sv * v[i] for i in range(3))
            corners.append(mesh.corner(p, ((su + 1) / 2, (sv + 1) / 2), n))
        quad(mesh, *corners)
    return mesh


def disc_fan(mesh, sides, y, facing_up):
    """A flat cap as a fan over the rim's own vertices: sides - 2 triangles."""
    normal = (0, 1 if facing_up else -1, 0)
    rim = []
    for k in range(sides):
        c, s = ring(k, sides)
        a = straddle(sides)
        rim.append(mesh.corner((a * c, y, a * s), ((c + 1) / 2, (s + 1) / 2), normal))
    for k in range(1, sides - 1):
        if facing_up:
            mesh.triangle(rim[0], rim[k + 1], rim[k])
        else:
            mesh.triangle(rim[0], rim[k], rim[k + 1])


def cylinder(sides):
    mesh = Mesh()
    a = straddle(sides)
    for k in range(sides):
        (c0, s0), (c1, s1) = ring(k, sides), ring(k + 1, sides)
        u0, u1 = k / sides, (k + 1) / sides
        quad(mesh,
             mesh.corner((a * c0, -1, a * s0), (u0, 0), (c0, 0, s0)),
             mesh.corner((a * c0, 1, a * s0), (u0, 1), (c0, 0, s0)),
             mesh.corner((a * c1, 1, a * s1), (u1, 1), (c1, 0, s1)),
             mesh.corner((a * c1, -1, a * s1), (u1, 0), (c1, 0, s1)))
    disc_fan(mesh, sides, 1, True)
    disc_fan(mesh, sides, -1, False)
    return mesh


def cone(sides):
    mesh = Mesh()
    # Side normal of a cone of base radius a and height 2: (2 cos, a, 2 sin), normalised.
    a = straddle(sides)
    for k in range(sides):
        (c0, s0), (c1, s1) = ring(k, sides), ring(k + 1, sides)
        cm, sm = math.cos(2 * math.pi * (k + 0.5) / sides), math.sin(2 * math.pi * (k + 0.5) / sides)
        mesh.triangle(mesh.corner((a * c0, -1, a * s0), (k / sides, 0), (2 * c0, a, 2 * s0)),
                      mesh.corner((0, 1, 0), ((k + 0.5) / sides, 1), (2 * cm, a, 2 * sm)),
                      mesh.corner((a * c1, -1, a * s1), ((k + 1) / sides, 0), (2 * c1, a, 2 * s1)))
    disc_fan(mesh, sides, -1, False)
    return mesh


def torus(major_sides, minor_sides, tube):
    mesh = Mesh()
    middle = 1.0 - tube

    def corner(i, j):
        cp, sp = ring(i, major_sides, straddle(major_sides))
        cq, sq = ring(j, minor_sides)
        position = ((middle + tube * cq) * cp, tube * sq, (middle + tube * cq) * sp)
        normal = (cq * cp, sq * straddle(major_sides), cq * sp)  # the stretch in x-z tilts it
        return mesh.corner(position, (i / major_sides, j / minor_sides), normal)

    for i in range(major_sides):
        for j in range(minor_sides):
            quad(mesh, corner(i, j), corner(i, j + 1), corner(i + 1, j + 1), corner(i + 1, j))
    return mesh


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "models")
    os.makedirs(out_dir, exist_ok=True)
    meshes = {
        "cube": (cube(), "cube of edge 2"),
        "cylinder": (cylinder(CYLINDER_SIDES), "cylinder, radius 1, y from -1 to 1, %d sides" % CYLINDER_SIDES),
        "cone": (cone(CONE_SIDES), "cone, base radius 1 at y = -1, apex at y = 1, %d sides" % CONE_SIDES),
        "torus": (torus(TORUS_MAJOR_SIDES, TORUS_MINOR_SIDES, TUBE_RADIUS),
                  "torus in the x-z plane, outer radius 1, tube radius %g, %d x %d sides"
                  % (TUBE_RADIUS, TORUS_MAJOR_SIDES, TORUS_MINOR_SIDES)),
    }
    for name, (mesh, title) in meshes.items():
        mesh.write(os.path.join(out_dir, name + ".obj"), title)
        print("models/%s.obj: %d triangles" % (name, len(mesh.faces)))


if __name__ == "__main__":
    main()
