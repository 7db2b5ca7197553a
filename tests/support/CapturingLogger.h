#pragma once

#include <juce_core/juce_core.h>

/** Installs itself as JUCE's current logger for its lifetime and keeps every line. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;

    juce::StringArray lines() const;

protected:
    void logMessage (const juce::String& message) override;

private:
    juce::Logger* mPrevious = nullptr;
    mutable juce::CriticalSection mLock;
    juce::StringArray mLines;
};
