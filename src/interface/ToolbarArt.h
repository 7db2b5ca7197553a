#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StateImage;

/** The toolbar's drawings, compiled into the program and found by their titles. */
class ToolbarArt
{
public:
    /** The embedded bytes of a drawing ("toolbar-button-new-normal"), or null. The SVG cache
        knows a drawing by this address, so it is the program's own, never a copy. */
    static const void* find (const juce::String& title, int& size);

    /** Puts a drawing into one state of images (an SVG drawing or a bitmap); true when the state
        then shows it, with bounds set to its natural size. A missing drawing leaves the state
        empty and bounds as they were. */
    static bool loadState (StateImage& images, int state, const juce::String& title, juce::Rectangle<int>& bounds);

    /** Loads "stem-normal", stem + hoverSuffix and stem + pushedSuffix into three states. */
    static void loadStates (StateImage& images, const juce::String& stem, juce::Rectangle<int>& bounds,
                            const juce::String& hoverSuffix = "-hover", const juce::String& pushedSuffix = "-pushed");
};
