#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/**
    Runs a function on the message thread soon after any thread signals it. Signalling writes one
    event descriptor: it neither locks nor allocates, so the audio thread may do it, and nothing
    wakes the message thread while nobody signals. Made, used for its function and destroyed on the
    message thread.
*/
class MessageThreadWake
{
public:
    explicit MessageThreadWake (std::function<void()> onWake);
    ~MessageThreadWake();

    /** Any thread. Several signals before the message thread gets to them run the function once;
        without an event descriptor from the system, signals do nothing. */
    void Signal() const noexcept;

private:
    /** Where the message loop's callback finds the function; cleared when the wake goes, since the
        loop may still hold the callback. */
    struct Target
    {
        std::atomic<bool> alive { true };
        std::function<void()> onWake;
    };

    std::shared_ptr<Target> target;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadWake)
};
