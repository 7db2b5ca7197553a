#!/usr/bin/env python3
"""Draws the artwork of the two built-in panels into their module sources: each panel's plate
(java/modules/<panel>/art/<Panel>.svg) and its widget skins (art/skins: a description per skin
beside its pictures), which the build packs into the panels' module files. Every picture is an
SVG drawing with a view box, so it stays sharp at any rack zoom.

The plates' group frames follow the widget places of the panels' Java classes (IOPanel.java,
Performer.java); change both together. Run by hand after changing a drawing; the files are
committed."""

import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "java", "modules")

# Per panel: plate colours, accent (lit value arcs, pressed buttons), metal of the knobs.
THEMES = {
    "iopanel": {
        "plate": ("#39414b", "#272d35"), "edge": "#6b7786", "well": "#1d2229", "wellEdge": "#56616f",
        "accent": "#4fc3f7", "accentDark": "#1b5f7d", "cap": ("#e9edf1", "#8e98a3"),
        "button": ("#4a5360", "#323943"), "buttonEdge": "#7d8a99",
    },
    "performer": {
        "plate": ("#463c35", "#2e2722"), "edge": "#857565", "well": "#231d19", "wellEdge": "#6a5c4f",
        "accent": "#ffb74d", "accentDark": "#7a5318", "cap": ("#f3ece4", "#a39584"),
        "button": ("#5a4d43", "#3d332c"), "buttonEdge": "#9a8877",
    },
}


def svg(width, height, body, defs=""):
    head = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            % (width, height, width, height))
    return head + ("<defs>" + defs + "</defs>" if defs else "") + body + "</svg>\n"


def linear(name, x1, y1, x2, y2, stops):
    s = "".join('<stop offset="%g" stop-color="%s"%s/>'
                % (o, c, (' stop-opacity="%g"' % a) if a is not None else "") for o, c, a in stops)
    return ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%g" y1="%g" x2="%g" y2="%g">%s</linearGradient>'
            % (name, x1, y1, x2, y2, s))


def radial(name, cx, cy, r, stops):
    s = "".join('<stop offset="%g" stop-color="%s"%s/>'
                % (o, c, (' stop-opacity="%g"' % a) if a is not None else "") for o, c, a in stops)
    return ('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%g" cy="%g" r="%g">%s</radialGradient>'
            % (name, cx, cy, r, s))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def skin_xml(name, kind, size, sections, extra=""):
    """sections: list of (section, [(state, file)])."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<skin Name="%s" type="%s" defaultSize="%d,%d"%s>' % (name, kind, size[0], size[1], extra),
             "  <Sections>"]
    for section, items in sections:
        lines.append("    <%s>" % section)
        for state, file in items:
            lines.append('      <%s Type="image" File="%s"/>' % (state, file))
        lines.append("    </%s>" % section)
    lines += ["  </Sections>", "</skin>", ""]
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Jacks: a hex nut around a socket. Audio jacks have a round socket, MIDI jacks a DIN socket with
# five pins. Drawn on a 40 x 40 view box.

def jack_svg(theme, midi, state):
    ring = {"normal": "#b9c0c8", "hover": theme["accent"], "disabled": "#5d636a"}[state]
    nut = {"normal": ("#d5dae0", "#7b838c"), "hover": ("#e8edf2", "#8e979f"), "disabled": ("#6d7278", "#45494e")}[state]
    defs = (linear("nut", 0, 4, 0, 36, [(0, nut[0], None), (1, nut[1], None)])
            + radial("hole", 20, 18, 14, [(0, "#000000", None), (0.8, "#15181b", None), (1, "#30353a", None)]))
    hexagon = " ".join("%.2f,%.2f" % (20 + 17.5 * math.cos(math.radians(30 + 60 * k)),
                                      20 + 17.5 * math.sin(math.radians(30 + 60 * k))) for k in range(6))
    body = ('<circle cx="20" cy="21" r="18.5" fill="#000000" fill-opacity="0.35"/>'
            '<polygon points="%s" fill="url(#nut)" stroke="#3a3f45" stroke-width="1"/>' % hexagon
            + '<circle cx="20" cy="20" r="12.5" fill="%s"/>' % ring)
    if midi:
        body += '<circle cx="20" cy="20" r="10.5" fill="url(#hole)"/>'
        for k in range(5):
            a = math.radians(180 + 45 * k)
            body += ('<circle cx="%.2f" cy="%.2f" r="1.3" fill="#c8ccd0"/>'
                     % (20 + 6.2 * math.cos(a), 20 + 6.2 * math.sin(a) + 1.5))
        body += '<rect x="18.5" y="26.5" width="3" height="2.5" fill="#c8ccd0"/>'
    else:
        body += ('<circle cx="20" cy="20" r="9" fill="#23272b"/>'
                 '<circle cx="20" cy="20" r="6.5" fill="url(#hole)"/>')
    if state == "disabled":
        body += '<circle cx="20" cy="20" r="19" fill="#000000" fill-opacity="0.35"/>'
    return svg(40, 40, body, defs)


# ---------------------------------------------------------------------------------------------
# Knobs: a back (shadow, ribbed skirt and body) that stays, a top (cap and pointer, drawn
# pointing up) that the knob turns, and a ring around them whose lit part shows the value.
# All on a 64 x 64 view box; the ring takes the outer RING_WIDTH units.

RING_WIDTH = 8


def knob_back_svg(theme, state):
    dim = state == "disabled"
    defs = (radial("body", 26, 22, 30, [(0, "#4a5058" if not dim else "#33373c", None),
                                        (1, "#15181b", None)])
            + linear("skirt", 0, 8, 0, 56, [(0, "#5b626b" if not dim else "#3a3e43", None), (1, "#1b1e22", None)]))
    body = '<circle cx="32" cy="34" r="24" fill="#000000" fill-opacity="0.45"/>'
    body += '<circle cx="32" cy="32" r="23" fill="url(#skirt)"/>'
    for k in range(36):
        a = math.radians(k * 10)
        body += ('<line x1="%.2f" y1="%.2f" x2="%.2f" y2="%.2f" stroke="#0f1113" stroke-width="1.2"/>'
                 % (32 + 19.5 * math.cos(a), 32 + 19.5 * math.sin(a), 32 + 23 * math.cos(a), 32 + 23 * math.sin(a)))
    body += '<circle cx="32" cy="32" r="19" fill="url(#body)" stroke="#0c0d0f" stroke-width="1"/>'
    return svg(64, 64, body, defs)


def knob_top_svg(theme, state):
    cap = theme["cap"] if state != "disabled" else ("#8a8f95", "#5c6166")
    defs = radial("cap", 28, 26, 16, [(0, cap[0], None), (1, cap[1], None)])
    body = ('<circle cx="32" cy="32" r="11" fill="url(#cap)" stroke="#202326" stroke-width="0.8"/>'
            '<rect x="30.4" y="14" width="3.2" height="14" rx="1.6" fill="%s"/>'
            % ("#ffffff" if state != "disabled" else "#9a9ea3"))
    return svg(64, 64, body, defs)


def ring_svg(colour, opacity):
    r = 32 - RING_WIDTH / 2.0
    body = ('<circle cx="32" cy="32" r="%g" fill="none" stroke="%s" stroke-opacity="%g" stroke-width="%g"/>'
            % (r - 0.5, colour, opacity, RING_WIDTH - 3))
    return svg(64, 64, body)


# ---------------------------------------------------------------------------------------------
# Buttons: a rounded key, drawn on a 100 x 28 view box that the button scales to its own size.
# A perform button has a lamp strip along its bottom, lit while it is down; a text button (the
# I/O panel's, whose text the button writes over it) has none and shows its press by its shade.

def button_svg(theme, state, lamp_strip, width=100, height=28):
    top, bottom = theme["button"]
    edge = theme["buttonEdge"]
    lamp = "#14171a"
    shift = 0
    if state == "hover":
        top, edge = _lighter(top, 0.12), theme["accent"]
    elif state == "pushed":
        top, bottom, lamp, shift = bottom, top, theme["accent"], 1
    elif state == "disabled":
        top, bottom, edge = "#3a3d41", "#2c2e31", "#4a4d51"
    defs = linear("key", 0, 0, 0, height, [(0, top, None), (1, bottom, None)])
    body = ('<rect x="1" y="%d" width="%d" height="%d" rx="5" fill="#000000" fill-opacity="0.4"/>' % (2, width - 2, height - 2)
            + '<rect x="1" y="%d" width="%d" height="%d" rx="5" fill="url(#key)" stroke="%s" stroke-width="1.2"/>'
            % (1 + shift, width - 2, height - 3, edge)
            + ('<rect x="%g" y="%g" width="%g" height="2.4" rx="1.2" fill="%s"/>'
               % (width * 0.3, height - 6 + shift, width * 0.4, lamp) if lamp_strip else ""))
    return svg(width, height, body, defs)


def _lighter(colour, amount):
    c = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    c = [min(255, round(v + (255 - v) * amount)) for v in c]
    return "#%02x%02x%02x" % tuple(c)


# ---------------------------------------------------------------------------------------------
# Plates: the panel's face under its widgets, translucent so the panel's texture shows through,
# with recessed wells that group the widgets.

def plate_svg(theme, width, height, wells, screws):
    defs = linear("plate", 0, 0, 0, height, [(0, theme["plate"][0], 0.82), (1, theme["plate"][1], 0.9)])
    body = '<rect x="0" y="0" width="%d" height="%d" fill="url(#plate)"/>' % (width, height)
    body += ('<rect x="1.5" y="1.5" width="%d" height="%d" rx="4" fill="none" stroke="%s" stroke-width="1.5"/>'
             % (width - 3, height - 3, theme["edge"]))
    for x, y, w, h in wells:
        body += ('<rect x="%d" y="%d" width="%d" height="%d" rx="6" fill="%s" fill-opacity="0.55" stroke="%s" stroke-width="1"/>'
                 % (x, y, w, h, theme["well"], theme["wellEdge"]))
    for x, y in screws:
        body += ('<circle cx="%g" cy="%g" r="4" fill="#9aa1a8" stroke="#2a2e33" stroke-width="1"/>'
                 '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="#3a3f45" stroke-width="1.2"/>'
                 % (x, y, x - 2.6, y - 1.5, x + 2.6, y + 1.5))
    return svg(width, height, body, defs)


# The I/O panel's wells: host inputs, host outputs, MIDI, and the panel's three buttons.
IO_WELLS = [(12, 32, 184, 104), (206, 32, 360, 104), (576, 32, 108, 104), (694, 32, 134, 104)]
# The perform panel's wells: the knobs and the buttons.
PERFORM_WELLS = [(8, 20, 640, 64), (654, 20, 258, 64)]


def write_skins(theme, art, jacks, lamp_buttons):
    skins = os.path.join(art, "skins")
    for midi, kind in ((False, "jack"), (True, "midijack")) if jacks else ():
        states = []
        for state in ("normal", "hover", "disabled"):
            name = "%s-%s.svg" % (kind, state)
            write(os.path.join(skins, name), jack_svg(theme, midi, state))
            states.append((state, name))
        write(os.path.join(skins, kind + ".xml"),
              skin_xml("Panel " + ("MIDI Jack" if midi else "Jack"), kind, (30, 30), [("jack", states)]))

    knob_states = [("normal", "normal"), ("disabled", "disabled")]
    for part, draw in (("back", knob_back_svg), ("top", knob_top_svg)):
        for state, _ in knob_states:
            write(os.path.join(skins, "knob-%s-%s.svg" % (part, state)), draw(theme, state))
    write(os.path.join(skins, "knob.xml"), skin_xml("Panel Knob", "knob", (44, 44), [
        ("knobBack", [(s, "knob-back-%s.svg" % s) for s, _ in knob_states]),
        ("knobTop", [(s, "knob-top-%s.svg" % s) for s, _ in knob_states])]))

    write(os.path.join(skins, "ring-off.svg"), ring_svg("#0b0d0f", 0.9))
    write(os.path.join(skins, "ring-on.svg"), ring_svg(theme["accent"], 1.0))
    write(os.path.join(skins, "ring.xml"), skin_xml("Panel Ring", "dial-ring", (44, 44), [
        ("dialOff", [("normal", "ring-off.svg")]), ("dialOn", [("normal", "ring-on.svg")])],
        ' dialSize="%d"' % RING_WIDTH))

    button_states = []
    for state in ("normal", "hover", "pushed", "disabled"):
        name = "button-%s.svg" % state
        write(os.path.join(skins, name), button_svg(theme, state, lamp_buttons))
        button_states.append((state, name))
    write(os.path.join(skins, "button.xml"), skin_xml("Panel Button", "button", (100, 28), [("button", button_states)]))


def main():
    io_art = os.path.join(ROOT, "iopanel", "art")
    write(os.path.join(io_art, "IOPanel.svg"),
          plate_svg(THEMES["iopanel"], 921, 149, IO_WELLS, [(8, 8), (913, 8), (8, 141), (913, 141)]))
    write_skins(THEMES["iopanel"], io_art, True, False)

    perform_art = os.path.join(ROOT, "performer", "art")
    write(os.path.join(perform_art, "Performer.svg"),
          plate_svg(THEMES["performer"], 921, 89, PERFORM_WELLS, []))
    write_skins(THEMES["performer"], perform_art, False, True)


if __name__ == "__main__":
    main()
