#pragma once

#include "core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Cabinet;
class JavaModule;

/** The benchmarks' one plug-in instance with the real Java runtime, in a private home and common
    root holding the runtime, the entry library and the Java archive: a process holds one virtual
    machine, so every benchmark that needs Java shares it. Everything goes in release(), which the
    benchmark program calls before it returns: JUCE's shutdown must not run among the static
    destructors, after the list of objects it deletes has already gone. The process that laid
    out the folders removes them there too. */
class BenchInstance
{
public:
    /** Lays out the private home and common root once per process (a child of the benchmark
        program takes its parent's) and points HOME and ZEPHRIN_COMMON_ROOT at them. */
    static void layOutFolders();

    /** Lays out the folders and starts JUCE, once per process. */
    static void prepareProcess();

    static ZephrinPluginAudioProcessor& get();

    /** A second instance of the effect in the same virtual machine, for benchmarks that replace
        its whole patch: the first one keeps the modules that other benchmarks hold. */
    static ZephrinPluginAudioProcessor& getSecond();

    /** The built effect bundle (or the one ZEPHRIN_BENCH_VST3 names) loaded through JUCE's VST3
        hosting, prepared for this rate and block size; null if it did not load. */
    static juce::AudioPluginInstance* hostedEffect (double rate, int blockSize);

    /** The description of the built effect bundle (or the one ZEPHRIN_BENCH_VST3 names), as a
        host keeps it from an earlier scan; null if the bundle did not load. */
    static std::unique_ptr<juce::PluginDescription> effectDescription();

    /** A new instance of the described plug-in through JUCE's VST3 hosting, as a host makes it. */
    static std::unique_ptr<juce::AudioPluginInstance> createHosted (const juce::PluginDescription& description,
                                                                     double rate, int blockSize);

    /** One test module in a cabinet of its own, made at the first call and shared; null when the
        Java runtime did not start or the module did not load. */
    static JavaModule* sharedTestModule();

    /** The packed test module loaded into the cabinet; null if it did not load. */
    static JavaModule* addTestModule (Cabinet& cabinet);

    static void release();

    /** Whether the run only checks that every benchmark runs and the program ends cleanly
        (ZEPHRIN_BENCH_ONCE set): benchmarks with counts of their own then run once. */
    static bool once();
};
