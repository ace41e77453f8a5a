"""What the scene must look like, worked out independently of the program.

The scene's pieces, once: every draw of a frame as its mesh, its model matrix and its
colour (pieces()). From them come the draws, colours and counts a frame's GL calls must
show, and a small ray caster over the pieces as solids of their exact size (boxes, a
cylinder, a cone), with the camera, projection and depth range the views specify. It
tells the colour a pixel must show, or None where only a wheel (a torus with spokes,
whose rings and spokes are a pixel or two across) could be in front.
"""

import functools
import math
import os
import struct

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def assets():
    """What the program reads, from the build's list: paths from the folder above the one
    it runs in, in the order it reads them."""
    with open(os.path.join(REPO, "packaging", "assets.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


ASSETS = assets()
MODELS = tuple(os.path.basename(a)[:-len(".obj")] for a in ASSETS if a.endswith(".obj"))

WHITE = (1.0, 1.0, 1.0)
TIES = (0.8, 0.3, 0.3)
RAIL = (0.5, 0.5, 0.5)
BODY = (1.0, 0.0, 0.0)
CAB = (0.0, 1.0, 0.0)
STACK = (1.0, 1.0, 0.0)
WHEEL = (0.0, 0.0, 0.0)
BOTTOM = (1.0, 0.0, 1.0)
MIDDLE = (0.0, 1.0, 0.0)
TOP = (0.5, 0.5, 1.0)

NAMES = {TIES: "tie", RAIL: "rail", BODY: "body", CAB: "cab or middle block", STACK: "smoke stack",
         BOTTOM: "bottom block", TOP: "top block", WHITE: "background"}


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n)


def f32(x):
    """Rounds to single precision, as the program stores every scene value."""
    return struct.unpack("f", struct.pack("f", x))[0]


def orbit_eye(azimuth=45.0, elevation=54.7, radius=3.46):
    az, el, r = f32(azimuth), f32(elevation), f32(radius)
    k = math.pi / 180.0
    return (r * math.sin(k * az) * math.sin(k * el), r * math.cos(k * el), r * math.cos(k * az) * math.sin(k * el))


# ---- the scene's transforms, 4 x 4 matrices as lists of rows, in double precision ----

def mul(a, b):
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


def apply(m, p):
    return tuple(sum(m[i][j] * (p + (1,))[j] for j in range(4)) for i in range(3))


def pieces(train_z=0.0, wheel_ang=0.0):
    """Every draw of a frame, in drawing order: (part, mesh, model matrix, colour). The
    track's 21 ties and two rails; the train's body, cab, smoke stack and the cone upside
    down on it, on the train's z; six wheels, each a ring upright across the track and
    three spokes, turned by wheel_ang (degrees; the first ring too); the three blocks."""
    t = train_z
    out = [("track", "cube", chain(translate(0, -0.25, i), scale(1.5, 0.125, 0.125)), TIES) for i in range(-10, 11)]
    out += [("track", "cube", chain(translate(x, -0.125, 0), scale(0.125, 0.125, 11)), RAIL) for x in (-0.625, 0.625)]
    base = translate(0, 0, t)
    out += [("train", "cube", chain(base, translate(0, 1.25, 0), scale(0.5, 0.75, 2)), BODY),
            ("train", "cube", chain(base, translate(0, 2.5, 1.25), scale(0.5, 0.5, 0.75)), CAB),
            ("train", "cylinder", chain(base, translate(0, 2.25, -0.75), scale(0.25, 0.5, 0.25)), STACK),
            ("train", "cone", chain(base, translate(0, 2.5, -0.75), rotate_x(180), scale(0.5, 0.5, 0.5)), STACK)]
    for n, (x, z) in enumerate([(0.65, 1.4 + t), (0.65, t - 0.1), (0.65, t - 1.4),
                                (-0.65, 1.4 + t), (-0.65, t - 0.1), (-0.65, t - 1.4)]):
        part, centre, turn = "wheel %d" % (n + 1), translate(x, 0.5, z), rotate_x(wheel_ang)
        ring = chain(centre, turn, rotate_z(90), scale(0.45, 0.3, 0.45)) if n == 0 else \
            chain(centre, rotate_z(90), scale(0.45, 0.3, 0.45))
        out.append((part, "torus", ring, WHEEL))
        out += [(part, "cube", chain(centre, turn, rotate_x(120 * i), scale(0.03, 0.45, 0.03)), WHEEL)
                for i in range(3)]
    out += [("blocks", "cube", chain(translate(0, y, -13), scale(s, s, s)), colour)
            for y, s, colour in ((2.125, 2, BOTTOM), (5.125, 1, MIDDLE), (6.625, 0.5, TOP))]
    return out


def colour_uploads(drawn):
    """The colours a frame uploads: one each time the colour changes from the draw before."""
    out = []
    for _, _, _, colour in drawn:
        if not out or out[-1] != colour:
            out.append(colour)
    return out


def unchecked_models():
    """The models the program reads that the scene's pieces draw none of, or that the ray
    model gives no shape: a test of pictures or draws cannot hold the program to them."""
    drawn = {mesh for _, mesh, _, _ in pieces()}
    return [name for name in MODELS if name not in drawn or name not in SHAPES]


@functools.lru_cache(maxsize=None)
def vertices(mesh):
    """The positions in a shipped model file."""
    with open(os.path.join(REPO, "models", mesh + ".obj")) as f:
        return [tuple(map(float, line.split()[1:4])) for line in f if line.startswith("v ")]


class Box:
    def __init__(self, centre, half, colour):
        self.lo = tuple(c - h for c, h in zip(centre, half))
        self.hi = tuple(c + h for c, h in zip(centre, half))
        self.colour = colour

    def hits(self, o, d):
        t0, t1 = -math.inf, math.inf
        for i in range(3):
            if abs(d[i]) < 1e-15:
                if o[i] < self.lo[i] or o[i] > self.hi[i]:
                    return ()
                continue
            a, b = (self.lo[i] - o[i]) / d[i], (self.hi[i] - o[i]) / d[i]
            if a > b:
                a, b = b, a
            t0, t1 = max(t0, a), min(t1, b)
            if t0 > t1:
                return ()
        return (t0, t1)


def solve_quadratic(a, b, c):
    if abs(a) < 1e-15:
        return () if abs(b) < 1e-15 else (-c / b,)
    disc = b * b - 4 * a * c
    if disc < 0:
        return ()
    r = math.sqrt(disc)
    return ((-b - r) / (2 * a), (-b + r) / (2 * a))


class Cylinder:
    """Axis along y through (x, z), radius r, from y0 to y1, with both caps."""

    def __init__(self, x, z, r, y0, y1, colour):
        self.x, self.z, self.r, self.y0, self.y1, self.colour = x, z, r, y0, y1, colour

    def hits(self, o, d):
        ox, oz = o[0] - self.x, o[2] - self.z
        out = [t for t in solve_quadratic(d[0] ** 2 + d[2] ** 2, 2 * (ox * d[0] + oz * d[2]), ox * ox + oz * oz - self.r ** 2)
               if self.y0 <= o[1] + t * d[1] <= self.y1]
        if abs(d[1]) > 1e-15:
            for y in (self.y0, self.y1):
                t = (y - o[1]) / d[1]
                if (ox + t * d[0]) ** 2 + (oz + t * d[2]) ** 2 <= self.r ** 2:
                    out.append(t)
        return out


class InvertedCone:
    """Apex at (x, y0, z) pointing down, base circle of radius r at y1, with its base."""

    def __init__(self, x, z, y0, y1, r, colour):
        self.x, self.z, self.y0, self.y1, self.r, self.colour = x, z, y0, y1, r, colour
        self.slope = r / (y1 - y0)

    def hits(self, o, d):
        ox, oy, oz = o[0] - self.x, o[1] - self.y0, o[2] - self.z
        k2 = self.slope ** 2
        a = d[0] ** 2 + d[2] ** 2 - k2 * d[1] ** 2
        b = 2 * (ox * d[0] + oz * d[2] - k2 * oy * d[1])
        c = ox * ox + oz * oz - k2 * oy * oy
        out = [t for t in solve_quadratic(a, b, c) if 0 <= oy + t * d[1] <= self.y1 - self.y0]
        if abs(d[1]) > 1e-15:
            t = (self.y1 - o[1]) / d[1]
            if (ox + t * d[0]) ** 2 + (oz + t * d[2]) ** 2 <= self.r ** 2:
                out.append(t)
        return out


class Group:
    """Pieces behind one bounding box, so that rays that miss it skip them all."""

    def __init__(self, bound, pieces):
        self.bound, self.pieces = bound, pieces


def bound(points, colour=None):
    """The box around points."""
    lo = [min(p[i] for p in points) for i in range(3)]
    hi = [max(p[i] for p in points) for i in range(3)]
    return Box(tuple((a + b) / 2 for a, b in zip(lo, hi)), tuple((b - a) / 2 for a, b in zip(lo, hi)), colour)


def upright(m):
    """Whether m only scales and moves, turning at most by a half-turn about x: what every
    piece the ray model draws as a solid is placed by."""
    return all(abs(m[i][j]) < 1e-12 for i in range(3) for j in range(3) if i != j)


def box_solid(m, colour):
    return bound([apply(m, (x, y, z)) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)], colour)


def cylinder_solid(m, colour):
    """The unit cylinder: radius 1 about y, from y -1 to 1."""
    x, y, z = apply(m, (0, 0, 0))
    assert abs(abs(m[0][0]) - abs(m[2][2])) < 1e-12, "a cylinder scaled unevenly across"
    return Cylinder(x, z, abs(m[0][0]), y - abs(m[1][1]), y + abs(m[1][1]), colour)


def cone_solid(m, colour):
    """The unit cone, apex at y 1 above a base of radius 1 at y -1: here turned upside down."""
    x, y, z = apply(m, (0, 0, 0))
    assert m[1][1] < 0, "the ray model draws the cone upside down only"
    return InvertedCone(x, z, y + m[1][1], y - m[1][1], abs(m[0][0]), colour)


# Each model's shape: a box from -1 to 1, a cylinder or a cone about y from -1 to 1 of
# radius 1 (the cone's apex at +y), or a ring in the x-z plane (models_test holds the
# shipped meshes to them), and the solid the ray model draws for each; a ring is a
# wheel's, which it does not model.
SHAPES = {"cube": "box", "cylinder": "cylinder", "cone": "cone", "torus": "ring"}
SOLIDS = {"box": box_solid, "cylinder": cylinder_solid, "cone": cone_solid, "ring": None}


def turned_corners(mesh, m):
    """Two corners of the box around a piece turned by any angle about the x axis through
    its own origin, as a wheel's ring and spokes turn about their axle."""
    o = apply(m, (0, 0, 0))
    points = [apply(m, v) for v in vertices(mesh)]
    r = max(math.hypot(p[1] - o[1], p[2] - o[2]) for p in points)
    return [(min(p[0] for p in points), o[1] - r, o[2] - r), (max(p[0] for p in points), o[1] + r, o[2] + r)]


@functools.lru_cache(maxsize=None)
def scene(train_z=0.0, missing=()):
    """The pieces as solids, a group to each part; a mesh named in missing draws nothing
    (its file could not be read). A wheel's ring and spokes are one box the ray model does
    not colour."""
    parts = {}
    for part, mesh, m, colour in pieces(f32(train_z)):
        if mesh not in missing:
            parts.setdefault(part, []).append((mesh, m, colour))
    out = []
    for part, drawn in parts.items():
        modelled = [colour != WHEEL and upright(m) and SOLIDS[SHAPES[mesh]] is not None for mesh, m, colour in drawn]
        solids = [SOLIDS[SHAPES[mesh]](m, colour) for (mesh, m, colour), solid in zip(drawn, modelled) if solid]
        corners = [c for (mesh, m, _), solid in zip(drawn, modelled) if not solid for c in turned_corners(mesh, m)]
        if corners:
            solids.append(bound(corners))
        out.append(Group(bound([c for solid in solids for c in corners_of(solid)]), solids) if len(solids) > 1
                   else solids[0])
    return out


def corners_of(solid):
    """Two opposite corners of the box around a solid (a box, or a round solid about y)."""
    if isinstance(solid, Box):
        return [solid.lo, solid.hi]
    return [(solid.x - solid.r, solid.y0, solid.z - solid.r), (solid.x + solid.r, solid.y1, solid.z + solid.r)]


class View:
    """The orthographic orbit view (cab=False) or the perspective cab view, for a framebuffer."""

    def __init__(self, width, height, cab=False, eye=None, train_z=0.0, missing=()):
        unchecked = unchecked_models()
        assert not unchecked, ("the program reads %s (packaging/assets.txt), but the scene's model in "
                               "tests/scene_model.py draws no piece of it: its pictures cannot be checked"
                               % ", ".join("models/%s.obj" % name for name in unchecked))
        self.width, self.height, self.cab = width, height, cab
        xratio, yratio = 1.0, 1.0
        if width <= height:
            yratio = height / width
        else:
            xratio = width / height
        self.pieces = scene(train_z, missing)
        self.train_z, self.settled = train_z, {}
        if cab:
            c = f32(1.25 + f32(train_z))
            self.eye = (0.0, 2.5, c)
            self.f, self.s, self.u = (0.0, 0.0, -1.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)
            self.half_x, self.half_y = xratio, yratio  # at depth 1
            self.near, self.far = 1.0, 20.0
        else:
            self.eye = eye if eye is not None else orbit_eye()
            self.f = unit(sub((0, 0, 0), self.eye))
            self.s = unit(cross(self.f, (0, 1, 0)))
            self.u = cross(self.s, self.f)
            self.half_x, self.half_y = 15 * xratio, 15 * yratio
            self.near, self.far = -20.0, 20.0

    def project(self, p):
        """Pixel (column, row from the top) where world point p appears."""
        v = sub(p, self.eye)
        x, y, depth = dot(v, self.s), dot(v, self.u), dot(v, self.f)
        if self.cab:
            x, y = x / depth, y / depth
        return ((x / self.half_x + 1) / 2 * self.width, (1 - y / self.half_y) / 2 * self.height)

    def ray(self, px, py):
        nx = (px + 0.5) / self.width * 2 - 1
        ny = 1 - (py + 0.5) / self.height * 2
        x, y = nx * self.half_x, ny * self.half_y
        if self.cab:
            d = tuple(self.f[i] + x * self.s[i] + y * self.u[i] for i in range(3))
            return self.eye, d  # d's component along f is 1, so t is the depth
        o = tuple(self.eye[i] + x * self.s[i] + y * self.u[i] for i in range(3))
        return o, self.f

    def colour_at(self, px, py):
        o, d = self.ray(px, py)
        best_t, best = math.inf, WHITE

        def consider(piece):
            nonlocal best_t, best
            for t in sorted(piece.hits(o, d)):
                if self.near <= t <= self.far:
                    if t < best_t:
                        best_t, best = t, piece.colour
                    break

        for piece in self.pieces:
            if isinstance(piece, Group):
                if piece.bound.hits(o, d):
                    for p in piece.pieces:
                        consider(p)
            else:
                consider(piece)
        return best

    def describe(self):
        if self.cab:
            return "the cab view at %dx%d, train at z %.2f" % (self.width, self.height, self.train_z)
        return "the orbit view at %dx%d from eye (%.3f, %.3f, %.3f), train at z %.2f" % (
            (self.width, self.height) + tuple(self.eye) + (self.train_z,))

    def settled_colour(self, px, py):
        """The colour at a pixel whose neighbours must show the same: None near edges.
        Remembered, since a test that waits for a picture asks again for every take."""
        if (px, py) not in self.settled:
            self.settled[px, py] = self.work_out_settled(px, py)
        return self.settled[px, py]

    def work_out_settled(self, px, py):
        c = self.colour_at(px, py)
        if c is None:
            return None
        for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (1, 1), (-1, 1), (1, -1)):
            x, y = px + dx, py + dy
            if 0 <= x < self.width and 0 <= y < self.height and self.colour_at(x, y) != c:
                return None
        return c


# Points on faces that the start view and the cab view show, with the colour each must have.
START_PROBES = [
    ((0.0, 2.125, -11.0), BOTTOM),   # bottom block, face towards the track
    ((2.0, 2.125, -13.0), BOTTOM),   # bottom block, side
    ((0.0, 5.125, -12.0), MIDDLE),      # middle block, front
    ((0.0, 7.125, -13.0), TOP),         # top block, top
    ((0.5, 1.6, -1.0), BODY),           # body, side above the wheels
    ((0.0, 2.0, -1.5), BODY),           # body, top ahead of the stack
    ((0.5, 2.5, 1.25), CAB),            # cab, side
    ((0.0, 3.0, 1.25), CAB),            # cab, top
    ((1.25, -0.125, 6.0), TIES),        # a tie's top, outside the rails
    ((0.625, 0.0, 8.5), RAIL),          # a rail's top between ties
    ((0.0, -0.125, 9.5), WHITE),        # between two ties, inside the rails: the ground is bare
    ((10.0, 0.0, 10.0), WHITE),         # background
]

CAB_PROBES = [
    ((0.0, 2.25, -0.5), STACK),    # the smoke stack, straight ahead
    ((0.0, 2.9, -0.3), STACK),     # the cone on it
    ((0.3, 2.0, -1.0), BODY),      # the body's top below the eye
    ((0.0, 14.0, -18.0), WHITE),   # sky
]
