#!/usr/bin/env python3
"""Draws the QWERTY keyboard window's artwork into src/resources/mtk, at twice the size it is
shown at: the controls panel, the two panel tabs, the sustain and reset buttons, the keyboard's
end caps and its octave and step buttons. Run by hand after changing a drawing; the PNGs are
committed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_look_and_feel_art import write_png  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "mtk")

YELLOW = (253, 240, 80, 255)
DARK = (40, 40, 40, 255)
CLEAR = (0, 0, 0, 0)

# A 5 x 7 face for the button captions.
GLYPHS = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}


class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.w, self.h = width, height
        self.px = [[fill for _ in range(width)] for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x, y, w, h, c):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.set(xx, yy, c)

    def frame(self, x, y, w, h, c, t=1):
        self.rect(x, y, w, t, c)
        self.rect(x, y + h - t, w, t, c)
        self.rect(x, y, t, h, c)
        self.rect(x + w - t, y, t, h, c)

    def vgradient(self, x, y, w, h, top, bottom):
        for yy in range(h):
            t = yy / max(1, h - 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            self.rect(x, y + yy, w, 1, c)

    def text(self, s, cx, cy, c, scale=2):
        width = len(s) * 6 * scale - scale
        x0 = cx - width // 2
        y0 = cy - 7 * scale // 2
        for i, ch in enumerate(s):
            rows = GLYPHS[ch]
            for gy, row in enumerate(rows):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x0 + (i * 6 + gx) * scale, y0 + gy * scale, scale, scale, c)

    def triangle(self, cx, cy, size, pointing, c):
        """A filled arrow head pointing left or right, size pixels high."""
        half = size // 2
        for dy in range(-half, half + 1):
            length = half - abs(dy)
            for dx in range(length + 1):
                x = cx - half // 2 + dx if pointing == "right" else cx + half // 2 - dx
                self.set(x, cy + dy, c)

    def save(self, name):
        write_png(os.path.join(OUT, name), self.w, self.h, self.px)


def shade(c, amount):
    return tuple(max(0, min(255, v + amount)) for v in c[:3]) + (c[3],)


STATES = [("normal", 0), ("over", 28), ("down", -20)]


def controls_panel():
    c = Canvas(268, 230)
    c.vgradient(0, 0, 268, 230, (206, 203, 200, 255), (176, 173, 170, 255))
    c.frame(0, 0, 268, 230, (120, 118, 116, 255), 2)
    # Grooves behind the three bars (each bar is drawn by its slider), and the caption plates.
    for x, y, w, h in [(16, 20, 232, 40), (16, 90, 108, 40), (140, 90, 108, 40)]:
        c.rect(x, y, w, h, (150, 147, 144, 255))
        c.frame(x, y, w, h, (110, 108, 106, 255), 2)
    c.rect(8, 166, 252, 2, (140, 138, 136, 255))
    # The well the sustain and reset buttons sit in.
    c.rect(10, 166, 248, 50, (160, 157, 154, 255))
    c.save("controls.png")


def tab(name, width, height, pointing):
    for state, lift in STATES:
        c = Canvas(width, height)
        body = shade((58, 58, 58, 255), lift)
        c.rect(2, 0, width - 4, height, body)
        c.rect(0, 4, 2, height - 8, body)
        c.rect(width - 2, 4, 2, height - 8, body)
        c.frame(2, 0, width - 4, height, shade(body, 30), 1)
        arrow = YELLOW if state != "normal" else (220, 200, 60, 255)
        c.triangle(width // 2, height // 2, 16, pointing, arrow)
        c.save("%s%s.png" % (name, state))


def caption_button(name, width, height, caption, base, ink):
    for state, lift in STATES:
        c = Canvas(width, height)
        body = shade(base, lift)
        c.vgradient(0, 0, width, height, shade(body, 18), shade(body, -18))
        c.frame(0, 0, width, height, shade(body, -60), 2)
        offset = 1 if state == "down" else 0
        c.text(caption, width // 2 + offset, height // 2 + offset, ink)
        c.save("%s%s.png" % (name, state))


def cap(name):
    c = Canvas(38, 170)
    c.vgradient(0, 0, 38, 170, (70, 70, 72, 255), (30, 30, 32, 255))
    c.frame(0, 0, 38, 170, (16, 16, 16, 255), 2)
    c.save("%s.png" % name)


def arrow_button(name, pointing, double):
    for state, lift in STATES:
        c = Canvas(34, 74)
        body = shade((48, 48, 50, 255), lift)
        c.vgradient(0, 0, 34, 74, shade(body, 14), shade(body, -14))
        c.frame(0, 0, 34, 74, (12, 12, 12, 255), 2)
        ink = YELLOW if state != "normal" else (254, 220, 25, 255)
        if double:
            c.triangle(17, 27, 16, pointing, ink)
            c.triangle(17, 47, 16, pointing, ink)
        else:
            c.triangle(17, 37, 18, pointing, ink)
        c.save("%s%s.png" % (name, state))


def main():
    os.makedirs(OUT, exist_ok=True)
    controls_panel()
    tab("closetab", 31, 169, "left")
    tab("expandtab", 30, 168, "right")
    caption_button("sustainoff", 94, 34, "SUSTAIN", (70, 70, 70, 255), (200, 198, 196, 255))
    caption_button("sustainon", 94, 34, "SUSTAIN", (240, 226, 70, 255), (30, 30, 30, 255))
    caption_button("reset", 86, 34, "RESET", (70, 70, 70, 255), (200, 198, 196, 255))
    cap("leftcap")
    cap("rightcap")
    arrow_button("octavedown", "left", True)
    arrow_button("octaveup", "right", True)
    arrow_button("stepdown", "left", False)
    arrow_button("stepup", "right", False)


if __name__ == "__main__":
    main()
