#include "gui/ThirdPartyHostFixture.h"
#include "support/CapturingLogger.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// After JUCE and our headers: the X headers define macros that clash with their names.
#include "gui/XDesktop.h"

// A user's session with other makers' plug-ins: one editor after another is opened and closed in
// one process, with a window manager on the screen as on a desktop. The window manager gives the
// keyboard focus to each editor's window as it shows and takes it back as the window goes, and our
// process, which installs no X error handler of its own, lives through every one of them.

namespace
{
/** The bundles of Debian's packages that hold an LV2 editor with an X11 UI, in name order. */
juce::StringArray lv2BundlesWithX11Editors()
{
    juce::StringArray bundles;

    for (const auto& bundle : juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findDirectories, false, "*.lv2"))
        for (const auto& description : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
            if (description.loadFileAsString().contains ("X11UI"))
            {
                bundles.add (bundle.getFullPathName());
                break;
            }

    bundles.sort (true);
    return bundles;
}

juce::StringArray zamVst3Bundles()
{
    juce::StringArray bundles;

    for (const auto& bundle : juce::File ("/usr/lib/vst3").findChildFiles (juce::File::findDirectories, false, "Za*.vst3"))
        bundles.add (bundle.getFullPathName());

    bundles.sort (true);
    return bundles;
}

juce::StringArray zamCompLv2AndVst3()
{
    return { "/usr/lib/lv2/ZamComp.lv2", "/usr/lib/vst3/ZamComp.vst3" };
}

struct SessionCase
{
    std::string name;
    std::function<juce::StringArray()> bundles;
};

void PrintTo (const SessionCase& session, std::ostream* out)
{
    *out << session.name;
}

/** Each session is a test process of its own: five of every LV2 X11 editor, five of every Zam
    VST3 editor and ten of the pair that ended most sessions. */
std::vector<SessionCase> sessionCases()
{
    std::vector<SessionCase> cases;

    for (int n = 1; n <= 5; ++n)
        cases.push_back ({ "EveryLv2X11Editor_" + std::to_string (n), lv2BundlesWithX11Editors });

    for (int n = 1; n <= 5; ++n)
        cases.push_back ({ "EveryZamVst3Editor_" + std::to_string (n), zamVst3Bundles });

    for (int n = 1; n <= 10; ++n)
        cases.push_back ({ "ZamCompLv2AndVst3_" + std::to_string (n), zamCompLv2AndVst3 });

    return cases;
}

class ThirdPartyEditorSession : public ThirdPartyHost,
                                public ::testing::WithParamInterface<SessionCase>
{
protected:
    void SetUp() override
    {
        ThirdPartyHost::SetUp();
        bundles = GetParam().bundles();

        for (const auto& bundle : bundles)
            if (! juce::File (bundle).isDirectory())
                GTEST_SKIP() << bundle << " is not there: Debian's zam-plugins is not installed";

        if (bundles.isEmpty())
            GTEST_SKIP() << "no plug-in of the session is installed";
    }

    /** Whether the server shows our window with the editor's own window mapped inside it. */
    bool editorMapped (XDesktop& desktop)
    {
        const auto window = windowOf (*host);
        return window != 0 && desktop.hasViewableWindowBelow (window, 2);
    }

    /** A moment for the window manager to answer what we asked, and for the toolkit to handle
        what the server reports. */
    static void settle()
    {
        pumpMessagesUntil ([] { return false; }, 50);
    }

    juce::StringArray bundles;
};

TEST_P (ThirdPartyEditorSession, OpensAndClosesEachEditorInTurnAndTheProcessLives)
{
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());
    CapturingLogger log;

    for (const auto& bundle : bundles)
    {
        SCOPED_TRACE (bundle);
        ASSERT_TRUE (host->Load (bundle, 0));
        ASSERT_TRUE (host->plugin->hasEditor()) << "the toolkit offers no editor for it";

        host->ShowEditor (true);
        ASSERT_TRUE (host->ShowingEditor()) << log.lines().joinIntoString ("\n");

        EXPECT_TRUE (pumpMessagesUntil ([&] { return editorMapped (desktop); }, 30000)) << "the editor's window is mapped";

        // The user picks the editor's window: the instance's window is no longer the active one
        // when the watch next looks.
        desktop.activate (windowOf (*host));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return desktop.activeWindow() == windowOf (*host); }, 30000))
            << "the window manager makes the editor's window the active one";

        const auto shown = windowOf (*host);

        for (int tick = 0; tick < 3; ++tick)
        {
            host->timerCallback();
            settle();
        }

        EXPECT_EQ (windowOf (*host), shown) << "the window the window manager placed stays while the watch runs";

        host->closeButtonPressed();
        EXPECT_FALSE (host->ShowingEditor());
        host->UnloadPlugin();
    }

    // What the server still reports of the last editor's windows arrives and is handled.
    settle();
    EXPECT_FALSE (log.lines().joinIntoString ("\n").contains ("no editor")) << log.lines().joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (WithAWindowManager, ThirdPartyEditorSession, ::testing::ValuesIn (sessionCases()),
                          [] (const auto& info) { return info.param.name; });
}
