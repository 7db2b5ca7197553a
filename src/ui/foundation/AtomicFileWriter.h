#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** Replaces a file whole or not at all. The new bytes go to a hidden temporary beside the file
    (".zt" and 16 hex digits), are flushed to the disk and renamed over the file, and the rename
    is flushed with the folder: a crash or a power cut at any point leaves the old file or the new
    one, never a part of either.

    Every write, the flush and the close are checked, and the temporary's size is compared with
    what was written before the rename: a disk that fills at any point (ENOSPC, EFBIG) fails the
    write and leaves the old file. Each failure is logged with the file's path.

    The writer holds an advisory lock on its temporary until the rename, so that the clean-up at
    the next start can tell a temporary that a dead process left behind from one that another
    instance is still writing. */
class AtomicFileWriter
{
public:
    /** Writes the bytes over the file; false, with the old file as it was, on any failure. */
    static bool write (const juce::File& file, const void* data, size_t size);

    /** As above, with the bytes given by writeContents, which returns false to keep the old file. */
    static bool write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContents);

    /** As write; a failure says why in a sentence for the user. checkWritten, when given, is shown
        the whole flushed temporary before the rename and returns false to keep the old file. */
    static juce::Result replace (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContents,
                                 const std::function<bool (const juce::File& temporary)>& checkWritten = nullptr);

    static juce::Result replace (const juce::File& file, const void* data, size_t size);

    /** A file and the bytes it is to hold. */
    struct Contents
    {
        juce::File file;
        juce::MemoryBlock bytes;
    };

    /** Replaces every file or none: all are written, flushed and checked beside their files before
        the first is renamed into place, so a write that fails leaves every file as it was. */
    static juce::Result replaceAll (const std::vector<Contents>& files);

    /** Whether the name is one this writer gives its temporaries. */
    static bool isTemporary (const juce::File& file);

    /** Deletes the temporary when no writer holds it any more; false for anything else, a
        temporary in use, or a file of another user. */
    static bool removeIfStale (const juce::File& file);

    /** Deletes the stale temporaries directly inside the folder (not below it); how many went. */
    static int removeStaleTemporaries (const juce::File& folder);

    /** A temporary on a file system without advisory locks is taken as stale only this long
        after its last change. */
    static constexpr int unlockableStaleMinutes = 60;

    static constexpr const char* temporaryPrefix = ".zt";
};
