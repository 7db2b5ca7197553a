#pragma once

#include <juce_core/juce_core.h>

struct ZephrinObjects;
class Module;

/** The instance's mappings of MIDI, keys, perform controls and host automation onto controls. */
class ControlMappingManager
{
public:
    explicit ControlMappingManager (ZephrinObjects* objects);
    ~ControlMappingManager();

    /** Removes every mapping of the module's controls. */
    void UnlearnControlsForModule (Module* module, bool undoable);

    ZephrinObjects* objects = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
