#pragma once

#include <juce_core/juce_core.h>

#include <sys/resource.h>

/** Makes every write that would grow a file of this process beyond the given size fail with
    EFBIG, as a full disk fails it (SIGXFSZ ignored): at 0 no write grows a file, and a write that
    crosses the size is cut there, as on a disk that fills during the write. */
class ScopedFullDisk
{
public:
    explicit ScopedFullDisk (rlim_t bytesPerFile = 0);
    ~ScopedFullDisk();

private:
    rlimit previous {};

    JUCE_DECLARE_NON_COPYABLE (ScopedFullDisk)
};
