"""Shared helpers for the picture generators: palettes, resampling and the ICO and GIF writers."""

import struct

import numpy as np
from PIL import Image

# The standard 16-colour palette in the order Windows icons index it.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def downsample(rgba, size):
    """Box-filters a supersampled RGBA array (floats 0..1) down to size x size, alpha-weighted."""
    h, w, _ = rgba.shape
    f = h // size
    blocks = rgba.reshape(size, f, size, f, 4)
    alpha = blocks[..., 3].mean(axis=(1, 3))
    weighted = (blocks[..., :3] * blocks[..., 3:4]).sum(axis=(1, 3))
    weight = blocks[..., 3].sum(axis=(1, 3))[..., None]
    colour = np.where(weight > 0, weighted / np.maximum(weight, 1e-9), 0.0)
    return np.dstack([colour, alpha])


def to_uint8(rgba):
    return (np.clip(rgba, 0.0, 1.0) * 255.0 + 0.5).astype(np.uint8)


def nearest_palette_indices(rgb, palette):
    """Maps each RGB pixel (uint8) to the index of the nearest palette colour (weighted RGB)."""
    pal = np.array(palette, dtype=np.float64)
    px = rgb.reshape(-1, 3).astype(np.float64)
    weights = np.array([0.30, 0.59, 0.11]) * 3.0
    d = (((px[:, None, :] - pal[None, :, :]) ** 2) * weights).sum(axis=2)
    return d.argmin(axis=1).reshape(rgb.shape[:2])


def adaptive_palette(rgb, opaque, colours):
    """Median-cut palette of at most `colours` entries over the opaque pixels; returns (palette, indices)."""
    pixels = rgb[opaque]
    strip = Image.fromarray(pixels.reshape(1, -1, 3), "RGB")
    quantised = strip.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    flat = quantised.getpalette()[: 3 * colours]
    palette = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
    indices = np.zeros(rgb.shape[:2], dtype=np.int64)
    indices[opaque] = np.array(quantised).reshape(-1)
    return palette, indices


def write_ico(path, indices, palette, transparent, bits):
    """Writes a one-image palette ICO: a 4- or 8-bit colour bitmap plus its 1-bit AND mask.

    Transparent pixels get colour index 0 and a set mask bit, as Windows expects.
    """
    height, width = indices.shape
    entries = 1 << bits
    pal = list(palette) + [(0, 0, 0)] * (entries - len(palette))
    assert len(pal) == entries and indices.max() < entries
    idx = np.where(transparent, 0, indices).astype(np.uint8)

    colour_rows = []
    row_bytes = ((width * bits + 31) // 32) * 4
    for y in range(height - 1, -1, -1):
        row = idx[y]
        if bits == 4:
            packed = bytes((int(row[x]) << 4) | int(row[x + 1]) for x in range(0, width, 2))
        else:
            packed = bytes(int(v) for v in row)
        colour_rows.append(packed.ljust(row_bytes, b"\0"))
    mask_rows = []
    mask_row_bytes = ((width + 31) // 32) * 4
    for y in range(height - 1, -1, -1):
        bits_row = np.packbits(transparent[y].astype(np.uint8))
        mask_rows.append(bits_row.tobytes().ljust(mask_row_bytes, b"\0"))
    pixels = b"".join(colour_rows) + b"".join(mask_rows)

    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0,
                         len(pixels), 0, 0, entries, 0)
    rgbquads = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)
    image = header + rgbquads + pixels
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", width % 256, height % 256, entries % 256, 0, 1, bits, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(directory + image)


def write_transparent_gif(path, rgb, opaque):
    """Writes a one-frame GIF with a full 256-entry palette whose entry 0, black, is transparent."""
    palette, indices = adaptive_palette(rgb, opaque, 255)
    indices = np.where(opaque, indices + 1, 0).astype(np.uint8)
    full = [(0, 0, 0)] + palette
    full += [(0, 0, 0)] * (256 - len(full))
    image = Image.fromarray(indices, "P")
    image.putpalette([c for colour in full for c in colour])
    image.save(path, format="GIF", transparency=0, optimize=False)


def zoomed(path_in, path_out, factor=8):
    """Saves an enlarged copy on a checkerboard, so transparency shows when inspecting by eye."""
    image = Image.open(path_in).convert("RGBA")
    w, h = image.size
    big = image.resize((w * factor, h * factor), Image.Resampling.NEAREST)
    board = Image.new("RGBA", big.size, (255, 255, 255, 255))
    cell = factor * 2
    grey = Image.new("RGBA", (cell, cell), (190, 190, 190, 255))
    for y in range(0, big.size[1], cell):
        for x in range((y // cell) % 2 * cell, big.size[0], cell * 2):
            board.paste(grey, (x, y))
    board.alpha_composite(big)
    board.convert("RGB").save(path_out)


class Canvas:
    """A supersampled RGBA drawing surface; coordinates are given in output pixels."""

    def __init__(self, size, scale, background=(0.0, 0.0, 0.0, 0.0)):
        self.size, self.scale = size, scale
        n = size * scale
        self.rgba = np.zeros((n, n, 4)) + np.array(background, dtype=np.float64)
        yy, xx = np.mgrid[0:n, 0:n]
        self.x = (xx + 0.5) / scale
        self.y = (yy + 0.5) / scale

    def _mask(self, draw):
        from PIL import ImageDraw
        n = self.size * self.scale
        mask = Image.new("L", (n, n), 0)
        draw(ImageDraw.Draw(mask), self.scale)
        return np.asarray(mask, dtype=np.float64) / 255.0

    def fill(self, mask, colour, opacity=1.0):
        """Paints `colour` (an RGB triple or an HxWx3 array) where `mask` (0..1) is set."""
        colour = np.asarray(colour, dtype=np.float64)
        if colour.ndim == 1:
            colour = np.broadcast_to(colour, self.rgba.shape[:2] + (3,))
        a = (np.clip(mask, 0.0, 1.0) * opacity)[..., None]
        dst = self.rgba
        out_a = a + dst[..., 3:4] * (1 - a)
        out_rgb = (colour * a + dst[..., :3] * dst[..., 3:4] * (1 - a)) / np.maximum(out_a, 1e-9)
        self.rgba = np.dstack([out_rgb, out_a[..., 0]])

    def polygon_mask(self, points):
        pts = [(px * self.scale, py * self.scale) for px, py in points]
        return self._mask(lambda d, s: d.polygon(pts, fill=255))

    def line_mask(self, points, width):
        pts = [(px * self.scale, py * self.scale) for px, py in points]
        w = max(1, int(round(width * self.scale)))

        def draw(d, s):
            d.line(pts, fill=255, width=w, joint="curve")
            r = w / 2
            for px, py in (pts[0], pts[-1]):
                d.ellipse([px - r, py - r, px + r, py + r], fill=255)
        return self._mask(draw)

    def ellipse_mask(self, cx, cy, rx, ry):
        return ((((self.x - cx) / rx) ** 2 + ((self.y - cy) / ry) ** 2) <= 1.0).astype(np.float64)

    def result(self):
        return downsample(self.rgba, self.size)
