#pragma once

#include "jvm/support/InterfacePatchTest.h"
#include "jvm/support/ScreenPointer.h"

#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"

/** The instance's interface in a window of its own, driven with the pointer and keys of a screen
    that is the test's alone: on a shared screen another test's window can lie over the window or
    take the keys between a click and a key. Skipped where the screen takes no faked input. */
class InterfaceScreenTest : public InterfacePatchTest
{
protected:
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    /** A loaded machine (the whole suite on a few cores) can take many seconds for what is quick alone. */
    static constexpr int kGenerousMs = 60000;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (InterfacePatchTest::SetUp());

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        pointer.quietErrors();
    }

    void TearDown() override
    {
        pointer.button (1, false);
        window.removeChildComponent (ui.get());
        window.removeFromDesktop();
        InterfacePatchTest::TearDown();
    }

    /** Shows the interface filling an opaque window of the given bounds, in front; whether it shows. */
    bool showInterface (juce::Rectangle<int> bounds)
    {
        window.setOpaque (true);
        window.setBounds (bounds);
        ui->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*ui);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        // The toolkit installs its own error handler when it opens the display.
        pointer.quietErrors();
        return pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, kGenerousMs);
    }

    ScreenPointer pointer;
    juce::Component window;
};
