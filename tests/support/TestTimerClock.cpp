/*
 * Simulates time for timers by jumping from one due time to the next and calling the callbacks
 * directly. A due time of -1 marks a timer that is stopped or must be scheduled afresh; starts and
 * stops are found by polling around each callback.
 */
#include "support/TestTimerClock.h"

void TestTimerClock::watch (juce::MultiTimer& timers, std::initializer_list<int> ids)
{
    for (const auto id : ids)
        watched.push_back ({ &timers, id, -1 });

    noticeStartsAndStops();
}

void TestTimerClock::noticeStartsAndStops()
{
    for (auto& w : watched)
    {
        if (! w.timers->isTimerRunning (w.id))
            w.due = -1;
        else if (w.due < 0)
            w.due = time + w.timers->getTimerInterval (w.id);
    }
}

bool TestTimerClock::fireNextUpTo (juce::int64 limit)
{
    noticeStartsAndStops();
    Watched* next = nullptr;

    // The strict comparison lets the timer watched first win a tie.
    for (auto& w : watched)
        if (w.due >= 0 && w.due <= limit && (next == nullptr || w.due < next->due))
            next = &w;

    if (next == nullptr)
        return false;

    time = next->due;
    // A running timer starts its next interval when its callback begins, as JUCE's do.
    next->due = -1;
    next->timers->timerCallback (next->id);
    noticeStartsAndStops();
    return true;
}

void TestTimerClock::advance (int milliseconds)
{
    const auto end = time + milliseconds;

    while (fireNextUpTo (end))
    {
    }

    // Covers the rest after the last callback: with a 40 ms timer, advance (100) fires at 40 and
    // 80 and ends at 100.
    time = end;
}

int TestTimerClock::advanceUntil (std::function<bool()> condition, int limitMs)
{
    const auto start = time;

    while (! condition())
    {
        if (! fireNextUpTo (start + limitMs))
        {
            time = start + limitMs;
            return -1;
        }
    }

    return (int) (time - start);
}
