#!/usr/bin/env python3
"""Draws the 27 note-tape pictures (a left end, a 3-pixel middle tile and a right end for each of
the nine styles, all 19 pixels high) into src/resources/notetapes. Run by hand after changing a
drawing; the PNGs are committed."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_look_and_feel_art import write_png  # noqa: E402

HEIGHT = 19
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "notetapes")

# name, kind, top colour, bottom colour; embossed label tape is shaded, masking tape flat.
STYLES = [
    ("dynamo_black", "label", (70, 70, 74), (12, 12, 14)),
    ("dynamo_blue", "label", (60, 100, 210), (14, 34, 110)),
    ("dynamo_green", "label", (70, 175, 80), (14, 84, 28)),
    ("duvora_voz", "label", (222, 60, 62), (120, 12, 16)),
    ("dynamo_yellow", "label", (252, 226, 90), (196, 156, 26)),
    ("tape_black", "tape", (26, 26, 26), (26, 26, 26)),
    ("tape_gray", "tape", (138, 138, 136), (138, 138, 136)),
    ("tape_cream", "tape", (238, 228, 196), (238, 228, 196)),
    ("tape_white", "tape", (246, 246, 240), (246, 246, 240)),
]


def body_colour(style, y, x):
    name, kind, top, bottom = style
    t = y / (HEIGHT - 1)
    colour = [round(a + (b - a) * t) for a, b in zip(top, bottom)]
    if kind == "label":
        # A raised rim along the top and bottom edges of embossed tape.
        if y == 1:
            colour = [min(255, c + 40) for c in colour]
        if y == HEIGHT - 2:
            colour = [max(0, c - 30) for c in colour]
    elif name == "tape_black" and y == 0:
        colour = [70, 70, 70]
    else:
        # Paper grain: a faint fixed pattern so the tile repeats without seams.
        grain = ((x * 7 + y * 13) % 5) - 2
        colour = [max(0, min(255, c + grain)) for c in colour]
    return colour


def label_end(style, width, left):
    """A rounded end: a circle-ish cap of the tape's height."""
    rows = []
    r = HEIGHT / 2.0
    for y in range(HEIGHT):
        row = []
        for x in range(width):
            dx = (width - 0.5 - x) if left else (x + 0.5)
            edge = width
            # distance from the rounded outer edge
            cy = abs(y + 0.5 - r)
            limit = edge - max(0.0, (cy - (r - edge)) ** 2 / (2 * edge) if cy > r - edge else 0.0)
            alpha = max(0.0, min(1.0, limit - dx + 0.5))
            c = body_colour(style, y, x)
            row.append((c[0], c[1], c[2], round(255 * alpha)))
        rows.append(row)
    return rows


def tape_end(style, width, left):
    """A torn end: a jagged edge a few pixels deep."""
    rows = []
    for y in range(HEIGHT):
        tear = 2 + round(2.5 + 2.5 * math.sin(y * 1.9 + (0.0 if left else 1.3)))
        row = []
        for x in range(width):
            d = x if left else (width - 1 - x)
            alpha = 1.0 if d >= tear else (0.0 if d < tear - 1 else 0.5)
            c = body_colour(style, y, x)
            row.append((c[0], c[1], c[2], round(255 * alpha * (0.92 if style[1] == "tape" else 1.0))))
        rows.append(row)
    return rows


def middle(style):
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(3):
            c = body_colour(style, y, x)
            row.append((c[0], c[1], c[2], 235 if style[1] == "tape" else 255))
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for style in STYLES:
        name, kind = style[0], style[1]
        widths = (7, 3, 5) if kind == "label" else (9, 3, 9)
        end = label_end if kind == "label" else tape_end
        write_png(os.path.join(OUT, name + "_left.png"), widths[0], HEIGHT, end(style, widths[0], True))
        write_png(os.path.join(OUT, name + "_middle.png"), widths[1], HEIGHT, middle(style))
        write_png(os.path.join(OUT, name + "_right.png"), widths[2], HEIGHT, end(style, widths[2], False))


if __name__ == "__main__":
    main()
