#include "unit/InterfaceFixture.h"

#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"

// A patch that comes back at a start (the standalone's kept session) or from a host's state
// names the preset it came from: the browser marks and selects that preset's row again, as it
// did when the preset was loaded, even when it had read its list before.

namespace
{
class RestoredPresetRow : public InterfaceTest
{
protected:
    void writePresets() override
    {
        for (int i = 1; i <= 4; ++i)
            writePreset (userRoot(), "Mine", "Bass", "P" + juce::String (i));
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (InterfaceTest::SetUp());
        presets->RebuildAll ("Mine");
        ASSERT_NO_FATAL_FAILURE (load ("Bass", "P3"));
        loaded = presets->loadedPreset;
        loadedRow = presets->loadedPresetRow;
        ASSERT_GE (loadedRow, 0);
        ASSERT_EQ (presets->dropList.presetModel.selectedRow, loadedRow);
    }

    /** Empties the patch and the browser's mark, as a start begins. */
    void forget()
    {
        presets->ClearPreset();
        presets->dropList.SelectPresetRow (-1);
        ASSERT_EQ (presets->loadedPresetRow, -1);
    }

    void settle()
    {
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }));
        pumpMessages (20);
    }

    void expectMarked()
    {
        EXPECT_EQ (presets->loadedPresetRow, loadedRow);
        EXPECT_EQ (presets->dropList.presetModel.selectedRow, loadedRow) << "the browser marks the row";
        EXPECT_EQ (presets->loadedPreset.displayName, "P3");
        EXPECT_EQ (presets->loadedPreset.presetID, loaded.presetID);
        EXPECT_EQ (presets->loadedPreset.location, loaded.location) << "a save goes to the preset's file";
    }

    TPresetStruct loaded;
    int loadedRow = -1;
};
}

TEST_F (RestoredPresetRow, AKeptSessionComesBackAsThePresetItWasKeptFrom)
{
    const auto kept = home().getChildFile ("LastSession.zephrinpreset");
    ASSERT_TRUE (presets->KeepLastSession (kept));
    EXPECT_EQ (ZephrinPrefs::get()->settings.LastPresetLoadedForStandalone, loaded.presetID);
    ASSERT_NO_FATAL_FAILURE (forget());

    ASSERT_TRUE (presets->RestoreLastSession (kept));
    ASSERT_NO_FATAL_FAILURE (settle());
    expectMarked();
}

TEST_F (RestoredPresetRow, AKeptSessionOfAPresetNoLongerListedMarksNoRow)
{
    const auto kept = home().getChildFile ("LastSession.zephrinpreset");
    ASSERT_TRUE (presets->KeepLastSession (kept));
    ZephrinPrefs::get()->settings.LastPresetLoadedForStandalone = "no-such-preset";
    ASSERT_NO_FATAL_FAILURE (forget());

    ASSERT_TRUE (presets->RestoreLastSession (kept));
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (presets->loadedPresetRow, -1);
    EXPECT_EQ (presets->dropList.presetModel.selectedRow, -1);
    EXPECT_EQ (presets->loadedPreset.displayName, "P3") << "the patch came back all the same";
}

TEST_F (RestoredPresetRow, AHostStateComesBackAsItsPresetWithTheListAlreadyRead)
{
    juce::MemoryOutputStream bytes;
    ui->CreatePluginStateTree().writeToStream (bytes);
    ASSERT_NO_FATAL_FAILURE (forget());

    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    ASSERT_TRUE (ui->LoadPluginState (&in));
    ASSERT_NO_FATAL_FAILURE (settle());
    expectMarked();
}
