#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/ToolkitDisplay.h"
#include "ui/foundation/WaitingWindowEvents.h"

#include <gtest/gtest.h>

#include "XTestDisplay.h"

// The toolkit handles events when its connection becomes readable. An event that some other call
// read into Xlib's queue first (a query's reply, a paint's check) leaves the connection looking
// idle, and waits there until the next event arrives: with a watched queue it must not.

namespace
{
struct PointerCounter : public juce::Component
{
    void mouseEnter (const juce::MouseEvent&) override  { ++heard; }
    void mouseMove (const juce::MouseEvent&) override   { ++heard; }
    void mouseDown (const juce::MouseEvent&) override   { ++heard; }

    int heard = 0;
};

class ToolkitQueue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        ASSERT_TRUE (x.usable);

        WaitingWindowEvents::WatchTheQueue();

        window.setBounds (100, 100, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }));

        // Away from the window and settled: nothing else arrives on the connection from here on.
        XTestFakeMotionEvent (x.display, -1, 0, 0, CurrentTime);
        XSync (x.display, False);
        ASSERT_TRUE (pumpMessagesUntil ([this]
        {
            return ! window.isMouseOver() && ! ToolkitDisplay::paintsPending (window);
        }));
        pumpMessages (100);
        window.heard = 0;
    }

    void TearDown() override
    {
        window.removeFromDesktop();
    }

    juce::Point<int> windowCentre() const
    {
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (window.getScreenBounds().getCentre());
    }

    juce::ScopedJuceInitialiser_GUI gui;
    XTestDisplay x;
    PointerCounter window;
};
}

TEST_F (ToolkitQueue, AnEventReadByAnotherCallIsHandledWithoutALaterOne)
{
    struct Case { const char* name; bool press; };

    for (const auto& c : { Case { "move in", false }, Case { "press", true } })
    {
        SCOPED_TRACE (c.name);
        const auto centre = windowCentre();

        if (c.press)
        {
            XTestFakeMotionEvent (x.display, -1, centre.x, centre.y, CurrentTime);
            XSync (x.display, False);
            ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isMouseOver(); }));
            pumpMessages (100);
            window.heard = 0;
            XTestFakeButtonEvent (x.display, 1, True, CurrentTime);
        }
        else
        {
            XTestFakeMotionEvent (x.display, -1, centre.x, centre.y, CurrentTime);
        }

        XSync (x.display, False);

        // Read without running the loop, as the message thread's own calls do.
        ASSERT_TRUE (ToolkitDisplay::readIntoQueue (5000));
        EXPECT_EQ (window.heard, 0);

        EXPECT_TRUE (pumpMessagesUntil ([this] { return window.heard > 0; }, 5000))
            << "the event waits in the queue" << ToolkitDisplay::describe (0);

        if (c.press)
        {
            XTestFakeButtonEvent (x.display, 1, False, CurrentTime);
            XSync (x.display, False);
            pumpMessagesUntil ([] { return ! juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); });
        }
    }
}
