#pragma once

#include <unordered_map>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/CheckedTreeReader.h"
#include "presets/PresetDropList.h"
#include "presets/PresetFileFacts.h"
#include "presets/SavePresetWindow.h"
#include "presets/TPresetStruct.h"
#include "ui/foundation/SafeMsgDialog.h"

struct ZephrinObjects;
class PresetDB;

/** The instance's preset manager: the only road by which a whole patch is replaced by a preset,
    written into a preset tree or file, or emptied. It keeps the preset browser's lists (rebuilt
    whole from the database on every change), owns the drop-down browser and answers its menus
    and questions. Message thread. */
class PresetManager : public juce::ChangeBroadcaster,
                      public juce::ActionBroadcaster,
                      public SafeDialogListener,
                      private juce::ActionListener,
                      private juce::AsyncUpdater
{
public:
    explicit PresetManager (ZephrinObjects* objects, juce::Component* owner = nullptr);
    ~PresetManager() override;

    /** Loads the entry at the row of the shown list, or only recalls a variation when the entry
        belongs to the loaded preset. With the patch modified and asking on, asks first and loads
        nothing; false then, and whenever nothing was loaded. */
    bool LoadPreset (int row);

    /** Loads the entry delta rows away in the shown list, wrapping at both ends. */
    bool GoToNextPreset (int delta);

    /** Selects in the browser's preset list the last row whose name is the name. */
    void SelectPreset (juce::String name);

    /** Reads a preset file (outside bytes, checked before they are read) and loads its tree; false
        when it cannot be read or holds no preset. The patch is untouched on failure. */
    bool LoadPreset (juce::String path, bool finishAsync, bool selectInBrowser);

    /** Replaces the whole patch with a preset tree. A tree that is not a preset (invalid, or without
        "cabinets") is refused before anything changes. With finishAsync the load stays in progress
        until the deferred end runs on the message thread. */
    virtual bool LoadPreset (const juce::ValueTree& tree, bool finishAsync);

    /** Writes the patch to the record's location through a temporary file renamed into place, so a
        failed write keeps the previous file; false when nothing was written, and the patch then
        stays marked changed. */
    bool SavePreset (TPresetStruct& record, bool addToDatabase);

    /** What the user is told when the last SavePreset of a record wrote nothing, with why;
        empty after one that wrote its file. */
    juce::String SaveFailureMessage() const;

    /** Fills a preset tree with the patch and the record's name, type and keywords; always true. */
    bool SavePreset (juce::ValueTree& tree, TPresetStruct& record);

    /** The same; with markClean false the patch keeps its modified state (a host asking for its
        state is no save of the user's). */
    bool SavePreset (juce::ValueTree& tree, TPresetStruct& record, bool markClean);

    /** Writes the patch for the standalone's next start to the file, with whether it had unsaved
        edits, and keeps the loaded preset's identifier in the settings; false when nothing was
        written. */
    bool KeepLastSession (const juce::File& file);

    /** Loads a patch kept by KeepLastSession; when the browser still lists the preset it was kept
        from, that preset is the loaded one again, its row marked and selected. */
    bool RestoreLastSession (const juce::File& file);

    /** Finds the loaded preset in the shown list by its identifier, else by its file; when found,
        its row becomes the loaded row, the record takes the database's texts, the browser marks
        and selects the row and a change message goes out. Whether it was found. */
    bool FindLoadedPresetRow();

    /** Set by the load of a patch kept with unsaved edits; the interface takes it when the load
        has ended, so the patch comes back marked changed. */
    bool TakeKeptEdited() noexcept  { return std::exchange (keptEdited, false); }

    /** Whether a change message since the last call came from a load, a recalled variation or an
        emptied patch, rather than from the browser's list alone: only those leave the patch
        unchanged from its preset. */
    bool TakePatchReplaced() noexcept  { return std::exchange (patchReplaced, false); }

    /** Empties the patch and forgets the loaded preset. */
    void ClearPreset();

    /** Whether the file holds a preset tree that a load would take (read with the bounded reader),
        so a caller may empty the patch before loading it without risking an empty rack. */
    static bool ReadsAsPreset (const juce::String& path);

    /** The file the entry at a row of the shown list loads from: its own, or its factory copy
        when its own is gone; empty when neither exists. */
    juce::String FileOfRow (int row) const;

    //==============================================================================
    // The browser's lists

    /** Rebuilds every list for the named collection, or for every collection. */
    void RebuildAll (juce::String collection);

    /** The index of the named list; with create a missing one is appended (with addName its name
        joins the category names); -1 otherwise. */
    int GetCatPresetList (juce::String name, bool create, bool addName);

    /** Shows the named list, made empty when missing; an empty name changes nothing. */
    bool SetCategory (juce::String name);

    /** With true the loaded preset's category, with false the name of the list shown. */
    juce::String CurrentCategory (bool ofLoadedPreset) const;

    int NumPresetsInCurrentCategory() const;

    /** The entry at a row of the shown list; the empty record outside it. */
    void GetPresetInfo (int row, TPresetStruct& out) const;
    juce::String GetPresetName (int row) const;

    /** The first row of the shown list with that identifier; -1 when none, or when skipDeleted
        and that row is a deleted factory preset. */
    int GetPresetIndexFromID (juce::String id, bool skipDeleted) const;

    /** The first row of the shown list whose file is the path, ignoring case; -1 when none. */
    int GetPresetIndexFromFilePath (juce::String path) const;

    /** Whether one of the record's category, keywords and display name holds every search term. */
    bool MatchesSearch (const TPresetStruct& record) const;

    void SetSearchString (juce::String text);
    void ShowPresetsOfType (TPresetType type);

    /** Chooses the collection the browser lists and rebuilds; "<All Collections>", the current
        one and names the database does not know change nothing. */
    void SetCollection (juce::String name);

    /** The entries of the named list in the last rebuild; 0 when it had none. */
    int NumSearchResultsForCategory (juce::String name) const;

    //==============================================================================
    // Favourites

    static void SetFavoritePreset (const TPresetStruct& entry, bool favourite);
    static bool IsFavorite (juce::String presetID, juce::String snapshotName);

    //==============================================================================
    // Menus and questions

    /** The preset menu of an entry at a screen point; "Restore Factory Preset" changes the entry. */
    void ShowPresetContextMenu (juce::Point<int> screenPosition, TPresetStruct& entry);

    /** The category menu of a category at a screen point. */
    void ShowCategoryContextMenu (juce::Point<int> screenPosition, juce::String category);

    /** Answers the questions "load", "del_preset", "del_category" and "restore_factory". */
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** A question closed without a button: "load" drops the load, the others count as Cancel. */
    bool OnDialogClose (juce::String dialogId) override;

    /** What a preset tree from outside (a file, a host block) may hold at most: far more than any
        patch needs, and few enough that a forged file cannot make the load take minutes. */
    static CheckedTreeReader::Limits presetTreeLimits();

    /** The collection chosen in the browser: its search header's. */
    juce::String CurrentCollection() const  { return dropList.header.currentCollection; }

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

    juce::Array<TCatPresetList> categoryLists;
    TPresetType typeFilter = TPresetType::all;
    int currentCategoryIndex = 0;
    juce::String listCollection { "User Presets" };
    // Before the drop list: its lists count these while it is made.
    juce::StringArray categoryNames;
    juce::String searchString;
    juce::StringArray searchTerms;
    juce::HashMap<juce::String, int> searchCounts { 101 };
    PresetDropList dropList;
    SafeMsgDialog msgBox;

    /** The Save Preset dialog's content, made once with the manager. */
    std::unique_ptr<SavePresetWindow> saveWindow;

private:
    /** The presets' file lookups of the last rebuild, which a keystroke's rebuild reuses: typing
        changes no file, and a stat per preset under the database's lock cost most of a keystroke. */
    PresetFileFacts fileFacts;
    bool reuseFileFacts = false;

    /** Each entry's place in the browser's order at the last rebuild that sorted: a keystroke's
        rebuild, when it reads only entries found here unchanged, orders them by place instead of
        comparing names, which cost most of a keystroke at 10,000 presets. */
    std::unordered_map<uint64_t, int> placeInOrder;

    void handleAsyncUpdate() override;
    void actionListenerCallback (const juce::String& message) override;

    /** Every reader of a preset tree's children, in the order the format fixes. */
    void rebuildPatch (const juce::ValueTree& tree);

    /** Enters a preset just written into the database and its recents. */
    void enterSavedPreset (TPresetStruct& record);

    /** Sets the interface's patch state clean, as after a load or save. */
    void setPatchClean (bool ignoreNextUndoChange);

    /** The shown list, or null. */
    const TCatPresetList* shownList() const;

    /** The row of the entry in the shown list: its identifier, variation and name first, as a
        variation of the recents and favourites shares its preset's identifier; else by identifier. */
    int rowOfEntry (const TPresetStruct& entry) const;

    /** The rows of the pseudo lists "<Recent>" and "<Favorites>" from the database's items. */
    void fillPseudoList (const juce::String& name, const juce::Array<std::pair<juce::String, juce::String>>& items);

    /** Marks and selects the loaded row in the browser. */
    void showLoadedRow();

    /** Whether the entry belongs to the loaded preset, so a variation recall may be enough. */
    bool belongsToLoadedPreset (const TPresetStruct& entry) const;

    void askBeforeLoading (const TPresetStruct& entry);
    void answerLoadQuestion (int button);
    void deleteCategory (const juce::String& name);
    void restoreFactoryPreset (TPresetStruct& entry);
    void restoreFromFactory (const juce::var& collection);
    int showMenu (const juce::PopupMenu& menu, juce::Point<int> screenPosition);
    void sendPatchReplaced();

    bool bLoadingPreset = false;
    juce::String saveFailure;
    bool keptEdited = false;
    bool patchReplaced = false;

    /** The load the "load" question stands for, found again by its entry at the answer. */
    TPresetStruct pendingLoad;

    /** Set by "Favorite": the rebuild that follows leaves the list where it is, then scrolls again. */
    bool clearNoScrollAfterRebuild = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
