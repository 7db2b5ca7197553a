/*
 * Takes the place of the current logger, remembers it, and puts it back at the end, so instances
 * must end in reverse order.
 */
#include "support/CapturingLogger.h"

CapturingLogger::CapturingLogger()
    : mPrevious (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    juce::Logger::setCurrentLogger (mPrevious);
}

juce::StringArray CapturingLogger::lines() const
{
    // The caller gets a copy made under the lock, as other threads may log meanwhile.
    const juce::ScopedLock sl (mLock);
    return mLines;
}

void CapturingLogger::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (mLock);
    mLines.add (message);
}
