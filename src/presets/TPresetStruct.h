#pragma once

#include <juce_core/juce_core.h>

/** The kind of a preset, as stored in preset files and used as the browser's type filter. */
enum class TPresetType : juce::int32
{
    all = 0,         // as a filter: no filtering; in a record: kind not given
    effect = 1,
    instrument = 2
};

/** One preset, or one variation of a preset, wherever presets are passed around.

    A plain value: copies share nothing. A record whose mainPresetID is set describes a variation
    of that preset; its location is the owning preset's file.
*/
struct TPresetStruct
{
    juce::String collection;
    juce::String category;
    juce::String name;
    juce::String displayName;
    juce::String location;
    juce::String keywords;
    juce::String presetID;
    TPresetType presetType = TPresetType::all;
    juce::StringArray snapshotNames;
    juce::String mainPresetDisplayName;
    juce::String mainPresetID;
    bool bIsEditedFactoryPreset = false;
    bool bIsDeletedFactoryPreset = false;
};

/** One list of the preset browser: a category's presets or a pseudo list, in display order. */
struct TCatPresetList
{
    juce::String name;
    juce::Array<TPresetStruct> presets;
};
