/*
 * Loads, saves and steps through presets for one instance, and keeps its drop list in step with a
 * preset database shared by all managers. Loading a row may first ask about unsaved edits, then
 * either recalls a variation of the patch already loaded or reads the file, checks the tree and
 * rebuilds the patch. Saving writes the file first and enters it in the database only on success.
 * loadedPreset and loadedPresetRow record what is loaded, and bLoadingPreset turns away further
 * loads until an asynchronous finish has run. Loads and saves belong on the message thread.
 */
#include "presets/PresetManager.h"

#include "presets/PresetDB.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "performance/MappingHost.h"
#include "performance/SnapshotManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/ZephrinToolTipManager.h"
#include "settings/ZephrinPrefs.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/WidgetHost.h"
#include "routing/BusManager.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/AtomicFileWriter.h"

#include <iostream>

namespace
{
constexpr int presetFileVersion = 1;
const juce::String allCollections ("<All Collections>");
// Only the standalone's last session is written with it: the patch had unsaved edits at the close.
const juce::Identifier keptEditedProperty ("keptEdited");

/** Writes a preset tree through a temporary renamed into place, so a failed write keeps the
    previous file; a failure says why in the user's words. */
juce::Result writePresetFile (const juce::File& file, const juce::ValueTree& tree)
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (FILE_WRITE_OTHER + " (" + made.getErrorMessage() + ").");

    // The whole tree is turned into bytes in memory before the target file is touched.
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    return AtomicFileWriter::replace (file, bytes.getData(), bytes.getDataSize());
}
}

// One database serves all managers: the first creates it, and the one that brings userCount to 0
// saves and deletes it.
PresetDB* PresetManager::presetDB = nullptr;

PresetManager::PresetManager (ZephrinObjects* objects, juce::Component* ownerComponent)
    : mZephrinObjects (objects),
      owner (ownerComponent),
      dropList (objects, *this),
      msgBox (this, ownerComponent)
{
    // Perform controls drive no mapping while a preset loads.
    MappingHost::presetLoadingOf = [] (ZephrinObjects& context)
    {
        // The hook is static and each new manager sets it again. The function captures nothing and
        // asks the context it is given, so it does not matter which manager set it last.
        return context.presetManager != nullptr && context.presetManager->IsLoadingPreset();
    };

    if (presetDB == nullptr)
        presetDB = new PresetDB();

    // Registered before the update message below is sent, so that this manager hears it too.
    presetDB->addActionListener (this);

    // A manager that joins a database at rest builds its lists from what is loaded; one that
    // joins during a scan hears the scan's end.
    if (presetDB->userCount > 0 && ! presetDB->IsScanning())
        presetDB->sendActionMessage (PDB_UPDATE_EVERYTHING);

    // Counted after the test above, so the first manager still sees 0 there and asks for no
    // update.
    ++presetDB->userCount;

    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface != nullptr)
        addChangeListener (mZephrinObjects->mainInterface);

    // The two listen to each other: the manager hears the panel open and close, the panel hears
    // that a preset has loaded.
    dropList.addActionListener (this);
    addActionListener (&dropList);
    saveWindow = std::make_unique<SavePresetWindow> (objects);
}

PresetManager::~PresetManager()
{
    // The message box and the drop list hear nothing of a manager that is going.
    SafeDialogListener::masterReference.clear();
    // A load that finishes asynchronously may still have its last step queued.
    cancelPendingUpdate();
    removeAllChangeListeners();
    removeActionListener (&dropList);
    dropList.removeActionListener (this);

    if (presetDB == nullptr)
        return;

    presetDB->removeActionListener (this);

    if (--presetDB->userCount == 0)
    {
        presetDB->Save();

        // Read again after Save, so the database stays if another manager has joined in the
        // meantime.
        if (presetDB->userCount == 0)
        {
            delete presetDB;
            presetDB = nullptr;
        }
    }
}

void PresetManager::actionListenerCallback (const juce::String& message)
{
    if (message == PDB_UPDATE_EVERYTHING)
    {
        ++databaseUpdatesHeard;
        RebuildAll (CurrentCollection());

        if (loadedPreset.presetID.isNotEmpty())
        {
            // The rebuilt list may hold the loaded preset at another row. The entry itself is
            // looked for first, then the first row with the same display name, and listeners are
            // told only if a row was found and it differs.
            const int old = loadedPresetRow;
            loadedPresetRow = rowOfEntry (loadedPreset);

            if (loadedPresetRow < 0)
                if (const auto* list = shownList())
                    for (int i = 0; i < list->presets.size() && loadedPresetRow < 0; ++i)
                        if (list->presets.getReference (i).displayName == loadedPreset.displayName)
                            loadedPresetRow = i;

            if (loadedPresetRow != old && loadedPresetRow != -1)
                sendChangeMessage();
        }

        // The no-scroll flag lasts for one rebuild when this is set, then scrolling to the loaded
        // row works again.
        if (clearNoScrollAfterRebuild)
        {
            clearNoScrollAfterRebuild = false;
            dropList.bNoScroll = false;
        }
    }
    else if (message == SHOWING_DROP_PRESETS || message == HIDING_DROP_PRESETS)
    {
        // Passed on, so listeners of the manager learn of the panel without knowing it.
        sendActionMessage (message);

        if (message == HIDING_DROP_PRESETS)
            SetSearchString ({});
    }
}

void PresetManager::AddRecentPreset (juce::String presetID, juce::String snapshotName)
{
    if (presetDB != nullptr)
        presetDB->AddRecentPreset (presetID, snapshotName, nullptr, true);
}

void PresetManager::LoadProps (juce::PropertiesFile* props)
{
    if (props == nullptr || presetDB == nullptr)
        return;

    const int count = props->getIntValue ("NumRecentPresets", 0);

    for (int i = 0; i < count; ++i)
    {
        // Stored entries bring their own time, whereas a preset loaded or saved now passes none.
        // The last argument is true only for the final entry: with three it is false, false, true.
        auto time = juce::Time::fromISO8601 (props->getValue ("Preset_Date_" + juce::String (i)));
        presetDB->AddRecentPreset (props->getValue ("PresetID_" + juce::String (i)), {}, &time, i == count - 1);
    }
}

// Refuses while another load is unfinished, for a relative path, for a file that cannot be opened
// and for a tree that is not a preset. With finishAsync, true means that the patch is built but
// bLoadingPreset may still be set until handleAsyncUpdate runs.
bool PresetManager::LoadPreset (juce::String path, bool finishAsync, bool selectInBrowser)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (bLoadingPreset)
        return false;

    juce::Logger::writeToLog ("Loading preset file " + path);

    if (! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr;

    if (rack != nullptr)
        rack->UnselectAll();

    // A preset file is outside input: only a bounded check that it holds one tree lets it be read.
    const auto tree = CheckedTreeReader::read (stream, presetTreeLimits());

    if (! tree.isValid() || ! LoadPreset (tree, finishAsync))
        return false;

    // Set after the tree has loaded, because the tree does not know which file it came from.
    loadedPreset.location = path;
    // A factory file is never its own edited copy; another file counts as edited when a factory
    // preset stands behind it.
    loadedPreset.bIsEditedFactoryPreset = PresetDB::IsFactoryPreset (path) ? false : PresetDB::HasFactoryPreset (path);

    if (selectInBrowser)
    {
        loadedPresetRow = GetPresetIndexFromFilePath (path);

        if (loadedPresetRow >= 0)
        {
            // The database entry replaces what the tree load filled in, which lacks details such
            // as the entry's ID.
            GetPresetInfo (loadedPresetRow, loadedPreset);
            showLoadedRow();
            sendPatchReplaced();
        }
    }

    return true;
}

CheckedTreeReader::Limits PresetManager::presetTreeLimits()
{
    // The first limit comes to 536870912. LoadPreset and ReadsAsPreset share these limits, so both
    // judge a file alike.
    return { (size_t) 512 * 1024 * 1024, 250000, 8192 };
}

bool PresetManager::LoadPreset (const juce::ValueTree& tree, bool finishAsync)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Logger::writeToLog ("LoadPreset() ENTER");

    auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr;
    const auto cabinets = tree.getChildWithName ("cabinets");

    // A tree that is not a preset is refused before anything of the patch is touched: its
    // variations, host bindings, undo history and names stay as they were.
    if (rack == nullptr || ! tree.isValid() || ! cabinets.isValid())
    {
        juce::Logger::writeToLog ("LoadPreset() EXIT");
        return false;
    }

    // Set only after the refusal above, so a refused tree cannot leave the manager stuck in
    // loading.
    bLoadingPreset = true;
    rack->UnselectAll();

    // No value bubble may open over controls that are about to go.
    if (auto* tips = rack->toolTipManager.get())
    {
        tips->suspendTips = true;
        tips->stopTimer (ZephrinToolTipManager::housekeepingTimerId);
    }

    if (rack->controlMappingManager != nullptr)
        rack->controlMappingManager->ClearParams();

    if (rack->snapshotManager != nullptr)
        rack->snapshotManager->DeleteAllSnapshots (false);

    // Older undo steps would refer to the patch that is about to be replaced.
    rack->undoManager.clearUndoHistory();

    if (const int version = tree.getProperty ("preset_File_Version", 0); version > 0)
        juce::Logger::writeToLog ("Loading preset with version " + juce::String (version));

    const auto presetName = tree.getProperty ("presetName").toString();

    if (presetName.isNotEmpty())
        juce::Logger::writeToLog ("Loading preset with name " + presetName);

    patchType = (TPresetType) (int) tree.getProperty ("presetType", 0);
    patchKeywords = tree.getProperty ("optionalKeywords").toString();

    // The tree carries no category or collection, so the ones shown in the browser are used until
    // a caller puts in the database entry.
    loadedPreset.category = CurrentCategory (false);
    loadedPreset.name = presetName;
    loadedPreset.displayName = presetName;
    loadedPreset.collection = CurrentCollection();
    loadedPreset.keywords = patchKeywords;
    loadedPreset.presetType = patchType;

    rebuildPatch (tree);

    const auto endsLater = mZephrinObjects->mainInterface != nullptr && finishAsync;

    // The flag outlives this call when the finish is asynchronous, so changes that follow from the
    // load and arrive as messages still count as loading.
    if (endsLater)
        triggerAsyncUpdate();
    else
        bLoadingPreset = false;

    // True also makes the interface ignore the next undo change, which would otherwise mark the
    // fresh patch as edited. handleAsyncUpdate sets this back.
    setPatchClean (true);
    keptEdited = endsLater && (bool) tree.getProperty (keptEditedProperty, false);

    if (auto* tips = rack->toolTipManager.get())
    {
        tips->suspendTips = false;

        if (! tips->isTimerRunning (ZephrinToolTipManager::housekeepingTimerId))
            tips->startTimer (ZephrinToolTipManager::housekeepingTimerId, ZephrinToolTipManager::housekeepingMs);
    }

    juce::Logger::writeToLog ("LoadPreset() EXIT");
    return true;
}

// Needs a rack, which the caller has checked. Only the cabinets are required of a tree; any other
// part that is absent is skipped.
void PresetManager::rebuildPatch (const juce::ValueTree& tree)
{
    auto* rack = mZephrinObjects->cabinetMgr;

    // Widget changes queued before the load (the built-in panels' own start-up among them) are
    // older than the preset: they are applied now, so none lands on what the preset sets.
    if (auto* host = WidgetHost::of (mZephrinObjects))
        if (auto* queue = host->getUpdateQueue())
            queue->timerCallback();

    rack->Reset();

    auto* io = rack->ioModule.get();

    // Mixing is paused for the whole rebuild and resumed at the end through the same pointer, so
    // the two calls stay paired.
    if (io != nullptr)
        io->PauseMixing (true, false);

    // The buses come first: the multi-jacks join them as their modules load.
    if (auto buses = tree.getChildWithName (BUS_MANAGER_NODE); buses.isValid() && rack->busManager != nullptr)
        rack->busManager->LoadFromPresetTree (buses);

    for (const auto& child : tree.getChildWithName ("cabinets"))
    {
        Cabinet* cabinet = nullptr;

        // The I/O cabinet is not added a second time: the existing one is filled from the tree.
        // Any other child gets a new cabinet.
        if ((bool) child["isIoModuleCabinet"])
            cabinet = io != nullptr ? io->GetCabinet() : rack->GetCabinet (rack->ioCabinetID);
        else
            cabinet = rack->Add (-1, false);

        if (cabinet != nullptr)
            cabinet->LoadFromPresetTree (child);
    }

    // Cables come after all cabinets, since the modules they connect must exist first.
    if (auto cables = tree.getChildWithName ("cables"); cables.isValid() && rack->cableMgr != nullptr)
        rack->cableMgr->LoadFromPresetTree (cables, nullptr, false);

    // Mappings name variation controls by id: the variations exist before the mappings are read.
    if (auto snapshots = tree.getChildWithName ("snapshots"); snapshots.isValid() && rack->snapshotManager != nullptr)
        rack->snapshotManager->LoadPresetSnapshots (snapshots);

    if (auto mappings = tree.getChildWithName ("controllerMappings"); mappings.isValid() && rack->controlMappingManager != nullptr)
        rack->controlMappingManager->Load (mappings, false);

    if (auto names = tree.getChildWithName ("performanceNames"); names.isValid())
        if (auto* perform = rack->performModule.get())
            perform->LoadFromPresetTree (names);

    rack->FixModulesAfterLoad();
    // LoadPreset cleared the history before the rebuild; this removes the steps that the rebuild
    // itself added.
    rack->undoManager.clearUndoHistory();

    if (io != nullptr)
        io->PauseMixing (false, true);
}

void PresetManager::handleAsyncUpdate()
{
    juce::Logger::writeToLog ("LoadPreset() Actually done loading - setting preset to not be dirty");
    // Cleared before the listeners are told, so that a load they start in answer is not refused.
    bLoadingPreset = false;

    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface != nullptr)
    {
        // Edits noted between the load and this point came from the load itself, so the patch is
        // marked clean again and undo changes count from now on.
        setPatchClean (false);
        sendPatchReplaced();
    }
}

void PresetManager::sendPatchReplaced()
{
    // A JUCE change message carries no data. The flag is what sets a replaced patch apart from a
    // mere change of row, for which sendChangeMessage is called alone.
    patchReplaced = true;
    sendChangeMessage();
}

void PresetManager::setPatchClean (bool ignoreNextUndoChange)
{
    if (auto* ui = mZephrinObjects != nullptr ? mZephrinObjects->mainInterface : nullptr)
    {
        ui->bIgnoreNextUndoChange = ignoreNextUndoChange;
        ui->bDirty = false;
    }
}

bool PresetManager::SavePreset (juce::ValueTree& tree, TPresetStruct& record)
{
    return SavePreset (tree, record, true);
}

// Fills the tree and writes no file. Without a rack the tree still gets its properties and four
// empty children. Callers that write a file pass false for markClean, so a failed write leaves the
// patch marked as edited.
bool PresetManager::SavePreset (juce::ValueTree& tree, TPresetStruct& record, bool markClean)
{
    JUCE_ASSERT_MESSAGE_THREAD

    tree.setProperty ("preset_File_Version", presetFileVersion, nullptr);
    tree.setProperty ("presetName", record.name, nullptr);
    tree.setProperty ("presetType", (int) record.presetType, nullptr);
    tree.setProperty ("optionalKeywords", record.keywords, nullptr);

    patchKeywords = record.keywords;
    patchCategory = record.category;
    patchType = record.presetType;

    auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr;

    // Each child joins the root before its owner fills it, so the order is the format's.
    juce::ValueTree buses (BUS_MANAGER_NODE);
    // A ValueTree is a shared handle, so what is written to this variable later appears in the
    // root as well.
    tree.appendChild (buses, nullptr);

    juce::ValueTree cabinets ("cabinets");
    tree.appendChild (cabinets, nullptr);

    juce::ValueTree cables ("cables");
    tree.appendChild (cables, nullptr);

    juce::ValueTree mappings ("controllerMappings");
    tree.appendChild (mappings, nullptr);

    if (rack != nullptr)
    {
        if (rack->busManager != nullptr)
            rack->busManager->SaveToPresetTree (buses);

        auto* io = rack->ioModule.get();
        auto* ioCabinet = io != nullptr ? io->GetCabinet() : nullptr;

        // Held while the list is walked, so no cabinet can be added or removed between its size
        // and its items.
        const juce::ScopedLock listLock (rack->cabinetList.getLock());

        for (int i = 0; i < rack->cabinetList.size(); ++i)
        {
            auto* cabinet = rack->cabinetList[i];

            if (cabinet == nullptr || ! cabinet->ShouldSaveToPresetTree())
                continue;

            // The number is the place in the rack, so skipped cabinets leave gaps: with the second
            // of three not saved, the names are cabinet_0 and cabinet_2. Loading goes by the order
            // of the children, not by these names.
            juce::ValueTree node ("cabinet_" + juce::String (i));

            // On loading, this mark sends the node into the existing I/O cabinet.
            if (cabinet == ioCabinet)
                node.setProperty ("isIoModuleCabinet", true, nullptr);

            cabinet->SaveToPresetTree (node);
            cabinets.appendChild (node, nullptr);
        }
    }

    if (rack != nullptr && rack->cableMgr != nullptr)
        rack->cableMgr->SaveToPresetTree (cables, nullptr, nullptr);

    if (rack != nullptr && rack->controlMappingManager != nullptr)
        rack->controlMappingManager->Save (mappings);

    if (auto* perform = rack != nullptr ? rack->performModule.get() : nullptr)
    {
        juce::ValueTree names ("performanceNames");
        tree.appendChild (names, nullptr);
        perform->SaveToPresetTree (names);
    }

    // Without variations the child is left out, and loading then skips that step.
    if (rack != nullptr && rack->snapshotManager != nullptr && rack->snapshotManager->GetNumSnapshots() > 0)
    {
        juce::ValueTree snapshots ("snapshots");
        tree.appendChild (snapshots, nullptr);
        rack->snapshotManager->SavePresetSnapshots (snapshots);
    }

    if (markClean)
        setPatchClean (false);

    return true;
}

bool PresetManager::KeepLastSession (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto record = loadedPreset;
    // Changed on a copy, so the session file's path does not become the location of the loaded
    // preset.
    record.location = file.getFullPathName();
    const auto* ui = mZephrinObjects != nullptr ? mZephrinObjects->mainInterface : nullptr;
    const auto edited = ui != nullptr && ui->bDirty;

    juce::ValueTree tree ("main");
    SavePreset (tree, record, false);
    // Saving with markClean false leaves the edited mark of the interface alone; its state goes
    // into the file instead.
    tree.setProperty (keptEditedProperty, edited, nullptr);

    if (! writePresetFile (file, tree).wasOk())
        return false;

    // The ID is remembered only once the file is written, so it is not moved on when the write
    // fails.
    const auto presetID = loadedPreset.presetID;
    ZephrinPrefs::callIfAlive ([&presetID] (ZephrinPrefs& prefs) { prefs.settings.LastPresetLoadedForStandalone = presetID; });
    return true;
}

bool PresetManager::RestoreLastSession (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! LoadPreset (file.getFullPathName(), true, false))
        return false;

    // The kept patch is read from the cache; the preset it came from is the one the browser shows.
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs) { loadedPreset.presetID = prefs.settings.LastPresetLoadedForStandalone; });

    if (loadedPreset.presetID.isNotEmpty())
        FindLoadedPresetRow();

    return true;
}

// Writes the patch to the record's location and, if asked, enters it in the database and shows it.
// The record may come back changed: it gets the variation names and, when it had no ID, one from
// the database or a new one.
bool PresetManager::SavePreset (TPresetStruct& record, bool addToDatabase)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Logger::writeToLog ("SavePreset() ENTER");

    // Starts as a failure, so a location that is not an absolute path reports the missing folder.
    auto written = juce::Result::fail (FILE_WRITE_NO_FOLDER);

    if (juce::File::isAbsolutePath (record.location))
    {
        const juce::File file (record.location);

        if (auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr)
            if (rack->snapshotManager != nullptr)
            {
                // The database entry lists a preset's variations from the record, so they are
                // gathered before it is entered.
                record.snapshotNames = rack->snapshotManager->GetSnapshotList();
                record.snapshotNames.sortNatural();
            }

        std::cerr << "SavePreset: id = " << record.presetID << " (name=" << record.displayName << ")" << std::endl;

        // The patch counts as saved only once its file is whole.
        juce::ValueTree tree ("main");
        SavePreset (tree, record, false);
        written = writePresetFile (file, tree);

        if (written.wasOk())
            setPatchClean (false);
    }

    // A success empties the message, so SaveFailureMessage speaks only of the latest save.
    saveFailure = written.wasOk() ? juce::String() : written.getErrorMessage();

    if (written.wasOk() && addToDatabase && presetDB != nullptr)
    {
        // The order matters: the entry must be in the database before the rebuild, and the rebuilt
        // rows must exist before one can be selected by name.
        enterSavedPreset (record);
        RebuildAll (record.collection);
        dropList.RefreshAll();
        SelectPreset (record.name);
    }

    if (written.wasOk())
    {
        juce::Logger::writeToLog ("Saved preset " + record.location);

        // The status strip of every window listens to the web client and tells the user.
        ZephrinWeb::getInstance()->sendActionMessage (ZM_SAVED_PRESET);
    }
    else
        juce::Logger::writeToLog ("Could not write the preset file " + record.location);

    juce::Logger::writeToLog ("SavePreset() EXIT");
    return written.wasOk();
}

juce::String PresetManager::SaveFailureMessage() const
{
    // The general sentence and the reason are translated apart, then joined with a blank line
    // between them.
    return saveFailure.isEmpty() ? juce::String() : juce::translate (SAVE_PRESET_WRITE_FAILED) + "\n\n" + juce::translate (saveFailure);
}

void PresetManager::enterSavedPreset (TPresetStruct& record)
{
    // Saved over a preset of the database: the entry keeps its identity, so its favourites and
    // recents stay with it.
    if (record.presetID.isEmpty())
    {
        TPresetStruct existing;
        const int collection = presetDB->GetCollectionByName (record.collection);
        const int category = presetDB->GetCategoryIndex (collection, record.category, false);

        // Ends when the database has no further entry, and does not start if the category is
        // unknown. The record is emptied on each round so nothing carries over. Paths are compared
        // without regard to case, and factory entries are passed over, so the saved file cannot
        // take a factory preset's ID.
        for (int p = 0; category >= 0 && presetDB->GetPresetInfo (collection, category, p, existing); ++p, existing = {})
            if (existing.location.equalsIgnoreCase (record.location) && ! PresetDB::IsFactoryPreset (existing.location))
                record.presetID = existing.presetID;

        // No entry stands for this file yet, so it gets a new identity.
        if (record.presetID.isEmpty())
            record.presetID = juce::Uuid().toString();
    }

    presetDB->AddPreset (record);

    // The file is the new one now: an entry that still names it from another place goes, never the file.
    if (! PresetDB::IsFactoryPreset (record.location))
        presetDB->ForgetPresetAt (record.location, record);

    // The browser follows the preset to where it was saved, so the rebuild that comes next can
    // show it.
    if (record.collection != CurrentCollection())
        SetCollection (record.collection);

    if (record.category != loadedPreset.category)
        SetCategory (record.category);

    // Recents hold a variation as its main preset's ID plus the variation's name, the same form
    // that LoadPreset uses for a row.
    if (record.mainPresetID.isNotEmpty())
        AddRecentPreset (record.mainPresetID, record.displayName);
    else
        AddRecentPreset (record.presetID, {});
}

// Makes the same checks as a load but leaves the patch alone. It proves only that the file holds
// one tree within the limits with a "cabinets" child.
bool PresetManager::ReadsAsPreset (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    juce::FileInputStream stream { juce::File (path) };

    if (! stream.openedOk())
        return false;

    const auto tree = CheckedTreeReader::read (stream, presetTreeLimits());
    return tree.isValid() && tree.getChildWithName ("cabinets").isValid();
}

juce::String PresetManager::FileOfRow (int row) const
{
    TPresetStruct entry;
    GetPresetInfo (row, entry);

    if (! juce::File::isAbsolutePath (entry.location))
        return {};

    // The file at the entry's own location goes before the factory one, which is used only when
    // that file is absent.
    if (juce::File (entry.location).existsAsFile())
        return entry.location;

    return PresetDB::GetFactoryPresetPath (entry.location);
}

void PresetManager::ClearPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr;

    if (rack != nullptr)
    {
        rack->Reset();

        if (rack->snapshotManager != nullptr)
            rack->snapshotManager->DeleteAllSnapshots (false);

        if (mZephrinObjects->mainInterface != nullptr && rack->controlMappingManager != nullptr)
            rack->controlMappingManager->ClearParams();

        rack->undoManager.clearUndoHistory();
    }

    // -1 also makes GoToNextPreset start again at the first row.
    loadedPresetRow = -1;
    loadedPreset = {};
    sendPatchReplaced();

    // Comes after the rack's reset, so the loader is replaced once the old patch has been taken
    // down.
    if (auto* engine = JavaEngine::mEngine)
        engine->ResetClassLoader();
}

//==============================================================================
bool PresetManager::belongsToLoadedPreset (const TPresetStruct& entry) const
{
    // True by name in three cases: the entry is the main preset of the loaded variation, a
    // variation of the loaded preset, or another variation of the same main preset. With "Keys"
    // loaded, its variation "Bright" fits the second. The test for an empty name keeps two plain
    // presets from matching through their missing main names.
    const bool byName = entry.displayName == loadedPreset.mainPresetDisplayName
                     || (entry.mainPresetDisplayName.isNotEmpty()
                         && (entry.mainPresetDisplayName == loadedPreset.displayName
                             || entry.mainPresetDisplayName == loadedPreset.mainPresetDisplayName));

    // Names alone would take a variation of another preset of the same name for one of this one.
    return byName && entry.location == loadedPreset.location;
}

// False does not always mean a failure: it is also returned when the user is asked about unsaved
// edits first, and the load may then follow from the answer.
bool PresetManager::LoadPreset (int row)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (bLoadingPreset)
        return false;

    TPresetStruct entry;
    GetPresetInfo (row, entry);

    auto* ui = mZephrinObjects != nullptr ? mZephrinObjects->mainInterface : nullptr;
    bool ask = false;
    ZephrinPrefs::callIfAlive ([&ask] (ZephrinPrefs& prefs) { ask = prefs.settings.bAskToSavePresets; });

    if (ui != nullptr && ui->bDirty && ask)
    {
        askBeforeLoading (entry);
        return false;
    }

    // Nothing stands behind the row, so no row counts as loaded, but the patch itself is left
    // alone.
    if (entry.location.isEmpty())
    {
        loadedPresetRow = -1;
        sendChangeMessage();
        return false;
    }

    auto* rack = mZephrinObjects != nullptr ? mZephrinObjects->cabinetMgr : nullptr;
    auto* variations = rack != nullptr ? rack->snapshotManager.get() : nullptr;
    bool recallOnly = false;
    int fallback = -1;

    // The patch of this entry is already in the rack, so switching the variation may be enough and
    // the file need not be read.
    if (variations != nullptr && belongsToLoadedPreset (entry))
    {
        // An entry that lists variations is the preset itself: its active index is noted here and
        // recalled below. Any other entry must be found among the variations by name, or its file
        // is loaded after all.
        if (! entry.snapshotNames.isEmpty())
        {
            recallOnly = true;
            fallback = variations->GetPresetActiveIndex();
        }
        else
        {
            recallOnly = variations->IndexOfSnapshot (entry.displayName) >= 0;
        }
    }

    if (! recallOnly)
    {
        // The absolute path is checked first because a juce::File must not be made from a relative
        // one. An entry whose file is missing falls back to the factory file.
        const juce::File named (juce::File::isAbsolutePath (entry.location) ? juce::File (entry.location) : juce::File());
        const auto file = named.existsAsFile() ? entry.location : PresetDB::GetFactoryPresetPath (entry.location);

        // Selecting in the browser is left out, since the entry and its row are set below for both
        // ways of loading.
        if (file.isEmpty() || ! LoadPreset (file, true, false))
            return false;
    }

    if (variations != nullptr)
    {
        // Done after the load, because a preset's variations exist only once its tree has been
        // read. A name that is not found leaves the patch as loaded.
        if (entry.mainPresetID.isNotEmpty())
        {
            if (const int index = variations->IndexOfSnapshot (entry.displayName); index >= 0)
                variations->SetSnapshot (index);
        }
        else if (fallback >= 0)
        {
            variations->SetSnapshot (fallback);
        }
    }

    if (entry.mainPresetID.isNotEmpty())
        AddRecentPreset (entry.mainPresetID, entry.displayName);
    else
        AddRecentPreset (entry.presetID, {});

    // Replaces the fields that the tree load guessed with the database entry. The row is looked up
    // again, so that it fits the list as it stands now.
    loadedPreset = entry;
    loadedPresetRow = rowOfEntry (entry);
    showLoadedRow();

    sendPatchReplaced();
    // The drop list closes on this message unless it is pinned.
    sendActionMessage (PRESET_LOADED);
    dropList.RefreshAll();
    return true;
}

void PresetManager::askBeforeLoading (const TPresetStruct& entry)
{
    // The entry, not its row: a rebuild before the answer may move it.
    pendingLoad = entry;
    msgBox.showYesNoCancelBox ("load", SafeMsgDialog::QuestionIcon, juce::translate ("Save Changes?"),
                               juce::translate ("Would you like to save your work before proceeding?"), {}, {}, {},
                               juce::var (entry.presetID));
}

void PresetManager::answerLoadQuestion (int button)
{
    // Yes only opens the save window; the waiting entry is not loaded from here.
    if (button == SafeMsgDialog::YesButton)
    {
        if (saveWindow != nullptr)
            saveWindow->DoSaveWindow (owner);

        return;
    }

    if (button == SafeMsgDialog::NoButton)
    {
        // Marked clean first, or LoadPreset would find the edits and ask the same question again.
        setPatchClean (false);
        const int row = rowOfEntry (pendingLoad);

        if (row >= 0)
            LoadPreset (row);

        return;
    }

    // Reached for any other answer. The click has already lit the row it hit, so the light goes
    // back to the preset that is still loaded.
    loadedPresetRow = rowOfEntry (loadedPreset);
    showLoadedRow();

    if (presetDB != nullptr)
        presetDB->RequestRescan();

    if (dropList.presetList.isShowing())
        dropList.RefreshPresetColumns();
}

void PresetManager::showLoadedRow()
{
    dropList.SelectPresetRow (loadedPresetRow);
}

bool PresetManager::GoToNextPreset (int delta)
{
    // With no row loaded, stepping in either direction starts at the first row.
    if (loadedPresetRow == -1)
        return LoadPreset (0);

    const int n = NumPresetsInCurrentCategory();
    const int t = loadedPresetRow + delta;
    // Overshooting lands on the first or last row and is not counted round: with 10 rows, 9 plus 1
    // gives 0, 0 minus 1 gives 9, and 8 plus 5 gives 0.
    return LoadPreset (t >= n ? 0 : (t < 0 ? n - 1 : t));
}

void PresetManager::SelectPreset (juce::String name)
{
    int row = -1;

    // The loop does not stop at a match, so the last row of that name wins; no match gives -1 and
    // clears the selection. Only the light moves here, loadedPresetRow does not.
    for (int i = 0; i < NumPresetsInCurrentCategory(); ++i)
        if (GetPresetName (i) == name)
            row = i;

    dropList.SelectPresetRow (row);
}
