#include "core/ZephrinObjects.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "widgets/ZephrinButton.h"

#include <gtest/gtest.h>

#include "XTestDisplay.h"

// The toolkit's button repeat asks the real pointer whether the button is still held, so the
// pointer is moved and pressed through the X server. Repeats are counted against timers started
// beside the button's own: timers fire in the order they fall due, however loaded the machine.

namespace
{
/** When it fires, notes how many repeats had come. */
struct RepeatMark : public juce::Timer
{
    explicit RepeatMark (const int& repeatsToRead) : repeats (repeatsToRead) {}

    void timerCallback() override
    {
        stopTimer();
        seen = repeats;
    }

    bool fired() const  { return seen >= 0; }

    const int& repeats;
    int seen = -1;
};

/** A panel button that starts marks with its own repeat timer and counts the repeats that come
    while it is held (the release's own click is not one). */
class MarkedButton : public ZephrinButton
{
public:
    using ZephrinButton::ZephrinButton;

    void mouseDown (const juce::MouseEvent& e) override
    {
        ZephrinButton::mouseDown (e);
        beforeFirst.startTimer (firstRepeatMs - 50);
        afterFirst.startTimer (firstRepeatMs + 75);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        releasingNow = true;
        ZephrinButton::mouseUp (e);
        releasingNow = false;
    }

    void clicked() override
    {
        ZephrinButton::clicked();

        if (releasingNow)
            return;

        ++repeats;
        heldThroughRepeats = heldThroughRepeats && pressed && value == 1.0;

        if (repeats == 1)
        {
            beforeSecond.startTimer (repeatMs - 50);
            afterSecond.startTimer (repeatMs + 50);
        }
    }

    int repeats = 0;
    bool heldThroughRepeats = true;
    bool releasingNow = false;
    RepeatMark beforeFirst { repeats }, afterFirst { repeats }, beforeSecond { repeats }, afterSecond { repeats };
};

class ButtonAutoRepeat : public ::testing::Test
{
protected:
    // The server's focus and pointer are the test's alone.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        ASSERT_TRUE (x.usable);
        display = x.display;

        // As the plug-in's editor does: a press read into Xlib's queue by another call is handled.
        WaitingWindowEvents::WatchTheQueue();

        window.setBounds (100, 100, 300, 200);
        button.setBounds (20, 20, 100, 40);
        window.addAndMakeVisible (button);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }));
        window.toFront (false);
    }

    void TearDown() override
    {
        if (held)
            pressPointer (false);

        window.removeAllChildren();
        window.removeFromDesktop();
    }

    static bool waitFor (std::function<bool()> condition)
    {
        return pumpMessagesUntil (std::move (condition), 20000);
    }

    void movePointerOver (juce::Component& c)
    {
        // From outside the window first, so that the move into it is an event even when an earlier
        // case left the pointer there.
        const auto centre = juce::Desktop::getInstance().getDisplays().logicalToPhysical (c.getScreenBounds().getCentre());
        XTestFakeMotionEvent (display, -1, 0, 0, CurrentTime);
        XTestFakeMotionEvent (display, -1, centre.x, centre.y, CurrentTime);
        XFlush (display);
    }

    void pressPointer (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
        held = down;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    XTestDisplay x;
    Display* display = nullptr;
    ZephrinObjects objects;
    juce::Component window;
    MarkedButton button { &objects };
    bool held = false;
};
}

TEST_F (ButtonAutoRepeat, AHeldPressRepeatsAtHalfASecondThenEvery150MsAndTheReleaseEndsIt)
{
    button.SetAutoRepeat (true);
    movePointerOver (button);
    ASSERT_TRUE (waitFor ([this] { return button.isMouseOver(); }));

    pressPointer (true);
    ASSERT_TRUE (waitFor ([this] { return button.pressed; }));
    EXPECT_EQ (button.value, 1.0);
    ASSERT_TRUE (waitFor ([this] { return button.afterSecond.fired(); }));

    EXPECT_EQ (button.beforeFirst.seen, 0) << "no repeat before half a second";
    EXPECT_EQ (button.afterFirst.seen, 1) << "the first repeat at half a second";
    EXPECT_EQ (button.beforeSecond.seen, 1) << "no second repeat within 150 ms of the first";
    EXPECT_EQ (button.afterSecond.seen, 2) << "the second repeat 150 ms after the first";
    EXPECT_TRUE (button.heldThroughRepeats) << "each repeat keeps the press and its value 1";

    pressPointer (false);
    ASSERT_TRUE (waitFor ([this] { return ! button.pressed; }));
    EXPECT_EQ (button.value, 0.0) << "the release ends the press";

    const int repeatsAtRelease = button.repeats;
    RepeatMark afterRelease { button.repeats };
    afterRelease.startTimer (3 * ZephrinButton::repeatMs);
    ASSERT_TRUE (waitFor ([&] { return afterRelease.fired(); }));
    EXPECT_EQ (afterRelease.seen, repeatsAtRelease) << "no repeat after the release";
}

TEST_F (ButtonAutoRepeat, WithoutAutoRepeatAHeldPressNeverRepeats)
{
    movePointerOver (button);
    ASSERT_TRUE (waitFor ([this] { return button.isMouseOver(); }));

    pressPointer (true);
    ASSERT_TRUE (waitFor ([this] { return button.pressed; }));
    ASSERT_TRUE (waitFor ([this] { return button.afterFirst.fired(); }));
    EXPECT_EQ (button.afterFirst.seen, 0);
    EXPECT_EQ (button.value, 1.0);

    pressPointer (false);
    ASSERT_TRUE (waitFor ([this] { return ! button.pressed; }));
    EXPECT_EQ (button.value, 0.0);
}
