#pragma once

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Module;

/** The background of a built-in panel: a texture tiled from the panel's top-left corner and, over
    it, the panel's skin image at its own size, so a panel wider than its image shows the texture
    to the right of it. Both are decoded on the first paint: an instance that is never shown never
    pays for them, nor for the fonts the skin's text needs. Message thread only. */
class BuiltInPanelArt
{
public:
    /** Keeps the texture bytes (program resources, which live as long as the program) and a copy
        of the panel's "panel" image as it is now. */
    BuiltInPanelArt (Module& panel, const void* textureData, int textureSize);

    void paint (juce::Graphics& g, juce::Rectangle<int> area);

    juce::Image texture;
    StateImage skinImage;

private:
    /** Decodes the texture and the skin image, once. */
    void decode();

    const void* textureData;
    int textureSize;
    juce::MemoryBlock skinData;
    bool decoded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInPanelArt)
};
