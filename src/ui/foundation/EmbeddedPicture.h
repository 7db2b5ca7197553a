#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pictures drawn from embedded SVG documents, kept in the image cache after the first drawing. */
struct EmbeddedPicture
{
    /** The SVG drawn into a transparent image of the size; empty for no data. */
    static juce::Image fromSvg (const char* data, int size, int width, int height);
};
