#!/usr/bin/env python3
"""Draws the look and feel's bitmaps (colour palette and close-button states) into
src/resources/lookandfeel. Run by hand after changing a drawing; the PNGs are committed."""

import colorsys
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rgb(h, s, v):
    r, g, b = colorsys.hsv_to_rgb(h, s, v)
    return (round(r * 255), round(g * 255), round(b * 255), 255)


PALETTE_W, PALETTE_H = 351, 125
SWATCH, PITCH, LEFT, TOP = 18, 21, 9, 4
# The ground between swatches is dark but not opaque, so a press there picks nothing; the corner
# left free for the Random button is fully transparent.
GROUND = (24, 24, 26, 200)
CLEAR = (0, 0, 0, 0)
BUTTON_AREA = (0, 97, 90, PALETTE_H)  # x0, y0, x1, y1


def palette_rows():
    hues = [i / 16.0 for i in range(16)]
    rows = [
        [rgb(h, 1.0, 1.0) for h in hues],
        [rgb(h, 0.45, 1.0) for h in hues],
        [rgb(h, 1.0, 0.62) for h in hues],
        [rgb(h, 0.7, 0.85) for h in hues],
    ]
    greys = [(v, v, v, 255) for v in (255, 208, 160, 112, 64, 16)]
    browns = [(0x8b, 0x5a, 0x2b, 255), (0xa0, 0x6e, 0x3c, 255), (0x6b, 0x42, 0x26, 255),
              (0xc4, 0x9a, 0x6c, 255), (0x4a, 0x2c, 0x17, 255), (0xd2, 0xb4, 0x8c, 255)]
    return rows, greys + browns


def make_palette(path):
    pixels = [[GROUND] * PALETTE_W for _ in range(PALETTE_H)]
    x0, y0, x1, y1 = BUTTON_AREA
    for y in range(y0, y1):
        for x in range(x0, x1):
            pixels[y][x] = CLEAR

    def swatch(x, y, colour):
        for yy in range(y, y + SWATCH):
            for xx in range(x, x + SWATCH):
                pixels[yy][xx] = colour

    rows, last = palette_rows()
    for r, row in enumerate(rows):
        for c, colour in enumerate(row):
            swatch(LEFT + c * PITCH, TOP + r * PITCH, colour)

    # The last row, below the cut of a picker without the button, beside the button.
    for c, colour in enumerate(last):
        swatch(LEFT + (4 + c) * PITCH, 103, colour)

    write_png(path, PALETTE_W, PALETTE_H, pixels)


def make_close(path, cross, background, thin):
    size = 29
    pixels = [[background] * size for _ in range(size)]
    half = 0 if thin else 1
    for y in range(8, 21):
        for x in range(8, 21):
            if abs(x - y) <= half or abs(x + y - 28) <= half:
                pixels[y][x] = cross
    write_png(path, size, size, pixels)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "lookandfeel")
    make_palette(os.path.join(out, "palette.png"))
    near_black = (0x06, 0x07, 0x07, 255)
    make_close(os.path.join(out, "close-normal.png"), (0x05, 0x07, 0x08, 255), CLEAR, False)
    make_close(os.path.join(out, "close-over.png"), (0xff, 0xf2, 0x00, 255), near_black, True)
    make_close(os.path.join(out, "close-down.png"), (0x7a, 0x7b, 0x7b, 255), near_black, False)


if __name__ == "__main__":
    main()
