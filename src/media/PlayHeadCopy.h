#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The host's transport of the current block, copied by the processor on its audio thread so
    that threads running inside the block (a hosted plug-in's) read it after the host's play head
    has stopped being valid. A short spin lock guards a plain copy: nothing allocates. */
class PlayHeadCopy
{
public:
    // Audio thread.
    void store (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        latest = position;
    }

    // Any thread.
    juce::Optional<juce::AudioPlayHead::PositionInfo> read() const noexcept
    {
        const juce::SpinLock::ScopedLockType lock (guard);
        return latest;
    }

private:
    mutable juce::SpinLock guard;
    juce::Optional<juce::AudioPlayHead::PositionInfo> latest;
};
