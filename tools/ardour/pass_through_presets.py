#!/usr/bin/env python3
"""Writes a "Pass-through" preset of both bundles for a host to load: an LV2 preset bundle each
under HOME/.lv2 and a .vstpreset each where Ardour looks for VST3 presets. The preset's patch
cables the I/O panel's inputs to its outputs (Input 1L to Output 1L, Input 1R to Output 1R).

Usage: pass_through_presets.py HOME [BUNDLE=VST3_CLASS_ID ...]
(a .vstpreset is written for each bundle whose class id is given)
"""

import os
import struct
import sys

# The I/O panel's module id, as every instance has it.
IO_PANEL = "18d51667907d40449df0ea8f414ce103"
LABEL = "Pass-through"
MAKER = "RavodiZarid"
BUNDLES = [
    # (bundle, LV2 URI, plug-in name)
    ("ZephrinModular", "https://www.ravodizarid.example/plugins/ZephrinModular", "Zephrin Zaviviv"),
    ("ZephrinModularFX", "https://www.ravodizarid.example/plugins/ZephrinModularFX", "Zephrin Zaviviv FX"),
]


def compressed_int(value):
    """JUCE's OutputStream::writeCompressedInt."""
    magnitude = abs(value)
    data = b""
    while magnitude > 0:
        data += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + data


def text(value):
    return value.encode("utf-8") + b"\0"


def var(value):
    """JUCE's var::writeToStream for the kinds a cable uses: strings and ints."""
    if isinstance(value, int):
        return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
    encoded = text(value)
    return compressed_int(len(encoded) + 1) + bytes([5]) + encoded


def tree(kind, properties=(), children=()):
    """JUCE's ValueTree::writeToStream."""
    data = text(kind) + compressed_int(len(properties))
    for name, value in properties:
        data += text(name) + var(value)
    data += compressed_int(len(children))
    for child in children:
        data += child
    return data


def pass_through_state():
    """The host state block of an instance whose patch passes both sides of input 1 to output 1."""
    cables = []
    for index, (source, destination) in enumerate((("Input 1L", "Output 1L"), ("Input 1R", "Output 1R"))):
        cables.append(tree("cable_%d" % index, [("j1mod", IO_PANEL), ("mj1name", source), ("j1mjindex", 0),
                                                 ("j2mod", IO_PANEL), ("mj2name", destination), ("j2mjindex", 0)]))
    # An empty cabinet list leaves the I/O panel's cabinet alone in the rack.
    info = tree("presetInfo", children=[tree("cabinets"), tree("cables", children=cables)])
    return tree("ZephrinState", children=[info])


JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    """JUCE's MemoryBlock::toBase64Encoding, which the LV2 wrapper keeps its state string in."""
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d." % len(data) + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def write_lv2_preset(home, bundle, uri, state):
    folder = os.path.join(home, ".lv2", "%s-%s.lv2" % (bundle, LABEL))
    os.makedirs(folder, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    with open(os.path.join(folder, "manifest.ttl"), "w") as manifest:
        manifest.write(prefixes + "<preset.ttl>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n"
                       "    rdfs:seeAlso <preset.ttl> .\n" % uri)
    with open(os.path.join(folder, "preset.ttl"), "w") as preset:
        preset.write(prefixes + "<>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:label \"%s\" ;\n"
                     "    state:state [\n        <%s:StateString> \"%s\"\n    ] .\n"
                     % (uri, LABEL, uri, juce_base64(state)))


def write_vstpreset(home, class_id, name, state):
    """A .vstpreset holding the component state: header, the state, and the chunk list. Ardour
    looks for them in ~/.vst3/presets/MAKER/NAME and keeps a session's VST3 state the same way."""
    folder = os.path.join(home, ".vst3", "presets", MAKER, name)
    os.makedirs(folder, exist_ok=True)
    header_size = 4 + 4 + 32 + 8
    chunks = struct.pack("<4si", b"List", 1) + struct.pack("<4sqq", b"Comp", header_size, len(state))
    data = b"VST3" + struct.pack("<i", 1) + class_id.encode("ascii") + struct.pack("<q", header_size + len(state))
    with open(os.path.join(folder, LABEL + ".vstpreset"), "wb") as preset:
        preset.write(data + state + chunks)


def main():
    home = sys.argv[1]
    class_ids = dict(arg.split("=", 1) for arg in sys.argv[2:])
    state = pass_through_state()
    for bundle, uri, name in BUNDLES:
        write_lv2_preset(home, bundle, uri, state)
        if bundle in class_ids:
            write_vstpreset(home, class_ids[bundle], name, state)


if __name__ == "__main__":
    main()
