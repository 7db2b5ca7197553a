#pragma once

#include "ui/foundation/UrlOpener.h"

/** Records the argument lists it is asked to start and starts nothing; installed for its life. */
class RecordingUrlOpener : public UrlOpener
{
public:
    RecordingUrlOpener() : scoped (*this) {}

    bool launch (const juce::StringArray& arguments) override
    {
        launched.add (arguments);
        return true;
    }

    juce::Array<juce::StringArray> launched;

private:
    ScopedUrlOpener scoped;
};
