#pragma once

#include <juce_core/juce_core.h>

/** The name for a JACK server that a test starts: the same on every run from one build folder, so
    a server that died with a killed test program is replaced by the next one's. JACK frees a dead
    server's place in its registry only for a server of the same name, and the registry holds eight:
    unique names would fill it with the dead after a few killed runs and stop every later server.
    Runs from different build folders get different names; within one run the servers start one at
    a time. */
struct JackServerName
{
    static juce::String forThisBuild (const juce::String& prefix)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        return prefix + juce::String::toHexString (folder.getFullPathName().hashCode64());
    }
};
