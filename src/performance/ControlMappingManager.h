#pragma once

#include "performance/AutoParameter.h"

#include <array>

struct ZephrinObjects;
class Module;
class ZephrinPluginAudioProcessor;

/** The instance's mappings of MIDI, keys, perform controls and host automation onto controls. */
class ControlMappingManager
{
public:
    explicit ControlMappingManager (ZephrinObjects* objects);
    ~ControlMappingManager();

    /** Removes every mapping of the module's controls. */
    void UnlearnControlsForModule (Module* module, bool undoable);

    // Audio thread: moves bound controls to the host's new values.
    void UpdateAutoParameters();

    ZephrinObjects* objects = nullptr;

    /** The processor that adopted the parameter pool and owns it from then on; null before. */
    ZephrinPluginAudioProcessor* processor = nullptr;

    /** The instance's host-automation parameters, host parameter i at index i. */
    std::array<juce::WeakReference<AutoParameter>, 128> autoParameters;

    /** Indexes of the bound parameters, each at most once. */
    juce::Array<int> activeParameters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
