#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <initializer_list>
#include <vector>

/** Fires the timers of juce::MultiTimer objects on a clock of the test's own, in the order they
    fall due, so that a check of their timing holds however loaded the machine is. The real
    callbacks arrive only while the message loop runs: a test using this clock does not run it
    meanwhile. A timer counts from when the clock first sees it running or from its own last
    callback; one that another timer's callback restarts keeps its earlier time. */
class TestTimerClock
{
public:
    /** Follows the given timers of the object, which must outlive the clock's use of it. */
    void watch (juce::MultiTimer& timers, std::initializer_list<int> ids);

    /** Moves the clock on by the given milliseconds, firing what falls due on the way. */
    void advance (int milliseconds);

    /** Moves the clock on until the condition holds, for at most the given milliseconds;
        returns the milliseconds it took, or -1 when the condition never held. */
    int advanceUntil (std::function<bool()> condition, int limitMs);

    /** Milliseconds since the clock was made. */
    juce::int64 now() const  { return time; }

private:
    struct Watched
    {
        juce::MultiTimer* timers;
        int id;
        juce::int64 due;
    };

    void noticeStartsAndStops();
    /** Fires the next timer due at or before the given time; false when there is none. */
    bool fireNextUpTo (juce::int64 limit);

    std::vector<Watched> watched;
    juce::int64 time = 0;
};
