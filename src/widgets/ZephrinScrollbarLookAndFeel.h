#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws a module's stand-alone scroll bar: an optional background and a rounded thumb, lighter
    while the mouse is over the bar; no arrow buttons. Its colour table holds the bar's colours. */
class ZephrinScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZephrinScrollbarLookAndFeel();

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override  { return minimumThumbSize; }

    /** The thumb colour drawn while the mouse is over the bar: a fifth of the way to white. */
    static juce::Colour hoverColour (juce::Colour thumb);

    static constexpr int minimumThumbSize = 8;

    /** Never negative. */
    float thumbCornerSize = 4.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinScrollbarLookAndFeel)
};
