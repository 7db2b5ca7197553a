/*
 * Checks which addresses and folders reach the desktop's opener and what the user is told when
 * nothing opens. The static calls OpenUrl and RevealFile work through the opener object in place,
 * so it must be created before them: a recorder whose argument lists are compared, or a real
 * UrlOpener that starts child processes. For the outcome tests PATH points at a temporary folder,
 * and messages are pumped until the child is reaped before alerts and processes are counted.
 */
#include "support/CaseName.h"
#include "support/ChildProcessCount.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScriptedMenu.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

struct UrlOpenCase
{
    const char* name;
    const char* url;
    bool opened;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UrlOpenCase; without it a failing case would be printed as raw bytes.
void PrintTo (const UrlOpenCase& c, std::ostream* os)  { *os << c.name; }

class UrlOpening : public ::testing::TestWithParam<UrlOpenCase>
{
};

TEST_P (UrlOpening, OnlyWellFormedWebAddressesReachTheOpenerAsOneArgument)
{
    const auto c = GetParam();
    RecordingUrlOpener recorder;

    EXPECT_EQ (UrlOpener::OpenUrl (c.url), c.opened);

    if (c.opened)
    {
        ASSERT_EQ (recorder.launched.size(), 1);
        EXPECT_EQ (recorder.launched[0], (juce::StringArray { "xdg-open", c.url }));
    }
    else
    {
        EXPECT_TRUE (recorder.launched.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, UrlOpening, ::testing::Values (
    UrlOpenCase { "https page", "https://store.example.com/products/12?x=1&y=2", true },
    UrlOpenCase { "http page", "http://example.com", true },
    UrlOpenCase { "upper case scheme", "HTTPS://example.com/a", true },
    UrlOpenCase { "file address", "file:///etc/passwd", false },
    UrlOpenCase { "script address", "javascript:alert(1)", false },
    UrlOpenCase { "no scheme", "example.com/page", false },
    UrlOpenCase { "option lookalike", "--help", false },
    UrlOpenCase { "host starting with a dash", "https://-x.example.com/", false },
    UrlOpenCase { "no host", "https:///path", false },
    UrlOpenCase { "space inside", "https://example.com/a b", false },
    UrlOpenCase { "line break inside", "https://example.com/\nrm", false },
    UrlOpenCase { "shell text", "https://example.com/$(reboot)`id`;ls", true },
    UrlOpenCase { "empty", "", false }), CaseName());

class FileRevealing : public TempFoldersTest
{
};

TEST_F (FileRevealing, ShowsTheFolderOfAnExistingFileOnly)
{
    RecordingUrlOpener recorder;
    const auto file = home().getChildFile ("a folder").getChildFile ("preset.zph");
    ASSERT_TRUE (file.create());

    EXPECT_TRUE (UrlOpener::RevealFile (file));
    EXPECT_FALSE (UrlOpener::RevealFile (home().getChildFile ("missing.zph")));

    ASSERT_EQ (recorder.launched.size(), 1);
    EXPECT_EQ (recorder.launched[0], (juce::StringArray { "xdg-open", file.getParentDirectory().getFullPathName() }));
}

TEST_F (FileRevealing, TheProductionLauncherPassesArgumentsWithoutAShell)
{
    // Shell syntax in an argument must arrive as plain characters of one argument.
    const auto odd = home().getChildFile ("a;b $(echo c) `d`");
    UrlOpener production;

    ASSERT_TRUE (production.launch ({ "touch", odd.getFullPathName() }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return odd.existsAsFile(); }));
    // Through a shell, the command would be cut at the semicolon and touch would make "a" in this
    // folder.
    EXPECT_FALSE (home().getChildFile ("a").exists());
}

//==============================================================================
struct OpenerOutcomeCase
{
    const char* name;
    const char* opener;     // the opener's script on the path, or null for none installed
    bool executable;
    // What OpenUrl returns: true even for the script that ends with exit 4, as that is known only
    // after the start.
    bool started;
    const char* told;       // the start of the message the user is shown, or null for none
};

void PrintTo (const OpenerOutcomeCase& c, std::ostream* os)  { *os << c.name; }

class OpenerOutcome : public TempFoldersTest,
                      public ::testing::WithParamInterface<OpenerOutcomeCase>
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // The reaping timer is served by the message loop, which a plug-in's host always runs.
        juce::MessageManager::getInstance();
        previousPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    }

    // PATH belongs to the whole process, so without this later tests would search the temporary
    // folder.
    void TearDown() override
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        TempFoldersTest::TearDown();
    }

    /** Only this folder is searched for the opener. */
    juce::File pathWithOpener (const char* script, bool executable = true)
    {
        const auto bin = home().getChildFile ("bin");
        bin.createDirectory();

        if (script != nullptr)
        {
            const auto opener = bin.getChildFile ("xdg-open");
            // Written without a byte order mark and with bare line feeds: the kernel wants "#!" as
            // the first two bytes and would take a carriage return as part of the interpreter's
            // name.
            opener.replaceWithText (script, false, false, "\n");
            opener.setExecutePermission (executable);
        }

        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
        return bin;
    }

    /** Everything posted so far has been delivered. */
    static void drainMessages()
    {
        // Messages are delivered in the order they were posted, so once this one has run, those
        // queued before it have run too.
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return reached; }, 60000));
    }

    juce::String previousPath;
};

TEST_P (OpenerOutcome, TheUserIsToldWhenNothingOpensAndNoChildIsLeft)
{
    const auto c = GetParam();
    pathWithOpener (c.opener, c.executable);
    ScriptedMenu presenter;
    ScopedMenuPresenter scopedPresenter (presenter);
    UrlOpener production;
    ScopedUrlOpener scopedOpener (production);
    const auto before = ChildProcessCount::of (::getpid());

    EXPECT_EQ (UrlOpener::OpenUrl ("https://help.example/page"), c.started);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return production.NumRunning() == 0; }, 60000)) << "the opener is reaped";
    // An alert may still be queued when the child is gone; without this the check for no alerts
    // could pass too early.
    drainMessages();

    const auto after = ChildProcessCount::of (::getpid());
    EXPECT_EQ (after.children, before.children);
    EXPECT_EQ (after.zombies, 0);

    if (c.told == nullptr)
    {
        EXPECT_EQ (presenter.alertsShown, 0);
        return;
    }

    ASSERT_EQ (presenter.alertsShown, 1);
    EXPECT_EQ (presenter.alertTitle, "Cannot Open Web Page");
    EXPECT_TRUE (presenter.alertMessage.startsWith (c.told)) << presenter.alertMessage;
    EXPECT_TRUE (presenter.alertMessage.endsWith ("Address: https://help.example/page")) << presenter.alertMessage;
}

// The scripts name /bin/sh in full and use only shell built-ins, so they run although PATH holds
// nothing but the test's folder. The killed one ends by a signal and has no exit code, yet must
// give the same message as exit 4.
INSTANTIATE_TEST_SUITE_P (Cases, OpenerOutcome, ::testing::Values (
    OpenerOutcomeCase { "opener missing", nullptr, true, false, "No program for opening web pages was found." },
    OpenerOutcomeCase { "opener not executable", "#!/bin/sh\nexit 0\n", false, false, "No program for opening web pages was found." },
    OpenerOutcomeCase { "opener failing", "#!/bin/sh\nexit 4\n", true, true, "The desktop's opener (xdg-open) could not open the page." },
    OpenerOutcomeCase { "opener killed", "#!/bin/sh\nkill -9 $$\n", true, true, "The desktop's opener (xdg-open) could not open the page." },
    OpenerOutcomeCase { "opener succeeding", "#!/bin/sh\nexit 0\n", true, true, nullptr }), CaseName());

TEST_F (OpenerOutcome, ARevealedFolderThatCannotBeShownNamesTheFolder)
{
    pathWithOpener (nullptr);
    ScriptedMenu presenter;
    ScopedMenuPresenter scopedPresenter (presenter);
    UrlOpener production;
    ScopedUrlOpener scopedOpener (production);
    const auto file = home().getChildFile ("presets").getChildFile ("one.zph");
    // RevealFile also returns false for a missing file, so the file must exist for the result to
    // come from the failed start.
    ASSERT_TRUE (file.create());

    EXPECT_FALSE (UrlOpener::RevealFile (file));
    // No messages are pumped before this, so the alert must be shown by the time RevealFile
    // returns.
    ASSERT_EQ (presenter.alertsShown, 1);
    EXPECT_EQ (presenter.alertTitle, "Cannot Show Folder");
    EXPECT_TRUE (presenter.alertMessage.startsWith ("No program for showing folders was found."));
    EXPECT_TRUE (presenter.alertMessage.endsWith ("Folder: " + file.getParentDirectory().getFullPathName()));
}
