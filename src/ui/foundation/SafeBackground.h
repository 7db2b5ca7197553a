#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The layer that dims the plug-in window under a modal in-window dialog. */
class SafeBackground : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};
