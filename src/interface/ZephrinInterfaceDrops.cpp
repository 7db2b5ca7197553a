/*
 * Handles library items dragged inside the window and files dropped on it from outside. Library
 * drags are passed to the rack in its own coordinates, with bDraggingOverRack recording whether
 * the rack has been told of the drag. A preset file goes through OnLoadFile; a zip archive is
 * examined and becomes a question in importQuestions. These questions share one message dialog, so
 * they are shown one at a time, and answerImportQuestion and answerDropDialog bring up the next
 * when one is settled.
 */
#include "interface/ZephrinInterface.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"

#include <iostream>

namespace
{
const juce::String presetFileExtension (".zephrinpreset");
const juce::String zipExtension (".zip");

// The answer functions pick what to do by these ids, so each question or message needs its own.
const juce::String droppedPresetFileId ("droppedPresetFile");
const juce::String importPresetNameId ("importPresetName");
const juce::String wrongZipFileId ("wrongZipFile");
const juce::String errorImportingId ("errorImporting");

const juce::String wrongLayoutMessage ("Zip file has incorrect folder structure for presets! Ensure that the category folders are at "
                                       "the top level of the zip file. Presets should be in the category folders.");
const juce::String noPresetsMessage ("Could not find any presets in the imported zip file with file extension 'zephrinpreset'.");

/** The product of a library drag, and whether it is a module drag; false when it is neither. */
bool libraryDragOf (const juce::DragAndDropTarget::SourceDetails& details, bool& module, juce::String& productID)
{
    const auto description = details.description.toString();
    module = description.contains (LIBRARY_MODULE_DRAG_PREFIX.trim());

    if (! module && ! description.contains (CABINET_DRAG_PREFIX.trim()))
        return false;

    // Taking the prefix out of the description leaves the product id. On the false return above,
    // productID is not written.
    productID = description.replace (module ? LIBRARY_MODULE_DRAG_PREFIX : CABINET_DRAG_PREFIX, {});
    return true;
}

// Fills item from the store catalog. It is false when there is no catalog yet or when the lookup
// gives a negative index.
bool catalogItem (const juce::String& productID, TCatItem& item)
{
    auto* web = ZephrinWeb::getInstance();
    return web->catalog != nullptr && web->catalog->GetItemByID (productID, item) >= 0;
}

/** The preset root: the database's user root, else the default preset folder; ends with "/". */
juce::String presetRoot()
{
    if (auto* db = PresetManager::presetDB)
        return db->GetRootFolder();

    const auto folder = PresetDB::GetDefaultPresetFolder().getFullPathName();
    return folder.endsWithChar ('/') ? folder : folder + "/";
}

/** What a dropped archive holds as a preset collection. */
struct PresetZip
{
    int presets = 0;
    int depth = 0;             // 1 or 2 folders above the first preset entry; 0 for neither
    juce::String firstEntry;
};

PresetZip examineZip (const juce::File& file)
{
    PresetZip found;
    juce::ZipFile archive (file);
    const auto root = presetRoot();
    // The root ends with a slash, but the folders cut out below do not, so it is dropped here for
    // the comparisons to match.
    const auto rootPath = root.dropLastCharacters (1);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry == nullptr || ! entry->filename.contains (presetFileExtension))
            continue;

        // Each matching entry is counted, but only the first sets firstEntry and depth; the layout
        // of the whole archive is judged by that one.
        if (found.presets++ > 0)
            continue;

        found.firstEntry = entry->filename;
        // Entries are placed under the preset root and climbed folder by folder. With the root
        // /U/Presets, "Bass/Deep.zephrinpreset" reaches it at up2, giving depth 1, and
        // "Pack/Bass/Deep.zephrinpreset" at up3, giving depth 2. A preset at the top of the
        // archive has already passed the root at up2 and keeps depth 0.
        const auto up1 = (root + entry->filename).upToLastOccurrenceOf ("/", false, false);
        const auto up2 = up1.upToLastOccurrenceOf ("/", false, false);
        const auto up3 = up2.upToLastOccurrenceOf ("/", false, false);

        if (up2.equalsIgnoreCase (rootPath))
            found.depth = 1;
        else if (up3.equalsIgnoreCase (rootPath))
            found.depth = 2;
    }

    return found;
}

/** The name a collection gets by default: the archive's, or that of its one top folder. */
juce::String defaultCollectionName (const juce::File& file, const PresetZip& zip)
{
    if (zip.depth == 1)
        return file.getFileNameWithoutExtension();

    // For "Pack/Bass/Deep.zephrinpreset" this gives "Pack". The leading slash makes the folder
    // name an absolute path, as juce::File expects.
    if (zip.depth == 2)
        return juce::File ("/" + zip.firstEntry.upToFirstOccurrenceOf ("/", false, false)).getFileNameWithoutExtension();

    return {};
}
}

//==============================================================================
bool ZephrinInterface::isInterestedInDragSource (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();

    // Only drags that start in this same top-level window are taken.
    if (source == nullptr || source->getTopLevelComponent() != getTopLevelComponent())
        return false;

    bool module = false;
    juce::String productID;
    TCatItem item;

    if (! libraryDragOf (details, module, productID))
        return false;

    // A cabinet is accepted on its description alone and looked up when dropped. A module must
    // already be in the catalog with a revision number above 0.
    return ! module || (catalogItem (productID, item) && item.revisionNumber > 0);
}

namespace
{
bool insideRackViewport (juce::Component& self, juce::Component* viewport, juce::Point<int> position)
{
    if (viewport == nullptr)
        return false;

    // The position arrives in the window's coordinates and is converted before the test. The far
    // edges are excluded: a width of 800 accepts 0 to 799.
    const auto p = viewport->getLocalPoint (&self, position);
    return p.x >= 0 && p.y >= 0 && p.x < viewport->getWidth() && p.y < viewport->getHeight();
}

/** The drag as the rack sees it: in its own coordinates, never left of its edge. */
juce::DragAndDropTarget::SourceDetails forRack (juce::Component& self, CabinetMgr& rack,
                                                const juce::DragAndDropTarget::SourceDetails& details)
{
    auto p = rack.getLocalPoint (&self, details.localPosition);
    p.x = juce::jmax (0, p.x);
    return { details.description, details.sourceComponent.get(), p };
}

// False for a cabinet drag as well, so the rack hears of cabinets only when one is dropped.
bool isModuleDrag (const juce::DragAndDropTarget::SourceDetails& details)
{
    bool module = false;
    juce::String productID;
    return libraryDragOf (details, module, productID) && module;
}
}

void ZephrinInterface::itemDragEnter (const SourceDetails& details)
{
    bDraggingOverRack = false;

    if (mCabinetMgr != nullptr && isModuleDrag (details)
        && insideRackViewport (*this, mCabinetMgrViewport.get(), details.localPosition))
    {
        mCabinetMgr->itemDragEnter (forRack (*this, *mCabinetMgr, details));
        bDraggingOverRack = true;
    }
}

// Turns movement across the viewport's edge into the enter and exit calls the rack expects.
// Inside, the first move is an enter and later ones are moves; the first move outside is an exit,
// and further ones outside do nothing.
void ZephrinInterface::itemDragMove (const SourceDetails& details)
{
    if (mCabinetMgr == nullptr || ! isModuleDrag (details))
        return;

    if (insideRackViewport (*this, mCabinetMgrViewport.get(), details.localPosition))
    {
        if (bDraggingOverRack)
        {
            mCabinetMgr->itemDragMove (forRack (*this, *mCabinetMgr, details));
        }
        else
        {
            mCabinetMgr->itemDragEnter (forRack (*this, *mCabinetMgr, details));
            bDraggingOverRack = true;
        }
    }
    else if (bDraggingOverRack)
    {
        mCabinetMgr->itemDragExit (forRack (*this, *mCabinetMgr, details));
        bDraggingOverRack = false;
    }
}

void ZephrinInterface::itemDragExit (const SourceDetails& details)
{
    // The rack gets an exit only if it had an enter, which keeps the two in pairs.
    if (mCabinetMgr != nullptr && bDraggingOverRack && isModuleDrag (details))
        mCabinetMgr->itemDragExit (forRack (*this, *mCabinetMgr, details));

    bDraggingOverRack = false;
}

void ZephrinInterface::itemDropped (const SourceDetails& details)
{
    // The drag is over whatever happens next, so the flag is cleared before the early return.
    bDraggingOverRack = false;

    bool module = false;
    juce::String productID;

    if (mCabinetMgr == nullptr || ! libraryDragOf (details, module, productID)
        || ! insideRackViewport (*this, mCabinetMgrViewport.get(), details.localPosition))
        return;

    if (module)
    {
        mCabinetMgr->itemDropped (forRack (*this, *mCabinetMgr, details));
        return;
    }

    // A product that is not in the catalog adds nothing.
    if (TCatItem item; catalogItem (productID, item))
        mCabinetMgr->AddCabinetFromCatalog (item);
}

//==============================================================================
bool ZephrinInterface::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the whole drop; filesDropped passes over the others.
    for (const auto& path : files)
        if (const auto extension = juce::File (path).getFileExtension(); extension == presetFileExtension || extension == zipExtension)
            return true;

    return false;
}

void ZephrinInterface::filesDropped (const juce::StringArray& files, int, int)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (const auto& path : files)
    {
        const juce::File file (path);
        const auto extension = file.getFileExtension();

        if (extension == presetFileExtension)
        {
            // True means the file was loaded or a question about unsaved changes is up, and either
            // one ends the drop. On false the next file is tried.
            if (OnLoadFile (path))
                return;

            continue;
        }

        if (extension != zipExtension)
            continue;

        const auto zip = examineZip (file);

        if (zip.depth == 0)
        {
            // The message takes the box: an archive's question shown in it waits for its turn again.
            if (messageDialog->isOpen() && messageDialog->getFrame()->getDialogId() == importPresetNameId && ! importAsked.isVoid())
                importQuestions.insert (0, importAsked);

            messageDialog->showMessageBox (wrongZipFileId, SafeMsgDialog::WarningIcon, juce::translate ("Unable to import presets!"),
                                           zip.presets > 0 ? wrongLayoutMessage : noPresetsMessage, {}, {});
            return;
        }

        pendingImportFile = file.getFullPathName();

        // The juce::var made below holds a counted reference to this object, so it is freed with
        // the last copy of the question. The file travels with the question because several
        // archives in one drop can be waiting.
        auto* question = new juce::DynamicObject();
        question->setProperty ("file", pendingImportFile);
        question->setProperty ("name", defaultCollectionName (file, zip));
        question->setProperty ("presets", zip.presets);
        askImportQuestion (juce::var (question));
    }
}

void ZephrinInterface::askImportQuestion (const juce::var& question)
{
    // The question joins the queue even when it can be shown at once, so questions come up in the
    // order they were asked.
    importQuestions.add (question);

    // One question at a time: the one shown, or the error of its import, is answered first.
    const auto* frame = messageDialog->isOpen() ? messageDialog->getFrame() : nullptr;

    if (frame != nullptr && (frame->getDialogId() == importPresetNameId || frame->getDialogId() == errorImportingId))
        return;

    showNextImportQuestion();
}

void ZephrinInterface::showNextImportQuestion()
{
    if (importQuestions.isEmpty())
        return;

    // The question leaves the queue here and stays in importAsked, where answerImportQuestion
    // reads the file to import.
    importAsked = importQuestions.removeAndReturn (0);
    const auto name = importAsked["name"].toString();

    messageDialog->showGetTextBox (importPresetNameId, SafeMsgDialog::QuestionIcon, juce::translate ("Import Preset Collection?"),
                                   "Import this collection of " + juce::String ((int) importAsked["presets"]) + " presets?",
                                   name, name, "Import");
}

// Returns true if the preset was loaded or if a question was put up, in which case loading depends
// on the answer; false leaves the patch as it was or reports a failed load.
bool ZephrinInterface::OnLoadFile (juce::String path)
{
    const auto line = "ZephrinInterface::OnLoadFile -> " + path;

    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
    else
        std::cerr << line << std::endl;

    if (bDirty)
    {
        // The path is passed along as the dialog's user data, where answerDropDialog finds it
        // again.
        messageDialog->showYesNoCancelBox (droppedPresetFileId, SafeMsgDialog::QuestionIcon, juce::translate ("Save Your Changes?"),
                                           juce::translate ("Would you like to save your changes before proceeding?"),
                                           {}, {}, {}, path);
        return true;
    }

    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (juce::File (path).getFileExtension() != presetFileExtension || presets == nullptr)
        return false;

    // A file that is no preset leaves the patch as it was.
    if (! PresetManager::ReadsAsPreset (path))
        return false;

    presets->ClearPreset();
    const bool loaded = presets->LoadPreset (path, true, false);

    // A preset from outside the preset folders is offered a place in the library, as the kind it
    // is: the dialog would otherwise offer the kind of the last save.
    if (loaded && ! path.containsIgnoreCase (presetRoot()) && ! path.containsIgnoreCase (PresetDB::GetFactoryPresetFolder()))
    {
        // The type is read after the load, when loadedPreset describes the dropped file.
        const auto type = presets->loadedPreset.presetType;

        if (presets->saveWindow != nullptr && (type == TPresetType::effect || type == TPresetType::instrument))
            presets->saveWindow->presetToSave.presetType = type;

        OpenSaveDialog();
    }

    return loaded;
}

// Returns true when the id is one of its own, whichever button was pressed, and false to let the
// caller look elsewhere.
bool ZephrinInterface::answerDropDialog (const juce::String& dialogId, int button)
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (dialogId == droppedPresetFileId)
    {
        // Yes saves first; the dropped file is then left unloaded. No drops the changes, but
        // only once the file reads as a preset, so a bad file leaves the patch as it was.
        if (button == SafeMsgDialog::YesButton)
        {
            OpenSaveDialog();
        }
        else if (button == SafeMsgDialog::NoButton && presets != nullptr
                 && PresetManager::ReadsAsPreset (messageDialog->userData.toString()))
        {
            const auto path = messageDialog->userData.toString();
            presets->ClearPreset();
            // The user has given up the edits, so both flags are reset before the new preset
            // loads.
            bIgnoreNextUndoChange = false;
            bDirty = false;
            presets->LoadPreset (path, true, false);
        }

        return true;
    }

    if (dialogId == errorImportingId || dialogId == wrongZipFileId)
    {
        // Questions may have waited behind the message, and closing it is what brings up the next
        // one.
        showNextImportQuestion();
        return true;
    }

    return false;
}

void ZephrinInterface::answerImportQuestion (int button)
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    // Any answer but Import leaves the archive; a question waiting behind this one comes next.
    if (button != SafeMsgDialog::OKButton)
    {
        showNextImportQuestion();
        return;
    }

    // The typed name is cleared of characters that file names cannot hold, and the result is used
    // both for the import and for choosing the collection.
    const auto name = juce::File::createLegalFileName (messageDialog->GetTextResult());
    bool imported = false;

    if (auto* db = PresetManager::presetDB)
    {
        // The path comes from importAsked and not from pendingImportFile, which holds the last
        // archive dropped and may belong to a later question.
        juce::ZipFile archive { juce::File (importAsked["file"].toString()) };
        imported = db->ImportCollection (archive, name, false);
    }

    if (! imported)
    {
        messageDialog->showMessageBox (errorImportingId, SafeMsgDialog::WarningIcon, juce::translate ("Presets Were Not Imported From Zip File!"),
                                       juce::translate ("There was a problem importing the presets from the zip file. Ensure they are in the correct folder structure!"),
                                       {}, {});
        // The next question is not shown yet, as it would take the box from the error;
        // answerDropDialog goes on once the error is dismissed.
        return;
    }

    if (presets != nullptr)
        presets->SetCollection (name);

    showNextImportQuestion();
}

// Closing a dialog counts as Cancel, so an import is left out and the queue still moves on.
bool ZephrinInterface::OnDialogClose (juce::String dialogId)
{
    if (dialogId == importPresetNameId)
        answerImportQuestion (SafeMsgDialog::CancelButton);
    else
        answerDropDialog (dialogId, SafeMsgDialog::CancelButton);

    return true;
}
