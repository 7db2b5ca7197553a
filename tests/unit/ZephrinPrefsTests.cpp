/*
 * Runs the settings object against a real settings file below the fixture's home folder and checks
 * what is loaded, kept, clamped, saved and deleted. Most tests put texts in the file with
 * storeSettings, open the settings through addInstanceReference or a plain ZephrinPrefs, and read
 * the result back with storedSettings. The object behind addInstanceReference is shared by the
 * process and counted: the release that drops the last reference saves and deletes it, so a test
 * must release before it looks for changed fields on disk. Other tests start a second program to
 * cover sharing between processes, or run threads against callIfAlive to cover deletion during
 * use.
 */
#include "settings/GlobalProperties.h"
#include "settings/TimeStampLogger.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "support/ScopedFullDisk.h"
#include "support/TestFolders.h"
#include "unit/SettingsProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace
{
// Fixture that gives each test a fresh shared instance. The instance and its count are static, so
// whatever a test leaves open has to be closed here before the next one starts.
class PrefsTest : public TempFoldersTest
{
protected:
    void TearDown() override
    {
        // A test may end with references still held, either on purpose or because an ASSERT
        // returned early, so they are given back one at a time until the last one deletes the
        // instance.
        while (ZephrinPrefs::refCount > 0)
            ZephrinPrefs::releaseInstanceReference();

        // An instance made by get() has no reference counted for it, so the loop above does not
        // run and this extra release is what removes it.
        if (ZephrinPrefs::mInstance != nullptr)
            ZephrinPrefs::releaseInstanceReference();

        // The extra release has no matching reference, so the count is set back by hand for the
        // next test.
        ZephrinPrefs::refCount = 0;
        // The base fixture goes last: releasing the settings writes their file below its home
        // folder, so that folder has to be there still.
        TimeStampLogger::stopProcessLog();
        TempFoldersTest::TearDown();
    }

    // Has to name the same file that ZephrinPrefs opens, since the tests prepare and inspect the
    // settings through this path alone.
    juce::File settingsFile() const
    {
        return home().getChildFile (".config/Zephrin/Settings/Zephrin Zaviviv.settings");
    }

    /** The settings file as another program would find it now. */
    std::map<juce::String, juce::String> storedSettings() const
    {
        // The values are copied into a map because the PropertiesFile they come from is gone when
        // this method returns. A missing file gives an empty map.
        std::map<juce::String, juce::String> values;
        juce::PropertiesFile::Options options;
        // A negative delay means no timed save. Nothing is changed here either, so looking at the
        // file does not rewrite it.
        options.millisecondsBeforeSaving = -1;
        // A new PropertiesFile is opened on each call, so the values come from disk and not from
        // what a live ZephrinPrefs holds in memory.
        juce::PropertiesFile file (settingsFile(), options);
        const auto& all = file.getAllProperties();

        for (int i = 0; i < all.size(); ++i)
            values[all.getAllKeys()[i]] = all.getAllValues()[i];

        return values;
    }

    // Replaces the whole content of the file, so keys from an earlier call do not linger. Call it
    // before the settings are opened, as they are read when the object is made.
    void storeSettings (const std::map<juce::String, juce::String>& values) const
    {
        juce::PropertiesFile::Options options;
        // With the timed save off, the explicit save() below is the one write, made after all
        // values are set.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile file (settingsFile(), options);
        file.clear();

        for (const auto& [key, value] : values)
            file.setValue (key, value);

        // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_TRUE (file.save());
    }

    // JUCE's message manager has to exist while settings are open. As a member it is destroyed
    // with the fixture, after TearDown has released the last instance.
    juce::ScopedJuceInitialiser_GUI gui;
};
}

//==============================================================================
TEST_F (PrefsTest, FirstUseWithoutFileGivesEveryDefault)
{
    // get() makes the instance when there is none but counts no reference, so TearDown's extra
    // release is what closes it.
    auto* prefs = ZephrinPrefs::get();
    const auto& s = prefs->settings;
    const auto& c = s.cables;

    EXPECT_TRUE (s.AddUndoForControls);
    EXPECT_TRUE (s.DoubleClickToEdit);
    EXPECT_FALSE (s.HideStoreOnLib);
    EXPECT_EQ (s.DefaultZoom, 100);
    EXPECT_TRUE (s.LibraryOnLeft);
    EXPECT_EQ (s.MinCabinetWidth, 600);
    EXPECT_EQ (s.CabinetTheme, "Mahogany Wood");
    EXPECT_EQ (s.KnobStyle, (int) juce::Slider::RotaryVerticalDrag);
    EXPECT_TRUE (s.LoggingOn);
    EXPECT_EQ (s.tooltipDelayMils, 700);
    EXPECT_FALSE (s.UseTestServer);
    EXPECT_EQ (s.numThreadsForMixingV2, 4);
    EXPECT_TRUE (s.bProgramChangesChangePresets);
    EXPECT_TRUE (s.bDelayPlayUntilMeasure);
    EXPECT_EQ (s.PluginWindowWidth, 1265);
    EXPECT_EQ (s.PluginWindowHeight, 700);
    EXPECT_EQ (s.TabPanelWidth, 600);
    EXPECT_FLOAT_EQ (s.LastStandaloneTempo, 120.0f);
    EXPECT_TRUE (s.LoadLastPresetStandalone);
    EXPECT_TRUE (s.bAskToSavePresets);
    EXPECT_TRUE (s.bLocalWantsNotifications);
    EXPECT_FALSE (s.bAwaitingMessageFromServer);
    EXPECT_FALSE (prefs->bWriteSharedLogin);
    EXPECT_FALSE (prefs->bFinishInstall);

    // The view, filter and sort choices are kept once for each of the three library tabs.
    for (int tab = 0; tab < 3; ++tab)
    {
        EXPECT_EQ (s.LibViewType[tab], 0);
        EXPECT_EQ (s.LibFilterType[tab], 0);
        EXPECT_EQ (s.LibSortType[tab], 0);
    }

    EXPECT_TRUE (s.lastPreset.name.isEmpty());
    EXPECT_EQ (s.lastPreset.presetType, TPresetType::all);
    EXPECT_TRUE (s.lastPreset.snapshotNames.isEmpty());

    EXPECT_DOUBLE_EQ (c.Antensity, 0.5);
    EXPECT_FLOAT_EQ (c.TransparencyLevel, 0.3f);
    EXPECT_EQ (c.CableColor, 0xFFFFB300u);
    EXPECT_TRUE (c.bCurvedCables);
    EXPECT_FALSE (c.bHighlightJackCables);

    // ASSERT, not EXPECT, because the loop below indexes the array and must not run on a shorter
    // one.
    ASSERT_EQ (s.libpref.size(), 3);

    for (int tab = 0; tab < 3; ++tab)
    {
        // With nothing stored, each tab still gets a valid tree of its own type, libpref0 to
        // libpref2, without properties.
        EXPECT_TRUE (s.libpref[tab].hasType ("libpref" + juce::String (tab)));
        EXPECT_EQ (s.libpref[tab].getNumProperties(), 0);
    }

    const auto recordingFolder = home().getChildFile ("Documents/Zephrin Zaviviv");
    EXPECT_EQ (s.RecordingFolder, recordingFolder.getFullPathName());
    // Loading has a side effect: the default recording folder is created, not just named.
    EXPECT_TRUE (recordingFolder.isDirectory());
}

TEST_F (PrefsTest, SavedFieldsComeBackOnTheNextLoad)
{
    {
        // The block limits prefs and the references taken from it to the life of this instance.
        // They dangle once the release at its end has deleted the object.
        auto* prefs = ZephrinPrefs::addInstanceReference();
        auto& s = prefs->settings;
        auto& c = s.cables;

        // Where the defaults test checks a field, the value given here differs from that default.
        // A field that was not saved or not read would therefore come back as its default and fail
        // below.
        s.AddUndoForControls = false;
        s.DoubleClickToEdit = false;
        s.HideStoreOnLib = true;
        s.DefaultZoom = 135;
        s.LibraryOnLeft = false;
        s.MinCabinetWidth = 720;
        s.KnobStyle = juce::Slider::Rotary;
        s.LoggingOn = false;
        s.tooltipDelayMils = 350;
        s.HiDefMode = true;
        s.bAskToUpdateModules = true;
        s.bShowTooltipsOnMouseDown = false;
        s.bShowTooltipsWhenAdjustingAControl = true;
        s.bMouseWheelingOverControlsAdjustsValue = true;
        s.bUseMultipleThreadsForMixingV2 = true;
        s.numThreadsForMixingV2 = 7;
        s.bProgramChangesChangePresets = false;
        s.bDelayPlayUntilMeasure = false;
        s.bAllowDraggingOfModulesFromAnySpot = true;
        s.PluginWindowHeight = 810;
        s.PluginWindowWidth = 1400;
        s.TabPanelWidth = 420;
        s.ShowingPerform = false;
        s.ShowingLibrary = false;
        s.ShowingCables = false;
        // 97.25 has an exact binary form, as do 0.125 and 0.75 further down, so a change in them
        // would come from the conversion to text and back.
        s.LastStandaloneTempo = 97.25f;
        s.LastPrefPage = "Cables";
        s.ActiveLibTab = 2;
        s.LoadLastPresetStandalone = false;
        s.LastPresetLoadedForStandalone = "preset-42";
        // This folder does not exist yet. The later check that it is a directory shows that the
        // next load creates it.
        s.RecordingFolder = home().getChildFile ("Takes").getFullPathName();
        s.bAutoAlignNewCabinets = true;
        s.bShowVariations = false;
        s.bAskToSavePresets = false;
        s.bPinPresetDrop = true;
        s.bLocalWantsNotifications = false;
        s.bAwaitingMessageFromServer = true;

        // The nine numbers run from 1 to 9 without a repeat, so swapped tabs or swapped kinds show
        // up. Tab 2, for instance, gets 3, 6 and 9.
        for (int tab = 0; tab < 3; ++tab)
        {
            s.LibViewType[tab] = 1 + tab;
            s.LibFilterType[tab] = 4 + tab;
            s.LibSortType[tab] = 7 + tab;
        }

        auto& p = s.lastPreset;
        p.collection = "Factory";
        p.category = "Bass";
        p.name = "Deep";
        p.displayName = "Deep One";
        p.location = "/presets/Deep.zephrinpreset";
        // The comma belongs to the text: keywords are one string, unlike the snapshot names, which
        // are joined with commas when saved.
        p.keywords = "dark, low";
        p.presetID = "7d5c0e8a-1111-2222-3333-444455556666";
        p.presetType = TPresetType::instrument;
        p.snapshotNames = { "Intro", "Verse 2" };
        p.mainPresetDisplayName = "Main";
        p.mainPresetID = "main-id";
        p.bIsEditedFactoryPreset = true;
        p.bIsDeletedFactoryPreset = true;

        c.TransButCurModule = true;
        c.TransButCurJack = false;
        c.Antensity = 0.125;
        c.CablesMoveAway = true;
        c.b3DCables = false;
        c.CableShadows = false;
        c.CableThickness = 0.75;
        c.TransparencyLevel = 0.6f;
        c.AnimateCables = false;
        // The top bit is set, so this colour would turn negative if it passed through a signed
        // 32-bit number as decimal text.
        c.CableColor = 0x80123456;
        c.RandomCableColor = false;
        c.HideCablesDuringModuleDrag = false;
        c.bDoJackPlatterAnimations = false;

        // Only tab 1 is changed, through a reference to the tree in the array. The null undo
        // manager means the change is not recorded for undo.
        s.libpref.getReference (1).setProperty ("sortType", 3, nullptr);

        // Written by their owners, never by the settings save.
        s.CabinetTheme = "Oak";
        s.UseTestServer = true;
        prefs->bWriteSharedLogin = true;

        // The only reference goes, so this call writes the file and deletes the object.
        ZephrinPrefs::releaseInstanceReference();
    }

    // Read between the two instances, so the texts are those the first one saved, before the
    // second load can touch them.
    const auto stored = storedSettings();
    EXPECT_EQ (stored.count ("CabinetTheme"), 0u);
    EXPECT_EQ (stored.count ("UseTestServer"), 0u);
    // The file has its own numbering for knob styles: 0 for RotaryVerticalDrag, 1 for
    // RotaryHorizontalDrag and 2 for Rotary. These are not the values of JUCE's enum, so the
    // number must not be cast straight to a SliderStyle.
    EXPECT_EQ (stored.at ("KnobStyle"), "2");
    // Colours are stored as lower-case hex digits without a prefix.
    EXPECT_EQ (stored.at ("CableColor"), "80123456");
    // The save writes this key with an empty value. at() throws if the key is absent, so the check
    // covers its presence too.
    EXPECT_EQ (stored.at ("propertiesForModulesCount"), "");
    EXPECT_EQ (stored.at ("last-preset-snapshotNames"), "Intro,Verse 2");

    // bWriteSharedLogin was set to true above, yet neither a key nor a value may carry a trace of
    // it.
    for (const auto& [key, value] : stored)
        EXPECT_FALSE (value.containsIgnoreCase ("SharedLogin") || key.containsIgnoreCase ("SharedLogin")) << key;

    // The earlier release left no instance, so this makes a new one that has only the file to load
    // from.
    auto* prefs = ZephrinPrefs::addInstanceReference();
    const auto& s = prefs->settings;
    const auto& c = s.cables;

    EXPECT_FALSE (s.AddUndoForControls);
    EXPECT_FALSE (s.DoubleClickToEdit);
    EXPECT_TRUE (s.HideStoreOnLib);
    EXPECT_EQ (s.DefaultZoom, 135);
    EXPECT_FALSE (s.LibraryOnLeft);
    EXPECT_EQ (s.MinCabinetWidth, 720);
    EXPECT_EQ (s.KnobStyle, (int) juce::Slider::Rotary);
    EXPECT_FALSE (s.LoggingOn);
    EXPECT_EQ (s.tooltipDelayMils, 350);
    EXPECT_TRUE (s.HiDefMode);
    EXPECT_TRUE (s.bAskToUpdateModules);
    EXPECT_FALSE (s.bShowTooltipsOnMouseDown);
    EXPECT_TRUE (s.bShowTooltipsWhenAdjustingAControl);
    EXPECT_TRUE (s.bMouseWheelingOverControlsAdjustsValue);
    EXPECT_TRUE (s.bUseMultipleThreadsForMixingV2);
    EXPECT_EQ (s.numThreadsForMixingV2, 7);
    EXPECT_FALSE (s.bProgramChangesChangePresets);
    EXPECT_FALSE (s.bDelayPlayUntilMeasure);
    EXPECT_TRUE (s.bAllowDraggingOfModulesFromAnySpot);
    EXPECT_EQ (s.PluginWindowHeight, 810);
    EXPECT_EQ (s.PluginWindowWidth, 1400);
    EXPECT_EQ (s.TabPanelWidth, 420);
    EXPECT_FALSE (s.ShowingPerform);
    EXPECT_FALSE (s.ShowingLibrary);
    EXPECT_FALSE (s.ShowingCables);
    EXPECT_FLOAT_EQ (s.LastStandaloneTempo, 97.25f);
    EXPECT_EQ (s.LastPrefPage, "Cables");
    EXPECT_EQ (s.ActiveLibTab, 2);
    EXPECT_FALSE (s.LoadLastPresetStandalone);
    EXPECT_EQ (s.LastPresetLoadedForStandalone, "preset-42");
    EXPECT_EQ (s.RecordingFolder, home().getChildFile ("Takes").getFullPathName());
    // Loading creates a stored absolute recording folder as well as the default one.
    EXPECT_TRUE (home().getChildFile ("Takes").isDirectory());
    EXPECT_TRUE (s.bAutoAlignNewCabinets);
    EXPECT_FALSE (s.bShowVariations);
    EXPECT_FALSE (s.bAskToSavePresets);
    EXPECT_TRUE (s.bPinPresetDrop);
    EXPECT_FALSE (s.bLocalWantsNotifications);
    EXPECT_TRUE (s.bAwaitingMessageFromServer);

    for (int tab = 0; tab < 3; ++tab)
    {
        EXPECT_EQ (s.LibViewType[tab], 1 + tab) << tab;
        EXPECT_EQ (s.LibFilterType[tab], 4 + tab) << tab;
        EXPECT_EQ (s.LibSortType[tab], 7 + tab) << tab;
    }

    const auto& p = s.lastPreset;
    EXPECT_EQ (p.collection, "Factory");
    EXPECT_EQ (p.category, "Bass");
    EXPECT_EQ (p.name, "Deep");
    EXPECT_EQ (p.displayName, "Deep One");
    EXPECT_EQ (p.location, "/presets/Deep.zephrinpreset");
    EXPECT_EQ (p.keywords, "dark, low");
    EXPECT_EQ (p.presetID, "7d5c0e8a-1111-2222-3333-444455556666");
    EXPECT_EQ (p.presetType, TPresetType::instrument);
    EXPECT_EQ (p.snapshotNames, juce::StringArray ({ "Intro", "Verse 2" }));
    EXPECT_EQ (p.mainPresetDisplayName, "Main");
    EXPECT_EQ (p.mainPresetID, "main-id");
    EXPECT_TRUE (p.bIsEditedFactoryPreset);
    EXPECT_TRUE (p.bIsDeletedFactoryPreset);

    EXPECT_TRUE (c.TransButCurModule);
    EXPECT_FALSE (c.TransButCurJack);
    EXPECT_DOUBLE_EQ (c.Antensity, 0.125);
    EXPECT_TRUE (c.CablesMoveAway);
    EXPECT_FALSE (c.b3DCables);
    EXPECT_FALSE (c.CableShadows);
    EXPECT_DOUBLE_EQ (c.CableThickness, 0.75);
    EXPECT_FLOAT_EQ (c.TransparencyLevel, 0.6f);
    EXPECT_FALSE (c.AnimateCables);
    EXPECT_EQ (c.CableColor, 0x80123456u);
    EXPECT_FALSE (c.RandomCableColor);
    EXPECT_FALSE (c.HideCablesDuringModuleDrag);
    EXPECT_FALSE (c.bDoJackPlatterAnimations);

    EXPECT_EQ ((int) s.libpref[1].getProperty ("sortType"), 3);
    // These three were changed in memory but not saved, so the new instance has their defaults
    // again.
    EXPECT_EQ (s.CabinetTheme, "Mahogany Wood");
    EXPECT_FALSE (s.UseTestServer);
    EXPECT_FALSE (prefs->bWriteSharedLogin);
}

// Walks through odd texts in the file, one key at a time, and checks both what is loaded and,
// where given, the text that replaces it.
TEST_F (PrefsTest, StoredTextsAreReadByTheFileRules)
{
    struct Case
    {
        const char* key;
        const char* stored;
        // Takes a generic lambda, so each row can test whichever field it needs.
        std::function<bool (const PrefSettings&)> holds;
        const char* savedBack;   // nullptr: not checked
    };

    // Three kinds of rule show here. Some fields fall back: a tempo outside 1 to 450 becomes 120,
    // though 1 and 450 are accepted, and an unknown knob style becomes 0. Others are clamped: 1000
    // threads become 64, a tooltip delay of 0 becomes 10, and a thickness of nan becomes 0.1. Text
    // that is no number reads as zero first, so a transparency of "abc" gives 0. Switches are
    // numbers too: "2" is on, "true" is off. Colours skip characters that are not hex digits and
    // keep the last eight, so "1ffeeddcc" gives ffeeddcc.
    const Case cases[] =
    {
        { "KnobStyle", "1",   [] (auto& s) { return s.KnobStyle == juce::Slider::RotaryHorizontalDrag; }, "1" },
        { "KnobStyle", "2",   [] (auto& s) { return s.KnobStyle == juce::Slider::Rotary; },               "2" },
        { "KnobStyle", "7",   [] (auto& s) { return s.KnobStyle == juce::Slider::RotaryVerticalDrag; },   "0" },
        { "KnobStyle", "-1",  [] (auto& s) { return s.KnobStyle == juce::Slider::RotaryVerticalDrag; },   "0" },
        { "KnobStyle", "abc", [] (auto& s) { return s.KnobStyle == juce::Slider::RotaryVerticalDrag; },   "0" },
        { "LastStandaloneTempo", "abc", [] (auto& s) { return s.LastStandaloneTempo == 120.0f; }, nullptr },
        { "LastStandaloneTempo", "0.5", [] (auto& s) { return s.LastStandaloneTempo == 120.0f; }, nullptr },
        { "LastStandaloneTempo", "451", [] (auto& s) { return s.LastStandaloneTempo == 120.0f; }, nullptr },
        { "LastStandaloneTempo", "450", [] (auto& s) { return s.LastStandaloneTempo == 450.0f; }, nullptr },
        { "LastStandaloneTempo", "1",   [] (auto& s) { return s.LastStandaloneTempo == 1.0f; },   nullptr },
        { "TransparencyLevel", "2.5", [] (auto& s) { return s.cables.TransparencyLevel == 1.0f; }, nullptr },
        { "TransparencyLevel", "-1",  [] (auto& s) { return s.cables.TransparencyLevel == 0.0f; }, nullptr },
        { "TransparencyLevel", "abc", [] (auto& s) { return s.cables.TransparencyLevel == 0.0f; }, nullptr },
        { "CableColor", "ff00ff00",  [] (auto& s) { return s.cables.CableColor == 0xFF00FF00u; }, "ff00ff00" },
        { "CableColor", "ff00",      [] (auto& s) { return s.cables.CableColor == 0x0000FF00u; }, "ff00" },
        { "CableColor", "#12-zz-34", [] (auto& s) { return s.cables.CableColor == 0x00001234u; }, "1234" },
        { "CableColor", "1ffeeddcc", [] (auto& s) { return s.cables.CableColor == 0xFFEEDDCCu; }, "ffeeddcc" },
        { "HideStoreOnLib", "2",     [] (auto& s) { return s.HideStoreOnLib; },  "1" },
        { "Showing Perform", "true", [] (auto& s) { return ! s.ShowingPerform; }, "0" },
        { "DefaultZoom", "big",      [] (auto& s) { return s.DefaultZoom == 0; }, "0" },
        { "last-preset-snapshotNames", ",a,",
          [] (auto& s) { return s.lastPreset.snapshotNames == juce::StringArray ({ "", "a", "" }); }, ",a," },
        { "last-preset-snapshotNames", "",
          [] (auto& s) { return s.lastPreset.snapshotNames.isEmpty(); }, "" },
        { "RecordingFolder", "relative/takes",
          [] (auto& s) { return s.RecordingFolder == "relative/takes"; }, "relative/takes" },
        { "numThreadsForMixingV2", "0",    [] (auto& s) { return s.numThreadsForMixingV2 == 1; },  "1" },
        { "numThreadsForMixingV2", "-1",   [] (auto& s) { return s.numThreadsForMixingV2 == 1; },  "1" },
        { "numThreadsForMixingV2", "1000", [] (auto& s) { return s.numThreadsForMixingV2 == 64; }, "64" },
        { "numThreadsForMixingV2", "16",   [] (auto& s) { return s.numThreadsForMixingV2 == 16; }, "16" },
        { "tooltipDelayMils", "0",          [] (auto& s) { return s.tooltipDelayMils == 10; },   "10" },
        { "tooltipDelayMils", "1000000000", [] (auto& s) { return s.tooltipDelayMils == 2000; }, "2000" },
        { "tooltipDelayMils", "650",        [] (auto& s) { return s.tooltipDelayMils == 650; },  "650" },
        { "CableThickness", "0",   [] (auto& s) { return s.cables.CableThickness == 0.1; }, nullptr },
        { "CableThickness", "nan", [] (auto& s) { return s.cables.CableThickness == 0.1; }, nullptr },
        { "CableThickness", "0.5", [] (auto& s) { return s.cables.CableThickness == 0.5; }, nullptr },
        { "Antensity", "5",  [] (auto& s) { return s.cables.Antensity == 1.0; }, nullptr },
        { "Antensity", "-2", [] (auto& s) { return s.cables.Antensity == 0.0; }, nullptr },
        { "Antensity", "0",  [] (auto& s) { return s.cables.Antensity == 0.0; }, nullptr },
    };

    for (const auto& c : cases)
    {
        // Names the key and text in a failure message, as the rows share the same checks.
        SCOPED_TRACE (juce::String (c.key) + " = \"" + c.stored + "\"");
        // The file now holds this one key, so the other settings load as defaults and cannot
        // disturb the row.
        storeSettings ({ { c.key, c.stored } });

        {
            // A local object instead of the shared one: it is destroyed at the end of the block,
            // and by then the corrected text is in the file for the check below.
            ZephrinPrefs prefs;
            EXPECT_TRUE (c.holds (prefs.settings));
        }

        // A corrected value is also saved corrected: a stored "7" for the knob style comes back as
        // "0".
        if (c.savedBack != nullptr)
            EXPECT_EQ (storedSettings()[c.key], c.savedBack);
    }

    // A relative recording folder names no place to create.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

TEST_F (PrefsTest, StoredLibraryTreeReplacesOnlyItsOwnTab)
{
    // The value is itself a piece of XML whose root names the tab it belongs to.
    storeSettings ({ { "libpref1", "<libpref1 sortType=\"3\" filterType=\"1\"/>" } });

    ZephrinPrefs prefs;
    const auto& trees = prefs.settings.libpref;

    ASSERT_EQ (trees.size(), 3);
    EXPECT_TRUE (trees[1].hasType ("libpref1"));
    // The cast makes the check hold whether the property was loaded as text or as a number.
    EXPECT_EQ ((int) trees[1].getProperty ("sortType"), 3);
    EXPECT_EQ ((int) trees[1].getProperty ("filterType"), 1);

    // The neighbours keep the empty trees they get when nothing is stored.
    for (int tab : { 0, 2 })
    {
        EXPECT_TRUE (trees[tab].hasType ("libpref" + juce::String (tab)));
        EXPECT_EQ (trees[tab].getNumProperties(), 0);
    }
}

//==============================================================================
TEST_F (PrefsTest, OnlyTheLastInstanceToCloseWritesTheFile)
{
    auto* first = ZephrinPrefs::addInstanceReference();
    auto* second = ZephrinPrefs::addInstanceReference();
    // Both calls hand out the same object; only the count grows.
    ASSERT_EQ (first, second);
    EXPECT_EQ (ZephrinPrefs::refCount.load(), 2);

    first->settings.DefaultZoom = 150;
    // One reference remains, so this release lowers the count and neither saves nor deletes.
    ZephrinPrefs::releaseInstanceReference();

    EXPECT_EQ (ZephrinPrefs::mInstance.load(), first);
    // get() returns the living instance without adding a reference. If it added one, the next
    // release would not be the last.
    EXPECT_EQ (ZephrinPrefs::get()->settings.DefaultZoom, 150);
    // The changed field lives only in memory so far, and the file does not have it yet.
    EXPECT_EQ (storedSettings().count ("DefaultZoom"), 0u);

    // Now the count reaches zero: the settings are written first and then deleted, and mInstance
    // becomes null.
    ZephrinPrefs::releaseInstanceReference();

    EXPECT_EQ (ZephrinPrefs::mInstance.load(), nullptr);
    EXPECT_EQ (storedSettings()["DefaultZoom"], "150");

    // A new object reads 150 back from the file. Its reference is left for TearDown to release.
    EXPECT_EQ (ZephrinPrefs::addInstanceReference()->settings.DefaultZoom, 150);
}

TEST_F (PrefsTest, AValueSetInOneProcessIsReadByTheNext)
{
    int exitCode = -1;
    // The page name contains characters that XML must escape, so it also checks that they survive
    // the way to disk and back in another process.
    runProbe ({ "prefs-write", "173", "Cables & <Routing>" }, exitCode);
    ASSERT_EQ (exitCode, 0);

    const auto output = runProbe ({ "prefs-read" }, exitCode);
    ASSERT_EQ (exitCode, 0);

    // contains() compares whole lines, so DefaultZoom=1730 would not pass for 173.
    const auto lines = juce::StringArray::fromLines (output.trim());
    EXPECT_TRUE (lines.contains ("DefaultZoom=173")) << output;
    EXPECT_TRUE (lines.contains ("LastPrefPage=Cables & <Routing>")) << output;
}

TEST_F (PrefsTest, TwoProcessesSavingAtOnceLeaveTheFileWhole)
{
    // Each process writes its own whole file in place of the other's; neither leaves half of one.
    for (int round = 0; round < 5; ++round)
    {
        // The array owns the process objects and frees them on each way out, including an early
        // return from an ASSERT.
        juce::OwnedArray<juce::ChildProcess> probes;

        // The two processes differ only in the page they write, so the page tells whose file was
        // left in place.
        for (const auto* page : { "General", "Cables" })
        {
            auto* probe = probes.add (new juce::ChildProcess());
            // start() does not wait, so the second process is launched while the first may still
            // be running. The zoom is 100 plus the round, 103 in round 3, so a file left over from
            // an earlier round is noticed.
            ASSERT_TRUE (probe->start (juce::StringArray { ZEPHRIN_SETTINGS_PROBE, "prefs-write", juce::String (100 + round), page }));
        }

        for (auto* probe : probes)
        {
            // Waits at most a minute for each process, so a hung one fails the test instead of
            // blocking it.
            ASSERT_TRUE (probe->waitForProcessToFinish (60000));
            EXPECT_EQ (probe->getExitCode(), 0u);
        }

        // parseXML gives null for a file that is cut short or mixed up, which makes this the check
        // that the file is whole.
        auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr) << "round " << round << ": the file is not whole";
        const auto page = storedSettings()["LastPrefPage"];
        EXPECT_TRUE (page == "General" || page == "Cables") << page;
        EXPECT_EQ (storedSettings()["DefaultZoom"], juce::String (100 + round));
    }
}

TEST_F (PrefsTest, SettingsFileIsRewrittenAtOnceByAChange)
{
    auto* prefs = ZephrinPrefs::addInstanceReference();
    // A value set directly in the properties file goes to disk at once, with no release or
    // saveIfNeeded. Fields of settings differ: they are copied to the file when the last instance
    // closes.
    prefs->appProperties->getUserSettings()->setValue ("EditorPosition", "40 60");

    EXPECT_EQ (storedSettings()["EditorPosition"], "40 60");
}

TEST_F (PrefsTest, FailedSaveLeavesThePreviousFile)
{
    // Gives the file known content that a failed save must leave untouched.
    storeSettings ({ { "DefaultZoom", "120" }, { "LastPrefPage", "Audio" } });

    auto* prefs = ZephrinPrefs::addInstanceReference();
    prefs->settings.DefaultZoom = 150;
    prefs->settings.LastPrefPage = "Interface";
    prefs->EnableLogging (false, false);

    {
        // The release tries its save inside this scope. The scope ends before the file is read
        // back, so the reading is done with the disk in its normal state.
        ScopedFullDisk fullDisk;
        ZephrinPrefs::releaseInstanceReference();
    }

    const auto stored = storedSettings();
    // Both old values have to be there: a file emptied or partly overwritten by the failed save
    // would lose at least one.
    EXPECT_EQ (stored.at ("DefaultZoom"), "120");
    EXPECT_EQ (stored.at ("LastPrefPage"), "Audio");
}

//==============================================================================
TEST_F (PrefsTest, LegacyModulePropertiesMoveToTheGlobalStore)
{
    const auto propertiesFolder = home().getChildFile (".config/Zephrin/Settings");
    const auto moduleFile = propertiesFolder.getChildFile ("module-properties.xml");

    // A property the store already keeps must survive the move.
    GlobalProperties::AddInstance();
    // Written to disk and closed again, so that the move has to open the store itself and merge
    // with what it finds there.
    GlobalProperties::mGlobInstance->SetModuleGlobalProperty ("mod.beta", "mode", "poly");
    GlobalProperties::mGlobInstance->WriteProperties();
    GlobalProperties::DestroyInstance();

    // The count covers pairs 0 to 4. A key is split at its first dash, so mod.delta-time-ms means
    // property time-ms of module mod.delta. "nodash" has no property part and "-lead" no module
    // part, so these two are removed without being moved. Pair 3 has an empty value and is neither
    // moved nor removed.
    storeSettings ({ { "propertiesForModulesCount", "5" },
                     { "PropModulesKeys0", "mod.alpha-gain" },   { "PropModulesValues0", "5" },
                     { "PropModulesKeys1", "nodash" },           { "PropModulesValues1", "x" },
                     { "PropModulesKeys2", "-lead" },            { "PropModulesValues2", "y" },
                     { "PropModulesKeys3", "mod.gamma-level" },  { "PropModulesValues3", "" },
                     { "PropModulesKeys4", "mod.delta-time-ms" }, { "PropModulesValues4", "250" },
                     { "DefaultZoom", "125" } });

    // Opening the settings is what carries out the move.
    auto* prefs = ZephrinPrefs::addInstanceReference();
    EXPECT_EQ (prefs->settings.DefaultZoom, 125);
    // The move closes the global store again when nobody else had it open.
    EXPECT_EQ (GlobalProperties::mGlobInstance, nullptr);

    // Makes sure the removed keys are gone from disk too before the file is read.
    prefs->appProperties->saveIfNeeded();
    const auto stored = storedSettings();

    for (const char* gone : { "propertiesForModulesCount", "PropModulesKeys0", "PropModulesValues0",
                              "PropModulesKeys1", "PropModulesValues1", "PropModulesKeys2", "PropModulesValues2",
                              "PropModulesKeys4", "PropModulesValues4" })
        EXPECT_EQ (stored.count (gone), 0u) << gone;

    // A pair with an empty part stays where it is.
    EXPECT_EQ (stored.at ("PropModulesKeys3"), "mod.gamma-level");
    EXPECT_EQ (stored.at ("PropModulesValues3"), "");

    GlobalProperties::AddInstance();
    auto* store = GlobalProperties::mGlobInstance;
    // Reads from disk into a new store, so the checks below see what the move really wrote.
    store->ReadProperties();

    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.alpha", "gain"), "5");
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.delta", "time-ms"), "250");
    EXPECT_EQ (store->GetModuleGlobalProperty ("mod.beta", "mode"), "poly");
    // alpha and delta were moved and beta was there before; the broken pairs added nothing.
    EXPECT_EQ (store->moduleProperties.size(), 3);
    GlobalProperties::DestroyInstance();

    ZephrinPrefs::releaseInstanceReference();
    EXPECT_EQ (storedSettings()["propertiesForModulesCount"], "");
    EXPECT_TRUE (moduleFile.existsAsFile());
}

//==============================================================================
TEST_F (PrefsTest, NoThreadUsesTheSettingsWhileTheLastInstanceDeletesThem)
{
    // The only reference in this test. The workers take none and rely on callIfAlive to keep the
    // object in place during their calls.
    ZephrinPrefs::addInstanceReference();

    std::atomic<bool> stop { false }, longUseStarted { false };
    std::atomic<int> uses { 0 }, refusals { 0 };
    std::vector<std::thread> workers;

    for (int i = 0; i < 4; ++i)
    {
        workers.emplace_back ([&]
        {
            while (! stop)
            {
                // callIfAlive returns true if it ran the function and false if there was no
                // instance to pass to it.
                const auto used = ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
                {
                    // The values written do not matter, only that the object is read and written
                    // right up to its deletion.
                    prefs.settings.bAwaitingMessageFromServer = ! prefs.settings.bAwaitingMessageFromServer;
                    prefs.settings.bLocalWantsNotifications = prefs.settings.bDelayPlayUntilMeasure.load();
                });

                // Counts the call as a use or a refusal, which lets the main thread see how far
                // the workers are.
                ++(used ? uses : refusals);
            }
        });
    }

    // One use that lasts far longer than saving and deleting the settings takes: the release
    // must wait for it.
    int longUseSum = 0;
    // longUseSum needs no atomic: only this thread writes it, and the main thread reads it after
    // join().
    std::thread longUser ([&]
    {
        ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
        {
            // Set inside the call, so once the main thread sees it, the settings are known to be
            // in use.
            longUseStarted = true;

            // The setting is true by default and nothing here changes it, so each pass adds 1 and
            // a full run gives exactly 20000000.
            for (int i = 0; i < 20000000; ++i)
                longUseSum += prefs.settings.bAskToSavePresets.load (std::memory_order_relaxed) ? 1 : 0;
        });
    });

    // Releases only when the workers are well under way and the long use has begun; otherwise the
    // deletion might meet no use at all.
    while (uses < 2000 || ! longUseStarted)
        std::this_thread::yield();

    // Has to block until the running calls have returned, and refuse new ones from then on.
    ZephrinPrefs::releaseInstanceReference();
    EXPECT_EQ (ZephrinPrefs::mInstance.load(), nullptr);

    longUser.join();
    EXPECT_EQ (longUseSum, 20000000);

    // Waits for 2000 more refusals than were counted at this point, so the workers go on calling
    // for a while after the deletion.
    const auto refusalsAfterRelease = refusals.load();

    while (refusals < refusalsAfterRelease + 2000)
        std::this_thread::yield();

    // Must come before the joins, as the workers loop until they see it.
    stop = true;

    for (auto& worker : workers)
        worker.join();

    // The workers never brought the settings back.
    EXPECT_EQ (ZephrinPrefs::mInstance.load(), nullptr);
    // Without an instance the call returns false and does not create one, unlike get().
    EXPECT_FALSE (ZephrinPrefs::callIfAlive ([] (ZephrinPrefs&) {}));
}
