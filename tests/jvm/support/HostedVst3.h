#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The first plug-in of a built VST3 bundle, made through JUCE's own VST3 hosting as a host
    would; null with the reason in `error` when it cannot be. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const char* bundle, double rate, int blockSize, juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, juce::File (bundle).getFullPathName());

    if (types.isEmpty())
    {
        error = juce::String ("no plug-in in ") + bundle;
        return nullptr;
    }

    return formats.createPluginInstance (*types[0], rate, blockSize, error);
}
