/*
 * Lets the user save the current preset under a collection, category, name, keywords and type.
 * DoSaveWindow fills the fields from the preset manager, and OnSave turns them into a record in
 * presetToSave with a file path and an identifier. If the file is already there the record waits
 * in that member for the answer to the overwrite question; otherwise it is saved at once. Both
 * routes go through saveRecord, and the dialog closes only when that succeeds.
 */
#include "presets/SavePresetWindow.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
// The texts are translated where they are used, because these constants are built at static
// initialisation, before a translation can be expected to be in place. overwriteId is also what
// OnSafeMsgButtonClicked compares with, so the question and its answer must share it.
const juce::String saveDialogId ("SavePreset");
const juce::String saveDialogTitle ("Save Preset");
const juce::String overwriteId ("saveOverExisting");
const juce::String overwriteTitle ("Overwrite existing preset?");
const juce::String overwriteMessage ("Would you like to overwrite this preset?");
const juce::String folderRefusedTitle ("Unable To Set Folder!");
const juce::String folderRefusedMessage ("Selected folder was not allowed. Reverting to previous folder.");

// Serves as both the question box's owner and the frame's parent. When it returns null,
// showInFrame shows nothing.
juce::Component* mainComponent (ZephrinObjects* context)
{
    if (context == nullptr)
        return nullptr;

    if (context->mainInterface != nullptr)
        return context->mainInterface;

    return context->presetManager != nullptr ? context->presetManager->owner : nullptr;
}

PresetManager* managerOf (ZephrinObjects* context)
{
    return context != nullptr ? context->presetManager : nullptr;
}

// These names are entries in the manager's category list that must not become the category of a
// saved preset.
bool isPseudoCategory (const juce::String& name)
{
    return name == ALL_CATEGORY || name == RECENT_CATEGORY || name == FAVORITE_CATEGORY;
}
}

SavePresetWindow::SavePresetWindow (ZephrinObjects* context)
    : SaveDialogContent (context, mainComponent (context), saveDialogId)
{
    // The type offered until a listed preset or a successful save supplies another.
    presetToSave.presetType = TPresetType::instrument;
    selectNameOnFocus = true;

    styleLabel (collectionLabel, "Collection Label", "Collection:");
    styleChoice (collectionDrop, "Collection Drop");
    nameEditor.setSelectAllWhenFocused (true);
    styleLabel (keywordsLabel, "keywordLabel", "Keywords:");
    styleTextBox (keywordsEditor, "keywords");
    styleLabel (typeLabel, "typeLabel", "Type:");

    effectToggle.setName ("Effect");
    effectToggle.setButtonText ("Effect");
    // Sharing a radio group under one parent, the two switches exclude each other, so OnSave needs
    // to read only effectToggle.
    effectToggle.setRadioGroupId (1);
    instrumentToggle.setName ("Instrument");
    instrumentToggle.setButtonText ("Instrument");
    instrumentToggle.setRadioGroupId (1);

    place ({ { &collectionLabel, { 48, 8, 88, 24 } },     { &collectionDrop, { 48, 32, 336, 24 } },
             { &categoryLabel, { 48, 64, 88, 24 } },      { &categoryDrop, { 48, 88, 336, 24 } },
             { &nameLabel, { 48, 112, 88, 24 } },         { &nameEditor, { 48, 136, 336, 24 } },
             { &keywordsLabel, { 48, 168, 88, 24 } },     { &keywordsEditor, { 48, 192, 336, 24 } },
             { &typeLabel, { 48, 224, 64, 24 } },         { &effectToggle, { 96, 223, 88, 24 } },
             { &instrumentToggle, { 184, 224, 120, 24 } }, { &saveButton, { 208, 264, 86, 24 } },
             { &cancelButton, { 304, 264, 80, 24 } } });

    collectionDrop.addListener (this);
    categoryDrop.addListener (this);

    for (auto* button : { static_cast<juce::Button*> (&effectToggle), static_cast<juce::Button*> (&instrumentToggle),
                          static_cast<juce::Button*> (&saveButton), static_cast<juce::Button*> (&cancelButton) })
        button->addListener (this);

    setSize (kWidth, kHeight);
}

SavePresetWindow::~SavePresetWindow()
{
    // Must come first, while this class's own controls still exist as children of the content.
    retireFrame();
}

// The component passed in is ignored; the frame goes over mainComponent. Without a preset manager
// nothing is shown.
void SavePresetWindow::DoSaveWindow (juce::Component*)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* manager = managerOf (objects);

    if (manager == nullptr)
        return;

    // Used as they are only when the loaded preset has no row in the shown list; a row's values
    // replace them below.
    auto name = manager->loadedPreset.displayName;
    auto keywords = manager->patchKeywords;

    // Cleared so that the preset of an earlier showing cannot supply this one's collection or
    // category.
    sourcePreset = {};

    if (manager->loadedPresetRow >= 0)
    {
        manager->GetPresetInfo (manager->loadedPresetRow, sourcePreset);

        // A variation is saved as its preset: the last row of that name stands for it.
        if (sourcePreset.mainPresetID.isNotEmpty())
        {
            // With rows "Lead", "Pad", "Lead" and the main name "Lead", this goes to 0 and ends at
            // 2. If it stays -1, the variation's own details are kept.
            int mainRow = -1;

            for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
                if (manager->GetPresetName (i) == sourcePreset.mainPresetDisplayName)
                    mainRow = i;

            if (mainRow >= 0)
                manager->GetPresetInfo (mainRow, sourcePreset);
        }

        name = sourcePreset.displayName;
        keywords = sourcePreset.keywords;
        presetToSave.presetType = sourcePreset.presetType;
    }

    keywordsEditor.setText (keywords, juce::dontSendNotification);
    nameEditor.setText (name, juce::dontSendNotification);

    if (presetToSave.presetType == TPresetType::effect)
        effectToggle.setToggleState (true, juce::dontSendNotification);
    else
        instrumentToggle.setToggleState (true, juce::dontSendNotification);

    collectionDrop.clear (juce::dontSendNotification);

    // An empty collection name marks the end of the database's list. Without a database the list
    // is empty, but the text set below still shows.
    if (auto* db = PresetManager::presetDB)
        for (int i = 0; db->GetCollection (i).isNotEmpty(); ++i)
            collectionDrop.addItem (db->GetCollection (i), i + 1);

    if (sourcePreset.collection.isEmpty())
        sourcePreset.collection = PD_USER_PRESET_FOLDER;

    collectionDrop.setText (sourcePreset.collection, juce::dontSendNotification);
    // Called directly because the text was set without notification. It fills the category choice,
    // so the opening texts can be recorded only after it.
    OnNewCollectionChosen (sourcePreset.collection);
    openedCollection = collectionDrop.getText();
    openedCategory = categoryDrop.getText();

    showInFrame (mainComponent (objects), juce::translate (saveDialogTitle), { 115, 40 });
}

// Only a change made by the user arrives here, as the code's own changes are silent. Choosing a
// collection also replaces whatever category was typed.
void SavePresetWindow::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &collectionDrop)
        OnNewCollectionChosen (collectionDrop.getText());
}

void SavePresetWindow::OnNewCollectionChosen (juce::String collection)
{
    auto* manager = managerOf (objects);

    if (manager == nullptr)
        return;

    // This changes the manager's own collection, and categoryNames is read only afterwards so that
    // it can follow the choice.
    manager->SetCollection (collection);

    // The first non-empty category wins: the source preset's, then the patch's, then the loaded
    // preset's. If the winner is a pseudo category the box is left blank, and after a showing the
    // focus then goes to the category instead of the name.
    auto wanted = sourcePreset.category;

    if (wanted.isEmpty())
        wanted = manager->patchCategory;

    if (wanted.isEmpty())
        wanted = manager->loadedPreset.category;

    if (isPseudoCategory (wanted))
        wanted = {};

    // A copy, so that removing the pseudo categories leaves the manager's list as it was.
    auto names = manager->categoryNames;
    names.removeString (ALL_CATEGORY);
    names.removeString (RECENT_CATEGORY);
    names.removeString (FAVORITE_CATEGORY);

    categoryDrop.clear (juce::dontSendNotification);

    for (int i = 0; i < names.size(); ++i)
        categoryDrop.addItem (names[i], i + 1);

    // The wanted category need not be in the list; the editable box shows it as text all the same.
    categoryDrop.setText (wanted, juce::dontSendNotification);
}

void SavePresetWindow::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        closeDialog();
        return;
    }

    // The type switches also report here and need no action. An empty category or name makes Save
    // do nothing.
    if (button == &saveButton && categoryDrop.getText().isNotEmpty() && nameEditor.getText().isNotEmpty())
        OnSave();
}

// Looks through every collection for the main preset stored at this path and returns its
// identifier, or an empty string. The parent folder's name picks the category: for
// ".../User/Bass/Growl" that is "Bass". Several collections may have such a category, so the full
// path decides the match.
juce::String SavePresetWindow::idOfFileInDatabase (const juce::String& location)
{
    auto* db = PresetManager::presetDB;

    if (db == nullptr)
        return {};

    const juce::File file (location);
    const auto categoryFolder = file.getParentDirectory().getFileName();

    for (int c = 0; db->GetCollection (c).isNotEmpty(); ++c)
    {
        const int category = db->GetCategoryIndex (c, categoryFolder, false);
        TPresetStruct entry;

        // A negative category index skips the collection. The entry is reset on each round so that
        // no field of the previous preset remains, and variations are passed over.
        for (int p = 0; category >= 0 && db->GetPresetInfo (c, category, p, entry); ++p, entry = {})
            if (entry.mainPresetID.isEmpty() && juce::File (entry.location) == file)
                return entry.presetID;
    }

    return {};
}

// Tries the manager's shown list first and falls back to the whole database when the file has no
// row there or its row has no identifier.
juce::String SavePresetWindow::idOfPresetFile (PresetManager& manager, const juce::String& location)
{
    const int row = manager.GetPresetIndexFromFilePath (location);
    TPresetStruct listed;

    if (row >= 0)
        manager.GetPresetInfo (row, listed);

    if (listed.presetID.isNotEmpty())
        return listed.presetID;

    return idOfFileInDatabase (location);
}

void SavePresetWindow::OnSave()
{
    auto* manager = managerOf (objects);

    if (manager == nullptr)
        return;

    const auto category = categoryDrop.getText();
    const auto name = nameEditor.getText();
    const auto keywords = keywordsEditor.getText();
    const auto collection = collectionDrop.getText();

    // Only the path uses these folder names; the record keeps the collection and category as
    // typed.
    const auto collectionFolder = PresetDB::UsableFolderName (collection);
    const auto categoryFolder = PresetDB::UsableFolderName (category);

    // A collection or category that is no folder of its own would put the file beside its
    // collection, outside the preset root, or where the scanner never looks.
    if (collectionFolder.isEmpty() || categoryFolder.isEmpty())
    {
        refuseFolders (collectionFolder.isEmpty(), categoryFolder.isEmpty());
        return;
    }

    auto fileName = juce::File::createLegalFileName (name);

    if (fileName.isEmpty())
        fileName = juce::Uuid().toString();

    // A reference, not a copy: the filled record must outlive this call, as the overwrite answer
    // comes later.
    auto& record = presetToSave;
    record.presetType = effectToggle.getToggleState() ? TPresetType::effect : TPresetType::instrument;
    record.collection = collection;
    record.category = category;
    record.name = name;
    record.displayName = name;
    record.keywords = keywords;
    // Provisional: an identifier already known for the target file, or for its factory preset,
    // replaces it below.
    record.presetID = juce::Uuid().toString();
    // Emptied so that the result is a preset of its own and not a variation.
    record.mainPresetID = {};
    record.mainPresetDisplayName = {};

    auto* db = PresetManager::presetDB;
    auto root = db != nullptr ? db->GetRootFolder() : juce::String();

    if (root.isEmpty())
        root = PresetDB::GetDefaultPresetFolder().getFullPathName();

    if (! root.endsWith ("/"))
        root << "/";

    const auto extension = db != nullptr ? db->presetExtension : juce::String (".zephrinpreset");
    // With root "/P/", folders "User" and "Bass", name "Growl" and no database, this gives
    // "/P/User/Bass/Growl.zephrinpreset".
    record.location = root + collectionFolder + "/" + categoryFolder + "/" + fileName + extension;

    const auto& loaded = manager->loadedPreset;

    // Name, category and collection unchanged means the loaded preset is being saved again, and
    // its file may be called something other than its name. A factory preset keeps its last three
    // path parts under the root: "/F/Keys/Soft/a.x" becomes "/P/Keys/Soft/a.x" when the root is
    // "/P/". Any other preset keeps its own path, provided it lies inside the root and the path
    // built above has no factory counterpart.
    if (loaded.location.isNotEmpty() && record.name == loaded.name && record.category == loaded.category
        && record.collection == loaded.collection)
    {
        const juce::File loadedFile (loaded.location);

        if (PresetDB::IsFactoryPreset (loaded.location))
            record.location = root + loadedFile.getParentDirectory().getParentDirectory().getFileName() + "/"
                            + loadedFile.getParentDirectory().getFileName() + "/" + loadedFile.getFileName();
        else if (! PresetDB::HasFactoryPreset (record.location) && loadedFile.isAChildOf (juce::File (root)))
            record.location = loaded.location;
    }

    if (juce::File (record.location).exists())
    {
        // The file keeps its identifier, so favourites and recents stay with it, whether or not the
        // shown list holds it.
        if (const auto known = idOfPresetFile (*manager, record.location); known.isNotEmpty())
            record.presetID = known;

        // Nothing is written yet. Yes leads to saveRecord by way of OnSafeMsgButtonClicked; any
        // other answer leaves the dialog open.
        questionBox.showYesNoCancelBox (overwriteId, SafeMsgDialog::QuestionIcon, juce::translate (overwriteTitle),
                                        juce::translate (overwriteMessage), {}, {}, {}, {});
        return;
    }

    // No file is at the target yet, but it may stand for a factory preset. The new file then takes
    // over that preset's identifier.
    const auto factory = PresetDB::GetFactoryPresetPath (record.location);

    if (factory.isNotEmpty() && juce::File (factory).existsAsFile())
        if (const auto known = idOfPresetFile (*manager, factory); known.isNotEmpty())
            record.presetID = known;

    if (saveRecord())
        closeDialog();
}

// Only the refused box goes back, and to its text from when the dialog opened, not to the last
// choice. The rest stays as typed.
void SavePresetWindow::refuseFolders (bool collection, bool category)
{
    if (collection)
        collectionDrop.setText (openedCollection, juce::dontSendNotification);

    if (category)
        categoryDrop.setText (openedCategory, juce::dontSendNotification);

    questionBox.showMessageBox (INVALID_FOLDER_DIALOG_ID, SafeMsgDialog::WarningIcon, juce::translate (folderRefusedTitle),
                                juce::translate (folderRefusedMessage), {}, {});
}

// Writes the record that OnSave prepared and returns whether it was saved.
bool SavePresetWindow::saveRecord()
{
    auto* manager = managerOf (objects);

    if (manager == nullptr)
        return false;

    // Working on a copy leaves presetToSave as OnSave built it if the save fails.
    auto record = presetToSave;

    // The dialog stays open with what was typed, and the user learns why nothing was saved.
    if (! manager->SavePreset (record, true))
    {
        questionBox.showMessageBox (SAVE_PRESET_FAILED_DIALOG_ID, SafeMsgDialog::WarningIcon, juce::translate (SAVE_PRESET_FAILED_TITLE),
                                    manager->SaveFailureMessage(), {}, {});
        return false;
    }

    presetToSave = record;
    // The saved preset becomes the loaded one before listeners are told, so they find the new
    // state, and the next OnSave compares against it.
    manager->loadedPreset = record;
    manager->sendChangeMessage();
    return true;
}

// The order of the tests matters: saveRecord runs only for a Yes to the overwrite question, so
// closing one of the message boxes never saves.
bool SavePresetWindow::OnSafeMsgButtonClicked (juce::String id, int button)
{
    // A failed overwrite keeps the dialog open with the typed texts, so nothing is lost.
    if (id == overwriteId && button == SafeMsgDialog::YesButton && saveRecord())
        closeDialog();

    return true;
}
