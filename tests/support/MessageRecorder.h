#pragma once

#include <juce_events/juce_events.h>

/** Every action message it hears, in order. */
struct MessageRecorder : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override  { received.add (message); }
    juce::StringArray received;
};
