/*
 * Runs PresetDB against temporary folders to check how its root changes. Without a move,
 * SetUserPresetPath switches the root within the call, and refuses if the favourites cannot be
 * saved first. With a move to another folder, an accepted call leaves the copying to the scan
 * started afterwards, and the root stays as it was if that copy fails. The tests take a
 * ZephrinPrefs instance reference before they make a PresetDB and give it back at the end.
 */
#include "unit/PresetDatabaseFixture.h"

#include "settings/ZephrinPrefs.h"
#include "support/CaseName.h"
#include "support/ScopedFullDisk.h"

// Which folders may become the user preset root, how the root changes with and without a move,
// and what is logged on the way.

namespace
{
struct FolderCase
{
    const char* name;
    // A function and not a text, because the case list is built before SetUp has run, when the
    // temporary home folder is not yet in place.
    std::function<juce::String()> path;
    bool accepted;
    const char* logLine;  // empty: nothing logged
};

void PrintTo (const FolderCase& c, std::ostream* os)  { *os << c.name; }

class UserPresetFolder : public PresetDatabaseTest,
                         public ::testing::WithParamInterface<FolderCase>
{
protected:
    void SetUp() override
    {
        PresetDatabaseTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        // This folder has to exist, or the case below the factory root could be refused as missing
        // and would not show that its place is the reason.
        ASSERT_TRUE (factoryRoot().getChildFile ("Bank").getChildFile ("Bass").createDirectory());
        ASSERT_TRUE (home().getChildFile ("Mine").createDirectory());
        ASSERT_TRUE (home().getChildFile ("a file").create().wasOk());
    }

    void TearDown() override
    {
        ZephrinPrefs::releaseInstanceReference();
        PresetDatabaseTest::TearDown();
    }
};

/** The temporary home folder the fixture gives every test. */
juce::File homeFolder()
{
    // Looked up anew at each call, and a free function because the lambdas in the case list are
    // not members of the fixture and cannot call home().
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

const char* const factoryRootLog = "Error: Cannot set user preset path to the factory preset folder!";
const char* const insideFactoryLog = "Error: Cannot set user preset folder to be inside of the factory preset folder!";
}

TEST_P (UserPresetFolder, IsAcceptedOrRefusedWithItsLogLine)
{
    const auto& c = GetParam();
    PresetDB db;
    // Made after the database, so that anything logged while that is constructed cannot upset the
    // check for an empty log.
    CapturingLogger log;
    const auto rootBefore = db.GetRootFolder();
    const auto path = c.path();

    EXPECT_EQ (PresetDB::CanSetUserPresetPathTo (path), c.accepted);
    EXPECT_EQ (db.SetUserPresetPath (path, false, false), c.accepted);

    // The root is stored with one slash at its end. juce::File drops a trailing slash from the
    // path, so "Mine" and "Mine/" both lead to the same expected text ending in "Mine/".
    if (c.accepted)
        EXPECT_EQ (db.GetRootFolder(), juce::File (path).getFullPathName() + "/");
    else
        EXPECT_EQ (db.GetRootFolder(), rootBefore) << "a refused folder changes nothing";

    if (juce::String (c.logLine).isEmpty())
        EXPECT_TRUE (log.lines().isEmpty()) << log.lines().joinIntoString ("\n");
    else
        EXPECT_TRUE (logged (log, c.logLine)) << log.lines().joinIntoString ("\n");
}

// Only the factory folder refusals log a line; the other refused paths must leave the log empty.
// The factory root is matched without regard to case. "Mine" and "~" are refused as relative or
// shorthand paths even though the folders they suggest exist in the home folder. The 5000 letters
// exceed the limits Linux sets for one name (255 bytes) and for a path (4096 bytes).
INSTANTIATE_TEST_SUITE_P (Cases, UserPresetFolder, ::testing::Values (
    FolderCase { "AnExistingFolder", [] { return homeFolder().getChildFile ("Mine").getFullPathName(); }, true, "" },
    FolderCase { "WithATrailingSlash", [] { return homeFolder().getChildFile ("Mine").getFullPathName() + "/"; }, true, "" },
    FolderCase { "TheFactoryRootInOtherCase", [] { return PresetDB::GetFactoryPresetFolder().toUpperCase(); }, false, factoryRootLog },
    FolderCase { "TheFactoryRoot", [] { return PresetDB::GetFactoryPresetFolder(); }, false, factoryRootLog },
    FolderCase { "BelowTheFactoryRoot", [] { return PresetDB::GetFactoryPresetFolder() + "Bank/Bass"; }, false, insideFactoryLog },
    FolderCase { "Missing", [] { return homeFolder().getChildFile ("Nowhere").getFullPathName(); }, false, "" },
    FolderCase { "Empty", [] { return juce::String(); }, false, "" },
    FolderCase { "FileSystemRoot", [] { return juce::String ("/"); }, false, "" },
    FolderCase { "Tilde", [] { return juce::String ("~"); }, false, "" },
    FolderCase { "Relative", [] { return juce::String ("Mine"); }, false, "" },
    FolderCase { "Proc", [] { return juce::String ("/proc"); }, false, "" },
    FolderCase { "InsideProc", [] { return juce::String ("/proc/self"); }, false, "" },
    FolderCase { "Sys", [] { return juce::String ("/sys"); }, false, "" },
    FolderCase { "VeryLong", [] { return homeFolder().getFullPathName() + "/" + juce::String::repeatedString ("x", 5000); }, false, "" },
    FolderCase { "AFile", [] { return homeFolder().getChildFile ("a file").getFullPathName(); }, false, "" }), CaseName());

TEST_F (PresetDatabaseTest, AMoveToTheRootItselfIsAcceptedAndSchedulesNothing)
{
    ZephrinPrefs::addInstanceReference();
    PresetDB db;
    // The folder must exist, as a missing one is refused whether or not it is the root.
    ASSERT_TRUE (userRoot().createDirectory());

    EXPECT_TRUE (db.SetUserPresetPath (userRoot().getFullPathName(), true, false));
    EXPECT_TRUE (db.pendingMoveFolder.isEmpty());
    ZephrinPrefs::releaseInstanceReference();
}

TEST_F (PresetDatabaseTest, AMoveIntoAFolderOfTheRootIsRefusedAtOnce)
{
    ZephrinPrefs::addInstanceReference();
    CapturingLogger log;
    PresetDB db;
    const auto inside = userRoot().getChildFile ("Mine");
    ASSERT_TRUE (inside.createDirectory());
    const auto rootBefore = db.GetRootFolder();

    // The refusal comes from the call itself, with no scan started: a folder copied into its own
    // subfolder would take in its own copies.
    EXPECT_FALSE (db.SetUserPresetPath (inside.getFullPathName(), true, true));
    EXPECT_TRUE (db.pendingMoveFolder.isEmpty());
    EXPECT_EQ (db.GetRootFolder(), rootBefore);
    EXPECT_TRUE (logged (log, "Error: Cannot move presets into a folder inside the preset folder!"));

    // Without a move it is only another root.
    EXPECT_TRUE (db.SetUserPresetPath (inside.getFullPathName(), false, false));
    ZephrinPrefs::releaseInstanceReference();
}

TEST_F (PresetDatabaseTest, AMoveWhoseCopyFailsIsLoggedAndKeepsTheRoot)
{
    ZephrinPrefs::addInstanceReference();
    CapturingLogger log;
    PresetDB db;
    writePreset (userRoot(), "Mine", "Lead", "Saw");

    // The collection's folder cannot be made where a file of its name stands, as in a folder
    // the user may not write to.
    const auto target = home().getChildFile ("Locked");
    ASSERT_TRUE (target.createDirectory());
    ASSERT_TRUE (target.getChildFile ("Mine").create().wasOk());
    const auto rootBefore = db.GetRootFolder();

    // True here means only that the move was scheduled. The blocked copy is met during the scan,
    // so the outcome can be checked only once IsScanning turns false.
    ASSERT_TRUE (db.SetUserPresetPath (target.getFullPathName(), true, true));
    db.StartScanner();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! db.IsScanning(); }, 120000));

    EXPECT_EQ (db.GetRootFolder(), rootBefore);
    EXPECT_TRUE (db.pendingMoveFolder.isEmpty());
    // The two spaces after "Failed" and the slash after the folder belong to the expected text.
    EXPECT_TRUE (logged (log, "Failed  to move presets to folder: " + target.getFullPathName() + "/"));
    EXPECT_TRUE (userRoot().getChildFile ("Mine/Lead/Saw.zephrinpreset").existsAsFile());
    ZephrinPrefs::releaseInstanceReference();
}

TEST_F (PresetDatabaseTest, AChangeOfFolderThatCannotSaveTheFavouritesIsRefusedAndKeepsThem)
{
    ZephrinPrefs::addInstanceReference();
    writePreset (userRoot(), "Mine", "Lead", "Saw");
    const auto elsewhere = home().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    {
        PresetDB db;
        db.Load();
        scan (db);
        const auto id = node (db, "Mine", "Lead", "Saw")["id"].toString();
        db.SetFavorite (id, {}, true);
        const auto rootBefore = db.GetRootFolder();
        bool accepted = true;

        {
            const ScopedFullDisk full;
            // The result is carried out of this block so that the checks run after the full disk
            // has ended.
            accepted = db.SetUserPresetPath (elsewhere.getFullPathName(), false, false);
        }

        EXPECT_FALSE (accepted);
        EXPECT_EQ (db.GetRootFolder(), rootBefore);
        EXPECT_TRUE (db.IsFavorite (id, {}));

        // With room again the change saves the favourite into its own folder, and going back finds it.
        ASSERT_TRUE (db.SetUserPresetPath (elsewhere.getFullPathName(), false, false));
        // Favourites belong to a root folder: the same id is unset under "Elsewhere" and set again
        // after the return to the first root.
        EXPECT_FALSE (db.IsFavorite (id, {}));
        ASSERT_TRUE (db.SetUserPresetPath (userRoot().getFullPathName(), false, false));
        EXPECT_TRUE (db.IsFavorite (id, {}));
    }

    ZephrinPrefs::releaseInstanceReference();
}
