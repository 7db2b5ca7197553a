#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A bar slider of the keyboard window: a yellow bar on black in a dark outline, growing from the
    left, or from the centre when centred. */
class YellowSlider : public juce::Slider
{
public:
    explicit YellowSlider (const juce::String& name, bool isCentred = false);

    void paint (juce::Graphics& g) override;

    bool centred = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YellowSlider)
};
