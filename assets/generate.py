#!/usr/bin/python3
"""Regenerates the pictures in this folder: generate.py [--preview DIR] [NAME ...]

With --preview, also writes each picture enlarged 8 times to DIR for inspection.
"""

import argparse
import importlib
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import imaging  # noqa: E402


CORNERS = ["top-left", "top-right", "bottom-left", "bottom-right"]

# Picture name -> (generator module, function, extra arguments).
PICTURES = {
    "rose.jpg": ("rose", "make", ()),
    **{f"corner-{c}.gif": ("corner_ornaments", "make", (c,)) for c in CORNERS},
    "guitar.ico": ("guitar", "make_icon", ()),
    "guitar-png": ("guitar", "make_theme_pngs", ()),
    "television.ico": ("television", "make", ()),
    "loudspeaker.ico": ("loudspeaker", "make", ()),
    "apple.ico": ("apple", "make", ()),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--preview", metavar="DIR")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()

    names = args.names or list(PICTURES)
    for name in names:
        if name not in PICTURES:
            sys.exit(f"unknown picture {name}; known: {', '.join(PICTURES)}")
        module, function, extra = PICTURES[name]
        getattr(importlib.import_module(module), function)(os.path.join(HERE, name), *extra)
        print("made", name)
        if args.preview and not name.endswith("-png"):
            os.makedirs(args.preview, exist_ok=True)
            stem = name.replace(".", "-")
            imaging.zoomed(os.path.join(HERE, name), os.path.join(args.preview, f"{stem}-x8.png"))


if __name__ == "__main__":
    main()
