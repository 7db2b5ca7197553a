#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Gives the fuzzer's process a private HOME and common root, removed at its exit, so that no
    input reads or writes the user's or the machine's files. */
inline void useOwnFuzzFolders (const char* name)
{
    static juce::File folders;

    folders = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile (juce::String (name) + "-" + juce::String (juce::Time::currentTimeMillis()));
    folders.getChildFile ("home").createDirectory();
    folders.getChildFile ("common").createDirectory();
    ::setenv ("HOME", folders.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    ::setenv ("ZEPHRIN_COMMON_ROOT", folders.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { folders.deleteRecursively(); });
}
