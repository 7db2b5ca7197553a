#pragma once

#include <juce_graphics/juce_graphics.h>

/** A snapshot of one note tape: where it sits on its module, its style and its text. */
struct TapeStuff
{
    juce::Rectangle<int> bounds;
    juce::String style;
    juce::String text;

    bool operator== (const TapeStuff& other) const
    {
        return bounds == other.bounds && style == other.style && text == other.text;
    }

    bool operator!= (const TapeStuff& other) const  { return ! operator== (other); }
};
