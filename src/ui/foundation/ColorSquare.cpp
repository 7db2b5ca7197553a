/*
 * Holds a colour or the random choice and edits it through its own picker. Releasing the mouse
 * seeds the picker from the swatch and shows it; the picker's change message brings the result
 * back, and the swatch repaints and tells its own listeners.
 */
#include "ui/foundation/ColorSquare.h"

ColorSquare::ColorSquare (juce::Colour colourToShow, juce::Colour hoverBorder)
    : colour (colourToShow),
      hoverBorderColour (hoverBorder)
{
    picker.addChangeListener (this);
}

ColorSquare::~ColorSquare()
{
    picker.removeChangeListener (this);
}

void ColorSquare::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;

    // Hovering changes the border's colour alone, so without a border there is nothing to redraw.
    if (borderThickness > 0)
        repaint();
}

void ColorSquare::mouseExit (const juce::MouseEvent&)
{
    hovering = false;

    if (borderThickness > 0)
        repaint();
}

void ColorSquare::mouseUp (const juce::MouseEvent&)
{
    // Seeded first, so that a picker closed without a choice hands back the same values.
    picker.chosenColour = colour;
    picker.random = random;
    picker.DoColorPicker (this, { 0, getHeight() });
}

void ColorSquare::paint (juce::Graphics& g)
{
    if (random)
        g.fillCheckerBoard (getLocalBounds().toFloat(), 5.0f, 5.0f, juce::Colours::white, juce::Colours::black);
    else
        g.fillAll (colour);

    if (borderThickness > 0)
    {
        g.setColour (currentBorderColour());
        g.drawRect (getLocalBounds(), borderThickness);
    }
}

void ColorSquare::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &picker)
    {
        colour = picker.chosenColour;
        random = picker.random;
    }

    repaint();
    sendChangeMessage();
}
