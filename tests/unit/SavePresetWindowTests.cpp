/*
 * Drives the save dialog directly through its fields and button handlers, then checks the dialog
 * state, the loaded preset record, the files on disk and the preset database against each other. A
 * typical test opens the dialog, types the three texts, presses save and answers the question box
 * if one opened. Where identity matters, a rescan follows, so that the identifier is checked in
 * what the database reads back as well as in memory. Writes that run out of room need a
 * process-wide limit, so the parameterised suite near the end starts a disabled test in a child
 * process and checks that it passed.
 */
#include "unit/InterfaceFixture.h"

#include "core/ZephrinConstants.h"
#include "presets/SavePresetWindow.h"
#include "support/CaseName.h"
#include "support/ChildTestRun.h"
#include "support/ScopedFullDisk.h"

// The Save Preset dialog on real preset folders: where each save goes, which identifier it keeps,
// the overwrite question and its answers, what the dialog opens with, and the typed texts that
// must not reach the disk.

namespace
{
class SavePreset : public InterfaceTest
{
protected:
    // The collection "Mine" exists under both the factory and the user root, so a test can tell a
    // factory file from a user file of the same collection and category. "Round" carries a
    // variation, "Soft", and "Other" holds the single category "Leads", which the category list
    // test counts on.
    void writePresets() override
    {
        factoryBass = writePreset (factoryRoot(), "Mine", "Bass", "Deep", "Deep");
        writePreset (userRoot(), "Mine", "Bass", "Round", "Round", { "Soft" });
        writePreset (userRoot(), "Mine", "Pads", "Wide", "Wide");
        writePreset (userRoot(), "Other", "Leads", "Sharp", "Sharp");
    }

    void SetUp() override
    {
        // A fatal assertion leaves just the function it stands in. Without this wrapper a failed
        // base set-up would carry on here and use presets before it is ready.
        ASSERT_NO_FATAL_FAILURE (InterfaceTest::SetUp());
        // A borrowed pointer: presets->saveWindow keeps ownership, so it is valid only as long as
        // that object is.
        window = presets->saveWindow.get();
        ASSERT_NE (window, nullptr);
        presets->RebuildAll ("Mine");
    }

    static juce::File userFile (const juce::String& collection, const juce::String& category, const juce::String& file)
    {
        // Works for texts that are already legal file names. Tests that type other texts take the
        // path from loadedPreset.location instead, because the file or folder then gets a
        // different name.
        return userRoot().getChildFile (collection).getChildFile (category).getChildFile (file + ".zephrinpreset");
    }

    void open()
    {
        window->DoSaveWindow (nullptr);
        ASSERT_TRUE (window->IsShowing());
        pumpMessages (20);
    }

    void type (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        // The collection goes first and notifies synchronously, so the dialog's reaction, which
        // can switch the browser and relist the categories, is over before the category is typed.
        // The other two fields are set silently. In the reverse order that reaction could disturb
        // a category already typed.
        window->collectionDrop.setText (collection, juce::sendNotificationSync);
        window->categoryDrop.setText (category, juce::dontSendNotification);
        window->nameEditor.setText (name, false);
    }

    // Calls the handler directly instead of posting a click, so the outcome can be checked on the
    // next line.
    void pressSave()     { window->buttonClicked (&window->saveButton); }
    bool asked() const   { return window->questionBox.isOpen(); }

    // Takes a SafeMsgDialog button identifier and clicks it as the user would. The null check ends
    // this helper alone, not the calling test. Pumping messages afterwards lets work queued by the
    // answer run before the caller checks anything.
    void answer (int button)
    {
        auto* b = window->questionBox.getButton (button);
        ASSERT_NE (b, nullptr);
        window->questionBox.buttonClicked (b);
        pumpMessages (20);
    }

    static juce::ValueTree readTree (const juce::File& file)
    {
        juce::FileInputStream in (file);
        // A file that cannot be opened gives an invalid tree. Its properties read as empty
        // strings, so a missing file shows up as a failed comparison and not as a crash.
        return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
    }

    /** The identifier the database gives the file after a scan. */
    juce::String idInDatabase (const juce::File& file)
    {
        // Collections are walked until the first empty name, which marks the end. A collection
        // without the file's parent folder as a category gives a negative index, and the inner
        // loop is then skipped.
        for (int c = 0; db->GetCollection (c).isNotEmpty(); ++c)
        {
            const int category = db->GetCategoryIndex (c, file.getParentDirectory().getFileName(), false);
            TPresetStruct entry;

            // The entry is reset between rows so that no field of the row before lingers. Rows
            // with a mainPresetID are variations and are passed over, so the result is the
            // identifier of the preset itself. If nothing matches, the result is empty, which is
            // why callers check for that before comparing identifiers.
            for (int p = 0; category >= 0 && db->GetPresetInfo (c, category, p, entry); ++p, entry = {})
                if (entry.mainPresetID.isEmpty() && juce::File (entry.location) == file)
                    return entry.presetID;
        }

        return {};
    }

    SavePresetWindow* window = nullptr;
    juce::File factoryBass;
};
}

TEST_F (SavePreset, ANewPresetGoesIntoItsCollectionAndCategoryUnderTheRootWithANewIdentifier)
{
    open();
    type ("User Presets", "Bass", "Bass 1");
    pressSave();

    const auto file = userFile ("User Presets", "Bass", "Bass 1");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readTree (file)["presetName"].toString(), "Bass 1");
    EXPECT_FALSE (asked());
    EXPECT_FALSE (window->IsShowing());
    EXPECT_EQ (presets->loadedPreset.location, file.getFullPathName());
    EXPECT_EQ (presets->loadedPreset.displayName, "Bass 1");
    EXPECT_TRUE (presets->loadedPreset.presetID.isNotEmpty());
    // Compares with one existing preset as a sample. The check before it matters too, since an
    // empty identifier would also differ from that of "Round".
    EXPECT_NE (presets->loadedPreset.presetID, idInDatabase (userFile ("Mine", "Bass", "Round")));
}

TEST_F (SavePreset, SavingTheLoadedPresetAgainAsksAndOnlyYesWritesKeepingItsIdentifier)
{
    load ("Bass", "Round");
    const auto file = userFile ("Mine", "Bass", "Round");
    const auto id = presets->loadedPreset.presetID;
    // Two empty identifiers would compare equal at the end, so the test needs a real one to start
    // from.
    ASSERT_TRUE (id.isNotEmpty());
    const auto before = bytesOf (file);

    // Both refusals must leave the file the same byte for byte. The fields are checked after each
    // opening to show that they are filled from the loaded preset.
    for (int button : { SafeMsgDialog::NoButton, SafeMsgDialog::CancelButton })
    {
        SCOPED_TRACE (button);
        open();
        EXPECT_EQ (window->nameEditor.getText(), "Round");
        EXPECT_EQ (window->collectionDrop.getText(), "Mine");
        EXPECT_EQ (window->categoryDrop.getText(), "Bass");
        pressSave();
        ASSERT_TRUE (asked());
        EXPECT_EQ (window->questionBox.getMessage(), "Would you like to overwrite this preset?");
        answer (button);
        EXPECT_TRUE (window->IsShowing()) << "No and Cancel leave the dialog open";
        EXPECT_EQ (bytesOf (file), before);
    }

    // The dialog is still open from the Cancel round, so the new keywords go straight into it
    // without opening it again.
    window->keywordsEditor.setText ("changed", false);
    pressSave();
    ASSERT_TRUE (asked());
    answer (SafeMsgDialog::YesButton);
    EXPECT_FALSE (window->IsShowing());
    EXPECT_EQ (readTree (file)["optionalKeywords"].toString(), "changed");
    EXPECT_EQ (presets->loadedPreset.presetID, id);
    // The identifier was just checked in memory. The rescan shows that the database gives the file
    // the same one afterwards.
    ASSERT_NO_FATAL_FAILURE (scan (*db));
    EXPECT_EQ (idInDatabase (file), id);
}

TEST_F (SavePreset, OverwritingAFileTheShownListDoesNotHoldKeepsTheDatabasesIdentifier)
{
    // The browser shows another category: the overwritten file's favourite must stay with it.
    const auto file = userFile ("Mine", "Pads", "Wide");
    const auto id = idInDatabase (file);
    ASSERT_TRUE (id.isNotEmpty());
    db->SetFavorite (id, {}, true);

    open();
    // Moves the browser off "Pads" so that its list has no row for "Wide". The identifier then has
    // to come from the database, and the favourite, which is stored by identifier, shows whether
    // it did.
    presets->SetCategory ("Bass");
    type ("Mine", "Pads", "Wide");
    pressSave();
    ASSERT_TRUE (asked());
    answer (SafeMsgDialog::YesButton);

    EXPECT_EQ (presets->loadedPreset.presetID, id);
    ASSERT_NO_FATAL_FAILURE (scan (*db));
    EXPECT_EQ (idInDatabase (file), id);
    EXPECT_TRUE (db->IsFavorite (id, {}));
}

TEST_F (SavePreset, AnEditedFactoryPresetIsSavedAsAUserCopyWithTheFactoryIdentifierWithoutAsking)
{
    load ("Bass", "Deep");
    const auto factoryId = presets->loadedPreset.presetID;
    ASSERT_TRUE (factoryId.isNotEmpty());
    const auto factoryBytes = bytesOf (factoryBass);

    // Nothing is typed: the fields filled at opening already lead to Mine/Bass/Deep. That path is
    // free under the user root, so there is nothing to overwrite and no question to ask.
    open();
    pressSave();

    const auto copy = userFile ("Mine", "Bass", "Deep");
    EXPECT_FALSE (asked());
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (bytesOf (factoryBass), factoryBytes) << "the factory file is never written";
    EXPECT_EQ (presets->loadedPreset.location, copy.getFullPathName());
    EXPECT_EQ (presets->loadedPreset.presetID, factoryId);
}

TEST_F (SavePreset, OpeningOverALoadedVariationFillsFromItsPreset)
{
    load ("Bass", "Round");
    load ("Bass", "Soft");
    // Confirms the starting state. If the loaded row were the main preset, the name "Round" below
    // would prove nothing about variations.
    TPresetStruct shown;
    presets->GetPresetInfo (presets->loadedPresetRow, shown);
    ASSERT_TRUE (shown.mainPresetID.isNotEmpty()) << "the variation's row is the loaded one";

    open();
    EXPECT_EQ (window->nameEditor.getText(), "Round");
    EXPECT_EQ (window->keywordsEditor.getText(), "warm");
    EXPECT_TRUE (window->effectToggle.getToggleState()) << "the fixture's presets are effects";
}

TEST_F (SavePreset, APseudoCategoryOpensEmpty)
{
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "Round"));
    presets->SetCategory (FAVORITE_CATEGORY);
    // Sets the state by hand: no loaded row, and a patch category that is a list and not a folder.
    // The category field must stay empty, because a preset cannot be saved into such a list.
    presets->loadedPresetRow = -1;
    presets->patchCategory = FAVORITE_CATEGORY;

    open();
    EXPECT_EQ (window->categoryDrop.getText(), "") << "the window test sees the editor take the focus";
}

TEST_F (SavePreset, ChoosingACollectionSwitchesTheBrowserAndListsItsCategoriesWithoutPseudoLists)
{
    open();
    window->collectionDrop.setText ("Other", juce::sendNotificationSync);
    EXPECT_EQ (presets->CurrentCollection(), "Other");

    juce::StringArray listed;

    for (int i = 0; i < window->categoryDrop.getNumItems(); ++i)
        listed.add (window->categoryDrop.getItemText (i));

    // Compares the whole list, so a pseudo category such as the favourites would fail the test
    // just as a missing "Leads" would.
    EXPECT_EQ (listed, juce::StringArray ("Leads"));

    window->collectionDrop.setText ("Brand New", juce::sendNotificationSync);
    EXPECT_EQ (presets->CurrentCollection(), "Other") << "a typed new collection leaves the browser";
    // The one entry is still "Leads", as an unknown collection has no categories of its own to
    // list.
    EXPECT_EQ (window->categoryDrop.getNumItems(), 1);
}

TEST_F (SavePreset, AnEmptyCategoryOrNameSavesNothingWithoutAWord)
{
    struct Case { const char* collection; const char* category; const char* name; };
    // An empty category or name is turned down silently, unlike an empty collection, which the
    // next test expects to bring up the warning.
    const Case cases[] = { { "Mine", "", "A" }, { "Mine", "Bass", "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.collection) + "|" + c.category + "|" + c.name);
        open();
        type (c.collection, c.category, c.name);
        pressSave();
        EXPECT_FALSE (asked());
        EXPECT_TRUE (window->IsShowing());
    }

    juce::Array<juce::File> written;
    home().findChildFiles (written, juce::File::findFiles, true, "A.zephrinpreset");
    EXPECT_TRUE (written.isEmpty());
}

TEST_F (SavePreset, ACollectionOrCategoryTheScannerWouldPassOverIsRefusedWithAWarningAndNothingIsWritten)
{
    // Each makes no folder of its own below the root, or one the scanner never takes for a
    // collection: a preset saved there would vanish at the next scan and stay on disk unlisted.
    const auto tooLong = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 200);

    struct Case
    {
        const char* what;
        juce::String collection, category;
        // Tell which field must go back to its opening text. A field that is not refused has to
        // keep what was typed.
        bool collectionRefused, categoryRefused;
    };

    const Case cases[] = {
        { "the module presets' folder as collection", PD_MODULE_PRESET_FOLDER_NAME, "Bass", true, false },
        { "the module presets' folder as category", "Mine", PD_MODULE_PRESET_FOLDER_NAME, false, true },
        { "no collection", "", "Bass", true, false },
        { "the root itself", ".", "Bass", true, false },
        { "the root's parent", "..", "Bass", true, false },
        { "the collection itself", "Mine", ".", false, true },
        { "the collection's parent", "Mine", "..", false, true },
        { "only characters a file name cannot hold", "/\\?*", "Bass", true, false },
        { "a category of only such characters", "Mine", "<>|", false, true },
        { "longer than a folder name may be", tooLong, "Bass", true, false },
        { "both at once", PD_MODULE_PRESET_FOLDER_NAME, "..", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open();
        // Read before typing, because these are the texts a refused field returns to. For the
        // category ".." in "Mine", the collection must still read "Mine" while the category goes
        // back to openedCategory.
        const auto openedCollection = window->collectionDrop.getText();
        const auto openedCategory = window->categoryDrop.getText();
        type (c.collection, c.category, "A");
        pressSave();

        ASSERT_TRUE (asked()) << "the refusal is said";
        EXPECT_EQ (window->questionBox.getFrame()->getTitle(), "Unable To Set Folder!");
        EXPECT_EQ (window->questionBox.getMessage(), "Selected folder was not allowed. Reverting to previous folder.");
        EXPECT_EQ (window->questionBox.getIconType(), SafeMsgDialog::WarningIcon);
        EXPECT_TRUE (window->IsShowing()) << "the dialog stays to choose again";
        EXPECT_EQ (window->collectionDrop.getText(), c.collectionRefused ? openedCollection : c.collection);
        EXPECT_EQ (window->categoryDrop.getText(), c.categoryRefused ? openedCategory : c.category);
        answer (SafeMsgDialog::OKButton);
        EXPECT_FALSE (asked());
        EXPECT_TRUE (window->IsShowing());
    }

    juce::Array<juce::File> written;
    // Searches from home() and not from the user root, since a collection of ".." would put the
    // file outside that root.
    home().findChildFiles (written, juce::File::findFiles, true, "A.zephrinpreset");
    EXPECT_TRUE (written.isEmpty()) << written[0].getFullPathName();
    // The refusal has to come before any folder is created, so empty folders left behind count as
    // a failure too.
    EXPECT_FALSE (userRoot().getChildFile (PD_MODULE_PRESET_FOLDER_NAME).getChildFile ("Bass").exists());
    EXPECT_FALSE (userRoot().getChildFile ("Mine").getChildFile (PD_MODULE_PRESET_FOLDER_NAME).exists());
    EXPECT_EQ (db->GetCollectionByName (PD_MODULE_PRESET_FOLDER_NAME), -1) << "no collection the next scan would drop";
}

TEST_F (SavePreset, AfterARefusalTheRestoredCollectionSaves)
{
    open();
    type (PD_MODULE_PRESET_FOLDER_NAME, "Bass", "Kept");
    pressSave();
    ASSERT_TRUE (asked());
    answer (SafeMsgDialog::OKButton);
    EXPECT_EQ (window->collectionDrop.getText(), PD_USER_PRESET_FOLDER);

    // Saves again without typing. The category and name have survived the refusal, and just the
    // collection was put back.
    pressSave();
    EXPECT_FALSE (window->IsShowing());
    const auto file = userFile (PD_USER_PRESET_FOLDER, "Bass", "Kept");
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_NO_FATAL_FAILURE (scan (*db));
    EXPECT_FALSE (idInDatabase (file).isEmpty()) << "a scan keeps it listed";
}

TEST_F (SavePreset, LongAndIllegalNamesStillSave)
{
    open();
    const auto longName = juce::String::repeatedString ("n", 500);
    type ("User Presets", "Bass", longName);
    pressSave();
    EXPECT_TRUE (juce::File (presets->loadedPreset.location).existsAsFile());
    // The display name keeps all 500 letters, whatever shorter name the file itself was given.
    EXPECT_EQ (presets->loadedPreset.displayName, longName);

    open();
    type ("User Presets", "Bass", "\"*/:<>?\\|");
    pressSave();
    const juce::File file (presets->loadedPreset.location);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (presets->loadedPreset.displayName, "\"*/:<>?\\|");
    EXPECT_EQ (file.getParentDirectory(), userRoot().getChildFile ("User Presets").getChildFile ("Bass"));
    // None of the nine typed characters can be used in the file name, so the file is named by a
    // fresh identifier. Turning the name into a Uuid and back gives the same text only if it was
    // 32 lowercase hex digits to begin with.
    EXPECT_TRUE (juce::Uuid (file.getFileNameWithoutExtension()).toString() == file.getFileNameWithoutExtension());
}

TEST_F (SavePreset, AFailedSaveKeepsTheDialogOpenWithWhatWasTyped)
{
    open();
    type ("User Presets", "Bass", "Full");
    const auto before = presets->loadedPreset.location;

    {
        // The inner block ends the shortage before the checks and the second save. That save
        // retypes nothing, so it succeeds only if the dialog kept its texts.
        const ScopedFullDisk disk;
        pressSave();
    }

    EXPECT_TRUE (window->IsShowing());
    EXPECT_EQ (window->nameEditor.getText(), "Full");
    EXPECT_EQ (window->categoryDrop.getText(), "Bass");
    EXPECT_EQ (presets->loadedPreset.location, before);
    EXPECT_FALSE (userFile ("User Presets", "Bass", "Full").existsAsFile());

    pressSave();
    EXPECT_FALSE (window->IsShowing());
    EXPECT_TRUE (userFile ("User Presets", "Bass", "Full").existsAsFile());
}

TEST_F (SavePreset, ACategoryThatMakesAnotherFolderNameIsListedOnceUnderTheFoldersName)
{
    const juce::String typedCategories[] = { juce::String::repeatedString ("c", 300), "Keys: Soft/Hard" };

    for (const auto& typed : typedCategories)
    {
        SCOPED_TRACE (typed.substring (0, 40));
        open();
        // The length makes the names differ, "Long 300" and "Long 15", so neither save can meet
        // the other's file and raise the overwrite question.
        type ("Mine", typed, "Long " + juce::String (typed.length()));
        pressSave();
        ASSERT_FALSE (window->IsShowing());

        const juce::File file (presets->loadedPreset.location);
        ASSERT_TRUE (file.existsAsFile());
        const auto folder = file.getParentDirectory().getFileName();
        EXPECT_NE (folder, typed);
        EXPECT_EQ (presets->loadedPreset.category, folder);
        const auto id = presets->loadedPreset.presetID;

        // The next pass reads the folder and finds the entry the save made.
        scan (*db);
        juce::StringArray entries;

        for (int c = 0; db->GetCollection (c).isNotEmpty(); ++c)
        {
            // The trees are read directly here and not through the database's own calls, so its
            // lock is held during the walk.
            const juce::ScopedLock sl (db->getLock());

            for (const auto& category : db->collections.getReference (c).presetTree)
                for (const auto& node : category)
                    if (juce::File (node["location"].toString()) == file)
                        entries.add (category.getType().toString() + " " + node["id"].toString());
        }

        // One joined string checks three things at once. A second listing would add another
        // "folder id" pair after a comma, and a wrong category or a changed identifier would alter
        // the text.
        EXPECT_EQ (entries.joinIntoString (", "), folder + " " + id) << "listed once, under the folder's name, with its identity";
    }
}

namespace
{
// Carries the way of saving, "Dialog" or "QuickSave", from the parent test to the child process.
const char* const saveVariable = "ZEPHRIN_TEST_SAVE";

/** The names of the writer's temporaries left in the folder. */
juce::StringArray temporariesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Looks in this folder alone, not below it. Hidden files are included by default, which
    // matters because these names start with a dot.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".zt*"))
        names.add (file.getFileName());

    return names;
}
}

// Run by the test below in a process of its own, whose files may grow only by the room it is given.
TEST_F (SavePreset, DISABLED_OnAFillingDiskIsToldAndKeepsTheOldFile)
{
    const auto room = (rlim_t) ChildTestRun::roomHandedDown();
    const auto how = ChildTestRun::handedDown (saveVariable);
    ASSERT_TRUE (how == "Dialog" || how == "QuickSave") << how;

    load ("Bass", "Round");
    // Marks the patch as changed, so that the later check of bDirty can tell whether a failed save
    // wrongly cleared the mark.
    edit();
    const auto file = userFile ("Mine", "Bass", "Round");
    const auto before = bytesOf (file);
    SafeMsgDialog* box = nullptr;

    if (how == "Dialog")
    {
        open();
        pressSave();
        ASSERT_TRUE (asked()) << "the overwrite question";

        {
            // The limit starts after the preset is loaded and the question is open, and covers
            // just the answer that triggers the write. Loading and the later checks run without
            // it.
            const ScopedFullDisk disk (room);
            answer (SafeMsgDialog::YesButton);
        }

        EXPECT_TRUE (window->IsShowing()) << "the dialog stays open with what was typed";
        // The box that asked about overwriting also reports the failure, so being open proves
        // little by itself. The dialog identifier and title checked below tell the two apart.
        box = &window->questionBox;
    }
    else
    {
        ASSERT_TRUE (ui->CanSaveInPlace());

        {
            const ScopedFullDisk disk (room);
            ui->QuickSave();
        }

        box = ui->messageDialog.get();
    }

    ASSERT_TRUE (box->isOpen()) << "the user is told";
    EXPECT_EQ (box->getFrame()->getDialogId(), SAVE_PRESET_FAILED_DIALOG_ID);
    EXPECT_EQ (box->getFrame()->getTitle(), SAVE_PRESET_FAILED_TITLE);
    EXPECT_TRUE (box->getMessage().contains (SAVE_PRESET_WRITE_FAILED)) << box->getMessage();
    EXPECT_TRUE (box->getMessage().contains (FILE_WRITE_TOO_LARGE)) << "and why: " << box->getMessage();
    // Together with the search for temporaries, this shows that a failed write neither touches the
    // old file nor leaves a partial one beside it.
    EXPECT_EQ (bytesOf (file), before) << "the old preset is whole";
    EXPECT_TRUE (temporariesIn (file.getParentDirectory()).isEmpty()) << temporariesIn (file.getParentDirectory()).joinIntoString (" ");
    EXPECT_TRUE (ui->bDirty) << "the patch is still marked changed, so closing asks to save it";
    EXPECT_EQ (presets->loadedPreset.location, file.getFullPathName());
    // Closes the message, so that the box being open after the second save can only come from a
    // new failure.
    box->buttonClicked (box->getButton (SafeMsgDialog::OKButton));
    pumpMessages (20);

    if (how != "Dialog")
        return;

    // A new preset on the same disk: nothing is made, and the user is told again.
    type ("Mine", "Bass", "Fresh");

    {
        const ScopedFullDisk disk (room);
        pressSave();
    }

    ASSERT_TRUE (box->isOpen());
    EXPECT_EQ (box->getFrame()->getDialogId(), SAVE_PRESET_FAILED_DIALOG_ID);
    EXPECT_FALSE (userFile ("Mine", "Bass", "Fresh").exists());
    EXPECT_TRUE (window->IsShowing());
}

/** How a preset is saved, and how much room its file finds on the disk. */
struct FillingSaveCase
{
    const char* name;
    // Must be "Dialog" or "QuickSave", as the child test stops on other values.
    const char* how;
    int room;
};

// googletest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes. It has to stay in the same namespace as the struct.
void PrintTo (const FillingSaveCase& c, std::ostream* os)  { *os << c.name; }

// Has no interface fixture of its own, because the child process builds one for the test it runs.
class PresetSaveOnAFillingDisk : public ::testing::TestWithParam<FillingSaveCase>
{
};

TEST_P (PresetSaveOnAFillingDisk, IsToldAndKeepsTheOldFile)
{
    const auto& c = GetParam();
    // The text must match the suite and test name exactly, prefix included. Renaming the child
    // test means changing it here as well.
    const auto run = ChildTestRun::run ("SavePreset.DISABLED_OnAFillingDiskIsToldAndKeepsTheOldFile",
                                        { { ChildTestRun::roomVariable, juce::String (c.room) }, { saveVariable, c.how } });
    EXPECT_TRUE (run.passed()) << run.output;
}

// Both ways of saving are tried with room for no bytes at all and with room for ten, where the
// write can start but not finish.
INSTANTIATE_TEST_SUITE_P (Cases, PresetSaveOnAFillingDisk, ::testing::Values (
    FillingSaveCase { "SaveDialogWithNoRoom", "Dialog", 0 },
    FillingSaveCase { "SaveDialogWithRoomForAFewBytes", "Dialog", 10 },
    FillingSaveCase { "SaveInPlaceWithNoRoom", "QuickSave", 0 },
    FillingSaveCase { "SaveInPlaceWithRoomForAFewBytes", "QuickSave", 10 }), CaseName());

TEST_F (SavePreset, TheDialogIsPaintedForALook)
{
    load ("Bass", "Round");
    open();
    auto* frame = window->dialog.get();
    ASSERT_NE (frame, nullptr);
    const auto image = frame->createComponentSnapshot (frame->getLocalBounds(), true, 1.0f);
    const auto file = testArtefactsFolder().getChildFile ("save-preset.png");
    // FileOutputStream opens an existing file at its end, so without this the new image would be
    // added after the one from an earlier run.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    // Pins the window size and the frame's position, so that an accidental layout change fails
    // here even if nobody looks at the picture.
    EXPECT_EQ (window->getWidth(), 425);
    EXPECT_EQ (window->getHeight(), 310);
    EXPECT_EQ (frame->getBounds().getTopLeft(), juce::Point<int> (115, 40));
}
