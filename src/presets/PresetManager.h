#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/TPresetStruct.h"

struct ZephrinObjects;
class PresetDB;

/** The instance's preset manager: the kind of preset the save window offers, the browser's "FX"
    filter, and the loading of a whole patch. */
class PresetManager
{
public:
    explicit PresetManager (ZephrinObjects* objects);
    virtual ~PresetManager();

    /** Rebuilds the whole patch from a preset tree: cabinets, their modules, then the cables, with
        the I/O panel paused meanwhile. Message thread. */
    virtual bool LoadPreset (const juce::ValueTree& preset, bool finishAsynchronously);

    /** The kind of preset the save window offers. */
    TPresetType savePresetType = TPresetType::instrument;

    /** The effect filter of the preset browser's search header. */
    juce::TextButton fxFilterButton { "FX" };

    ZephrinObjects* mZephrinObjects = nullptr;

    /** The process-wide preset database, made by the first preset manager. */
    PresetDB* presetDB = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
