"""The radio window's rose: a glowing pale-blue rose inside a blue glass sphere, among stars."""

import numpy as np
from PIL import Image

WIDTH, HEIGHT = 350, 240
SCALE = 2
SPHERE = (175.0, 119.0, 106.0)          # centre x, centre y, radius
BLOOM = (175.0, 100.0, 44.0)            # centre x, centre y, radius
SEED = 5


def blur(image, sigma):
    """Gaussian blur of an HxW or HxWxC float array (FFT, wrapping edges are far from content)."""
    h, w = image.shape[:2]
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.fftfreq(w)[None, :]
    kernel = np.exp(-2 * (np.pi * sigma) ** 2 * (fx ** 2 + fy ** 2))
    if image.ndim == 3:
        kernel = kernel[..., None]
    return np.real(np.fft.ifft2(np.fft.fft2(image, axes=(0, 1)) * kernel, axes=(0, 1)))


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def ramp(value, stops):
    """Maps 0..1 values through colour stops [(position, (r, g, b)), ...]."""
    value = np.clip(value, 0.0, 1.0)
    pos = np.array([p for p, _ in stops])
    cols = np.array([c for _, c in stops])
    return np.stack([np.interp(value, pos, cols[:, k]) for k in range(3)], axis=-1)


PETAL_COLOURS = [(0.0, (0.02, 0.05, 0.25)), (0.30, (0.12, 0.28, 0.75)),
                 (0.60, (0.45, 0.65, 0.98)), (0.85, (0.78, 0.88, 1.00)), (1.0, (0.97, 0.99, 1.00))]


def stars(x, y, rng):
    """Small blue-white points of light; a few larger ones with a soft halo."""
    light = np.zeros(x.shape + (3,))
    count = 190
    px = rng.uniform(0, WIDTH, count)
    py = rng.uniform(0, HEIGHT, count)
    strength = rng.pareto(2.2, count) * 0.35 + 0.15
    tint = rng.uniform(0, 1, count)
    for sx, sy, s, t in zip(px, py, strength, tint):
        colour = np.array([0.70 + 0.30 * t, 0.82 + 0.18 * t, 1.0])
        sigma = 0.45 + 0.25 * min(s, 2.0)
        x0, x1 = int(max(0, (sx - 8) * SCALE)), int(min(x.shape[1], (sx + 8) * SCALE))
        y0, y1 = int(max(0, (sy - 8) * SCALE)), int(min(x.shape[0], (sy + 8) * SCALE))
        d2 = (x[y0:y1, x0:x1] - sx) ** 2 + (y[y0:y1, x0:x1] - sy) ** 2
        spot = np.exp(-d2 / (2 * sigma * sigma)) * min(s, 1.6)
        if s > 1.1:
            spot += np.exp(-d2 / (2 * 9.0)) * 0.12 * s
        light[y0:y1, x0:x1] += spot[..., None] * colour
    return light


def petal_ring(r, theta, count, offset, size, wobble):
    """Coverage and brightness of one ring of petals; `size` is the ring's radius in bloom radii."""
    s = ((theta - offset) * count / (2 * np.pi)) % 1.0
    across = np.abs(s - 0.5) * 2                      # 0 mid-petal, 1 between petals
    petal = np.floor((theta - offset) * count / (2 * np.pi)) % count
    # Each petal is rounded, a little larger or smaller than its neighbours.
    edge = size * (1.0 - 0.16 * across ** 2.2) * (1.0 + wobble * np.sin(petal * 2.4 + size * 7))
    inside = r < edge
    t = np.clip(r / edge, 0, 1)
    bright = 0.24 + 0.46 * t ** 2.0 - 0.22 * across ** 4
    # The rolled lip of the petal catches the light.
    lip = np.exp(-((1 - t) * size / 0.045) ** 2)
    bright += 0.55 * lip * (1 - 0.5 * across ** 2)
    return inside, edge, np.clip(bright, 0, 1)


def bloom(x, y):
    """Brightness (0..1) and coverage of the rose head, seen a little from above."""
    cx, cy, radius = BLOOM
    u = (x - cx) / radius
    v = (y - cy) / (radius * 0.80)
    r = np.hypot(u, v)
    theta = np.arctan2(v, u)
    coverage = np.zeros(x.shape)
    bright = np.zeros(x.shape)
    rings = [(5, 0.30, 1.00, 0.05), (5, 0.93, 0.82, 0.06), (5, 0.10, 0.64, 0.07),
             (4, 1.40, 0.48, 0.08), (3, 2.50, 0.34, 0.08)]
    inner_sizes = [size for _, _, size, _ in rings[1:]] + [0.22]
    for (count, offset, size, wobble), inner in zip(rings, inner_sizes):
        inside, edge, b = petal_ring(r, theta, count, offset, size, wobble)
        # The next ring in casts a soft shadow just outside its own edge.
        shadow = np.exp(-np.clip(r - inner, 0, None) / 0.06)
        b = b * (1 - 0.65 * shadow)
        coverage = np.where(inside, 1.0, coverage)
        bright = np.where(inside, b, bright)
    # The tight spiral at the heart of the rose.
    core = r < 0.22
    phase = (theta / (2 * np.pi) + r * 5.5) % 1.0
    core_b = 0.12 + 0.75 * phase ** 3
    bright = np.where(core, core_b, bright)
    return np.clip(bright, 0, 1), coverage


def stem_and_leaves(x, y):
    """Brightness and coverage of the stem and two leaves under the bloom."""
    cx, cy, radius = BLOOM
    coverage = np.zeros(x.shape)
    bright = np.zeros(x.shape)
    # Stem: a gently curved line from under the bloom to the lower part of the sphere.
    t = np.linspace(0, 1, 120)
    sx = cx + 3 + 9 * np.sin(t * np.pi * 0.9) - 6 * t
    sy = cy + radius * 0.6 + t * (SPHERE[1] + SPHERE[2] * 0.80 - cy - radius * 0.6)
    for px, py in zip(sx, sy):
        d = np.hypot(x - px, y - py)
        hit = d < 2.6
        coverage[hit] = 1.0
        bright[hit] = np.maximum(bright[hit], 0.30 + 0.35 * (1 - d[hit] / 2.6))
    for (lx, ly, angle, length, width) in [(cx + 24, cy + 74, -0.55, 36, 13), (cx - 19, cy + 95, 3.6, 31, 12)]:
        u = (x - lx) * np.cos(angle) + (y - ly) * np.sin(angle)
        w = -(x - lx) * np.sin(angle) + (y - ly) * np.cos(angle)
        along = u / (length / 2)
        half = width / 2 * np.sqrt(np.clip(1 - along ** 2, 0, None)) * (1 - 0.25 * along)
        leaf = np.abs(w) < half
        vein = np.abs(w) < 0.7
        b = 0.28 + 0.28 * (1 - np.abs(w) / np.maximum(half, 1e-6)) + 0.2 * vein
        coverage = np.where(leaf, 1.0, coverage)
        bright = np.where(leaf, b, bright)
    return bright, coverage


def render():
    rng = np.random.default_rng(SEED)
    yy, xx = np.mgrid[0:HEIGHT * SCALE, 0:WIDTH * SCALE]
    x = (xx + 0.5) / SCALE
    y = (yy + 0.5) / SCALE
    scx, scy, sr = SPHERE
    dr = np.hypot(x - scx, y - scy) / sr
    in_sphere = smoothstep(1.0 + 0.6 / sr, 1.0 - 0.6 / sr, dr)

    sky = stars(x, y, rng)
    image = sky * (1 - 0.75 * in_sphere[..., None])

    # Blue glass: deep inside, brighter towards the rim where the glass is seen edge-on.
    fresnel = np.clip(dr, 0, 1) ** 4
    glass = ramp(0.12 + 0.75 * fresnel, [(0.0, (0.0, 0.02, 0.10)), (0.3, (0.02, 0.08, 0.30)),
                                         (0.7, (0.08, 0.24, 0.70)), (1.0, (0.35, 0.60, 1.00))])
    image += glass * in_sphere[..., None]
    # Light gathered at the bottom of the sphere.
    caustic = np.exp(-(((x - scx) / 52) ** 2 + ((y - (scy + sr * 0.72)) / 16) ** 2))
    image += caustic[..., None] * np.array([0.10, 0.30, 0.75]) * 0.6 * in_sphere[..., None]

    # The rose, with its glow.
    stem_b, stem_c = stem_and_leaves(x, y)
    rose_b, rose_c = bloom(x, y)
    stem_rgb = ramp(stem_b, [(0.0, (0.02, 0.08, 0.28)), (0.5, (0.14, 0.40, 0.80)), (1.0, (0.60, 0.82, 1.0))])
    rose_rgb = ramp(rose_b, PETAL_COLOURS)
    glow_source = rose_c[..., None] * (0.6 + 0.4 * rose_b[..., None]) + 0.35 * stem_c[..., None]
    glow = blur(glow_source, 9 * SCALE) * 0.9 + blur(glow_source, 28 * SCALE) * 0.9
    image += glow * np.array([0.35, 0.55, 1.0]) * in_sphere[..., None]
    image = image * (1 - stem_c[..., None]) + stem_rgb * stem_c[..., None]
    image = image * (1 - rose_c[..., None]) + rose_rgb * rose_c[..., None]
    image += blur(rose_c[..., None] * rose_b[..., None] ** 2, 2.0 * SCALE) * np.array([0.30, 0.42, 0.60])
    image += blur(rose_c[..., None], 14 * SCALE) * np.array([0.10, 0.16, 0.32])

    # Reflections on the glass: a soft window at the upper left, a sharp spark, and the rim.
    hx, hy = scx - sr * 0.42, scy - sr * 0.50
    a = np.deg2rad(-38)
    hu = ((x - hx) * np.cos(a) + (y - hy) * np.sin(a)) / (sr * 0.34)
    hv = (-(x - hx) * np.sin(a) + (y - hy) * np.cos(a)) / (sr * 0.17)
    window = smoothstep(1.0, 0.2, np.hypot(hu, hv)) * 0.55
    image += window[..., None] * np.array([0.85, 0.92, 1.0]) * in_sphere[..., None]
    spark = np.exp(-((x - (hx - 6)) ** 2 + (y - (hy - 3)) ** 2) / (2 * 2.2 ** 2))
    image += spark[..., None] * 0.9
    crescent = np.exp(-((dr - 0.93) / 0.035) ** 2) * smoothstep(0.1, 0.8, ((x - scx) + (y - scy)) / sr)
    image += crescent[..., None] * np.array([0.30, 0.55, 1.0]) * 0.7
    rim = np.exp(-((dr - 1.0) * sr / 1.1) ** 2)
    image += rim[..., None] * np.array([0.25, 0.45, 0.95]) * 0.8
    halo = np.exp(-np.clip(dr - 1.0, 0, None) * sr / 6) * (dr > 1.0)
    image += halo[..., None] * np.array([0.02, 0.06, 0.20])

    # Tone map softly so highlights bloom to white instead of clipping hard.
    image = 1 - np.exp(-image * 1.25)
    small = image.reshape(HEIGHT, SCALE, WIDTH, SCALE, 3).mean(axis=(1, 3))
    return (np.clip(small, 0, 1) * 255 + 0.5).astype(np.uint8)


def make(path):
    Image.fromarray(render(), "RGB").save(path, format="JPEG", quality=92, subsampling=0, optimize=True)
