"""The application icon, a red electric guitar: the 16-colour ICO and the icon theme's PNGs.

guitar.svg is the scalable source. At 32 x 32 pixels in 16 colours a rendering of it smears,
so the icon is the same guitar drawn pixel by pixel below, as small icons are usually hinted.
"""

import io
import os
import subprocess

import numpy as np
from PIL import Image

import imaging

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "guitar.svg")
THEME_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

# One letter per pixel; "." is transparent, the others name colours of the 16-colour palette.
LETTERS = {"K": 0, "r": 1, "O": 3, "S": 7, "R": 9, "Y": 11, "W": 15}
PIXELS = [
    "...S............................",
    ".KKK............................",
    ".KRRKS..........................",
    "..KRRK..........................",
    "...KRrKS........................",
    "....KrK.........................",
    ".....OWO........................",
    "......OrO.......................",
    ".......OrO......................",
    "........OSO.....................",
    ".........OrO....................",
    "..........OrO...................",
    "...........OSO.......K..........",
    "............OrO.....KRK.........",
    ".............OrO....KRRK........",
    "..............OSO...KRRK........",
    "...............OrO..KRRRK.......",
    "................OrO.KRRRRKK.....",
    ".................OrOKRRRRRRKK...",
    "..................OrOWWRRRRRRK..",
    "...............KKKWOrOKWRRRRRRK.",
    "..............KRRRWWOKWWWRRRRRRK",
    "..............KRRRRWKWWWKWRRRRrK",
    "...............KRRRRWWWKWWWRRRrK",
    "................KRRRRWKWWWKWRRrK",
    ".................KRRRRWWWKWWWRrK",
    "..................KRRRRWKWWWSrrK",
    "..................KRRSRRWWWSSrrK",
    "...................KRRRSRWSSrrK.",
    "...................KRRRRRRrrrK..",
    "....................KKrrrrrKK...",
    "......................KKKKK.....",
]


def icon_pixels():
    """Returns (palette indices, transparent mask) of the 32 x 32 icon."""
    assert len(PIXELS) == 32 and all(len(row) == 32 for row in PIXELS)
    transparent = np.array([[c == "." for c in row] for row in PIXELS])
    indices = np.array([[LETTERS.get(c, 0) for c in row] for row in PIXELS])
    return indices, transparent


def render(size):
    """Renders the vector source with librsvg to an RGBA array of size x size."""
    png = subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), SOURCE],
                         check=True, capture_output=True).stdout
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"))


def make_icon(path):
    indices, transparent = icon_pixels()
    imaging.write_ico(path, indices, imaging.VGA16, transparent, bits=4)


def make_theme_pngs(_path):
    """The 32-pixel PNG is the hinted icon itself; every other size is rendered from the SVG."""
    for size in THEME_SIZES:
        if size == 32:
            indices, transparent = icon_pixels()
            rgb = np.array(imaging.VGA16, dtype=np.uint8)[indices]
            rgba = np.dstack([rgb, np.where(transparent, 0, 255).astype(np.uint8)])
        else:
            rgba = render(size)
        Image.fromarray(rgba, "RGBA").save(os.path.join(HERE, f"guitar-{size}.png"), optimize=True)
