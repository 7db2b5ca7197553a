// Compiled into each bundle's wrapper; the rest of the system is shared by both.
#include "core/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
   #if JucePlugin_IsSynth
    return new ZephrinPluginAudioProcessor (ZephrinPluginAudioProcessor::Bundle::instrument);
   #else
    return new ZephrinPluginAudioProcessor (ZephrinPluginAudioProcessor::Bundle::effect);
   #endif
}
