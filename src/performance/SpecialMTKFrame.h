#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZephrinKeyboard;

/** Holds the keyboard window's drawn keyboard under a strip that names every C and marks the keys
    the computer keyboard plays. */
class SpecialMTKFrame : public juce::Component
{
public:
    SpecialMTKFrame (ZephrinKeyboard* keyboard, const juce::Font& font);

    void paint (juce::Graphics& g) override;

    ZephrinKeyboard* keyboard = nullptr;
    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpecialMTKFrame)
};
