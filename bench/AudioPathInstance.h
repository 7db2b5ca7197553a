#pragma once

class ZephrinPluginAudioProcessor;

/** The one plug-in instance of the audio-path benchmarks (a process holds one virtual machine),
    built on first use. It goes in release(), which the benchmark program calls before it returns:
    JUCE's shutdown must not run among the static destructors, after the list of objects it
    deletes has already gone. */
class AudioPathInstance
{
public:
    static ZephrinPluginAudioProcessor& get();
    static void release();
};
