#!/usr/bin/env python3
"""Draws the toolbar's SVG drawings (buttons, toggles, preset display, tempo field, logo) into
src/resources/toolbar. Run by hand after changing a drawing; the SVGs are committed."""

import os
import sys

from make_look_and_feel_art import write_png

BACK = "#282827"
ICON = "#7a7a7a"
DETAIL = "#010101"
ACCENT = "#fee600"
HEIGHT = 37

# A small stroke alphabet on a 4 x 6 grid: enough letters for the toolbar's words.
GLYPHS = {
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "W": [[(0, 0), (1, 6), (2, 2), (3, 6), (4, 0)]],
    "S": [[(4, 0), (0, 0), (0, 3), (4, 3), (4, 6), (0, 6)]],
    "A": [[(0, 6), (2, 0), (4, 6)], [(1, 3.5), (3, 3.5)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "I": [[(2, 0), (2, 6)], [(1, 0), (3, 0)], [(1, 6), (3, 6)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (3, 3)]],
    "R": [[(0, 6), (0, 0), (4, 0), (4, 3), (0, 3), (4, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    "P": [[(0, 6), (0, 0), (4, 0), (4, 3), (0, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "O": [[(0, 0), (4, 0), (4, 6), (0, 6), (0, 0)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "D": [[(0, 0), (3, 0), (4, 1.5), (4, 4.5), (3, 6), (0, 6), (0, 0)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "Z": [[(0, 0), (4, 0), (0, 6), (4, 6)]],
}


def word(text, x, y, scale, colour, width=1.3):
    """Stroked letters with their top-left corner at (x, y); returns the SVG and the end x."""
    parts = []
    for letter in text:
        if letter == " ":
            x += 3 * scale
            continue
        for line in GLYPHS[letter]:
            points = " ".join(f"{x + px * scale:.2f},{y + py * scale:.2f}" for px, py in line)
            parts.append(f'<polyline points="{points}" fill="none" stroke="{colour}" stroke-width="{width}" '
                         'stroke-linejoin="round" stroke-linecap="round"/>')
        x += 6 * scale
    return "".join(parts), x


def svg(title, width, body):
    w = f"{width:g}"
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{HEIGHT}" viewBox="0 0 {w} {HEIGHT}">'
            f"<title>{title}</title>{body}</svg>\n")


def background(width):
    return f'<rect x="0" y="0" width="{width:g}" height="{HEIGHT}" fill="{BACK}"/>'


def state_colours(state):
    """(icon colour, field behind the icon or None) for normal, hover and pushed."""
    return {"normal": (ICON, None), "hover": (ACCENT, None), "pushed": (DETAIL, ACCENT)}[state]


# Icon painters: each draws centred at (cx, cy) in colour c.
def icon_new(cx, cy, c):
    return (f'<path d="M{cx - 6} {cy - 8}h8l4 4v12h-12z" fill="none" stroke="{c}" stroke-width="1.5"/>'
            f'<path d="M{cx} {cy - 1}v6M{cx - 3} {cy + 2}h6" stroke="{c}" stroke-width="1.5"/>')


def icon_save(cx, cy, c):
    return (f'<path d="M{cx - 7} {cy - 7}h11l3 3v11h-14z" fill="{c}"/>'
            f'<rect x="{cx - 4}" y="{cy - 7}" width="7" height="4" fill="{BACK}"/>'
            f'<rect x="{cx - 4}" y="{cy + 1}" width="8" height="5" fill="{BACK}"/>')


def icon_left(cx, cy, c):
    return f'<path d="M{cx + 3} {cy - 6}l-7 6l7 6z" fill="{c}"/>'


def icon_right(cx, cy, c):
    return f'<path d="M{cx - 3} {cy - 6}l7 6l-7 6z" fill="{c}"/>'


def icon_undo(cx, cy, c):
    return (f'<path d="M{cx - 5} {cy - 2}h7a5 5 0 0 1 0 10h-5" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<path d="M{cx - 9} {cy - 2}l5 -5v10z" fill="{c}"/>')


def icon_redo(cx, cy, c):
    return (f'<path d="M{cx + 5} {cy - 2}h-7a5 5 0 0 0 0 10h5" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<path d="M{cx + 9} {cy - 2}l-5 -5v10z" fill="{c}"/>')


def icon_zoom(cx, cy, c):
    return (f'<circle cx="{cx - 2}" cy="{cy - 2}" r="6" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<path d="M{cx + 2} {cy + 2}l6 6" stroke="{c}" stroke-width="3" stroke-linecap="round"/>')


def icon_preferences(cx, cy, c):
    teeth = "".join(f'<rect x="{cx - 1.5}" y="{cy - 9}" width="3" height="5" fill="{c}" '
                    f'transform="rotate({a} {cx} {cy})"/>' for a in range(0, 360, 45))
    return (teeth + f'<circle cx="{cx}" cy="{cy}" r="6" fill="{c}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="2.5" fill="{BACK}"/>')


def icon_transparency(cx, cy, c):
    return (f'<circle cx="{cx}" cy="{cy}" r="8" fill="none" stroke="{c}" stroke-width="1.5"/>'
            f'<path d="M{cx} {cy - 8}a8 8 0 0 1 0 16z" fill="{c}"/>')


def icon_keyboard(cx, cy, c):
    keys = "".join(f'<rect x="{cx - 10 + i * 4}" y="{cy - 6}" width="3" height="12" fill="{c}"/>' for i in range(5))
    blacks = "".join(f'<rect x="{cx - 7.5 + i * 4}" y="{cy - 6}" width="2" height="7" fill="{DETAIL}"/>'
                     for i in (0, 1, 3))
    return keys + blacks


def icon_cart(cx, cy, c):
    return (f'<path d="M{cx - 10} {cy - 7}h3l3 10h10l2 -7h-14" fill="none" stroke="{c}" stroke-width="1.8" '
            'stroke-linejoin="round"/>'
            f'<circle cx="{cx - 2}" cy="{cy + 6}" r="1.8" fill="{c}"/><circle cx="{cx + 6}" cy="{cy + 6}" r="1.8" fill="{c}"/>')


def icon_help(cx, cy, c):
    return (f'<circle cx="{cx}" cy="{cy}" r="9" fill="none" stroke="{c}" stroke-width="1.5"/>'
            f'<path d="M{cx - 3} {cy - 3}a3 3 0 1 1 3 3v2" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<circle cx="{cx}" cy="{cy + 5}" r="1.3" fill="{c}"/>')


def icon_color(cx, cy, c):
    return f'<circle cx="{cx - 1}" cy="{cy}" r="10" fill="none" stroke="{c}" stroke-width="1.5"/>'


def icon_cable(cx, cy, c, on):
    body = (f'<path d="M{cx - 10} {cy + 6}q10 -14 20 0" fill="none" stroke="{c}" stroke-width="2.5" '
            'stroke-linecap="round"/>'
            f'<circle cx="{cx - 10}" cy="{cy + 6}" r="2.5" fill="{c}"/><circle cx="{cx + 10}" cy="{cy + 6}" r="2.5" fill="{c}"/>')
    if not on:
        body += f'<path d="M{cx - 9} {cy - 8}l18 16" stroke="{c}" stroke-width="2"/>'
    return body


def state_field(width, state):
    """An item's background with the field of its state behind the icon; returns (icon colour, SVG)."""
    colour, field = state_colours(state)
    body = background(width)
    if field is not None:
        body += f'<rect x="2" y="5" width="{width - 4}" height="27" rx="3" fill="{field}"/>'
    return colour, body


def button(title, width, state, painter, text=None):
    """The icon centred, or with a word at the icon's right."""
    colour, body = state_field(width, state)
    if text is None:
        return svg(title, width, body + painter(width / 2, HEIGHT / 2, colour))
    letters, _ = word(text, 28, 15, 1.2, colour)
    return svg(title, width, body + painter(16, HEIGHT / 2, colour) + letters)


def panel_toggle(title, state, verb, name):
    """The 95-wide show/hide items: a panel icon and two short words."""
    colour, body = state_field(95, state)
    body += f'<rect x="6" y="11" width="16" height="15" fill="none" stroke="{colour}" stroke-width="1.5"/>'
    body += f'<rect x="6" y="11" width="6" height="15" fill="{colour}"/>'
    top, _ = word(verb, 28, 9, 1.0, colour, 1.2)
    bottom, _ = word(name, 28, 21, 1.0, colour, 1.2)
    return svg(title, 95, body + top + bottom)


def preset_display(title, state, edited):
    field = {"normal": "#79797a", "hover": ACCENT, "pushed": DETAIL}[state]
    body = background(275) + f'<rect x="1" y="9" width="273" height="19" rx="2" fill="{field}"/>'
    if edited:
        badge, letters = {"normal": ("#999", "#24192f"), "hover": ("#ffffb5", "#24192f"),
                          "pushed": (ACCENT, DETAIL)}[state]
        body += f'<rect x="222" y="12" width="45.32" height="13" rx="6.5" fill="{badge}"/>'
        text, _ = word("EDITED", 227.5, 15.5, 1.0, letters, 1.1)
        body += text
    return svg(title, 275, body)


def tempo_background(title, state):
    right = "#79797a" if state == "normal" else ACCENT
    body = background(134)
    body += '<path d="M17 8.5h54v19h-54a6 6 0 0 1 -6 -6v-7a6 6 0 0 1 6 -6z" fill="#a4a4a4"/>'
    body += f'<path d="M71 8.5h47a6 6 0 0 1 6 6v7a6 6 0 0 1 -6 6h-47z" fill="{right}"/>'
    text, _ = word("TEMPO", 19, 14.5, 1.0, DETAIL, 1.3)
    return svg(title, 134, body + text)


def logo():
    body = background(176.45)
    body += '<path d="M8 9h20l-14 19h14" fill="none" stroke="#646464" stroke-width="3.5" stroke-linejoin="round"/>'
    body += f'<circle cx="31" cy="28" r="2.5" fill="{ACCENT}"/>'
    text, end = word("ZEPHRIN", 42, 12, 2.0, "#646464", 2.0)
    body += text
    body += f'<rect x="42" y="28" width="{end - 46:.2f}" height="2" fill="{ACCENT}"/>'
    return svg("toolbar-logo", 176.45, body)


def folder_pixel(x, y):
    """The load buttons' bitmap: an open folder with a blue arrow."""
    if 15 <= y <= 17 and 12 <= x <= 25 or 12 <= x <= 16 and 17 <= y <= 26 and abs(y - 21.5) <= (16 - x) + 1:
        return (40, 120, 230, 255)
    if 8 <= x <= 14 and 9 <= y <= 11 or 8 <= x <= 30 and 11 <= y <= 27 and not (10 <= x <= 28 and 13 <= y <= 25):
        return (0x7a, 0x7a, 0x7a, 255)
    return (0x28, 0x28, 0x27, 255)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "toolbar")
    os.makedirs(out, exist_ok=True)
    files = {}

    buttons = [
        ("new", 70, icon_new, "NEW"),
        ("save", 64, icon_save, "SAVE"),
        ("select-left", 27, icon_left, None),
        ("select-right", 27, icon_right, None),
        ("undo", 38, icon_undo, None),
        ("redo", 38, icon_redo, None),
        ("zoom", 38, icon_zoom, None),
        ("preferences", 38, icon_preferences, None),
        ("transparency", 38, icon_transparency, None),
        ("keyboard", 38, icon_keyboard, None),
        ("cart", 38, icon_cart, None),
        ("help", 38, icon_help, None),
        ("color", 38, icon_color, None),
    ]

    for stem, width, painter, text in buttons:
        for state in ("normal", "hover", "pushed"):
            title = f"toolbar-button-{stem}-{state}"
            files[title] = button(title, width, state, painter, text)

    for on in (False, True):
        for state, suffix in (("normal", "normal"), ("hover", "hover"), ("pushed", "push")):
            title = f"toolbar-button-cable-view-{'on-' if on else ''}{suffix}"
            files[title] = button(title, 38, state, lambda cx, cy, c, on=on: icon_cable(cx, cy, c, on))

    for verb in ("show", "hide"):
        for what, name in (("library", "LIBRARY"), ("perform", "PERFORM")):
            for state in ("normal", "hover", "pushed"):
                title = f"toolbar-button-{verb}-{what}-{state}"
                files[title] = panel_toggle(title, state, verb.upper(), name)

    for edited in (False, True):
        for state in ("normal", "hover", "pushed"):
            title = f"toolbar-preset-display-{'edited-' if edited else ''}{state}"
            files[title] = preset_display(title, state, edited)

    for state in ("normal", "hover"):
        title = f"toolbar-tempo-{state}"
        files[title] = tempo_background(title, state)

    files["toolbar-logo"] = logo()
    write_png(os.path.join(out, "toolbar-button-load.png"), 39, 37,
              [[folder_pixel(x, y) for x in range(39)] for y in range(37)])

    for title, text in files.items():
        with open(os.path.join(out, title + ".svg"), "w") as f:
            f.write(text)

    print(f"{len(files)} drawings in {os.path.normpath(out)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
