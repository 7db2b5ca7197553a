/*
 * Checks how the main interface turns stored settings, command line arguments and the store
 * client's session into its own state when it opens, and what it writes back when it closes. The
 * fixture holds a reference on the settings and exposes both their struct and their properties
 * file, so a test plants values there first and then calls open(). Resetting the returned pointer
 * closes the window and runs the save. The store client is a singleton and the password and engine
 * hooks are static, so they outlast a window: tests set them up before opening, and TearDown puts
 * the hooks back. The window size and thread count rules are static functions and are tested
 * without the fixture.
 */
#include "RackFixture.h"

#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "performance/TabbedPanel.h"
#include "rack/CabinetMgrViewport.h"
#include "settings/ZephrinApplicationProperties.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
class InterfaceSettings : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // The interface reads the settings only while an instance holds them, as in a host.
        prefs = ZephrinPrefs::addInstanceReference();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use prefs and
        // file without checking them.
        ASSERT_NE (prefs->appProperties, nullptr);
        file = prefs->appProperties->getUserSettings();
        ASSERT_NE (file, nullptr);
        prefs->settings.HiDefMode = false;
        prefs->settings.ShowingLibrary = true;
    }

    void TearDown() override
    {
        // Both hooks are static, so a replacement left here would reach the next test. The
        // password test's replacement also captures a local counter by reference, and that counter
        // is gone once the test body has returned.
        ZephrinInterface::passwordSource = CommandLinePassword::readFromStandardInput;
        ZephrinInterface::javaEngineStarted = engineStarted;
        ZephrinPrefs::releaseInstanceReference();
        RackTest::TearDown();
    }

    // Builds a further interface over the same rack; a test may hold two at once. The null
    // argument stands where a standalone program passes its audio device manager. The caller owns
    // the result, and destroying it is what closes the window.
    std::unique_ptr<ZephrinInterface> open (juce::StringArray arguments = {})
    {
        return std::make_unique<ZephrinInterface> (&objects, "test", nullptr, std::move (arguments));
    }

    ZephrinPrefs* prefs = nullptr;
    // Borrowed from appProperties, not owned. Closing the last interface closes the settings, so a
    // test that goes on afterwards has to ask for the file again.
    juce::PropertiesFile* file = nullptr;
    // Initialized when the fixture is constructed, before a test body can replace the hook, so it
    // keeps the value to restore.
    const std::function<bool()> engineStarted = ZephrinInterface::javaEngineStarted;
};

struct ZoomCase
{
    const char* name;
    int stored;
    int zoom;
    // What the setting holds after opening. It differs from the zoom shown when the stored value
    // is zero or negative.
    int keptSetting;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ZoomCase.
void PrintTo (const ZoomCase& c, std::ostream* os)  { *os << c.name; }

class InterfaceDefaultZoom : public InterfaceSettings,
                             public ::testing::WithParamInterface<ZoomCase>
{
};
}

// A positive value is clamped and the clamped value is written back: 200 shows 150 and leaves 150
// in the setting. Zero and negative values count as no choice, so the zoom is 100 and the setting
// stays as it was.
TEST_P (InterfaceDefaultZoom, StoredZoomIsKeptWithinThirtyToOneHundredFifty)
{
    const auto& c = GetParam();
    prefs->settings.DefaultZoom = c.stored;
    auto ui = open();

    EXPECT_EQ (ui->GetCabinetMgrViewport()->zoomPercent, c.zoom);
    // The scale is the percentage over 100, so 150 gives 1.5; the tolerance absorbs float
    // rounding.
    EXPECT_NEAR (ui->GetCabinetMgrViewport()->CurrentScale(), c.zoom / 100.0f, 1.0e-4f);
    EXPECT_EQ (prefs->settings.DefaultZoom, c.keptSetting);
}

INSTANTIATE_TEST_SUITE_P (Cases, InterfaceDefaultZoom, ::testing::Values (
    ZoomCase { "TwoHundred", 200, 150, 150 },
    ZoomCase { "Ten", 10, 30, 30 },
    ZoomCase { "Seventy", 70, 70, 70 },
    ZoomCase { "Zero", 0, 100, 0 },
    ZoomCase { "Negative", -20, 100, -20 }), CaseName());

// The screen is the upper limit and the editor's minimum the lower one: 3000 on a 1920 screen
// gives 1920, and -5 with a minimum of 500 gives 500. A screen of 0 sets no limit, so 3000 stays
// 3000, but kMaxWindowSize still holds back 1000000000.
TEST (InterfaceWindowSize, StoredSizesFitTheScreenAndTheEditorsLimits)
{
    struct Case { int stored, screen, minimum, expected; };

    for (const auto& c : { Case { 3000, 1920, 650, 1920 }, Case { 2000, 1080, 500, 1080 },
                           Case { 900, 1920, 650, 900 }, Case { 0, 1920, 650, 650 }, Case { -5, 1080, 500, 500 },
                           Case { 3000, 0, 650, 3000 }, Case { 1000000000, 0, 650, ZephrinInterface::kMaxWindowSize } })
        EXPECT_EQ (ZephrinInterface::clampedWindowSize (c.stored, c.screen, c.minimum), c.expected)
            << c.stored << " on " << c.screen;
}

// With multiple threads on, the result is one less than the stored count, so 4 gives 3. Counts of
// 1, 0 and -7 would give 0, -1 and -8, and the result stops at 0. With the option off it is 0
// whatever the count.
TEST (InterfaceMixingThreads, JavaIsNeverAskedForANegativeCount)
{
    struct Case { bool multiple; int threads; int expected; };

    for (const auto& c : { Case { true, 4, 3 }, Case { false, 4, 0 }, Case { true, 1, 0 },
                           Case { true, 0, 0 }, Case { true, -7, 0 } })
        EXPECT_EQ (ZephrinInterface::mixingThreadsFor (c.multiple, c.threads), c.expected) << c.multiple << " " << c.threads;
}

TEST_F (InterfaceSettings, HostileValuesKeepTheDefaults)
{
    prefs->settings.TabPanelWidth = 1000000000;
    prefs->settings.ActiveLibTab = -3;
    // The text breaks off inside a tag, so it cannot be parsed as XML and must add no mapping.
    file->setValue ("Perform Mappings", "<performer><c_0 broken");
    // Taken before the window opens, because the rack may already hold mappings of its own.
    const int mappingsBefore = rack->controlMappingManager->GetNumMappings();

    auto ui = open();
    // Gives the window a definite size, so that the widths checked below come from a real layout.
    ui->setSize (1265, 700);

    EXPECT_EQ (rack->controlMappingManager->GetNumMappings(), mappingsBefore);
    // An index of -1 means that no tab is current; the stored -3 must not come through as an
    // index.
    EXPECT_EQ (ui->tabbedPanel->getCurrentTabIndex(), -1);
    EXPECT_GE (ui->tabbedPanel->getWidth(), 400);
    EXPECT_LE (ui->tabbedPanel->getWidth(), 550);
    EXPECT_GE (ui->GetCabinetMgrViewport()->getWidth(), 100);
}

TEST_F (InterfaceSettings, CommandLineUserWithoutANameOrAPasswordLogsNoOneIn)
{
    // Atomic because the password source runs beside the message loop while this thread reads the
    // count.
    std::atomic<int> asked { 0 };
    ZephrinInterface::passwordSource = [&asked] (const juce::String&) { ++asked; return juce::String ("secret"); };

    // The user is the name expected in the session afterwards, and an empty one means that the
    // password must be empty too. The asks count how often the password source may run.
    struct Case { const char* name; juce::StringArray arguments; juce::String user; int asks; };

    // The password is asked for only when a name follows -user and -pass is given as well. The
    // last case also shows that the option is matched without regard to case.
    for (const auto& c : { Case { "UserWithoutName", { "-user" }, {}, 0 },
                           Case { "UserThenPass", { "-user", "-pass" }, {}, 0 },
                           Case { "NameWithoutPass", { "-user", "ann" }, {}, 0 },
                           Case { "NameAndPass", { "-USER", "ann", "-pass" }, "ann", 1 } })
    {
        SCOPED_TRACE (c.name);
        asked = 0;
        // The store client outlives each window, so a name left by an earlier case would otherwise
        // still be there.
        ZephrinWeb::getInstance()->SetZephWebVars ({});
        auto ui = open (c.arguments);
        // The password is read beside the message loop and handed over through it.
        pumpMessagesUntil ([&] { return asked == c.asks && ZephrinWeb::getInstance()->GetZephWebVars().username == c.user; });
        // In the cases that expect no login the condition above holds at once. Pumping a little
        // longer gives an unwanted question or login the chance to show itself.
        pumpMessages (5);
        const auto session = ZephrinWeb::getInstance()->GetZephWebVars();
        EXPECT_EQ (session.username, c.user);
        EXPECT_EQ (session.password, c.user.isEmpty() ? juce::String() : juce::String ("secret"));
        EXPECT_EQ (asked, c.asks);
    }
}

TEST_F (InterfaceSettings, CommandLineFileThatIsNoPresetOpensNothing)
{
    const auto notAPreset = home().getChildFile ("notes.txt");
    ASSERT_TRUE (notAPreset.replaceWithText ("hello"));
    auto ui = open();

    // Counted after opening, so that cabinets the window itself brings up are not taken for opened
    // files.
    const auto before = ui->GetCabinetMgr()->cabinetList.size();

    // Covers an existing file that is no preset, by plain and by quoted path, then a bare file
    // name, and last a preset name with no file behind it.
    for (const auto& argument : { notAPreset.getFullPathName(), "\"" + notAPreset.getFullPathName() + "\"",
                                  juce::String ("notes.txt"), home().getChildFile ("missing.zephrinpreset").getFullPathName() })
    {
        ui->OnCommandLine ({ argument });
        EXPECT_EQ (ui->GetCabinetMgr()->cabinetList.size(), before) << argument;
    }
}

TEST_F (InterfaceSettings, OnlyASessionWhoseJavaSideStartedKeepsItsWindow)
{
    for (const bool started : { false, true })
    {
        SCOPED_TRACE (started);
        // The key is removed and a marker of 3 planted, so the save leaves visible traces. A
        // session without Java must leave both as they are, while one with Java writes the
        // mappings and drops the marker.
        file->removeValue ("Perform Mappings");
        file->setValue ("NumRecentPresets", 3);
        ZephrinInterface::javaEngineStarted = [started] { return started; };

        // Opens and closes at once, because the save happens on closing.
        open().reset();

        // The settings are closed after a save: what is asked for now comes from the file.
        auto* reread = prefs->appProperties->getUserSettings();
        EXPECT_EQ (reread->containsKey ("Perform Mappings"), started);
        // getValue returns an empty string for a missing key too, so this accepts a removed entry
        // as well as a blank one.
        EXPECT_EQ (reread->getValue ("NumRecentPresets"), started ? "" : "3");
        EXPECT_FALSE (reread->containsKey ("accessToken"));
        // The next pass has to plant its values in the reopened file, not through the pointer from
        // before the close.
        file = reread;
    }

}

TEST_F (InterfaceSettings, StoredSessionValuesAreReadWithTheirDefaultsAndTheTokenNeverComesFromTheFile)
{
    // JUCE counts months from 0, so 2 is March. The final false makes the time UTC, and the odd
    // milliseconds show that they survive the trip through text.
    const auto when = juce::Time (2026, 2, 4, 5, 6, 7, 8, false);
    // The token must pass from this held session into the result, while the password must not.
    ZephrinWeb::TZephWebVars held;
    held.accessToken = "held-token";
    held.password = "typed";

    // catalogText is written as it stands. Without it, catalog is written in ISO form unless it is
    // the zero time. In each case catalog is also the time expected back, so text that cannot be
    // read as a time has to give zero.
    struct Case { const char* name; const char* catalogText; juce::Time catalog; const char* legacy; bool legacyFlag; };

    for (const auto& c : { Case { "Missing", nullptr, {}, nullptr, true },
                           Case { "Empty", "", {}, "", false },
                           Case { "Written", nullptr, when, "0", false },
                           Case { "NotATime", "yesterday", {}, "1", true },
                           Case { "Truncated", "2026-03", {}, "on", false } })
    {
        SCOPED_TRACE (c.name);
        juce::PropertiesFile::Options options;
        juce::PropertiesFile stored (home().getChildFile (juce::String (c.name) + ".settings"), options);
        stored.setValue ("username", "ana@example.com");
        stored.setValue ("accessToken", "file-token");

        if (c.catalogText != nullptr)
            stored.setValue ("lastCatalogCheck", c.catalogText);
        else if (c.catalog != juce::Time())
            stored.setValue ("lastCatalogCheck", c.catalog.toISO8601 (false));

        // With no key the flags take their default of true. A key that is present is read as a
        // boolean, so 1 is true, while 0, on and an empty value are false.
        if (c.legacy != nullptr)
        {
            stored.setValue ("legacyLogin", c.legacy);
            stored.setValue ("legacyLoginV2", c.legacy);
        }

        const auto vars = ZephrinInterface::webVarsFrom (stored, held);
        EXPECT_EQ (vars.username, "ana@example.com");
        EXPECT_EQ (vars.lastCatalogCheck.toMilliseconds(), c.catalog.toMilliseconds());
        // Nothing here stores a product check, so the zero time is its default; thirdFlag below is
        // likewise left to its default of true.
        EXPECT_EQ (vars.lastProductCheck.toMilliseconds(), 0);
        EXPECT_EQ (vars.legacyLogin, c.legacyFlag);
        EXPECT_EQ (vars.legacyLoginV2, c.legacyFlag);
        EXPECT_TRUE (vars.thirdFlag);
        EXPECT_EQ (vars.accessToken, "held-token") << "the settings never give a token";
        EXPECT_TRUE (vars.password.isEmpty());
    }
}

TEST_F (InterfaceSettings, OnlyTheFirstInterfaceHandsTheStoredSessionToTheStoreClient)
{
    auto* web = ZephrinWeb::getInstance();
    // Empties the session that an earlier test may have left in the singleton, so the name seen
    // below can only come from the file.
    web->SetZephWebVars ({});
    file->setValue ("username", "ana@example.com");
    file->setValue ("legacyLogin", false);

    // Stays open to the end of the test, so the interface opened later is truly a second one.
    auto first = open();
    EXPECT_EQ (web->GetZephWebVars().username, "ana@example.com");
    EXPECT_FALSE (web->GetZephWebVars().legacyLogin);

    // The session moved on: a second window must not bring back what the file still says.
    auto live = web->GetZephWebVars();
    live.username = "ben@example.com";
    live.accessToken = "live-token";
    web->SetZephWebVars (live);

    auto second = open();
    EXPECT_EQ (web->GetZephWebVars().username, "ben@example.com");
    EXPECT_EQ (web->GetZephWebVars().accessToken, "live-token");
}

TEST_F (InterfaceSettings, TheFirstInterfaceGivesTheDownloadPoolTheSlotsTheSettingAsksFor)
{
    struct Case { const char* stored; int slots; };

    // A missing entry gives 3 slots, and smaller numbers are raised to 3. From there the stored
    // number counts, so 5 gives 5, until kMaxDownloadSlots caps it.
    for (const auto& c : { Case { nullptr, 3 }, Case { "1", 3 }, Case { "0", 3 }, Case { "-4", 3 }, Case { "5", 5 },
                           Case { "100000000", ZephrinInterface::kMaxDownloadSlots } })
    {
        // The slots belong to the store client, so each case needs a new client to see its first
        // window size them.
        ZephrinWeb::deleteInstance();
        auto* web = ZephrinWeb::getInstance();

        if (c.stored == nullptr)
            file->removeValue ("NumConcurrentDownloads");
        else
            file->setValue ("NumConcurrentDownloads", c.stored);

        auto first = open();
        // Declared after the interface and so released before it: the window does not close while
        // this thread still holds the client's lock.
        const juce::ScopedLock sl (*web);
        EXPECT_EQ (web->downloadPool.slots.size(), c.slots) << (c.stored != nullptr ? c.stored : "none");
    }

    // A later window leaves the slots, and the transfers they hold, alone.
    ZephrinWeb::deleteInstance();
    auto* web = ZephrinWeb::getInstance();
    file->setValue ("NumConcurrentDownloads", "4");
    auto first = open();
    // On a first window a stored 2 would give 3 slots, so finding 4 below shows that the second
    // window did not size the pool again.
    file->setValue ("NumConcurrentDownloads", "2");
    auto second = open();
    const juce::ScopedLock sl (*web);
    EXPECT_EQ (web->downloadPool.slots.size(), 4);
}

TEST_F (InterfaceSettings, TheLastInterfaceWritesTheSessionValuesButNoToken)
{
    // Closing writes the session only if the engine reports that it started, so the hook has to
    // say so here.
    ZephrinInterface::javaEngineStarted = [] { return true; };
    auto ui = open();

    ZephrinWeb::TZephWebVars vars;
    vars.username = "ana@example.com";
    vars.password = "typed";
    vars.accessToken = "live-token";
    // The two flags differ, so writing one under the other's key would be noticed. The reads below
    // pass the opposite value as default, so a missing key fails as well.
    vars.legacyLogin = false;
    vars.legacyLoginV2 = true;
    vars.lastCatalogCheck = juce::Time (2026, 2, 4, 5, 6, 7, 8, false);
    ZephrinWeb::getInstance()->SetZephWebVars (vars);
    ui.reset();

    auto* reread = prefs->appProperties->getUserSettings();
    EXPECT_EQ (reread->getValue ("username"), "ana@example.com");
    EXPECT_FALSE (reread->getBoolValue ("legacyLogin", true));
    EXPECT_TRUE (reread->getBoolValue ("legacyLoginV2", false));
    EXPECT_EQ (juce::Time::fromISO8601 (reread->getValue ("lastCatalogCheck")), vars.lastCatalogCheck);
    EXPECT_FALSE (reread->getValue ("lastCatalogCheck").containsAnyOf ("-:")) << "written without dividers";
    EXPECT_FALSE (reread->containsKey ("accessToken"));

    // Joins the values of all keys, so a token or password stored under some other name is found
    // too.
    const auto everything = reread->getAllProperties().getAllValues().joinIntoString ("\n");
    EXPECT_FALSE (everything.contains ("live-token"));
    EXPECT_FALSE (everything.contains ("typed"));
}

TEST_F (InterfaceSettings, APresetPackMissingFromTheFactoryFolderIsFetchedAgain)
{
    const auto factory = home().getChildFile ("Factory Presets");
    const auto downloads = home().getChildFile ("Downloads");
    ASSERT_TRUE (factory.createDirectory() && downloads.createDirectory());
    ASSERT_TRUE (downloads.getChildFile ("Moved.zip").replaceWithText ("pack"));
    ASSERT_TRUE (downloads.getChildFile ("Kept.zip").replaceWithText ("pack"));
    ASSERT_TRUE (factory.getChildFile ("Kept.zip").replaceWithText ("pack"));
    ASSERT_TRUE (downloads.getChildFile ("Module.module").replaceWithText ("module"));

    // Only 701 is cleared: its download exists but the factory folder has no copy. 702 is in both
    // places, 703 has no file behind its path, and 704 is not a preset pack.
    struct Case { const char* id; const char* type; juce::String path; bool cleared; };
    const Case cases[] = { { "701", "presets", downloads.getChildFile ("Moved.zip").getFullPathName(), true },
                           { "702", "presets", downloads.getChildFile ("Kept.zip").getFullPathName(), false },
                           { "703", "presets", downloads.getChildFile ("Gone.zip").getFullPathName(), false },
                           { "704", "modules", downloads.getChildFile ("Module.module").getFullPathName(), false } };

    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    {
        // Held just for the inserts; the block ends it before the function under test runs.
        const juce::ScopedLock sl (catalog.lock);

        for (const auto& c : cases)
        {
            TCatItem item;
            item.productID = c.id;
            item.productType = c.type;
            item.filePath = c.path;
            catalog.InsertItem (item);
        }
    }

    // The result is the number of entries whose path was emptied.
    EXPECT_EQ (ZephrinInterface::ClearPresetPacksMissingFromFactoryFolder (catalog, factory), 1);

    const juce::ScopedLock sl (catalog.lock);

    // Matched by product ID, so the test does not depend on where InsertItem puts an entry.
    for (const auto& c : cases)
        for (const auto& item : catalog.items)
            if (item.productID == c.id)
                EXPECT_EQ (item.filePath.isEmpty(), c.cleared) << c.id;
}
