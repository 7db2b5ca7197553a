/*
 * Paints a labelled strip above the drawn keyboard: a grey band, a yellow block over the span of
 * mapped keys, then a C name per octave. The horizontal positions are asked from the drawn
 * keyboard at each paint, so nothing here needs updating when it scrolls, only a repaint.
 */
#include "performance/SpecialMTKFrame.h"

#include "widgets/ZephrinKeyboard.h"

SpecialMTKFrame::SpecialMTKFrame (ZephrinKeyboard* keys, const juce::Font& f)
    : keyboard (keys),
      font (f)
{
}

void SpecialMTKFrame::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (keyboard == nullptr)
        return;

    auto& keys = *keyboard->keyboard;
    const juce::Rectangle<int> strip (0, 0, getWidth(), keyboard->getY());

    g.setColour (juce::Colour (0xffa7a4a4));
    g.fillRect (strip);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRect (strip, 1);

    // The mapped keys as the drawn keyboard's own octave places them, unlimited.
    int lowest = 128, highest = -1;

    for (juce::HashMap<int, juce::KeyPress>::Iterator i (keys.keyPressMappings); i.next();)
    {
        lowest = juce::jmin (lowest, i.getKey());
        highest = juce::jmax (highest, i.getKey());
    }

    if (highest >= 0)
    {
        // The mapped numbers are offsets from the base octave: with base octave 5, offsets 0 to 16
        // mark notes 60 to 76.
        const auto base = 12 * keys.keyPressBaseOctave;
        const auto left = keys.getRectangleForKey (lowest + base).getX();
        const auto right = keys.getRectangleForKey (highest + base).getRight();

        if (right - left > 0.0f)
        {
            g.setColour (juce::Colour (0xfff5ed6a));
            g.fillRect (juce::Rectangle<float> (left, 0.0f, right - left, (float) strip.getHeight()));
        }
    }

    g.setColour (juce::Colours::black);
    g.setFont (font);

    // Note 0 reads C-1, note 60 reads C4 and note 120 reads C9. A C whose left edge is outside the
    // strip gets no name.
    for (int note = 0; note <= 120; note += 12)
    {
        const auto key = keys.getRectangleForKey (note);
        const auto x = (int) key.getX();

        if (x >= 0 && x < getWidth())
            g.drawFittedText ("C" + juce::String (note / 12 - 1), x + 2, 0, (int) key.getWidth() - 4, strip.getHeight(),
                              juce::Justification::centred, 1);
    }
}
