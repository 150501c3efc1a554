"""The video window's icon: an old television set in a wooden cabinet, seen at an angle."""

import numpy as np

import imaging

SIZE = 32
SCALE = 12

WIDTH, HEIGHT, DEPTH = 1.0, 0.74, 0.62
YAW, PITCH, DISTANCE = np.deg2rad(-30), np.deg2rad(17), 3.6
AERIAL_BASE = (0.0, HEIGHT, -DEPTH / 2)
AERIAL_TIPS = [(-0.40, HEIGHT + 0.50, -DEPTH / 2), (0.38, HEIGHT + 0.54, -DEPTH / 2)]
SHADOW = [(-WIDTH / 2 + 0.04, 0, 0.07), (WIDTH / 2 + 0.30, 0, 0.07),
          (WIDTH / 2 + 0.32, 0, -DEPTH - 0.06), (-WIDTH / 2 + 0.12, 0, -DEPTH)]


def project(points):
    """World points (x right, y up, z towards the viewer) to the image plane, y downwards."""
    p = np.atleast_2d(np.asarray(points, dtype=np.float64))
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    x, z = x * np.cos(YAW) + z * np.sin(YAW), -x * np.sin(YAW) + z * np.cos(YAW)
    y, z = y * np.cos(PITCH) - z * np.sin(PITCH), y * np.sin(PITCH) + z * np.cos(PITCH)
    return np.stack([x / (DISTANCE - z), -y / (DISTANCE - z)], axis=1)


def front(u, v):
    return (-WIDTH / 2 + u * WIDTH, HEIGHT * (1 - v), 0.0)


def side(u, v):
    return (WIDTH / 2, HEIGHT * (1 - v), -u * DEPTH)


def top(u, v):
    return (-WIDTH / 2 + u * WIDTH, HEIGHT, -v * DEPTH)


def rounded_rect(u0, v0, u1, v1, radius, steps=8):
    """Outline of a rounded rectangle in a face's (u, v) coordinates."""
    pts = []
    corners = [(u1 - radius, v0 + radius, -90), (u1 - radius, v1 - radius, 0),
               (u0 + radius, v1 - radius, 90), (u0 + radius, v0 + radius, 180)]
    for cu, cv, start in corners:
        for i in range(steps + 1):
            a = np.deg2rad(start + 90 * i / steps)
            pts.append((cu + radius * np.cos(a), cv + radius * np.sin(a) * WIDTH / HEIGHT))
    return pts


def circle(cu, cv, r, steps=24):
    return [(cu + r * np.cos(a), cv + r * np.sin(a) * WIDTH / HEIGHT)
            for a in np.linspace(0, 2 * np.pi, steps, endpoint=False)]


class Scene:
    def __init__(self):
        self.canvas = imaging.Canvas(SIZE, SCALE)
        # Fit the set, its aerial and its shadow into the icon with a small margin.
        extent = project([(-WIDTH / 2, 0, 0), (-WIDTH / 2, HEIGHT, -DEPTH)] + AERIAL_TIPS + SHADOW)
        lo, hi = extent.min(axis=0), extent.max(axis=0)
        self.scale = min((SIZE - 2.0) / (hi[0] - lo[0]), (SIZE - 1.6) / (hi[1] - lo[1]))
        self.offset = np.array([SIZE / 2, SIZE / 2]) - (lo + hi) / 2 * self.scale + [0, 0.2]

    def pixels(self, world_points):
        return [tuple(p) for p in project(world_points) * self.scale + self.offset]

    def on(self, face, uv_points):
        return self.pixels([face(u, v) for u, v in uv_points])

    def polygon(self, points, colour, opacity=1.0):
        self.canvas.fill(self.canvas.polygon_mask(points), colour, opacity)

    def line(self, points, width, colour, opacity=1.0):
        self.canvas.fill(self.canvas.line_mask(points, width), colour, opacity)


def wood(canvas, base, streak, direction):
    """Wood colour with grain streaks running along `direction` (an image-space angle)."""
    along = canvas.x * np.cos(direction) + canvas.y * np.sin(direction)
    across = -canvas.x * np.sin(direction) + canvas.y * np.cos(direction)
    grain = np.sin(across * 3.1 + 0.9 * np.sin(along * 0.5)) * 0.5 + 0.5
    grain = grain ** 3
    base, streak = np.array(base), np.array(streak)
    return base * (1 - grain[..., None]) + streak * grain[..., None]


def make(path):
    s = Scene()
    c = s.canvas
    outline = (0.22, 0.08, 0.04)
    quad = [(0, 0), (1, 0), (1, 1), (0, 1)]

    # Shadow on the floor, falling back and to the right.
    s.polygon(s.pixels(SHADOW), (0.50, 0.50, 0.52))

    front_pts, side_pts, top_pts = s.on(front, quad), s.on(side, quad), s.on(top, quad)
    front_dir = np.arctan2(front_pts[1][1] - front_pts[0][1], front_pts[1][0] - front_pts[0][0])
    side_dir = np.arctan2(side_pts[1][1] - side_pts[0][1], side_pts[1][0] - side_pts[0][0])
    s.polygon(side_pts, wood(c, (0.42, 0.16, 0.08), (0.32, 0.11, 0.05), side_dir))
    s.polygon(top_pts, wood(c, (0.74, 0.36, 0.20), (0.62, 0.27, 0.14), front_dir))
    s.polygon(front_pts, wood(c, (0.60, 0.25, 0.13), (0.49, 0.18, 0.09), front_dir))

    # Screen: a dark recess, the grey glass, and a soft reflection at its upper left.
    s.polygon(s.on(front, rounded_rect(0.06, 0.09, 0.74, 0.91, 0.09)), (0.20, 0.09, 0.05))
    glass = s.on(front, rounded_rect(0.10, 0.15, 0.70, 0.85, 0.07))
    gx0, gy0 = np.array(glass).min(axis=0)
    gx1, gy1 = np.array(glass).max(axis=0)
    t = np.clip(((c.x - gx0) / (gx1 - gx0) + (c.y - gy0) / (gy1 - gy0)) / 2, 0, 1)[..., None]
    s.polygon(glass, np.array([0.78, 0.80, 0.82]) * (1 - t) + np.array([0.46, 0.48, 0.51]) * t)
    s.polygon(s.on(front, rounded_rect(0.15, 0.20, 0.40, 0.40, 0.06)), (0.93, 0.94, 0.96), 0.55)

    # A column of small controls beside the screen: three knobs above a small grille.
    for cv in (0.22, 0.42, 0.62):
        s.polygon(s.on(front, circle(0.865, cv, 0.07)), (0.10, 0.08, 0.07))
        s.polygon(s.on(front, circle(0.855, cv - 0.02, 0.03)), (0.80, 0.78, 0.72))
    for gv in (0.76, 0.83):
        s.line(s.on(front, [(0.80, gv), (0.93, gv)]), 0.5, (0.18, 0.08, 0.04))

    # Dark edges give the cabinet its shape at this size.
    for a, b in [(0, 1), (1, 2), (2, 3), (3, 0)]:
        s.line([front_pts[a], front_pts[b]], 0.55, outline)
    s.line([side_pts[1], side_pts[2], side_pts[3]], 0.55, outline)
    s.line([top_pts[3], top_pts[2], top_pts[1]], 0.55, outline)

    # Aerial: a small base on the top and two rods spreading upwards.
    for tip in AERIAL_TIPS:
        rod = s.pixels([AERIAL_BASE, tip])
        s.line(rod, 1.25, (0.20, 0.20, 0.22))
        s.line(rod, 0.5, (0.80, 0.80, 0.84))
    bx, by = s.pixels([AERIAL_BASE])[0]
    c.fill(c.ellipse_mask(bx, by - 0.3, 2.1, 1.3) * (c.y <= by + 0.3), (0.14, 0.14, 0.16))
    c.fill(c.ellipse_mask(bx - 0.7, by - 0.9, 0.8, 0.45), (0.62, 0.62, 0.66))

    small = imaging.to_uint8(c.result())
    opaque = small[..., 3] >= 128
    palette, indices = imaging.adaptive_palette(small[..., :3], opaque, 256)
    imaging.write_ico(path, indices, palette, ~opaque, bits=8)
