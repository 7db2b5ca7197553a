#include "gui/ThirdPartyHostFixture.h"
#include "jvm/support/HostedEditorScreen.h"
#include "support/CapturingLogger.h"
#include "support/ToolkitDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// After JUCE and our headers: the X headers define macros that clash with their names.
#include "gui/XDesktop.h"

#if defined (__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
 #define ZEPHRIN_LEAK_CHECKED 1
#else
 #define ZEPHRIN_LEAK_CHECKED 0
#endif

// Plug-ins of other makers as Debian packages them, hosted the way a module hosts them: each is
// loaded, plays a sine, has a parameter moved, hands its state to a second host, shows its editor
// in our window, closes it and is unloaded, with a window manager on the screen. The program
// installs no X error handler of its own, as a host might not: an editor's X error would end the
// process unless we catch it.

namespace
{
struct ThirdPartyCase
{
    const char* name;
    const char* package;
    const char* bundle;
    const char* plugin;     // the plug-in's name among several of one bundle; null: the only one
    bool hasEditor;         // an editor that the toolkit's hosting can embed
};

const ThirdPartyCase thirdPartyCases[] = {
    { "ZamCompLv2",     "zam-plugins",          "/usr/lib/lv2/ZamComp.lv2",              nullptr,                                 true },
    { "ZamCompVst3",    "zam-plugins",          "/usr/lib/vst3/ZamComp.vst3",            nullptr,                                 true },
    { "X42Limiter",     "x42-plugins",          "/usr/lib/lv2/dpl.lv2",                  "x42-dpl - Digital Peak Limiter Stereo", true },
    { "X42Equaliser",   "x42-plugins",          "/usr/lib/lv2/fil4.lv2",                 "x42-eq - Parametric Equalizer Stereo",  true },
    { "DragonflyRoom",  "dragonfly-reverb-lv2", "/usr/lib/lv2/DragonflyRoomReverb.lv2",  nullptr,                                 true },
    { "SwhAmplifier",   "swh-lv2",              "/usr/lib/lv2/amp-swh.lv2",              nullptr,                                 false },
    { "MdaDelay",       "mda-lv2",              "/usr/lib/lv2/mda.lv2",                  "MDA Delay",                             false },
    { "CalfFilter",     "calf-plugins",         "/usr/lib/lv2/calf.lv2",                 "Calf Filter",                           false },
};

class ThirdPartyPlugin : public ThirdPartyHost,
                         public ::testing::WithParamInterface<ThirdPartyCase>
{
protected:
    void SetUp() override
    {
        ThirdPartyHost::SetUp();

        if (! juce::File (GetParam().bundle).exists())
            GTEST_SKIP() << GetParam().bundle << " is not there: Debian's " << GetParam().package << " is not installed";
    }

    /** Where the case's plug-in lies among those its bundle holds, in the order of the host's scan. */
    int indexInBundle()
    {
        if (GetParam().plugin == nullptr)
            return 0;

        juce::OwnedArray<juce::PluginDescription> found;
        ZephrinPluginHost::ScanPluginFiles (*PluginRack::of (&objects)->pluginFormats(), { GetParam().bundle }, found);

        for (int i = 0; i < found.size(); ++i)
            if (found[i]->name == GetParam().plugin)
                return i;

        return -1;
    }

    /** Plays blocks of a 1 kHz sine into both inputs until the plug-in's output has sounded (a
        plug-in may delay it); every output sample seen is checked to be a number within bounds. */
    bool soundsThroughALoudSine (ZephrinPluginHost& h)
    {
        std::vector<float> left ((size_t) h.blockSize), right ((size_t) h.blockSize);
        float peak = 0.0f;

        for (int b = 0; b < 400 && peak < 0.01f; ++b)
        {
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (phase++) / 48000.0);

            h.ProcessSamples ({ left.data(), right.data(), nullptr, nullptr });

            for (auto v : left)
            {
                if (! std::isfinite (v) || std::abs (v) > 8.0f)
                {
                    ADD_FAILURE() << "output sample " << v << " in block " << b;
                    return false;
                }

                peak = juce::jmax (peak, std::abs (v));
            }
        }

        return peak >= 0.01f;
    }

    /** The first continuous parameter a user could move, or -1. (Stepped ones include a VST3
        plug-in's program selector, which its state does not keep.) */
    static int movableParameter (juce::AudioPluginInstance& plugin)
    {
        const auto& parameters = plugin.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->isAutomatable() && ! parameters[i]->isMetaParameter() && ! parameters[i]->isDiscrete()
                && parameters[i] != plugin.getBypassParameter())
                return i;

        return -1;
    }

    /** Distinct colours of the window's part where the plug-in's editor lies: a plug-in that drew
        nothing leaves our black or grey. */
    int editorColours (const juce::Image& windowPicture)
    {
        const auto area = host->getLocalArea (host->getContentComponent(), host->getContentComponent()->getLocalBounds())
                              .getIntersection (windowPicture.getBounds());
        std::set<juce::uint32> colours;

        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                colours.insert (windowPicture.getPixelAt (x, y).getARGB());

        return (int) colours.size();
    }

    long phase = 0;
};

TEST_P (ThirdPartyPlugin, LoadsPlaysMovesAParameterHandsOnItsStateShowsItsEditorAndUnloads)
{
    const auto& c = GetParam();
    const int index = indexInBundle();
    ASSERT_GE (index, 0) << c.plugin << " is not in " << c.bundle;
    ASSERT_TRUE (host->Load (c.bundle, index));
    ASSERT_NE (host->plugin, nullptr);
    EXPECT_TRUE (c.plugin == nullptr || host->GetName() == c.plugin) << host->GetName();

    EXPECT_TRUE (soundsThroughALoudSine (*host)) << "a sine through the plug-in is heard";

    const int parameter = movableParameter (*host->plugin);
    ASSERT_GE (parameter, 0) << "no parameter to move among " << host->GetParameters().joinIntoString (", ");
    const float target = host->GetParameterValue (parameter) < 0.5f ? 1.0f : 0.0f;
    host->SetParameterValue (parameter, target);
    soundsThroughALoudSine (*host);
    const float moved = host->GetParameterValue (parameter);
    EXPECT_NEAR (moved, target, 0.02f) << "parameter " << host->GetParameters()[parameter];

    const auto state = host->GetState();
    ASSERT_FALSE (state.isEmpty());
    auto* second = makeHost();
    ASSERT_TRUE (second->Load (c.bundle, index));
    second->SetState (state.getData(), (int) state.getSize());
    soundsThroughALoudSine (*second);
    EXPECT_NEAR (second->GetParameterValue (parameter), moved, 0.02f) << "the state carries " << host->GetParameters()[parameter];
    second->UnloadPlugin();

    CapturingLogger log;
    host->ShowEditor (true);

    if (! c.hasEditor)
    {
        EXPECT_FALSE (host->ShowingEditor()) << "no editor the toolkit can show";
    }
    else
    {
        ASSERT_TRUE (host->ShowingEditor()) << log.lines().joinIntoString ("\n");
        ASSERT_TRUE (pumpMessagesUntil ([this] { return host->isShowing(); }));

        XDesktop desktop;
        ASSERT_TRUE (desktop.isOpen());
        juce::Image picture;

        // The plug-in draws its editor in a window of its own inside ours, in its own time. Ours
        // is made anew whenever it stops or starts being on top, as the instance's window turns
        // active or not: its handle is read each time, and until the editor's window is seated
        // again below the title bar it may stand at the new window's top, over the bar.
        const auto drawn = pumpMessagesUntil ([&]
        {
            picture = desktop.capture ((Window) (juce::pointer_sized_uint) host->getWindowHandle());
            return picture.isValid() && editorColours (picture) >= 16
                && hosted_editor::countPixels (picture, juce::Colours::gold) > 500;
        }, 30000);

        hosted_editor::keepPicture (picture, juce::String ("third-party-editor-") + c.name + ".png");
        ASSERT_TRUE (picture.isValid());
        EXPECT_TRUE (drawn) << "the plug-in's editor shows in our window: " << editorColours (picture) << " colours";
        EXPECT_GT (hosted_editor::countPixels (picture, juce::Colours::gold), 500) << "the gold title bar";

        host->closeButtonPressed();
        EXPECT_FALSE (host->ShowingEditor());
        pumpMessages (200);
    }

    host->UnloadPlugin();
    pumpMessages (200);
    EXPECT_EQ (host->plugin, nullptr);
    EXPECT_FALSE (log.lines().joinIntoString ("\n").contains ("no editor")) << log.lines().joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (DebianPackages, ThirdPartyPlugin, ::testing::ValuesIn (thirdPartyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The x42 editors draw with a library that registers its types, by strings of its own, with one
// that stays loaded: an editor library unloaded with its plug-in and loaded again for the next
// editor found those strings gone, and the process ended on the second editor of a session.
using ThirdPartyEditors = ThirdPartyHost;

TEST_F (ThirdPartyEditors, OfOneMakerShownOneAfterAnotherInOneSessionLeaveTheProcessRunning)
{
    const juce::String bundles[] = { "/usr/lib/lv2/dpl.lv2", "/usr/lib/lv2/fil4.lv2", "/usr/lib/lv2/dpl.lv2" };

    for (const auto& bundle : bundles)
        if (! juce::File (bundle).isDirectory())
            GTEST_SKIP() << bundle << " is not there: Debian's x42-plugins is not installed";

    CapturingLogger log;

    for (const auto& bundle : bundles)
    {
        SCOPED_TRACE (bundle);
        ASSERT_TRUE (host->Load (bundle, 0));
        host->ShowEditor (true);
        EXPECT_TRUE (host->ShowingEditor());
        pumpMessagesUntil ([this] { return host->isShowing(); });
        host->UnloadPlugin();
        pumpMessages (100);
    }

    EXPECT_FALSE (log.lines().joinIntoString ("\n").contains ("no editor")) << log.lines().joinIntoString ("\n");
}

#if ZEPHRIN_LEAK_CHECKED
namespace
{
/** A block of ours that nothing points to any more, as a leak leaves it; only the returned value,
    which points nowhere, can free it again. */
__attribute__ ((noinline)) std::uintptr_t loseABlockOfOurs()
{
    return reinterpret_cast<std::uintptr_t> (new char[128]) ^ ~std::uintptr_t {};
}

__attribute__ ((noinline)) void freeTheLostBlock (std::uintptr_t lost)
{
    delete[] reinterpret_cast<char*> (lost ^ ~std::uintptr_t {});
}
}
#endif

// The x42 editors lose memory as they go; the leak check of a sanitized run leaves out only what
// other makers' libraries lose, and still finds a leak of ours in the same process.
TEST_F (ThirdPartyEditors, TheLeakCheckLeavesOutWhatTheirLibrariesLoseAndFindsALeakOfOurs)
{
   #if ZEPHRIN_LEAK_CHECKED
    const juce::String bundles[] = { "/usr/lib/lv2/dpl.lv2", "/usr/lib/lv2/fil4.lv2" };

    for (const auto& bundle : bundles)
        if (! juce::File (bundle).isDirectory())
            GTEST_SKIP() << bundle << " is not there: Debian's x42-plugins is not installed";

    for (const auto& bundle : bundles)
    {
        SCOPED_TRACE (bundle);
        ASSERT_TRUE (host->Load (bundle, 0));
        host->ShowEditor (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return host->isShowing(); }));
        host->UnloadPlugin();
        pumpMessages (100);
    }

    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0) << "a leak is reported that the lines above name";

    const auto lost = loseABlockOfOurs();
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 1) << "the block of ours that nothing points to is found";
    freeTheLostBlock (lost);
   #else
    GTEST_SKIP() << "only a sanitized build checks for leaks";
   #endif
}

// Each time the focus moves, the toolkit asks the server about the window that holds it and each
// of its parents: a hosted editor's own windows and the window manager's frames around ours, any
// of which may go while it asks. Once an editor has been shown, a window gone by then is answered
// as none of ours instead of ending the process.
TEST_F (ThirdPartyEditors, TheToolkitAskingAboutAWindowThatWentMeanwhileLeavesTheProcessRunning)
{
    if (! juce::File ("/usr/lib/lv2/ZamComp.lv2").isDirectory())
        GTEST_SKIP() << "Debian's zam-plugins is not installed";

    ASSERT_TRUE (host->Load ("/usr/lib/lv2/ZamComp.lv2", 0));
    host->ShowEditor (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return host->isShowing(); }));

    EXPECT_EQ (ToolkitDisplay::questionsAnsweredAboutAGoneWindow (*host), 0);
    EXPECT_EQ (ToolkitDisplay::questionsAnsweredAboutAGoneWindow (*instanceWindow), 0);
}

struct FocusCase
{
    const char* name;
    const char* bundle;
    bool unloadWhileShown;  // the module goes with its editor showing; else the user closes it
};

const FocusCase focusCases[] = {
    { "ZamCompLv2Closed",     "/usr/lib/lv2/ZamComp.lv2",   false },
    { "ZamCompVst3Closed",    "/usr/lib/vst3/ZamComp.vst3", false },
    { "X42LimiterClosed",     "/usr/lib/lv2/dpl.lv2",       false },
    { "ZamCompLv2Unloaded",   "/usr/lib/lv2/ZamComp.lv2",   true },
    { "ZamCompVst3Unloaded",  "/usr/lib/vst3/ZamComp.vst3", true },
    { "X42LimiterUnloaded",   "/usr/lib/lv2/dpl.lv2",       true },
};

class ThirdPartyEditorFocus : public ThirdPartyHost,
                              public ::testing::WithParamInterface<FocusCase>
{
protected:
    void SetUp() override
    {
        ThirdPartyHost::SetUp();

        if (! juce::File (GetParam().bundle).isDirectory())
            GTEST_SKIP() << GetParam().bundle << " is not there";
    }
};

// The server hands the focus of a window that hides or goes to what is left of its parents (the
// window manager's frame, about to go itself) or to none; the focus leaves the editor's windows
// for the instance's window before they hide or go.
TEST_P (ThirdPartyEditorFocus, LeavesTheEditorsWindowsForTheInstancesWindowBeforeTheyGo)
{
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());
    ASSERT_TRUE (host->Load (GetParam().bundle, 0));
    host->ShowEditor (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.hasViewableWindowBelow (windowOf (*host), 2); }, 30000));

    // The user picks the editor's window and clicks into the plug-in's own.
    desktop.activate (windowOf (*host));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.activeWindow() == windowOf (*host); }, 30000));
    // The toolkit answers the window manager's offer of the focus (which it may still have to
    // read) before the user clicks: the click, not the answer, puts the focus where it is.
    pumpMessagesUntil ([] { return false; }, 300);
    const auto inside = desktop.focusDeepestBelow (windowOf (*host));
    ASSERT_NE (inside, 0u);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.focusedWindow() == inside; }, 30000));

    if (GetParam().unloadWhileShown)
        host->UnloadPlugin();
    else
        host->closeButtonPressed();

    const auto focus = desktop.focusedWindow();
    EXPECT_TRUE (desktop.isWithin (focus, windowOf (*instanceWindow)))
        << "the focus is on 0x" << juce::String::toHexString ((juce::int64) focus) << ", the instance's window is 0x"
        << juce::String::toHexString ((juce::int64) windowOf (*instanceWindow)) << ", the editor's is 0x"
        << juce::String::toHexString ((juce::int64) windowOf (*host));

    host->UnloadPlugin();
    pumpMessagesUntil ([] { return false; }, 100);
}

INSTANTIATE_TEST_SUITE_P (DebianPackages, ThirdPartyEditorFocus, ::testing::ValuesIn (focusCases),
                          [] (const auto& info) { return std::string (info.param.name); });
}
