#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/CheckedTreeReader.h"
#include "presets/TPresetStruct.h"

struct ZephrinObjects;
class PresetDB;

/** The instance's preset manager: the only road by which a whole patch is replaced by a preset,
    written into a preset tree or file, or emptied. Message thread. */
class PresetManager : public juce::ChangeBroadcaster,
                      public juce::ActionBroadcaster,
                      private juce::ActionListener,
                      private juce::AsyncUpdater
{
public:
    explicit PresetManager (ZephrinObjects* objects, juce::Component* owner = nullptr);
    ~PresetManager() override;

    /** Reads a preset file (outside bytes, checked before they are read) and loads its tree; false
        when it cannot be read or holds no preset. The patch is untouched on failure. */
    bool LoadPreset (juce::String path, bool finishAsync, bool selectInBrowser);

    /** Replaces the whole patch with a preset tree. A tree that is not a preset (invalid, or without
        "cabinets") is refused before anything changes. With finishAsync the load stays in progress
        until the deferred end runs on the message thread. */
    virtual bool LoadPreset (const juce::ValueTree& tree, bool finishAsync);

    /** Writes the patch to the record's location through a temporary file renamed into place, so a
        failed write keeps the previous file; false when nothing was written. */
    bool SavePreset (TPresetStruct& record, bool addToDatabase);

    /** Fills a preset tree with the patch and the record's name, type and keywords; always true. */
    bool SavePreset (juce::ValueTree& tree, TPresetStruct& record);

    /** The same; with markClean false the patch keeps its modified state (a host asking for its
        state is no save of the user's). */
    bool SavePreset (juce::ValueTree& tree, TPresetStruct& record, bool markClean);

    /** Empties the patch and forgets the loaded preset. */
    void ClearPreset();

    /** The browser's collection and category, by name; empty names change nothing. */
    void SetCollection (juce::String name);
    bool SetCategory (juce::String name);

    /** With true the loaded preset's category, with false the name of the list shown. */
    juce::String CurrentCategory (bool ofLoadedPreset) const;

    /** What a preset tree from outside (a file, a host block) may hold at most: far more than any
        patch needs, and few enough that a forged file cannot make the load take minutes. */
    static CheckedTreeReader::Limits presetTreeLimits();

    /** The collection chosen in the browser. */
    juce::String CurrentCollection() const  { return currentCollection; }

    bool IsLoadingPreset() const noexcept  { return bLoadingPreset; }

    ZephrinObjects* mZephrinObjects = nullptr;

    /** The record of the preset loaded, or last saved, in this instance. */
    TPresetStruct loadedPreset;
    int loadedPresetRow = -1;

    /** Keywords, category and kind of the current patch, from the last preset tree loaded or written. */
    juce::String patchKeywords;
    juce::String patchCategory;
    TPresetType patchType = TPresetType::all;

    /** The kind of preset the save window offers. */
    TPresetType savePresetType = TPresetType::instrument;

    /** The effect filter of the preset browser's search header. */
    juce::TextButton fxFilterButton { "FX" };

    /** Records a use of a preset, or of one of its variations, in the database's recents. */
    static void AddRecentPreset (juce::String presetID, juce::String snapshotName);

    /** Takes in the recents an earlier version kept in the settings file. */
    static void LoadProps (juce::PropertiesFile* props);

    /** The process-wide preset database: made by the first preset manager, saved and deleted by
        the last; null while no manager exists. */
    static PresetDB* presetDB;

    /** How many times the database told this manager that its contents changed. */
    int databaseUpdatesHeard = 0;

    /** The component that owns the manager's dialogs; may be null. */
    juce::Component* owner = nullptr;

private:
    void handleAsyncUpdate() override;
    void actionListenerCallback (const juce::String& message) override;

    /** Every reader of a preset tree's children, in the order the format fixes. */
    void rebuildPatch (const juce::ValueTree& tree);

    /** Enters a preset just written into the database and its recents. */
    void enterSavedPreset (TPresetStruct& record);

    /** Sets the interface's patch state clean, as after a load or save. */
    void setPatchClean (bool ignoreNextUndoChange);

    bool bLoadingPreset = false;
    juce::String currentCollection;
    juce::String currentCategory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
