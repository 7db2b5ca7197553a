/*
 * Drives the browser's context menus with scripted choices and reads back the menu shown, the
 * question left in the manager's message box, and the resulting files, lists and tree nodes. The
 * fixture writes user and factory presets, scans them into the database and then rebuilds the
 * lists, so each test starts from the same content. Deletion and the wider restores take two
 * steps: the menu choice raises a question, and a separate call to OnSafeMsgButtonClicked with the
 * task's name gives the answer. Looking an entry up also switches the manager's current category,
 * which matters to tests that check the selection.
 */
#include "unit/PresetDatabaseFixture.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScriptedMenu.h"

// The preset and category menus of the browser: their items per list and entry, the questions
// they ask with their texts, and what each answer does to the files and the lists.

namespace
{
/** Items by text, "*" when ticked, "(-)" when disabled, "-" for a separator. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray items;

    // The iterator is not asked to recurse, so a submenu would show up only as its own title. The
    // marks keep a fixed order: an item both ticked and disabled reads "Text*(-)".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            items.add ("-");
        else
            items.add (item.text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "(-)"));
    }

    return items.joinIntoString ("|");
}

class PresetMenus : public PresetDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the preferences and the manager
        // live entirely inside its lifetime.
        PresetDatabaseTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        // Needed before the lists are built: the tests look up the variation "Soft" as a row of
        // its own.
        ZephrinPrefs::get()->settings.bShowVariations = true;
        manager = std::make_unique<PresetManager> (nullptr);
        db = PresetManager::presetDB;

        // The same collection, category and file name under both roots makes the user's file an
        // edited factory preset, listed as "Edited mine". "Plain" has no factory counterpart, so
        // its single restore stays disabled.
        factoryCopy = writePreset (factoryRoot(), "Mine", "Bass", "Edited", "Edited");
        writePreset (userRoot(), "Mine", "Bass", "Edited", "Edited mine");
        writePreset (userRoot(), "Mine", "Bass", "Plain", "Plain", { "Soft" });
        writePreset (factoryRoot(), "Mine", "Pads", "Warm", "Warm");
        // The order is fixed: files first, then the scan that turns them into nodes, then the
        // lists built from those nodes.
        scan (*db);
        manager->RebuildAll (COLLECTION_ALL);
    }

    void TearDown() override
    {
        // The manager goes before the preferences reference that was taken ahead of it.
        manager.reset();
        ZephrinPrefs::releaseInstanceReference();
        PresetDatabaseTest::TearDown();
    }

    /** The row of the entry in the category's list, shown by this; -1 when it is not listed. */
    int rowOf (const juce::String& category, const juce::String& displayName)
    {
        // Selecting the category is a lasting side effect: row numbers count within the current
        // category, and it stays selected after the return.
        manager->SetCategory (category);

        for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct e;
            manager->GetPresetInfo (i, e);

            if (e.displayName == displayName)
                return i;
        }

        return -1;
    }

    TPresetStruct entry (const juce::String& category, const juce::String& displayName)
    {
        TPresetStruct e;
        const int row = rowOf (category, displayName);
        // A non-fatal check, because the fatal googletest macros need a function that returns
        // void.
        EXPECT_GE (row, 0) << displayName << " is not in " << category;
        manager->GetPresetInfo (row, e);
        return e;
    }

    // The choice is an item's ID and not its position: in "Bass" the favourite item is the second
    // one shown but is chosen with 3, since ID 2 belongs to "Show In Original Category". The
    // default 0 is what JUCE reports for a dismissed menu, so nothing is carried out.
    juce::String presetMenu (const juce::String& category, const juce::String& displayName, int choice = 0)
    {
        // A local, non-const copy, because some choices rewrite the entry they are given.
        auto e = entry (category, displayName);
        menus.choice = choice;
        manager->ShowPresetContextMenu ({ 300, 200 }, e);
        return describe (menus.shown);
    }

    bool listed (const juce::String& category, const juce::String& displayName)
    {
        return rowOf (category, displayName) >= 0;
    }

    // Must be declared before the presenter below, which refers to it and has to be destroyed
    // first.
    ScriptedMenu menus;
    ScopedMenuPresenter scopedMenus { menus };
    std::unique_ptr<PresetManager> manager;
    PresetDB* db = nullptr;
    juce::File factoryCopy;
};
}

TEST_F (PresetMenus, ThePresetMenuOffersItsItemsByListAndEntry)
{
    // The empty variation name marks the preset itself, so "Plain" shows a tick in the table below
    // while its variation "Soft" does not.
    db->SetFavorite (entry ("Bass", "Plain").presetID, {}, true);
    manager->RebuildAll (COLLECTION_ALL);

    // The common tail, with the single restore disabled. The edited preset spells its own tail out
    // because there that item is enabled.
    const juce::String restore = "-|Restore Factory Preset(-)|Restore All Factory Presets From Collection 'Mine'|Restore All From Factory";

    struct Case
    {
        const char* what;
        juce::String category, displayName, expected;
    };

    const Case cases[] = {
        { "a category's preset", "Bass", "Plain", "Show File|Favorite*|-|Delete|" + restore },
        { "an edited factory preset can be restored", "Bass", "Edited mine",
          "Show File|Favorite|-|Delete|-|Restore Factory Preset|Restore All Factory Presets From Collection 'Mine'|Restore All From Factory" },
        { "a variation is no file of its own: no deletion", "Bass", "Soft", "Show File|Favorite|-|Delete(-)|" + restore },
        { "the pseudo lists offer the original category", ALL_CATEGORY, "Plain",
          "Show File|Show In Original Category|Favorite*|-|Delete|" + restore },
        { "favourites too", FAVORITE_CATEGORY, "Plain", "Show File|Show In Original Category|Favorite*|-|Delete|" + restore },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetMenu (c.category, c.displayName), c.expected) << c.what;

    // The target is that of the last menu shown; the press point becomes a rectangle of no size.
    EXPECT_EQ (menus.target, juce::Rectangle<int> (300, 200, 0, 0)) << "the menu opens at the press";
}

TEST_F (PresetMenus, TheCategoryMenuGreysDeletionOnPseudoLists)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "Bass", "Delete Category|-|Restore All Factory Presets" },
        { ALL_CATEGORY, "Delete Category(-)|-|Restore All Factory Presets" },
        { RECENT_CATEGORY, "Delete Category(-)|-|Restore All Factory Presets" },
        { FAVORITE_CATEGORY, "Delete Category(-)|-|Restore All Factory Presets" },
    };

    for (const auto& [category, expected] : cases)
    {
        manager->ShowCategoryContextMenu ({ 1, 2 }, category);
        EXPECT_EQ (describe (menus.shown), expected) << category;
    }
}

TEST_F (PresetMenus, QuestionsCarryTheirExactTexts)
{
    const auto plainQuestion = "The \"Plain\" preset will be deleted and cannot be undone. Are you sure you want to delete it?";
    // A user copy over a factory file gets a softer text than a plain user preset, and names the
    // collection it can be restored from.
    const auto editedQuestion = "The \"Edited mine\" preset will be deleted.  Since this is a factory preset, you can restore it in the future "
                                "by right clicking and choosing 'Restore All Factory Presets From Collection Mine'.  Are you sure you want to proceed?";
    const auto categoryQuestion = "The \"Bass\" category will be deleted, including all presets.  This cannot be undone *unless the presets are "
                                  "factory presets*.  Are you sure you want to delete this category and its containing presets?";

    // The question is left unanswered, so nothing is deleted and the same presets serve the steps
    // that follow.
    presetMenu ("Bass", "Plain", 5);
    EXPECT_EQ (manager->msgBox.getMessage(), plainQuestion);
    EXPECT_EQ (manager->msgBox.getIconType(), SafeMsgDialog::QuestionIcon);
    // The button callback receives just a task name and a button; the box itself carries the
    // identity of the preset in question.
    EXPECT_EQ (manager->msgBox.userData.toString(), entry ("Bass", "Plain").presetID);

    presetMenu ("Bass", "Edited mine", 5);
    EXPECT_EQ (manager->msgBox.getMessage(), editedQuestion);

    presetMenu ("Bass", "Plain", 8);
    EXPECT_EQ (manager->msgBox.getMessage(), "\"Mine\" factory presets will be restored. Are you sure you want to proceed?");
    EXPECT_EQ (manager->msgBox.userData.toString(), "Mine");

    presetMenu ("Bass", "Plain", 9);
    EXPECT_EQ (manager->msgBox.getMessage(), "All presets will be factory restored. Are you sure you want to proceed?");
    // For one collection the box carries its name; an empty value goes with the restore of all
    // collections.
    EXPECT_TRUE (manager->msgBox.userData.isVoid());

    menus.choice = 1;
    manager->ShowCategoryContextMenu ({}, "Bass");
    EXPECT_EQ (manager->msgBox.getMessage(), categoryQuestion);
    EXPECT_EQ (manager->msgBox.getIconType(), SafeMsgDialog::WarningIcon);

    menus.choice = 3;
    manager->ShowCategoryContextMenu ({}, "Bass");
    EXPECT_EQ (manager->msgBox.getMessage(), "All factory presets will be restored. Are you sure you want to proceed?");
}

TEST_F (PresetMenus, DeletingAPresetOrACategoryHappensOnlyOnYes)
{
    const auto plain = userRoot().getChildFile ("Mine/Bass/Plain.zephrinpreset");

    struct Case
    {
        const char* what;
        int button;
        bool gone;
    };

    // Yes has to come last: the refusals leave the preset for the next row to find, while Yes
    // removes what the menu helper looks up.
    const Case cases[] = {
        { "No keeps the preset", SafeMsgDialog::NoButton, false },
        { "Cancel keeps it", SafeMsgDialog::CancelButton, false },
        { "Yes deletes its file and its entry", SafeMsgDialog::YesButton, true },
    };

    for (const auto& c : cases)
    {
        presetMenu ("Bass", "Plain", 5);
        manager->OnSafeMsgButtonClicked ("del_preset", c.button);
        EXPECT_EQ (! plain.existsAsFile(), c.gone) << c.what;
        EXPECT_EQ (! listed ("Bass", "Plain"), c.gone) << c.what;
    }

    // "Plain" is gone by now, so the category's user file is the edited copy, with the factory
    // file of the same name beneath it.
    menus.choice = 1;
    manager->ShowCategoryContextMenu ({}, "Bass");
    manager->OnSafeMsgButtonClicked ("del_category", SafeMsgDialog::NoButton);
    EXPECT_TRUE (manager->categoryNames.contains ("Bass"));

    manager->ShowCategoryContextMenu ({}, "Bass");
    manager->OnSafeMsgButtonClicked ("del_category", SafeMsgDialog::YesButton);
    EXPECT_FALSE (userRoot().getChildFile ("Mine/Bass/Edited.zephrinpreset").existsAsFile()) << "the user's copy goes";
    EXPECT_TRUE (factoryCopy.existsAsFile()) << "a factory file never goes";
    EXPECT_FALSE (manager->categoryNames.contains ("Bass"));

    // The qualified name is required: the new variable is already in scope inside its own
    // initialiser and would hide the helper.
    const auto node = PresetDatabaseTest::node (*db, "Mine", "Bass", "Edited");
    EXPECT_TRUE ((bool) node["bFakeDeleted"]) << "the factory preset stays, marked deleted";
    // With the user's copy gone, the node points at the factory file again.
    EXPECT_EQ (node["location"].toString(), factoryCopy.getFullPathName());
}

TEST_F (PresetMenus, ShowFileRevealsTheFolderWithoutAShell)
{
    // Created before the choice is made, since it is not handed to the manager and has to be in
    // place when the launch happens.
    RecordingUrlOpener opener;
    presetMenu ("Bass", "Plain", 1);

    ASSERT_EQ (opener.launched.size(), 1);
    // The command is a list of separate arguments, so spaces or quotes in a folder name need no
    // escaping. It names the folder and not the preset file.
    EXPECT_EQ (opener.launched[0], (juce::StringArray { "xdg-open", userRoot().getChildFile ("Mine/Bass").getFullPathName() }));
}

TEST_F (PresetMenus, ShowInOriginalCategoryShowsTheEntrysCategoryWithItsRowSelected)
{
    presetMenu (ALL_CATEGORY, "Plain", 2);

    EXPECT_EQ (manager->CurrentCategory (false), "Bass");
    TPresetStruct selected;
    // Read through the selected row on purpose: the lookup helpers would switch the category
    // themselves and hide a wrong result.
    manager->GetPresetInfo (manager->dropList.presetModel.selectedRow, selected);
    EXPECT_EQ (selected.displayName, "Plain");
}

TEST_F (PresetMenus, FavoriteTogglesTheMarkAndTheListScrollsAgainAfterTheRebuild)
{
    const auto id = entry ("Bass", "Plain").presetID;

    presetMenu ("Bass", "Plain", 3);
    EXPECT_TRUE (PresetManager::IsFavorite (id, {}));
    // Checked before any messages are pumped, because the rebuild runs from the message loop and
    // clears the flag.
    EXPECT_TRUE (manager->dropList.bNoScroll) << "the rebuild that follows leaves the list where it is";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->dropList.bNoScroll; })) << "and scrolling comes back after it";
    EXPECT_TRUE (listed (FAVORITE_CATEGORY, "Plain"));

    // Variations share the preset's identity, so a favourite is keyed by identity and variation
    // name together. Clearing "Plain" below must leave "Soft" marked.
    presetMenu ("Bass", "Soft", 3);
    EXPECT_TRUE (PresetManager::IsFavorite (id, "Soft")) << "a variation is a favourite of its own";

    presetMenu ("Bass", "Plain", 3);
    EXPECT_FALSE (PresetManager::IsFavorite (id, {}));
    EXPECT_TRUE (PresetManager::IsFavorite (id, "Soft"));
}

TEST_F (PresetMenus, RestoreFactoryPresetBringsTheFactoryFileBack)
{
    auto edited = entry ("Bass", "Edited mine");
    // The path is copied first, because the restore rewrites the entry in place to describe the
    // factory file.
    const auto userCopy = juce::File (edited.location);
    menus.choice = 7;
    // Restoring a single preset asks no question, so the effects are checked without a button
    // click.
    manager->ShowPresetContextMenu ({}, edited);

    EXPECT_FALSE (userCopy.existsAsFile());
    EXPECT_EQ (edited.location, factoryCopy.getFullPathName());
    EXPECT_EQ (edited.displayName, "Edited");
    EXPECT_FALSE (edited.bIsEditedFactoryPreset);
    EXPECT_TRUE (listed ("Bass", "Edited"));
}

TEST_F (PresetMenus, RestoringEveryCollectionDeletesTheEditsAndTheScannerStillRunsAfterwards)
{
    const auto userCopy = userRoot().getChildFile ("Mine/Bass/Edited.zephrinpreset");
    ASSERT_TRUE (userCopy.existsAsFile());

    auto edited = entry ("Bass", "Edited mine");
    menus.choice = 9;
    manager->ShowPresetContextMenu ({}, edited);
    manager->OnSafeMsgButtonClicked ("restore_factory", SafeMsgDialog::YesButton);
    EXPECT_FALSE (userCopy.existsAsFile());
    // The scanner must be idle before the next file is written, so that finding it is the work of
    // the explicit scan below.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! db->IsScanning(); }, 120000));

    // A preset written afterwards is found by the next rescan: the scanner was not ended.
    writePreset (userRoot(), "Mine", "Keys", "Later");
    scan (*db);
    EXPECT_TRUE (node (*db, "Mine", "Keys", "Later").isValid());
}
