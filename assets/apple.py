"""The album window's picture: a rainbow-banded apple with a leaf and a bite, in the 16-colour palette."""

import numpy as np

import imaging

SIZE = 32
SCALE = 8
GREEN, YELLOW, RED, MAGENTA, BLUE = 10, 11, 9, 13, 12


def discs(x, y, circles):
    inside = np.zeros(x.shape, dtype=bool)
    for cx, cy, r in circles:
        inside |= (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def coverage(shape):
    """Per-pixel coverage of a shape given as a function of supersampled coordinates."""
    n = SIZE * SCALE
    y, x = (np.mgrid[0:n, 0:n] + 0.5) / SCALE
    return shape(x, y).reshape(SIZE, SCALE, SIZE, SCALE).mean(axis=(1, 3))


def apple_body(x, y):
    body = discs(x, y, [(11.2, 15.6, 8.2), (20.8, 15.6, 8.2), (12.6, 22.6, 7.4),
                        (19.4, 22.6, 7.4), (16.0, 19.0, 9.6)])
    body &= ~discs(x, y, [(16.0, 5.6, 3.4), (16.0, 32.6, 2.4), (31.0, 17.2, 6.1)])
    return body & (y < 30.9)


def leaf(x, y):
    # A pointed leaf (two overlapping discs) rising to the upper right from above the notch.
    cx, cy, angle, length, width = 19.4, 3.9, np.deg2rad(38), 10.4, 4.6
    u, v = x - cx, y - cy
    along = u * np.cos(angle) - v * np.sin(angle)
    across = u * np.sin(angle) + v * np.cos(angle)
    radius = (length ** 2 / 4 + width ** 2 / 4) / width
    offset = radius - width / 2
    return (((across - offset) ** 2 + along ** 2 <= radius ** 2)
            & ((across + offset) ** 2 + along ** 2 <= radius ** 2))


def make(path):
    body = coverage(apple_body) >= 0.5
    leaf_mask = coverage(leaf) >= 0.5
    rows = np.nonzero(body.any(axis=1))[0]
    top, bottom = rows[0], rows[-1] + 1
    indices = np.zeros((SIZE, SIZE), dtype=np.int64)
    yy, xx = np.mgrid[0:SIZE, 0:SIZE]
    band = np.clip(((yy - top) * 6) // (bottom - top), 0, 5)
    checker = np.where((xx + yy) % 2 == 0, YELLOW, RED)
    colours = [np.full((SIZE, SIZE), GREEN), np.full((SIZE, SIZE), YELLOW), checker,
               np.full((SIZE, SIZE), RED), np.full((SIZE, SIZE), MAGENTA), np.full((SIZE, SIZE), BLUE)]
    for b, colour in enumerate(colours):
        sel = body & (band == b)
        indices[sel] = colour[sel]
    indices[leaf_mask] = GREEN
    opaque = body | leaf_mask
    imaging.write_ico(path, indices, imaging.VGA16, ~opaque, bits=4)
