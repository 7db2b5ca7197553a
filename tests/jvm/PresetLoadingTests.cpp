/*
 * Drives a PresetManager as the browser does, by row, and checks which preset ends up loaded,
 * whether its file was read and what becomes of unsaved edits. The helpers save presets into the
 * collection "Mine", look rows up by display name and wait until a load has ended. File reads are
 * counted from log lines and load messages through an action listener. Rows shift whenever presets
 * are added or removed, so tests look them up again instead of keeping an index.
 */
#include "jvm/support/PatchTest.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "performance/SnapshotManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"

// Loading presets from the browser's rows: the save question and its answers, variations recalled
// without reading the file, stepping through the list, and a deleted file's factory copy.

namespace
{
class PresetLoading : public PatchTest,
                      private juce::ActionListener
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        ZephrinPrefs::addInstanceReference();
        // After the settings, which may install a file logger of their own.
        logger = std::make_unique<CapturingLogger>();
        ZephrinPrefs::get()->settings.bShowVariations = true;
        ZephrinPrefs::get()->settings.bAskToSavePresets = true;
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        presets = std::make_unique<PresetManager> (&objects, ui.get());
        objects.presetManager = presets.get();
        presets->addActionListener (this);
    }

    void TearDown() override
    {
        // Listening stops before anything is destroyed, and the manager is taken out of the shared
        // objects before it goes. The logger is dropped ahead of the settings, the reverse of
        // SetUp.
        presets->removeActionListener (this);
        ui.reset();
        objects.presetManager = nullptr;
        presets.reset();
        logger.reset();
        ZephrinPrefs::releaseInstanceReference();
        PatchTest::TearDown();
    }

    // Action messages arrive through the message loop, so the count rises only while a test pumps
    // messages.
    void actionListenerCallback (const juce::String& message) override
    {
        if (message == PRESET_LOADED)
            ++loadedMessages;
    }

    static juce::File userFile (const juce::String& category, const juce::String& name)
    {
        return PresetDB::GetDefaultPresetFolder().getChildFile ("Mine").getChildFile (category).getChildFile (name + ".zephrinpreset");
    }

    /** Saves the patch as a preset of "Mine", with variations of those names, and empties the
        variations again; the browser then shows the category. */
    void save (const juce::String& category, const juce::String& name, juce::StringArray variations = {})
    {
        // Each variation is taken from the same patch, and the last one saved stays active, which
        // the preset then records.
        for (auto v : variations)
            ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (v));

        TPresetStruct record;
        record.collection = "Mine";
        record.category = category;
        record.name = record.displayName = name;
        record.presetType = TPresetType::instrument;
        record.location = userFile (category, name).getFullPathName();
        ASSERT_TRUE (presets->SavePreset (record, true));
        // Without this the next preset saved by the same test would carry these variations too.
        rack->snapshotManager->DeleteAllSnapshots (false);
    }

    // Searches only the category now shown and returns the first match, or -1. Variations have
    // rows of their own when they are shown, so their names can be looked up as well.
    int rowOf (const juce::String& displayName)
    {
        for (int i = 0; i < presets->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct entry;
            presets->GetPresetInfo (i, entry);

            if (entry.displayName == displayName)
                return i;
        }

        return -1;
    }

    /** Loads a row and waits for the load's deferred end. */
    bool loadRow (int row)
    {
        const bool loaded = presets->LoadPreset (row);
        // The wait comes before the result is looked at, so even a refused load leaves nothing
        // pending for the next step.
        return pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }) && loaded;
    }

    // A running total since the fixture was set up: tests compare it before and after a step.
    int filesRead() const
    {
        int n = 0;

        for (const auto& line : logger->lines())
            n += line.startsWith ("Loading preset file ") ? 1 : 0;

        return n;
    }

    // Presses a button of the save question by calling its click handler directly. The box must
    // have been opened with that button, otherwise the lookup gives null and the test fails here.
    void answer (int button)
    {
        auto* b = presets->msgBox.getButton (button);
        ASSERT_NE (b, nullptr);
        presets->msgBox.buttonClicked (b);
    }

    std::unique_ptr<ZephrinInterface> ui;
    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<CapturingLogger> logger;
    int loadedMessages = 0;
};
}

TEST_F (PresetLoading, AModifiedPatchAsksFirstAndEachAnswerDoesItsPart)
{
    save ("Bass", "Alpha");
    save ("Bass", "Beta");

    struct Case
    {
        const char* what;
        int button;
        juce::String loaded;
        bool dirtyAfter;
        juce::String selected;
    };

    // Each row gives the answer and then the preset loaded, the dirty flag and the selected row
    // expected after it. With Yes the selection stays on Beta although Alpha is still loaded,
    // because the load is dropped without a cancel.
    const Case cases[] = {
        { "No loads the clicked preset and the patch is clean", SafeMsgDialog::NoButton, "Beta", false, "Beta" },
        { "Cancel keeps the loaded preset and puts the selection back on it", SafeMsgDialog::CancelButton, "Alpha", true, "Alpha" },
        { "Yes drops the load for the save dialog", SafeMsgDialog::YesButton, "Alpha", true, "Beta" },
    };

    for (const auto& c : cases)
    {
        // The cases share one manager, and the one before may leave the patch dirty; cleared here,
        // Alpha loads without a question.
        ui->bDirty = false;
        ASSERT_TRUE (loadRow (rowOf ("Alpha"))) << c.what;
        ui->bDirty = true;

        // False means only that nothing has loaded yet: the request is kept until the question is
        // answered.
        EXPECT_FALSE (presets->LoadPreset (rowOf ("Beta"))) << c.what;
        ASSERT_TRUE (presets->msgBox.isOpen()) << c.what;
        EXPECT_EQ (presets->msgBox.getMessage(), "Would you like to save your work before proceeding?");
        EXPECT_EQ (presets->loadedPreset.displayName, "Alpha") << c.what << ": nothing loads before the answer";

        // Stands in for the click, which selects the row in the list; Cancel has something to put
        // back only because of it.
        presets->dropList.SelectPresetRow (rowOf ("Beta"));
        answer (c.button);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }));

        EXPECT_EQ (presets->loadedPreset.displayName, c.loaded) << c.what;
        EXPECT_EQ (ui->bDirty, c.dirtyAfter) << c.what;
        EXPECT_EQ (presets->dropList.presetModel.selectedRow, rowOf (c.selected)) << c.what;
    }
}

TEST_F (PresetLoading, WithAskingOffTheRowLoadsAtOnce)
{
    save ("Bass", "Alpha");
    ZephrinPrefs::get()->settings.bAskToSavePresets = false;
    ui->bDirty = true;

    EXPECT_TRUE (loadRow (rowOf ("Alpha")));
    EXPECT_FALSE (presets->msgBox.isOpen());
    EXPECT_FALSE (ui->bDirty);
}

TEST_F (PresetLoading, TheAnswerLoadsTheEntryAskedAboutEvenWhenARebuildMovedIt)
{
    save ("Bass", "Beta");
    ui->bDirty = true;
    // Beta is at row 0 when the question opens. Saving Aardvark pushes it to row 1, so an answer
    // that went by the remembered row number would load Aardvark.
    EXPECT_FALSE (presets->LoadPreset (rowOf ("Beta")));
    ASSERT_EQ (rowOf ("Beta"), 0);

    save ("Bass", "Aardvark");
    ASSERT_EQ (rowOf ("Beta"), 1) << "the rebuild moved the row asked about";

    answer (SafeMsgDialog::NoButton);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }));
    EXPECT_EQ (presets->loadedPreset.displayName, "Beta");
}

TEST_F (PresetLoading, DeletingAnotherPresetKeepsTheLoadedPatchsUnsavedEdits)
{
    save ("Bass", "Aardvark");
    save ("Bass", "Beta");
    save ("Bass", "Gamma");
    ASSERT_TRUE (loadRow (rowOf ("Beta")));
    ASSERT_FALSE (ui->bDirty);
    ui->bDirty = true;

    // The browser's Delete on the row above moves the loaded preset's row when the index is read
    // again: the patch is still the edited one.
    ScriptedMenu menus;
    ScopedMenuPresenter scopedMenus { menus };
    TPresetStruct aardvark;
    presets->GetPresetInfo (rowOf ("Aardvark"), aardvark);
    // The scripted menu answers with this item in place of a user; the Yes to the delete question
    // is then handed straight to the manager.
    menus.choice = 5;
    presets->ShowPresetContextMenu ({ 10, 10 }, aardvark);
    // Read before the Yes, so an update that comes at once is still noticed by the wait below.
    const int heard = presets->databaseUpdatesHeard;
    presets->OnSafeMsgButtonClicked ("del_preset", SafeMsgDialog::YesButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presets->databaseUpdatesHeard > heard; }));
    // Gives work that follows the update time to run, so a late reload that cleared the dirty flag
    // would be caught.
    pumpMessages (200);
    ASSERT_EQ (rowOf ("Beta"), 0);

    EXPECT_TRUE (ui->bDirty) << "the edits are still unsaved";
    // Beta has moved from row 1 to row 0. Had that been taken for a newly loaded preset, the edits
    // would count as saved and Gamma would load without a question.
    EXPECT_FALSE (presets->LoadPreset (rowOf ("Gamma")));
    EXPECT_TRUE (presets->msgBox.isOpen()) << "the next preset asks to save the edits first";
}

TEST_F (PresetLoading, AVariationOfTheLoadedPresetIsRecalledWithoutReadingItsFile)
{
    load ("GainModule");
    save ("Bass", "Saw", { "One", "Two" });
    save ("Lead", "Saw", { "Two" });
    // Saving into "Lead" made the browser show that category. Back in "Bass" the rows are Saw at
    // 0, One at 1 and Two at 2.
    presets->SetCategory ("Bass");
    ASSERT_EQ (rowOf ("Saw"), 0);
    ASSERT_EQ (rowOf ("Two"), 2);

    ASSERT_TRUE (loadRow (rowOf ("Saw")));
    ASSERT_EQ (filesRead(), 1);
    const int activeAtLoad = rack->snapshotManager->GetPresetActiveIndex();
    ASSERT_EQ (activeAtLoad, rack->snapshotManager->IndexOfSnapshot ("Two")) << "the last variation saved was active";
    const int messages = loadedMessages;
    // Kept as a pointer: a rebuilt rack would have a new cabinet here, even with the same
    // contents.
    auto* lastCabinet = rack->cabinetList.getLast();

    ASSERT_TRUE (loadRow (rowOf ("One")));
    EXPECT_EQ (filesRead(), 1) << "no file is read for a variation of the loaded preset";
    EXPECT_EQ (rack->snapshotManager->GetActiveIndex(), rack->snapshotManager->IndexOfSnapshot ("One"));
    EXPECT_EQ (rack->cabinetList.getLast(), lastCabinet) << "the rack is not rebuilt";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return loadedMessages > messages; })) << "\"preset_loaded\" is still sent";

    // What is loaded now is the variation One, so choosing the main entry is a step back within
    // the preset and the read count stays at 1.
    ASSERT_TRUE (loadRow (rowOf ("Saw")));
    EXPECT_EQ (filesRead(), 1) << "the main entry of the variation loaded recalls, without a read, the variation active at load";
    EXPECT_EQ (rack->snapshotManager->GetActiveIndex(), activeAtLoad);

    // Now the main entry itself is loaded, so choosing it again means a fresh start from the file,
    // and the count goes to 2.
    ASSERT_TRUE (loadRow (rowOf ("Saw")));
    EXPECT_EQ (filesRead(), 2) << "the main entry loaded again reads its file again";

    presets->SetCategory ("Lead");
    // Both presets are called Saw and both have a Two, so only the file's location can tell them
    // apart.
    ASSERT_TRUE (loadRow (rowOf ("Two")));
    EXPECT_EQ (filesRead(), 3) << "a variation of another preset of the same name reads that preset's file";
    EXPECT_EQ (presets->loadedPreset.location, userFile ("Lead", "Saw").getFullPathName());
}

TEST_F (PresetLoading, GoToNextPresetWrapsAtBothEnds)
{
    // Variations would add rows of their own; without them the three presets take exactly rows 0
    // to 2.
    ZephrinPrefs::get()->settings.bShowVariations = false;
    save ("Bass", "A");
    save ("Bass", "B");
    save ("Bass", "C");

    struct Case
    {
        const char* what;
        int fromRow, delta, expected;
    };

    // From row 2 a step of 1 would give 3 and wraps to 0; from row 0 a step of -1 wraps to 2. With
    // nothing loaded the row is -1, and going back must give 0, not a wrapped row.
    const Case cases[] = {
        { "nothing loaded: the first row", -1, 1, 0 },
        { "nothing loaded going back: the first row too", -1, -1, 0 },
        { "next", 0, 1, 1 },
        { "next from the last row wraps to the first", 2, 1, 0 },
        { "previous from the first row wraps to the last", 0, -1, 2 },
    };

    for (const auto& c : cases)
    {
        if (c.fromRow >= 0)
            ASSERT_TRUE (loadRow (c.fromRow)) << c.what;
        else
            presets->loadedPresetRow = -1;

        EXPECT_TRUE (presets->GoToNextPreset (c.delta)) << c.what;
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }));
        // Checked only after the load has ended, since the row belongs to the preset that was
        // really loaded.
        EXPECT_EQ (presets->loadedPresetRow, c.expected) << c.what;
    }
}

TEST_F (PresetLoading, ADeletedFileLoadsItsFactoryCopyOrNothing)
{
    save ("Bass", "Gamma");
    save ("Bass", "Delta");

    // The factory folder repeats the collection, category and file name of the user's folder,
    // which is how the copy is matched to the deleted file.
    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("Mine/Bass/Gamma.zephrinpreset");
    ASSERT_TRUE (factory.getParentDirectory().createDirectory());
    ASSERT_TRUE (userFile ("Bass", "Gamma").copyFileTo (factory));
    ASSERT_TRUE (userFile ("Bass", "Gamma").deleteFile());
    ASSERT_TRUE (userFile ("Bass", "Delta").deleteFile());

    // The row is still listed though its file is gone, since the list is not rebuilt here; the
    // load then turns to the factory copy, and the log shows the path that was read.
    ASSERT_TRUE (loadRow (rowOf ("Gamma")));
    EXPECT_TRUE (logger->lines().contains ("Loading preset file " + factory.getFullPathName()));

    const auto before = presets->loadedPreset.displayName;
    // Delta has no factory copy, so the load fails at once and Gamma stays the loaded preset.
    EXPECT_FALSE (presets->LoadPreset (rowOf ("Delta")));
    EXPECT_EQ (presets->loadedPreset.displayName, before);
}
