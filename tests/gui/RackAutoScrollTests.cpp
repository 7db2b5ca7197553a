/*
 * Checks that a rack timer tick scrolls the viewport only when the pointer is near the bottom edge
 * and a button is reported down. The fixture owns the rack and shows it in a viewport on the
 * desktop. Each case resets the scroll position, moves the pointer, replaces the button answer,
 * then calls the timer callback by hand and reads the position back.
 */
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/KeyPredicates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

// The rack scrolls its viewport towards the real pointer while a button is down.

namespace
{
class RackAutoScroll : public TempFoldersTest
{
protected:
    void TearDown() override
    {
        // The answer captures a case that is local to the test body, so it must not outlive the
        // test.
        KeyPredicates::mouseButtonDownAnswer = nullptr;
        viewport.removeFromDesktop();
        // The viewport was told not to own the rack, so it lets go of it before the fixture frees
        // it.
        viewport.setViewedComponent (nullptr, false);
        rack.reset();
        ZephrinWeb::deleteInstance();
        TempFoldersTest::TearDown();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    juce::Viewport viewport;
};

TEST_F (RackAutoScroll, APointerNearTheEdgeScrollsOnlyWhileAButtonIsDown)
{
    // Without a window manager some window hints name missing atoms; Xlib's default handler
    // would make that fatal.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    rack = std::make_unique<CabinetMgr> (&objects, false);

    for (int i = 0; i < 6; ++i)
        rack->Add (-1, false);

    viewport.setViewedComponent (rack.get(), false);
    viewport.setBounds (200, 200, 500, 300);
    viewport.addToDesktop (0);
    viewport.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return viewport.isShowing(); }));
    ASSERT_GT (rack->getHeight(), 2 * viewport.getHeight());

    struct Case
    {
        const char* where;
        juce::Point<int> pointer;  // in the viewport
        bool buttonDown;
        bool scrolls;
    };

    // The first two cases each differ from the last in one thing: no button, or y 150 of 300
    // instead of 290.
    const Case cases[] = { { "near the bottom, no button", { 250, 290 }, false, false },
                           { "in the middle, button down", { 250, 150 }, true, false },
                           { "near the bottom, button down", { 250, 290 }, true, true } };

    for (const auto& c : cases)
    {
        viewport.setViewPosition (0, 0);
        juce::Desktop::setMousePosition (viewport.localPointToGlobal (c.pointer));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == viewport.localPointToGlobal (c.pointer); }));
        KeyPredicates::mouseButtonDownAnswer = [&c] { return c.buttonDown; };

        rack->timerCallback();
        EXPECT_EQ (viewport.getViewPositionY() > 0, c.scrolls) << c.where;
    }
}
} // namespace
