/*
 * Builds the plug-in format manager on the first call and returns that same object afterwards; the
 * manager owns the formats added to it.
 */
#include "rack/CabinetMgr.h"

juce::AudioPluginFormatManager& CabinetMgr::GetPluginFormatManager()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (pluginFormatManager == nullptr)
    {
        pluginFormatManager = std::make_unique<juce::AudioPluginFormatManager>();
        pluginFormatManager->addFormat (new juce::VST3PluginFormat());
        pluginFormatManager->addFormat (new juce::LV2PluginFormat());
    }

    return *pluginFormatManager;
}
