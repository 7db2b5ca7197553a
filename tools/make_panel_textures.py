#!/usr/bin/env python3
"""Draws the background textures of the two built-in panels (the I/O panel's 310 x 149, the
perform panel's 308 x 89) into src/resources/panels. The panels tile them, so every pattern here
is periodic in both directions. Run by hand after changing a drawing; the PNGs are committed."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_look_and_feel_art import write_png  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "panels")

# name, width, height, base colour, grain strength, stripe colour
TEXTURES = [
    ("IOPanelTexture", 310, 149, (46, 50, 58), 7, (70, 76, 88)),
    ("PerformTexture", 308, 89, (52, 44, 40), 6, (84, 70, 60)),
]


def pixel(x, y, width, height, base, grain, stripe):
    u = 2.0 * math.pi * x / width
    v = 2.0 * math.pi * y / height
    # Brushed grain: fine horizontal streaks, periodic over the tile.
    streak = math.sin(v * 37 + math.sin(u * 3) * 2.0) * 0.6 + math.sin(v * 11 + u) * 0.4
    value = [c + streak * grain for c in base]
    # A faint diagonal weave that repeats a whole number of times across the tile.
    weave = max(0.0, math.cos(u * 5 + v * 2)) ** 8
    value = [c + (s - c) * 0.35 * weave for c, s in zip(value, stripe)]
    return [max(0, min(255, round(c))) for c in value] + [255]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, width, height, base, grain, stripe in TEXTURES:
        rows = [[pixel(x, y, width, height, base, grain, stripe) for x in range(width)]
                for y in range(height)]
        write_png(os.path.join(OUT, name + ".png"), width, height, rows)


if __name__ == "__main__":
    main()
