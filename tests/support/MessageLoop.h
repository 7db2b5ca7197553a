#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop of the calling (message) thread until the condition holds or the
    time runs out; returns whether it held. */
bool pumpMessagesUntil (std::function<bool()> condition, int timeoutMs = 5000);

/** Runs the message loop for a while, delivering whatever is posted meanwhile. */
void pumpMessages (int milliseconds);

/** Whether the condition holds before a timer of the given interval, started now, fires.
    Timers fire in the order they fall due, so on a loaded machine this keeps the meaning
    that a wall-clock limit loses. */
bool holdsBeforeTimer (std::function<bool()> condition, int referenceMs);
