/*
 * Draws its base's swatch as a disc instead of a square, while picking, hovering and change
 * messages stay with ColorSquare.
 */
#include "ui/foundation/ColorCircle.h"

#include "LookAndFeelData.h"

ColorCircle::ColorCircle()
    : ColorSquare (juce::Colours::red, juce::Colours::white)
{
    randomIcon.LoadImageDataToState (LookAndFeelData::randomicon_svg, LookAndFeelData::randomicon_svgSize,
                                     StateImage::normal);
}

void ColorCircle::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();

    if (random)
    {
        randomIcon.Paint (g, StateImage::normal, false, 0.0f, &area);
    }
    else
    {
        g.setColour (colour);
        g.fillEllipse (area.toFloat());
    }

    if (borderThickness > 0)
    {
        // The stroke straddles its path, so a 2 pixel border is drawn 1 pixel in and its outer
        // edge meets the bounds.
        const auto t = (float) borderThickness;
        g.setColour (currentBorderColour());
        g.drawEllipse (area.toFloat().reduced (t * 0.5f), t);
    }
}
