#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

struct UrlOpenCase
{
    const char* name;
    const char* url;
    bool opened;
};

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
    EXPECT_FALSE (home().getChildFile ("a").exists());
}
