"""The album window's icon: a loudspeaker seen from the front in a square wooden cabinet."""

import numpy as np

import imaging

SIZE = 32
SCALE = 16  # supersampling factor; shapes are described in icon pixels


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def band(r, inner, outer, soft):
    return smoothstep(inner - soft, inner + soft, r) * (1.0 - smoothstep(outer - soft, outer + soft, r))


def render():
    n = SIZE * SCALE
    y, x = (np.mgrid[0:n, 0:n] + 0.5) / SCALE
    soft = 0.6 / SCALE * 4

    # Wood: orange-brown with wavy grain running across, lighter towards the top left.
    grain = np.sin((y + 1.3 * np.sin(x * 0.45) + 0.6 * np.sin(x * 1.7 + y * 0.3)) * 2.1)
    grain = 0.5 + 0.5 * grain
    base = np.array([0.80, 0.46, 0.18])
    dark = np.array([0.56, 0.29, 0.10])
    wood = base[None, None, :] * (1 - 0.35 * grain[..., None]) + dark * 0.35 * grain[..., None]
    wood *= (1.06 - 0.10 * (x + y) / (2 * SIZE))[..., None]
    rgb = wood.copy()

    # Bevelled frame: light on the top and left edges, dark on the bottom and right, then an outline.
    edge = np.minimum.reduce([x, y, SIZE - x, SIZE - y])
    bevel = edge < 1.6
    light_side = x + y < SIZE
    rgb[bevel & light_side] = rgb[bevel & light_side] * 0.6 + np.array([1.0, 0.78, 0.5]) * 0.4
    rgb[bevel & ~light_side] *= 0.62
    rgb[edge < 0.55] = [0.30, 0.14, 0.04]

    c = SIZE / 2
    dx, dy = x - c, y - c
    r = np.hypot(dx, dy)
    # Light comes from the upper left; `facing` is +1 on that side of a ring, -1 opposite.
    facing = -(dx + dy) / np.maximum(r, 1e-6) / np.sqrt(2)

    def paint(mask, colour):
        nonlocal rgb
        m = np.clip(mask, 0, 1)[..., None]
        rgb = rgb * (1 - m) + colour * m

    # Dark baffle ring the speaker sits in, with a shadow falling to the lower right.
    shadow = band(np.hypot(dx - 0.7, dy - 0.7), 0, 13.2, soft * 3)
    paint(shadow * 0.55, np.array([0.18, 0.09, 0.03]))
    paint(band(r, 0, 12.6, soft), np.array([0.12, 0.12, 0.13]))
    # Light outer rim of the frame.
    rim_shade = (0.78 + 0.22 * facing)[..., None]
    paint(band(r, 11.4, 12.3, soft), np.array([0.86, 0.86, 0.88]) * rim_shade)
    # The surround: a rolled rubber ring, lit on its upper-left flank.
    roll = np.clip((r - 9.1) / (11.4 - 9.1), 0, 1)
    roll_light = 0.55 + 0.35 * np.cos((roll - 0.5) * np.pi) * (0.6 + 0.4 * facing)
    paint(band(r, 9.1, 11.4, soft), np.array([0.62, 0.62, 0.65]) * roll_light[..., None])
    # Light rim at the cone's edge.
    paint(band(r, 8.5, 9.3, soft), np.array([0.93, 0.93, 0.95]) * (0.85 + 0.15 * facing)[..., None])
    # The cone: grey, darker towards the centre, lit from the upper left.
    depth = np.clip((r - 3.4) / (8.5 - 3.4), 0, 1)
    cone = (0.38 + 0.30 * depth) * (0.82 + 0.18 * -facing * (1 - depth) + 0.12 * facing * depth)
    paint(band(r, 3.2, 8.5, soft), np.stack([cone, cone, cone * 1.04], axis=-1))
    # A faint ridge halfway down the cone.
    paint(band(r, 5.9, 6.4, soft) * 0.5, np.array([0.80, 0.80, 0.83]))
    # Black dust cap with a small highlight.
    paint(band(r, 0, 3.4, soft), np.array([0.03, 0.03, 0.04]))
    paint(band(np.hypot(dx + 1.2, dy + 1.2), 0, 0.9, soft) * 0.6, np.array([0.55, 0.55, 0.6]))

    # Screw heads in the four corners: dark domes, lit at the upper left, with a slot.
    for sx, sy in [(3.5, 3.5), (SIZE - 3.5, 3.5), (3.5, SIZE - 3.5), (SIZE - 3.5, SIZE - 3.5)]:
        rr = np.hypot(x - sx, y - sy)
        lit = np.clip(1 - np.hypot(x - sx + 0.7, y - sy + 0.7) / 1.4, 0, 1)
        paint(band(rr, 0, 2.0, soft), np.array([0.20, 0.16, 0.13]) + 0.28 * lit[..., None])
        slot = (np.abs((x - sx) - (y - sy)) < 0.35) & (rr < 1.6)
        paint(slot * 1.0, np.array([0.04, 0.03, 0.02]))

    rgba = np.dstack([np.clip(rgb, 0, 1), np.ones((n, n))])
    return imaging.downsample(rgba, SIZE)


def make(path):
    small = imaging.to_uint8(render())
    rgb = small[..., :3]
    opaque = np.ones(rgb.shape[:2], dtype=bool)
    palette, indices = imaging.adaptive_palette(rgb, opaque, 256)
    imaging.write_ico(path, indices, palette, ~opaque, bits=8)
