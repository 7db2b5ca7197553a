#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One of the cabinets' one-pixel rails, which run across the module area of each cabinet: the
    modules of a cabinet start below its top rail, at the rail's left end. Found in a picture of
    the screen, so tests that see the rack only as pixels (a hosted editor, another process) find
    the modules wherever the window's layout puts the rack. */
struct CabinetRail
{
    int y, left, right;

    /** A point of a module, in the module's own coordinates, on the picture, when this is the
        top rail of the module's cabinet (rack zoom 100 %). */
    juce::Point<int> inModule (juce::Point<int> p) const  { return { left + p.x, y + 1 + p.y }; }

    /** The rails of the picture from the top: runs of at least 300 pixels of the rails' colour. */
    static std::vector<CabinetRail> find (const juce::Image& shot);
};
