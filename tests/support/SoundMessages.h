#pragma once

#include "core/ZephrinConstants.h"

#include <juce_events/juce_events.h>

/** Counts the sound's action messages on the message thread. */
struct SoundMessages : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override
    {
        if (message == ZM_SOUND_PLAYED)
            ++played;
        else if (message == ZM_SOUND_STOPPED)
            ++stopped;
    }

    int played = 0, stopped = 0;
};
