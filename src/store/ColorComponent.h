#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component filled with one colour; its owner sets the colour and asks for the repaint. */
class ColorComponent : public juce::Component
{
public:
    explicit ColorComponent (juce::Colour c = juce::Colour (0x00000000)) : colour (c) {}

    void paint (juce::Graphics& g) override   { g.fillAll (colour); }

    juce::Colour colour;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ColorComponent)

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorComponent)
};
