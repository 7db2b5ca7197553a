#pragma once

#include <juce_core/juce_core.h>

class JavaModule;

/** The rack's view of the process-wide store of module presets, which lives in a higher layer:
    the store installs itself here while it exists. Message thread. */
class ModulePresetHost
{
public:
    virtual ~ModulePresetHost() = default;

    virtual juce::File GetModulePresetFolder() = 0;
    virtual juce::Array<juce::File> GetModulePresetFiles (juce::String packageName) = 0;
    virtual juce::StringArray GetModulePresets (juce::String packageName) = 0;
    virtual bool LoadModulePreset (JavaModule* module, juce::String name) = 0;
    virtual bool SaveModulePreset (JavaModule* module, juce::String name) = 0;
    /** False when the name can make no preset file of the module's kind. */
    virtual bool IsUsableModulePresetName (JavaModule* module, juce::String name) = 0;

    /** The installed store, or null. */
    static ModulePresetHost* get();

protected:
    static void install (ModulePresetHost* host);
};
