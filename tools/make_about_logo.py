#!/usr/bin/env python3
"""Draws the about box's logo (902 by 643 pixels): the toolbar's Z mark at large size with its
yellow dot, on a transparent ground, into src/resources/toolbar/about-logo.png. Run by hand after
changing the drawing; the PNG is committed."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_look_and_feel_art import write_png  # noqa: E402

WIDTH, HEIGHT = 902, 643
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "toolbar", "about-logo.png")

GRAY = (122, 122, 122)
YELLOW = (254, 230, 0)
# The Z as three strokes, in the toolbar logo's proportions.
STROKES = [((200, 120), (640, 120)), ((640, 120), (290, 520)), ((290, 520), (640, 520))]
HALF_WIDTH = 42
DOT = ((730, 520), 52)
RING = ((451, 321), 300, 8)


def segment_distance(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def coverage(distance, edge):
    """Antialiased coverage of a shape whose edge lies at the given distance."""
    return max(0.0, min(1.0, edge - distance + 0.5))


def pixel(x, y):
    p = (x + 0.5, y + 0.5)
    z = coverage(min(segment_distance(p, a, b) for a, b in STROKES), HALF_WIDTH)
    (cx, cy), r = DOT
    dot = coverage(math.hypot(p[0] - cx, p[1] - cy), r)
    (rx, ry), rr, rw = RING
    ring = coverage(abs(math.hypot(p[0] - rx, p[1] - ry) - rr), rw / 2.0) * 0.35

    if dot > 0:
        return YELLOW + (round(255 * dot),)
    alpha = max(z, ring)
    return GRAY + (round(255 * alpha),)


def main():
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    write_png(OUT, WIDTH, HEIGHT, rows)


if __name__ == "__main__":
    main()
