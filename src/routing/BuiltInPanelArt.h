#pragma once

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Module;

/** The background of a built-in panel: a texture tiled from the panel's top-left corner and, over
    it, the panel's skin image at its own size, so a panel wider than its image shows the texture
    to the right of it. Message thread only. */
class BuiltInPanelArt
{
public:
    /** Decodes the texture bytes (program resources) and takes the panel's "panel" image. */
    BuiltInPanelArt (Module& panel, const void* textureData, int textureSize);

    void paint (juce::Graphics& g, juce::Rectangle<int> area);

    juce::Image texture;
    StateImage skinImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInPanelArt)
};
