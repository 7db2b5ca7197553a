#include "gui/HostedPluginFixture.h"
#include "support/PrivateScreen.h"

// After JUCE and our headers: the X headers define macros that clash with their names.
#include "gui/XDesktop.h"

// The floating window that shows a hosted plug-in's own editor: a gold window titled after the
// plug-in, one per rack at a time, remembering where it was, stepping aside for in-window dialogs.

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

int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++count;

    return count;
}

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
        return picture.isValid() && countPixels (picture, juce::Colour (0xff203040)) > 1000
                && countPixels (picture, juce::Colours::gold) > 500;
    }, 20000);

    ASSERT_TRUE (picture.isValid());
    EXPECT_GT (countPixels (picture, juce::Colour (0xff203040)), 1000) << "the plug-in's editor";
    EXPECT_GT (countPixels (picture, juce::Colours::gold), 500) << "the gold title bar";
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
}
