#pragma once

#include <juce_core/juce_core.h>

/** Carries an instance's exit flag. It is never started: late widget work reads
    threadShouldExit() and skips itself once the instance is being torn down. */
class ExitThread : public juce::Thread
{
public:
    ExitThread();
    ~ExitThread() override;

    void run() override;

private:
    JUCE_DECLARE_NON_COPYABLE (ExitThread)
};
