"""The radio window's four corner ornaments: a silver swirl with two blue beads and edge lines.

The ornament is modelled once for the top-left corner as a height field (tubes, beads, dots)
and mirrored for the other corners before it is lit, so the light falls from the upper left
on all four.
"""

import numpy as np

import imaging

SIZE = 75
SCALE = 6
LIGHT = np.array([-1.0, -1.2, 1.6]) / np.linalg.norm([-1.0, -1.2, 1.6])

CENTRE = np.array([15.0, 15.0])
SWIRL_RADIUS = 13.0
BEAD_RADIUS = 3.8
TOP_BEAD = np.array([31.5, 3.5])
LEFT_BEAD = TOP_BEAD[::-1]
RULE_OFFSET = 3.5      # distance of the white rule from the outer edge
RULE_HALF_WIDTH = 1.55
DOT_OFFSET = 9.5       # distance of the dotted line from the outer edge
DOT_RADIUS = 1.75
DOT_SPACING = 4.0


def spiral():
    """Centre line of the swirl: from the left edge up over the top, then curling inwards."""
    t = np.linspace(0.0, 1.0, 260)
    angle = np.deg2rad(180 + 560 * t)
    radius = SWIRL_RADIUS * np.exp(-1.25 * t)
    points = CENTRE + np.stack([np.cos(angle), np.sin(angle)], axis=1) * radius[:, None]
    width = 5.8 - 3.0 * t
    return points, width


def tendril():
    """A smaller curl of the opposite hand, leaving the swirl's right side towards the inner corner."""
    t = np.linspace(0.0, 1.0, 120)
    start = CENTRE + [SWIRL_RADIUS * np.exp(-1.25 * 180 / 560), 0.0]
    centre = start + [4.0, 5.6]
    r0 = float(np.hypot(*(start - centre)))
    a0 = np.arctan2(*(start - centre)[::-1])
    angle = a0 - np.deg2rad(290) * t
    radius = r0 * (1.0 - 0.68 * t)
    points = centre + np.stack([np.cos(angle), np.sin(angle)], axis=1) * radius[:, None]
    return points, 3.6 - 1.6 * t


def tube_height(x, y, points, widths):
    """Height field of a round tube of varying half-width along a polyline."""
    h = np.zeros(x.shape)
    for (p0, p1), w in zip(zip(points[:-1], points[1:]), widths[:-1]):
        d = p1 - p0
        length2 = max(float(d @ d), 1e-12)
        t = np.clip(((x - p0[0]) * d[0] + (y - p0[1]) * d[1]) / length2, 0.0, 1.0)
        dist2 = (x - p0[0] - t * d[0]) ** 2 + (y - p0[1] - t * d[1]) ** 2
        half = w / 2
        h = np.maximum(h, np.sqrt(np.clip(1.0 - dist2 / (half * half), 0.0, None)) * half)
    return h


def sphere_height(x, y, centre, radius):
    dist2 = (x - centre[0]) ** 2 + (y - centre[1]) ** 2
    return np.sqrt(np.clip(radius * radius - dist2, 0.0, None))


def line(p0, p1, w0, w1, steps=40):
    t = np.linspace(0.0, 1.0, steps)[:, None]
    return p0 + (p1 - p0) * t, w0 + (w1 - w0) * t[:, 0]


def model(x, y):
    """Height fields of the silver parts, the white rule and the beads for the top-left corner."""
    # The tubes only reach into the corner, so only that part of the grid is measured against them.
    silver = np.zeros(x.shape)
    near = (x < 36) & (y < 36)
    points, widths = spiral()
    curl, curl_widths = tendril()
    # Tails from the swirl to the two beads: one from the top of the swirl, one down the left edge.
    top_start = CENTRE + [0.0, -SWIRL_RADIUS * np.exp(-1.25 * 90 / 560)]
    tubes = [(points, widths), (curl, curl_widths),
             line(top_start, TOP_BEAD, 4.2, 2.8), line(points[0], LEFT_BEAD, 4.2, 2.8)]
    for tube_points, tube_widths in tubes:
        silver[near] = np.maximum(silver[near], tube_height(x[near], y[near], tube_points, tube_widths))
    # The eyes of both curls end in small silver balls.
    silver = np.maximum(silver, sphere_height(x, y, points[-1], 1.9))
    silver = np.maximum(silver, sphere_height(x, y, curl[-1], 1.5))

    # Dotted lines: small silver studs running from the beads to the far ends of the edges.
    studs = np.zeros(x.shape)
    for along in np.arange(TOP_BEAD[0] + 5.0, SIZE - 1.0, DOT_SPACING):
        for centre in ((along, DOT_OFFSET), (DOT_OFFSET, along)):
            studs = np.maximum(studs, sphere_height(x, y, centre, DOT_RADIUS))
    silver = np.maximum(silver, studs)

    # White rules along the two edges, from the beads to the far ends.
    rule = np.zeros(x.shape)
    for a, b in ((x, y), (y, x)):
        sel = a >= TOP_BEAD[0]
        profile = np.clip(1.0 - ((b[sel] - RULE_OFFSET) / RULE_HALF_WIDTH) ** 2, 0, None)
        rule[sel] = np.maximum(rule[sel], np.sqrt(profile) * 0.6)

    beads = np.maximum(sphere_height(x, y, TOP_BEAD, BEAD_RADIUS),
                       sphere_height(x, y, LEFT_BEAD, BEAD_RADIUS))
    return silver, rule, beads


def oriented(field, corner):
    if "right" in corner:
        field = field[:, ::-1]
    if "bottom" in corner:
        field = field[::-1, :]
    return field


def shade(height, base, shine, ambient):
    gy, gx = np.gradient(height, 1.0 / SCALE)
    normal = np.dstack([-gx, -gy, np.ones(height.shape)])
    normal /= np.linalg.norm(normal, axis=2, keepdims=True)
    diffuse = np.clip(normal @ LIGHT, 0.0, 1.0)
    half = LIGHT + np.array([0.0, 0.0, 1.0])
    half /= np.linalg.norm(half)
    specular = np.clip(normal @ half, 0.0, 1.0) ** 24
    colour = np.array(base) * (ambient + (1 - ambient) * diffuse)[..., None]
    return colour + shine * specular[..., None]


def render(corner):
    n = SIZE * SCALE
    y, x = (np.mgrid[0:n, 0:n] + 0.5) / SCALE
    silver, rule, beads = (oriented(f, corner) for f in model(x, y))
    canvas = imaging.Canvas(SIZE, SCALE)
    canvas.fill(rule > 0, shade(rule, (0.97, 0.97, 1.0), 0.1, 0.85))
    canvas.fill(silver > 0, shade(silver, (0.72, 0.74, 0.80), 0.75, 0.30))
    canvas.fill(beads > 0, shade(beads, (0.10, 0.32, 0.95), 0.95, 0.35))
    return canvas.result()


def make(path, corner):
    small = imaging.to_uint8(render(corner))
    opaque = small[..., 3] >= 128
    # Opaque pixels must stay clear of black, the transparent colour.
    rgb = np.maximum(small[..., :3], 24)
    imaging.write_transparent_gif(path, rgb, opaque)
