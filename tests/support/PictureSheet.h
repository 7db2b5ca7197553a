#pragma once

#include <juce_graphics/juce_graphics.h>

/** Saves the pictures stacked top to bottom on a dark ground as a PNG of that name in the test
    artefacts folder. */
void savePictureSheet (const juce::Array<juce::Image>& pictures, const juce::String& name);

/** Whether the two pictures have the same size and every pixel alike. */
bool samePixels (const juce::Image& a, const juce::Image& b);
