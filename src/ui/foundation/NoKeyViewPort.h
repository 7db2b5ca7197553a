#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A viewport that leaves key presses to the list that contains it unless told otherwise. */
class NoKeyViewPort : public juce::Viewport
{
public:
    bool keyPressed (const juce::KeyPress& key) override;

    bool allowKeys = false;
};
