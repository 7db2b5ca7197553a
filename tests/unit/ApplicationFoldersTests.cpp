/*
 * Checks where the program's folders lie on Linux and when the machine-wide area is used instead
 * of the user's own. The user side hangs below .config in the home folder, the shared side below a
 * root that ZEPHRIN_COMMON_ROOT can move. The tests build on the home and common root of
 * TempFoldersTest, and the process log and the settings singleton are put away again at the end.
 */
#include "settings/TimeStampLogger.h"
#include "settings/ZephrinPrefs.h"
#include "support/TestFolders.h"
#include "ui/foundation/UtilityFunctions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iterator>

namespace
{
class ApplicationFoldersTest : public TempFoldersTest
{
protected:
    void TearDown() override
    {
        // Comes before the base class takes down what it set up, so the log is no longer running
        // by then.
        TimeStampLogger::stopProcessLog();
        TempFoldersTest::TearDown();
    }

    juce::File marker() const  { return commonRoot().getChildFile ("RavodiZarid/Shared/init.data"); }

    juce::ScopedJuceInitialiser_GUI gui;
};
}

TEST_F (ApplicationFoldersTest, FoldersFollowTheLinuxLayout)
{
    const auto config = home().getChildFile (".config").getFullPathName();
    const auto common = commonRoot().getFullPathName();

    // The texts are compared exactly: both GetZephrinAppFolder results end in a slash and the
    // others do not, which matters to a caller that appends a name.
    EXPECT_EQ (GetUserFolder (false), config);
    EXPECT_EQ (GetUserFolder (true), common + "/RavodiZarid");
    EXPECT_EQ (ZephrinPrefs::GetZephrinAppFolder (false), config + "/Zephrin/");
    EXPECT_EQ (ZephrinPrefs::GetZephrinAppFolder (true), common + "/RavodiZarid/Zephrin/");
    EXPECT_EQ (ZephrinPrefs::GetSharedApplicationFolder(), config + "/RavodiZarid");

    // Naming a folder creates nothing.
    EXPECT_FALSE (home().getChildFile (".config").exists());
    EXPECT_FALSE (commonRoot().getChildFile ("RavodiZarid").exists());
}

TEST_F (ApplicationFoldersTest, MachineWideRootIsOptUnlessAnAbsoluteRootIsGiven)
{
    struct Case { const char* root; juce::String expected; };

    const Case cases[] =
    {
        { nullptr,          "/opt/RavodiZarid" },
        { "",               "/opt/RavodiZarid" },
        { "relative/root",  "/opt/RavodiZarid" },
        { "/srv/zephrin",   "/srv/zephrin/RavodiZarid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root == nullptr ? "unset" : c.root);

        // getenv tells an unset variable (a null pointer) from an empty one (an empty text), so
        // each has its own row.
        if (c.root == nullptr)
            ::unsetenv ("ZEPHRIN_COMMON_ROOT");
        else
            ::setenv ("ZEPHRIN_COMMON_ROOT", c.root, 1);

        EXPECT_EQ (GetUserFolder (true), c.expected);
    }
}

TEST_F (ApplicationFoldersTest, SharedMarkerAndStartFlagChooseTheMachineWideArea)
{
    enum class Marker { absent, file, emptyFile, folder };

    struct Case { Marker marker; bool writeSharedLogin; bool expected; };

    // The flag or a plain file as marker is enough, whatever the file holds; a folder of that name
    // does not count.
    const Case cases[] =
    {
        { Marker::absent,    false, false },
        { Marker::absent,    true,  true },
        { Marker::file,      false, true },
        { Marker::file,      true,  true },
        { Marker::emptyFile, false, true },
        { Marker::folder,    false, false },
        { Marker::folder,    true,  true },
        { Marker::absent,    false, false },   // a marker once there counts no more once gone
    };

    // One settings object for every row: nothing may be remembered between calls.
    auto* prefs = ZephrinPrefs::get();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE ("case " + juce::String ((int) i));

        // Recursive, because an earlier row may have left a folder here. The parent must exist
        // before a marker can be made in it.
        marker().deleteRecursively();
        marker().getParentDirectory().createDirectory();

        if (c.marker == Marker::file)
            ASSERT_TRUE (marker().replaceWithText ("shared"));
        else if (c.marker == Marker::emptyFile)
            ASSERT_TRUE (marker().create());
        else if (c.marker == Marker::folder)
            ASSERT_TRUE (marker().createDirectory());

        prefs->bWriteSharedLogin = c.writeSharedLogin;
        EXPECT_EQ (prefs->ShouldUseCommonMachineLevelArea(), c.expected);
    }

    // The count is set to zero as well, so no reference counted here carries over into a later
    // test of the same process.
    ZephrinPrefs::releaseInstanceReference();
    ZephrinPrefs::refCount = 0;
}
