/*
 * Paints a scroll bar with two colours looked up through the bar itself, for which the constructor
 * supplies the defaults.
 */
#include "widgets/ZephrinScrollbarLookAndFeel.h"

ZephrinScrollbarLookAndFeel::ZephrinScrollbarLookAndFeel()
{
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff141414));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7a7a7a));
}

juce::Colour ZephrinScrollbarLookAndFeel::hoverColour (juce::Colour thumb)
{
    // Cuts the channel's distance to 255 by a fifth and drops the fraction: 0x7a is 122, 133 short
    // of 255, and 255 - 106.4 gives 148. Alpha is passed on unchanged.
    const auto lighter = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (float) (255 - c) * 0.8f); };
    return juce::Colour (lighter (thumb.getRed()), lighter (thumb.getGreen()), lighter (thumb.getBlue()), thumb.getAlpha());
}

void ZephrinScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                                 bool isMouseOver, bool)
{
    const auto background = bar.findColour (juce::ScrollBar::backgroundColourId);

    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRect (x, y, width, height);
    }

    auto thumb = bar.findColour (juce::ScrollBar::thumbColourId);

    if (isMouseOver)
        thumb = hoverColour (thumb);

    auto area = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                    : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    // One pixel is kept free on each side, so a thumb 2 pixels or less across comes out empty and
    // is not drawn.
    area = area.reduced (1);

    if (area.isEmpty())
        return;

    g.setColour (thumb);
    g.fillRoundedRectangle (area.toFloat(), thumbCornerSize);
}
