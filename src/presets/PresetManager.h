#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/TPresetStruct.h"

struct ZephrinObjects;

/** The instance's preset manager. Here only what the processor sets at start-up: the kind of
    preset the save window offers, and the browser's "FX" filter. */
class PresetManager
{
public:
    explicit PresetManager (ZephrinObjects* objects);
    virtual ~PresetManager();

    /** The kind of preset the save window offers. */
    TPresetType savePresetType = TPresetType::instrument;

    /** The effect filter of the preset browser's search header. */
    juce::TextButton fxFilterButton { "FX" };

    ZephrinObjects* mZephrinObjects = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
