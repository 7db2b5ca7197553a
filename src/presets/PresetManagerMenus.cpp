/*
 * Shows the context menus for presets and categories and carries out what is chosen. Toggling a
 * favourite and restoring one preset happen at once, while deletions and wider restores first ask
 * in a message box. The target of such a question travels as the box's userData, and
 * OnSafeMsgButtonClicked picks the action by dialog id once Yes is pressed. Deletions and restores
 * end in RebuildAll, so rows and entries taken from the lists before that are out of date
 * afterwards.
 */
#include "presets/PresetManager.h"

#include "presets/PresetDB.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/UrlOpener.h"

namespace
{
// Values must be unique within a menu and not 0, which a JUCE popup menu returns when it is
// dismissed without a choice.
enum PresetMenuItem
{
    showFileItem = 1,
    showInCategoryItem = 2,
    favouriteItem = 3,
    deleteItem = 5,
    restorePresetItem = 7,
    restoreCollectionItem = 8,
    restoreAllItem = 9
};

enum CategoryMenuItem
{
    deleteCategoryItem = 1,
    restoreFactoryItem = 3
};

// These lists are put together by RebuildAll and stand for no single category of a collection, so
// they cannot be deleted as one.
bool isPseudoList (const juce::String& name)
{
    return name == ALL_CATEGORY || name == RECENT_CATEGORY || name == FAVORITE_CATEGORY;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
}

int PresetManager::showMenu (const juce::PopupMenu& menu, juce::Point<int> screenPosition)
{
    // An area of zero size makes the menu open at the point itself.
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 0, 0 });

    // With a parent component the menu is drawn inside the interface instead of in a desktop
    // window of its own.
    if (auto* ui = mZephrinObjects != nullptr ? mZephrinObjects->mainInterface : nullptr)
        options = options.withParentComponent (ui);

    return MenuPresenter::get().showMenu (menu, options);
}

void PresetManager::ShowPresetContextMenu (juce::Point<int> screenPosition, TPresetStruct& entry)
{
    const bool variation = entry.mainPresetID.isNotEmpty();
    // Asks with the same pair of identifier and variation name that SetFavoritePreset stores,
    // otherwise the tick would not follow the toggle.
    const bool ticked = variation ? IsFavorite (entry.mainPresetID, entry.displayName) : IsFavorite (entry.presetID, {});

    juce::PopupMenu menu;
    menu.addItem (showFileItem, "Show File");

    // Offered in the combined lists only; elsewhere the shown category already is the preset's
    // own.
    if (isPseudoList (CurrentCategory (false)))
        menu.addItem (showInCategoryItem, juce::translate ("Show In Original Category"));

    menu.addItem (favouriteItem, "Favorite", true, ticked);
    menu.addSeparator();
    // A variation is no file of its own: deleting it would delete the whole preset.
    menu.addItem (deleteItem, "Delete", ! variation);
    menu.addSeparator();
    menu.addItem (restorePresetItem, "Restore Factory Preset", entry.bIsEditedFactoryPreset);
    menu.addItem (restoreCollectionItem, "Restore All Factory Presets From Collection '" + entry.collection + "'");
    menu.addItem (restoreAllItem, "Restore All From Factory");

    const int choice = showMenu (menu, screenPosition);

    if (choice == showFileItem)
    {
        // juce::File expects an absolute path, so an empty or relative location is passed over.
        if (juce::File::isAbsolutePath (entry.location))
            UrlOpener::RevealFile (juce::File (entry.location));
    }
    else if (choice == showInCategoryItem)
    {
        // The category is switched first, so the preset's own list is the shown one when it is
        // selected.
        SetCategory (entry.category);
        SelectPreset (entry.name);
    }
    else if (choice == favouriteItem)
    {
        // Both flags are up before the favourite changes, so a refresh set off by the change
        // already finds them.
        dropList.bNoScroll = true;
        clearNoScrollAfterRebuild = true;
        SetFavoritePreset (entry, ! ticked);
    }
    else if (choice == deleteItem && ! variation)
    {
        // A preset counts as factory if its file is one or if a factory counterpart exists. This
        // only picks the wording of the question; the deletion itself takes the same path.
        const bool factory = PresetDB::IsFactoryPreset (entry.location) || PresetDB::HasFactoryPreset (entry.location);
        const auto name = quoted (entry.displayName);
        const auto message = factory ? "The " + name + " preset will be deleted.  Since this is a factory preset, you can restore it in the future by right clicking and choosing 'Restore All Factory Presets From Collection "
                                           + entry.collection + "'.  Are you sure you want to proceed?"
                                     : "The " + name + " preset will be deleted and cannot be undone. Are you sure you want to delete it?";
        // Hands over the identifier, not the entry: the record is looked up again on Yes, because
        // the lists may have been rebuilt while the box was open.
        msgBox.showYesNoBox ("del_preset", SafeMsgDialog::QuestionIcon, "Delete " + name + " ?", message, {}, {}, entry.presetID);
    }
    else if (choice == restorePresetItem)
    {
        restoreFactoryPreset (entry);
    }
    else if (choice == restoreCollectionItem)
    {
        msgBox.showYesNoBox ("restore_factory", SafeMsgDialog::QuestionIcon, "Restore " + quoted (entry.collection) + " presets?",
                             quoted (entry.collection) + " factory presets will be restored. Are you sure you want to proceed?", {}, {},
                             entry.collection);
    }
    else if (choice == restoreAllItem)
    {
        // The empty last argument is what tells restoreFromFactory to restore every collection;
        // the case above passes a name.
        msgBox.showYesNoBox ("restore_factory", SafeMsgDialog::QuestionIcon, "Restore all factory presets?",
                             "All presets will be factory restored. Are you sure you want to proceed?", {}, {}, {});
    }
}

void PresetManager::ShowCategoryContextMenu (juce::Point<int> screenPosition, juce::String category)
{
    juce::PopupMenu menu;
    // Greyed out for the combined lists, and the same test guards the choice below and
    // deleteCategory itself.
    menu.addItem (deleteCategoryItem, juce::translate ("Delete Category"), ! isPseudoList (category));
    menu.addSeparator();
    menu.addItem (restoreFactoryItem, juce::translate ("Restore All Factory Presets"));

    const int choice = showMenu (menu, screenPosition);

    if (choice == deleteCategoryItem && ! isPseudoList (category))
    {
        const auto name = quoted (category);
        msgBox.showYesNoBox ("del_category", SafeMsgDialog::WarningIcon, "Delete " + name + " category?",
                             "The " + name + " category will be deleted, including all presets.  This cannot be undone *unless the presets are factory presets*.  Are you sure you want to delete this category and its containing presets?",
                             {}, {}, category);
    }
    else if (choice == restoreFactoryItem)
    {
        msgBox.showYesNoBox ("restore_factory", SafeMsgDialog::QuestionIcon, "Restore factory presets?",
                             "All factory presets will be restored. Are you sure you want to proceed?", {}, {}, {});
    }
}

// Swaps an edited preset for its factory file: the entry is pointed at that file, the user's file
// is deleted and the entry goes back into the database. The caller's entry is changed in place.
void PresetManager::restoreFactoryPreset (TPresetStruct& entry)
{
    // A location that is not absolute gives an empty File, so nothing is restored and only the
    // lists are rebuilt.
    const juce::File userFile (juce::File::isAbsolutePath (entry.location) ? juce::File (entry.location) : juce::File());

    if (userFile.existsAsFile())
    {
        // The factory folder mirrors the last three levels of the user's path: a file "Deep" in
        // "Bass" under collection "Mine" is sought as Mine/Bass/Deep below the factory folder.
        const auto categoryFolder = userFile.getParentDirectory();
        const auto collectionFolder = categoryFolder.getParentDirectory();
        auto factoryFile = juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile (collectionFolder.getFileName())
                               .getChildFile (categoryFolder.getFileName()).getChildFile (userFile.getFileName());

        if (factoryFile.existsAsFile())
        {
            // The entry gives up the old location here; userFile still holds it for the deletion
            // below.
            entry.location = factoryFile.getFullPathName();
            entry.displayName = entry.name = PresetDB::GetPresetNameFromInsideFile (factoryFile);
            entry.bIsEditedFactoryPreset = false;
            entry.bIsDeletedFactoryPreset = false;

            // The entry's location is outside input: only a user file of a preset root goes.
            if (presetDB == nullptr || ! presetDB->DeleteUserPresetFile (userFile.getFullPathName()))
                juce::Logger::writeToLog ("Failed to restore factory preset by deleting file " + userFile.getFullPathName());
        }

        if (presetDB != nullptr)
            presetDB->AddPreset (entry);
    }

    RebuildAll (CurrentCollection());
}

// Closing a box counts as Cancel, which the handler ignores for deletions and restores. The "load"
// question is left unanswered instead of being passed on.
bool PresetManager::OnDialogClose (juce::String dialogId)
{
    if (dialogId == "load")
        return true;

    return OnSafeMsgButtonClicked (dialogId, SafeMsgDialog::CancelButton);
}

bool PresetManager::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    // Taken before any branch acts, so a further box opened meanwhile cannot change the target.
    const auto value = msgBox.userData;

    if (dialogId == "load")
    {
        answerLoadQuestion (button);
        return true;
    }

    // Past this point the answer is Yes and the database exists; deleteCategory and
    // restoreFromFactory rely on that and do not test the pointer themselves.
    if (button != SafeMsgDialog::YesButton || presetDB == nullptr)
        return true;

    if (dialogId == "del_preset")
    {
        TPresetStruct record;

        if (presetDB->GetPresetByID (value.toString(), record))
            presetDB->DeletePreset (record);

        RebuildAll (CurrentCollection());
    }
    else if (dialogId == "del_category")
    {
        deleteCategory (value.toString());
        RebuildAll (CurrentCollection());
    }
    else if (dialogId == "restore_factory")
    {
        restoreFromFactory (value);
        RebuildAll (CurrentCollection());
    }

    return true;
}

void PresetManager::deleteCategory (const juce::String& name)
{
    // The name must belong to an existing list; looking it up with create off avoids adding one by
    // accident.
    if (GetCatPresetList (name, false, true) < 0 || isPseudoList (name))
        return;

    auto* db = presetDB;
    // Held for the whole edit, so the scanner cannot replace trees between finding a node and
    // changing it.
    const juce::ScopedLock sl (db->getLock());

    juce::Array<int> concerned;
    const int named = db->GetCollectionByName (CurrentCollection());

    // The same choice as in RebuildAll: COLLECTION_ALL or an unknown name concerns every
    // collection.
    if (CurrentCollection() == COLLECTION_ALL || named < 0)
        for (int c = 0; c < db->collections.size(); ++c)
            concerned.add (c);
    else
        concerned.add (named);

    for (int i = concerned.size(); --i >= 0;)
    {
        const int c = concerned[i];
        const int k = db->GetCategoryIndex (c, name, false);

        if (k < 0)
            continue;

        auto categoryNode = db->collections.getReference (c).presetTree.getChild (k);
        const juce::File folder (db->GetCategoryFolder (c, k));

        // Runs backwards because removing a child shifts those after it: taking out child 2 of 4
        // leaves 0 and 1 where they were.
        for (int p = categoryNode.getNumChildren(); --p >= 0;)
        {
            auto node = categoryNode.getChild (p);
            const auto file = folder.getChildFile (node.getType().toString() + db->presetExtension);
            const auto path = file.getFullPathName();
            juce::File target;

            // Three cases. A factory file stays on disk and is only marked. A user file with a
            // factory counterpart is deleted and the node moves to the counterpart. A plain user
            // file is deleted and its node removed.
            if (PresetDB::IsFactoryPreset (path))
            {
                target = file;
            }
            else if (PresetDB::HasFactoryPreset (path))
            {
                target = juce::File (PresetDB::GetFactoryPresetPath (path));
                db->DeleteUserPresetFile (path);
            }
            else
            {
                db->DeleteUserPresetFile (path);
            }

            if (target != juce::File() && target.existsAsFile())
            {
                // The node is kept with its mark and a location in the factory folder. The null
                // argument means that no undo step is recorded.
                node.setProperty ("bFakeDeleted", true, nullptr);
                node.setProperty ("location", target.getFullPathName(), nullptr);
            }
            else
            {
                // Also reached when the expected factory file is not on disk.
                categoryNode.removeChild (p, nullptr);
            }
        }

        // Marked factory presets still count as children, so a category holding any of them keeps
        // its node.
        if (categoryNode.getNumChildren() == 0)
            db->collections.getReference (c).presetTree.removeChild (categoryNode, nullptr);

        db->collections.getReference (c).changed = true;
        db->sendActionMessage (PDB_UPDATE_EVERYTHING);
    }
}

void PresetManager::restoreFromFactory (const juce::var& collection)
{
    auto* db = presetDB;

    // A name restores that collection alone; a void or empty value means all of them.
    if (! collection.isVoid() && collection.toString().isNotEmpty())
    {
        db->RestoreCollectionFromFactory (collection.toString(), true);
        return;
    }

    juce::Logger::writeToLog ("PresetDB::RestoreAllFromFactory()");

    // The scanner's thread sleeps between runs and stays: only its run is stopped.
    db->stopScannerForChange();

    for (int c = db->collections.size(); --c >= 0;)
        db->RestoreCollectionFromFactory (db->GetCollection (c), false);

    // Pairs with the stop above, so nothing in between may return early or the scanner would not
    // be restarted.
    db->restartScannerAfterChange();
}
