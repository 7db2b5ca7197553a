#!/usr/bin/env python3
"""Draws the cable bitmaps (the fill texture of poly cables and the signal dot) into
src/resources/lookandfeel. Run by hand after changing a drawing; the PNGs are committed."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_look_and_feel_art import write_png  # noqa: E402


def make_texture(path, size=49):
    """A braid: two families of diagonal strands, light where they cross over, dark between.
    It tiles, since both strand families repeat a whole number of times across the square."""
    pixels = []
    period = size / 7.0
    for y in range(size):
        row = []
        for x in range(size):
            a = 0.5 + 0.5 * math.cos(2 * math.pi * (x + y) / period)
            b = 0.5 + 0.5 * math.cos(2 * math.pi * (x - y) / period)
            over = max(a, b)
            v = round(40 + 200 * over)
            alpha = round(90 + 130 * over)
            row.append((v, v, v, alpha))
        pixels.append(row)
    write_png(path, size, size, pixels)


def make_dot(path, size=5):
    """A round white dot with a soft rim."""
    c = (size - 1) / 2.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            alpha = max(0.0, min(1.0, (size / 2.0 + 0.3 - d)))
            row.append((255, 255, 255, round(255 * alpha)))
        pixels.append(row)
    write_png(path, size, size, pixels)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "lookandfeel")
    make_texture(os.path.join(out, "cable-texture.png"))
    make_dot(os.path.join(out, "signal-dot.png"))


if __name__ == "__main__":
    main()
