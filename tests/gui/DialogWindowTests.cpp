#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/GlobalMouseRegistration.h"
#include "ui/foundation/MultiColumnListBox.h"
#include "ui/foundation/SearchEditBox.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/PopupSlider.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
struct Empty : public juce::ListBoxModel
{
    int getNumRows() override  { return 30; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};

/** A window on the virtual screen; mouse events go in through its peer. */
class DialogWindow : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);

        window = std::make_unique<juce::Component>();
        window->setLookAndFeel (ZephrinLookAndFeel::Init());
        window->setBounds (100, 100, 800, 600);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
        focusWindow();
    }

    void TearDown() override
    {
        window->setLookAndFeel (nullptr);
        window.reset();
        ZephrinLookAndFeel::deleteInstance();

        if (display != nullptr)
            XCloseDisplay (display);

        TempFoldersTest::TearDown();
    }

    void focusWindow()
    {
        const auto handle = (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        XRaiseWindow (display, handle);
        XSetInputFocus (display, handle, RevertToParent, CurrentTime);
        XSync (display, False);
        pumpMessagesUntil ([this] { return window->getPeer()->isFocused(); }, 2000);
    }

    void send (juce::Point<int> at, bool pressed)
    {
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                             pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());
    }

    void click (juce::Component& c, juce::Point<int> at)
    {
        const auto p = window->getLocalPoint (&c, at);
        send (p, false);
        send (p, true);
        send (p, false);
        pumpMessages (40);
    }

    Display* display = nullptr;
    std::unique_ptr<juce::Component> window;
};

}

TEST_F (DialogWindow, AClickOnTheSearchHintFocusesTheField)
{
    SearchEditBox search;
    search.setTopLeftPosition (50, 50);
    window->addAndMakeVisible (search);
    pumpMessages (30);
    ASSERT_FALSE (search.editor.hasKeyboardFocus (false));

    click (search.hintLabel, { 20, 12 });
    EXPECT_TRUE (search.editor.hasKeyboardFocus (false));
}

TEST_F (DialogWindow, APopupSliderClosesAtAClickElsewhereThatStillReachesItsTarget)
{
    juce::TextButton target ("target");
    target.setBounds (400, 400, 80, 30);
    window->addAndMakeVisible (target);
    int clicks = 0;
    target.onClick = [&] { ++clicks; };

    PopupSlider popup (0.0, 1.0, 10);
    popup.Show (window.get(), { 100, 100 });
    click (popup.slider, { 60, 16 });
    EXPECT_EQ (popup.getParentComponent(), window.get()) << "a click on the slider keeps it open";

    click (target, { 10, 10 });
    EXPECT_EQ (popup.getParentComponent(), nullptr);
    EXPECT_EQ (clicks, 1);
}

TEST_F (DialogWindow, ControlsDeletedWhileShownHearNoLaterMouseEvents)
{
    Empty model;
    auto list = std::make_unique<MultiColumnListBox> (&model, 100, 20);
    list->setBounds (10, 10, 300, 100);
    window->addAndMakeVisible (*list);
    auto popup = std::make_unique<PopupSlider> (0.0, 1.0, 10);
    popup->Show (window.get(), { 400, 10 });
    pumpMessages (30);

    list.reset();
    popup.reset();

    // Global listeners left behind would be called here on deleted objects.
    send ({ 50, 50 }, false);
    send ({ 60, 60 }, true);
    send ({ 60, 60 }, false);
    pumpMessages (30);

    struct Counter : public juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override  { ++downs; }
        int downs = 0;
    } counter;

    {
        GlobalMouseRegistration registration (counter);
        registration.setListening (true);
        click (*window, { 200, 200 });
        EXPECT_EQ (counter.downs, 1);
    }

    click (*window, { 200, 200 });
    EXPECT_EQ (counter.downs, 1) << "the registration's end unregisters";
}
