#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads one LV2 bundle, and nothing else, into the LV2 format's plug-in world. The format loads
    bundles only by searching whole folders, each search also making the plug-in classes of every
    bundle it knows again (lilv keeps the first and loses the copies). So, for the length of one
    search on this thread, the search is replaced by loading the bundle alone: the link step routes
    lilv_world_load_all here (the library's link options). */
class Lv2SingleBundle
{
public:
    /** Message thread, as the format's other calls. */
    static void load (juce::AudioPluginFormat& lv2, const juce::File& bundle);
};
