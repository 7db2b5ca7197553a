/*
 * Draws a slider as a flat bar inside a two-pixel border, filled from the left edge or outwards
 * from the middle.
 */
#include "performance/YellowSlider.h"

YellowSlider::YellowSlider (const juce::String& name, bool isCentred)
    : juce::Slider (name),
      centred (isCentred)
{
    setSliderStyle (juce::Slider::LinearBar);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void YellowSlider::paint (juce::Graphics& g)
{
    const auto iw = juce::jmax (0, getWidth() - 4);
    const auto ih = juce::jmax (0, getHeight() - 4);

    g.setColour (juce::Colours::black);
    g.fillRect (2, 2, iw, ih);

    const auto span = getMaximum() - getMinimum();
    // An empty range would divide by zero, so it counts as position 0.
    const auto p = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    int barX = 2, barWidth = 0;

    if (! centred)
    {
        barWidth = juce::jmax (1, juce::jmin (iw, (int) (iw * p)));
    }
    else
    {
        const auto centre = iw / 2 + 2;

        if (p < 0.5)
        {
            // With iw 100 and p 0.25, length is 25 and centre 52: the bar starts at 27 and is 26
            // wide, the extra pixel covering the centre column.
            const auto length = (int) (iw * (0.5 - p));
            barX = centre - length;
            barWidth = length + 1;
        }
        else
        {
            barX = centre;
            barWidth = juce::jmax (1, (int) (iw * (p - 0.5)));
        }
    }

    g.setColour (juce::Colour (0xfffdf050));
    g.fillRect (barX, 2, barWidth, ih);
    g.setColour (juce::Colour (0xff282828));
    g.drawRect (getLocalBounds(), 2);
}
