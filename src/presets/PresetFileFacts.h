#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <utility>

/** What the preset database asks the file system about presets (where each one's file is, and
    whether a factory file stands behind it), kept for a caller that reads the same presets again
    at once, as the browser does at every keystroke of a search (PresetDB::PrepareFileFacts). */
struct PresetFileFacts
{
    /** Whether the known answers stand in for the file system in the current read. */
    bool reuse = false;

    /** The user and factory preset roots the answers were found under. */
    juce::String roots;

    /** By a preset's stored location, folders and name: its location and edited-factory flag. */
    std::unordered_map<juce::String, std::pair<juce::String, bool>> known;
};
