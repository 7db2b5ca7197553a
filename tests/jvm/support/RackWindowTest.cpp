/*
 * Puts a patch test's rack into a desktop window and steers the screen's pointer over it. showRack
 * comes before any pointing, since screen coordinates and mouse events need the window in place.
 */
#include "jvm/support/RackWindowTest.h"

#include "support/MessageLoop.h"

void RackWindowTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());

    if (! pointer.usable())
        GTEST_SKIP() << "no screen that takes faked input";

    pointer.quietErrors();
}

void RackWindowTest::TearDown()
{
    // GoogleTest calls TearDown even after a failed or skipped SetUp, so the rack may be null.
    // Otherwise it leaves the window before the base class destroys it.
    if (rack != nullptr)
        window.removeChildComponent (rack.get());

    window.removeFromDesktop();
    PatchTest::TearDown();
}

void RackWindowTest::showRack (int width, int height)
{
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    rack->setSize (width, height);
    rack->setVisible (true);
    window.setOpaque (true);
    window.addAndMakeVisible (*rack);
    window.setBounds (rack->getBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    pointer.quietErrors();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 20000));
    pumpMessages (100);
}

void RackWindowTest::pointTo (juce::Component* c, juce::Point<int> local)
{
    pointer.moveTo (c->localPointToGlobal (local));
}

bool RackWindowTest::pointAtCentreUntil (juce::Component* c, std::function<bool()> condition)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // Even attempts aim at the centre and odd ones a pixel to the right, so each is a real
        // movement.
        pointTo (c, c->getLocalBounds().getCentre() + juce::Point<int> (attempt % 2, 0));

        if (pumpMessagesUntil (condition, 1000))
            return true;
    }

    return false;
}
