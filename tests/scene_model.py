"""What the scene must look like, worked out independently of the program.

A small ray caster over the scene's pieces as solids of their exact size (boxes,
a cylinder, a cone), with the camera, projection and depth range the views specify.
It tells the colour a pixel must show, or None where only a wheel (a torus with spokes,
not modelled here) could be in front.
"""

import math
import struct

WHITE = (1.0, 1.0, 1.0)
TIES = (0.8, 0.3, 0.3)
RAIL = (0.5, 0.5, 0.5)
BODY = (1.0, 0.0, 0.0)
CAB = (0.0, 1.0, 0.0)
STACK = (1.0, 1.0, 0.0)
BOTTOM = (1.0, 0.0, 1.0)
MIDDLE = (0.0, 1.0, 0.0)
TOP = (0.5, 0.5, 1.0)
WHEEL = None  # not modelled: pixels it could cover are not probed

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


def scene(train_z=0.0, missing=()):
    """The pieces; a mesh named in missing draws nothing (its file could not be read)."""
    t = f32(train_z)
    ties = [Box((0, -0.25, i), (1.5, 0.125, 0.125), TIES) for i in range(-10, 11)]
    rails = [Box((x, -0.125, 0), (0.125, 0.125, 11), RAIL) for x in (-0.625, 0.625)]
    track = Group(Box((0, -0.1875, 0), (1.5, 0.1875, 11), None), ties + rails)
    train = [
        Box((0, 1.25, t), (0.5, 0.75, 2), BODY),
        Box((0, 2.5, t + 1.25), (0.5, 0.5, 0.75), CAB),
        Cylinder(0, t - 0.75, 0.25, 1.75, 2.75, STACK),
        InvertedCone(0, t - 0.75, 2.0, 3.0, 0.5, STACK),
    ]
    # A ring spans 0.59 to 0.71 across, 0.05 to 0.95 up and 0.45 along the track either side.
    wheels = [Box((x, 0.5, z), (0.065, 0.455, 0.455), WHEEL)
              for x in (0.65, -0.65) for z in (t + 1.4, t - 0.1, t - 1.4)]
    blocks = [Box((0, 2.125, -13), (2, 2, 2), BOTTOM), Box((0, 5.125, -13), (1, 1, 1), MIDDLE),
              Box((0, 6.625, -13), (0.5, 0.5, 0.5), TOP)]
    if "cube" in missing:
        # Ties, rails, body, cab, blocks and spokes go; the rings stay, and the stack shows whole.
        return [p for p in train if not isinstance(p, Box)] + wheels
    return [track] + train + wheels + blocks


class View:
    """The orthographic orbit view (cab=False) or the perspective cab view, for a framebuffer."""

    def __init__(self, width, height, cab=False, eye=None, train_z=0.0, missing=()):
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
