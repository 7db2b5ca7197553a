/*
 * Runs the JUCE message loop in short slices on the calling thread and looks at a condition
 * between slices, so timers and posted messages go on being delivered while a test waits.
 */
#include "support/MessageLoop.h"

bool pumpMessagesUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

namespace
{
struct ReferenceTimer : public juce::Timer
{
    void timerCallback() override
    {
        // One shot is enough: the flag, once set, ends the wait.
        stopTimer();
        fired = true;
    }

    bool fired = false;
};
}

bool holdsBeforeTimer (std::function<bool()> condition, int referenceMs)
{
    ReferenceTimer reference;
    reference.startTimer (referenceMs);

    while (! reference.fired)
    {
        if (condition())
            return true;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // The slice that fired the timer may also have delivered what the condition waits for, so it
    // is asked once more.
    return condition();
}
