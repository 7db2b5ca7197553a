#include "core/ZephrinConstants.h"
#include "gui/HostedPluginFixture.h"
#include "jvm/support/HostedEditorScreen.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "support/PrivateScreen.h"
#include "support/ToolkitDisplay.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <poll.h>
#include <thread>
#include <vector>

// After JUCE and our headers: the X headers define macros that clash with their names.
#include "gui/XDesktop.h"

// The floating window that shows a hosted plug-in's own editor: a gold window titled after the
// plug-in, one per rack at a time, remembering where it was, stepping aside for in-window dialogs
// and the drop-down preset browser.

namespace
{
class HostedPluginEditor : public HostedPlugin
{
protected:
    // The pictures are of the screen: no other test's window may lie over this one's.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        HostedPlugin::SetUp();
        ASSERT_TRUE (host->Load (gainVst3, 0));
    }

    /** Sends a rack message as in-window dialogs do, and lets it arrive. */
    void dialogMessage (const char* message)
    {
        rack->sendActionMessage (message);
        pumpMessagesUntil ([] { return false; }, 30);
    }
};

TEST_F (HostedPluginEditor, ShowsThePlugInsEditorInAGoldWindowTitledAfterIt)
{
    host->ShowEditor (false);
    EXPECT_FALSE (host->ShowingEditor());

    host->ShowEditor (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return host->isShowing(); }));
    EXPECT_TRUE (host->ShowingEditor());
    EXPECT_EQ (host->getName(), "[ZMH] Zephrin Test Gain");
    EXPECT_EQ (host->getBackgroundColour(), juce::Colours::gold);
    EXPECT_TRUE (host->isAlwaysOnTop()) << "without a window manager the flag is what there is";
    EXPECT_EQ (host->getDesktopWindowStyleFlags(), juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (rack->currentPluginEditor.getComponent(), host);
    EXPECT_NE (host->getContentComponent(), nullptr);

    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());
    const auto window = (Window) (juce::pointer_sized_uint) host->getWindowHandle();
    juce::Image picture;

    // The plug-in paints its editor in a window of its own inside ours, and the two windows paint
    // in either order: wait for its colours and for our gold frame.
    const auto painted = pumpMessagesUntil ([&]
    {
        picture = desktop.capture (window);
        return picture.isValid() && hosted_editor::countPixels (picture, juce::Colour (0xff203040)) > 1000
                && hosted_editor::countPixels (picture, juce::Colours::gold) > 500;
    }, 20000);

    ASSERT_TRUE (picture.isValid());
    EXPECT_GT (hosted_editor::countPixels (picture, juce::Colour (0xff203040)), 1000) << "the plug-in's editor";
    EXPECT_GT (hosted_editor::countPixels (picture, juce::Colours::gold), 500) << "the gold title bar";
    EXPECT_TRUE (painted);
    auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("hosted-editor.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}

TEST_F (HostedPluginEditor, ASecondHostsEditorHidesTheFirstAndRemembersItsBounds)
{
    host->ShowEditor (true);
    host->setTopLeftPosition (120, 90);
    const auto firstBounds = host->getBounds();

    auto* second = makeHost();
    ASSERT_TRUE (second->Load (gainVst3, 0));
    second->ShowEditor (true);

    EXPECT_FALSE (host->isVisible());
    EXPECT_FALSE (host->isTimerRunning());
    EXPECT_TRUE (host->hasSavedEditorBounds);
    EXPECT_EQ (host->savedEditorBounds, firstBounds);
    EXPECT_TRUE (second->ShowingEditor());
    EXPECT_EQ (rack->currentPluginEditor.getComponent(), second);

    second->HideEditor();
    EXPECT_EQ (rack->currentPluginEditor.getComponent(), nullptr);
}

TEST_F (HostedPluginEditor, ClosingAndShowingAgainKeepsTheEditorAndItsPlace)
{
    host->ShowEditor (true);
    host->setTopLeftPosition (200, 150);
    auto* editor = host->plugin->getActiveEditor();
    const auto bounds = host->getBounds();

    host->closeButtonPressed();
    EXPECT_FALSE (host->ShowingEditor());
    EXPECT_FALSE (host->isTimerRunning());
    EXPECT_EQ (host->plugin->getActiveEditor(), editor) << "hiding keeps the plug-in's editor";

    host->ShowEditor (true);
    EXPECT_EQ (host->getBounds(), bounds);
    EXPECT_EQ (host->getContentComponent(), editor);

    host->setVisible (false);
    EXPECT_FALSE (host->isTimerRunning()) << "any other hiding counts as closing";
}

// A close request that another call of the message thread read from the connection first (the
// window's own timer asks the server about windows ten times a second) is handled without a later
// event to wake the loop, also in a process where no editor of ours has been open.
TEST_F (HostedPluginEditor, AClosingRequestThatAnotherCallReadFirstStillCloses)
{
    host->ShowEditor (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return host->isShowing(); }));
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());
    const auto window = (Window) (juce::pointer_sized_uint) host->getWindowHandle();

    // Settled first: nothing of the showing may arrive later and wake the loop by itself.
    pumpMessagesUntil ([this] { return ! ToolkitDisplay::paintsPending (*host); });
    pumpMessages (200);

    desktop.askToClose (window);
    ASSERT_TRUE (ToolkitDisplay::readIntoQueue (5000)) << "the request reached the connection";
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! host->ShowingEditor(); }, 10000))
        << "the request waits in the queue" << ToolkitDisplay::describe (0);
}

struct DialogCase
{
    const char* name;
    std::vector<const char*> messages;
    bool visibleAfter;
};

TEST_F (HostedPluginEditor, InWindowDialogsHideTheWindowUntilTheFirstClosesAndNestedOnesAreNotCounted)
{
    const DialogCase cases[] = {
        { "one dialog",               { "safedialog_showing" },                                              false },
        { "opened and closed",        { "safedialog_showing", "safedialog_closing" },                        true },
        { "nested",                   { "safedialog_showing", "safedialog_showing", "safedialog_closing" },  true },
        { "closing without opening",  { "safedialog_closing" },                                              true },
        { "other message",            { "something_else" },                                                  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->ShowEditor (true);

        for (auto* message : c.messages)
            dialogMessage (message);

        EXPECT_EQ (host->isVisible(), c.visibleAfter);
        EXPECT_TRUE (host->isTimerRunning()) << "hiding for a dialog is no closing";

        dialogMessage ("safedialog_closing");
        EXPECT_TRUE (host->isVisible());
        EXPECT_FALSE (host->hiddenForDialog);
    }

    host->HideEditor();
    dialogMessage ("safedialog_showing");
    dialogMessage ("safedialog_closing");
    EXPECT_FALSE (host->isVisible()) << "a dialog does not bring back a closed editor";
}

TEST_F (HostedPluginEditor, TheWindowHidesOnceTheRacksTopLevelComponentIsDeleted)
{
    auto holder = std::make_unique<juce::Component>();
    holder->setSize (400, 300);
    holder->addChildComponent (*rack);
    holder->addToDesktop (0);

    host->ShowEditor (true);
    ASSERT_EQ (host->topLevelComponent.getComponent(), holder.get());
    holder.reset();

    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! host->isVisible(); }, 10000));
    EXPECT_FALSE (host->isTimerRunning());
}

/** The event loop's descriptors registered since the given ones were. */
std::vector<int> registeredSince (const std::vector<int>& before)
{
    std::vector<int> added;

    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (std::find (before.begin(), before.end(), fd) == before.end())
            added.push_back (fd);

    return added;
}

bool anyReadableWithin (const std::vector<int>& fds, int timeoutMs)
{
    std::vector<pollfd> polled;

    for (const auto fd : fds)
        polled.push_back ({ fd, POLLIN, 0 });

    return poll (polled.data(), (nfds_t) polled.size(), timeoutMs) > 0;
}

// The loop calls a round's descriptor callbacks from a list taken as the round starts. The
// plug-in's editor has descriptors of its own in it, served through the VST3 hosting's run loop,
// which goes with the last VST3 instance: unloading in a round where the editor has events to read
// must leave that round nothing freed to call. Unloads come from a message of the round, or from a
// host's thread that holds the message-manager lock while the message thread waits in the round.
// Done wrong, the address sanitizer reports a read of freed memory.
TEST_F (HostedPluginEditor, UnloadingInARoundWhereTheEditorHasEventsLeavesTheRoundNothingFreedToCall)
{
    juce::Desktop::getInstance().getDisplays();  // our own connection to the screen, before the editor's
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());

    // Each case's instance is the only VST3 one, whose unloading frees the hosting's run loop.
    hosts.clear();
    host = nullptr;
    pumpMessages (100);

    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "from a host's thread holding the lock" : "from a message");
        auto* hosting = makeHost();
        ASSERT_TRUE (hosting->Load (gainVst3, 0));

        const auto before = juce::LinuxEventLoopInternal::getRegisteredFds();
        hosting->ShowEditor (true);
        std::vector<int> editorFds;
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            editorFds = registeredSince (before);
            return hosting->isShowing() && ! editorFds.empty();
        }));

        pumpMessages (100);
        desktop.exposeAllBelow ((Window) (juce::pointer_sized_uint) hosting->getWindowHandle());
        ASSERT_TRUE (anyReadableWithin (editorFds, 10000)) << "the editor has events that no round has served";

        // Posted now, the message is due in the same round as the editor's events.
        std::thread holder;
        juce::WaitableEvent started;
        juce::MessageManager::callAsync ([this, fromAnotherThread, &holder, &started]
        {
            if (! fromAnotherThread)
            {
                hosts.clear();
                return;
            }

            holder = std::thread ([this, &started]
            {
                started.signal();
                const juce::MessageManagerLock lock;
                hosts.clear();
            });

            // Its lock's message is queued behind this one and handled in this round.
            started.wait (-1);
            juce::Thread::sleep (200);
        });

        EXPECT_TRUE (pumpMessagesUntil ([this] { return hosts.empty(); }));

        if (holder.joinable())
            holder.join();

        pumpMessages (200);
        EXPECT_TRUE (registeredSince (before).empty()) << "the editor's descriptors went with it";
    }
}

TEST_F (HostedPluginEditor, EditorRectangleIsTheWindowsWhileThereIsAnEditorElseTheSavedOne)
{
    auto* fresh = makeHost();
    EXPECT_EQ (fresh->GetEditorRect(), juce::Rectangle<int>());

    host->SetEditorRect ({ 40, 60, 10, 10 });
    EXPECT_EQ (host->GetEditorRect(), juce::Rectangle<int> (40, 60, 10, 10)) << "no editor yet: the saved bounds";

    host->ShowEditor (true);
    EXPECT_EQ (host->getBounds().getPosition(), juce::Point<int> (40, 60)) << "a new editor goes to the saved place";
    EXPECT_EQ (host->getWidth() > 10, true) << "at the editor's own size";

    host->SetEditorRect ({ 300, 300, 50, 50 });
    EXPECT_EQ (host->GetEditorRect(), host->getBounds()) << "while there is an editor, the window's own";
    EXPECT_EQ (host->getBounds().getPosition(), juce::Point<int> (40, 60));

    auto* unloaded = makeHost();
    unloaded->ShowEditor (true);
    EXPECT_FALSE (unloaded->isVisible()) << "no plug-in, no editor";
}

//==============================================================================
/** The instance's preset manager, whose drop-down browser opens over a component of the test's. */
class HostedPluginEditorWithPresets : public HostedPluginEditor
{
protected:
    void SetUp() override
    {
        HostedPluginEditor::SetUp();
        ZephrinPrefs::addInstanceReference();
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();
        parent.setSize (1265, 700);
    }

    void TearDown() override
    {
        presets->dropList.HideDropList();
        hosts.clear();
        host = nullptr;
        objects.presetManager = nullptr;
        presets.reset();
        ZephrinPrefs::releaseInstanceReference();
        HostedPluginEditor::TearDown();
    }

    /** Runs the messages posted so far and those they post in turn: the browser tells the preset
        manager, which tells the window. */
    static void deliver()
    {
        for (int hop = 0; hop < 3; ++hop)
        {
            auto done = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([done] { *done = true; });
            ASSERT_TRUE (pumpMessagesUntil ([done] { return *done; }, 10000));
        }
    }

    void step (const juce::String& what)
    {
        if (what == "drop opens")
            presets->dropList.ShowDropList (&parent, { 10, 40 });
        else if (what == "drop closes")
            presets->dropList.HideDropList();
        else if (what == "dialog opens")
            rack->sendActionMessage (SAFEDIALOG_SHOWING);
        else if (what == "dialog closes")
            rack->sendActionMessage (SAFEDIALOG_CLOSING);
        else
            FAIL() << what;

        deliver();
    }

    std::unique_ptr<PresetManager> presets;
    juce::Component parent;
};

struct DropCase
{
    const char* name;
    std::vector<const char*> steps;
    bool visibleAfter;
    int hideCountAfter;
};

TEST_F (HostedPluginEditorWithPresets, ThePresetDropDownHidesTheWindowUntilItClosesAndCountsWithDialogs)
{
    const DropCase cases[] = {
        { "drop opened",                        { "drop opens" },                                                false, 1 },
        { "drop opened and closed",             { "drop opens", "drop closes" },                                 true,  0 },
        { "a dialog over the open drop",        { "drop opens", "dialog opens" },                                false, 1 },
        { "drop closes first, dialog still up", { "drop opens", "dialog opens", "drop closes" },                 true,  0 },
        { "drop over a dialog, dialog closes",  { "dialog opens", "drop opens", "dialog closes" },               true,  0 },
        { "closing without opening",            { "drop closes" },                                               true,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->ShowEditor (true);
        ASSERT_TRUE (host->isVisible());

        for (auto* what : c.steps)
            ASSERT_NO_FATAL_FAILURE (step (what));

        EXPECT_EQ (host->isVisible(), c.visibleAfter);
        EXPECT_EQ (host->hiddenForDialog, ! c.visibleAfter);
        EXPECT_EQ (host->dialogHideCount, c.hideCountAfter);
        EXPECT_TRUE (host->isTimerRunning()) << "stepping aside is no closing";

        // Everything closed again: the window is back.
        ASSERT_NO_FATAL_FAILURE (step ("drop closes"));
        ASSERT_NO_FATAL_FAILURE (step ("dialog closes"));
        EXPECT_TRUE (host->isVisible());
        EXPECT_FALSE (host->hiddenForDialog);
    }
}

TEST_F (HostedPluginEditorWithPresets, TheDropDownNeitherHidesNorBringsBackAClosedEditor)
{
    host->ShowEditor (true);
    host->closeButtonPressed();
    ASSERT_FALSE (host->isVisible());

    ASSERT_NO_FATAL_FAILURE (step ("drop opens"));
    EXPECT_FALSE (host->hiddenForDialog);
    ASSERT_NO_FATAL_FAILURE (step ("drop closes"));
    EXPECT_FALSE (host->isVisible()) << "the drop-down does not bring back a closed editor";

    // Shown again, it hears the drop-down once: listening does not pile up over showings.
    host->ShowEditor (true);
    host->ShowEditor (true);
    ASSERT_NO_FATAL_FAILURE (step ("drop opens"));
    EXPECT_EQ (host->dialogHideCount, 1);
    ASSERT_NO_FATAL_FAILURE (step ("drop closes"));
    EXPECT_TRUE (host->isVisible());
}
}
