#pragma once

#include <juce_core/juce_core.h>

/** The kind of a preset, as stored in preset files and used as the browser's type filter. */
enum TPresetType : juce::int32
{
    PT_ALL = 0,         // as a filter: no filtering; in a record: kind not given
    PT_EFFECT = 1,
    PT_INSTRUMENT = 2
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
    TPresetType presetType = PT_ALL;
    juce::StringArray snapshotNames;
    juce::String mainPresetDisplayName;
    juce::String mainPresetID;
    bool bIsEditedFactoryPreset = false;
    bool bIsDeletedFactoryPreset = false;
};
