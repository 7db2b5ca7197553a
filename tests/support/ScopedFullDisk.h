#pragma once

#include <juce_core/juce_core.h>

#include <sys/resource.h>

/** Makes every write that would grow a file fail, as a full disk does. */
class ScopedFullDisk
{
public:
    ScopedFullDisk();
    ~ScopedFullDisk();

private:
    rlimit previous {};

    JUCE_DECLARE_NON_COPYABLE (ScopedFullDisk)
};
