#pragma once

#include "core/PluginProcessor.h"

/** The benchmarks' one plug-in instance with the real Java runtime, in a private home and common
    root holding the runtime, the entry library and the Java archive: a process holds one virtual
    machine, so every benchmark that needs Java shares it. */
struct BenchInstance
{
    /** Lays out the folders and starts JUCE, once per process. */
    static void prepareProcess();

    static ZephrinPluginAudioProcessor& get();
};
