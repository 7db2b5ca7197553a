/*
 * Paints a flat horizontal scrollbar from the bar's own size and the thumb range JUCE passes in,
 * ignoring the passed area and the mouse state.
 */
#include "performance/MTKScrollbarLF.h"

void MTKScrollbarLF::drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool)
{
}

void MTKScrollbarLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool,
                                    int thumbStartPosition, int thumbSize, bool, bool)
{
    g.fillAll (juce::Colour (0xff282828));

    const juce::Rectangle<int> inner (2, 2, bar.getWidth() - 4, bar.getHeight() - 4);
    g.setColour (juce::Colour (0xff060606));
    g.fillRect (inner);

    // Clipping keeps the thumb off the two-pixel border: start 0 with size 50 paints from 2 to 50.
    const auto thumb = inner.getIntersection ({ thumbStartPosition, inner.getY(), thumbSize, inner.getHeight() });
    g.setColour (juce::Colour (0xfffdf050));
    g.fillRect (thumb);
}

int MTKScrollbarLF::getScrollbarButtonSize (juce::ScrollBar&)
{
    return 2;
}
