#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "rack/CabinetMgr.h"
#include "store/ZephrinWeb.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/TestFolders.h"
#include "ui/foundation/GlobalMouseRegistration.h"
#include "ui/foundation/MultiColumnListBox.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "ui/foundation/SearchEditBox.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "unit/TestControl.h"
#include "widgets/PopupSlider.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XTestDisplay.h"

#include <functional>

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
    // The server's focus and pointer are the test's alone.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        TempFoldersTest::SetUp();
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);

        window = makeWindow();
        // The window takes the focus for itself, so the toolkit's focus event never hands it to
        // the first child that wants it.
        window->setWantsKeyboardFocus (true);
        window->setLookAndFeel (ZephrinLookAndFeel::Init());
        window->setBounds (100, 100, 800, 600);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
        focusWindow();
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->setLookAndFeel (nullptr);

        window.reset();
        afterWindowGone();
        ZephrinLookAndFeel::deleteInstance();

        if (display != nullptr)
            XCloseDisplay (display);

        TempFoldersTest::TearDown();
    }

    /** The component that becomes the window. */
    virtual std::unique_ptr<juce::Component> makeWindow()  { return std::make_unique<juce::Component>(); }

    /** Deletes what the window used, once it has gone. */
    virtual void afterWindowGone() {}

    void focusWindow()
    {
        const auto handle = (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        // The server refuses the focus to a window that is not mapped yet.
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable;
        }, 3000)) << "the window was never mapped";
        // With no component focused, the toolkit's handling of the server's focus event gives the
        // window (which wants the focus) the keyboard focus: the sign that the event is in. One
        // still on its way after a click would take the focus back from the clicked child.
        juce::Component::unfocusAllComponents();
        keepServerFocus();
        XRaiseWindow (display, handle);
        XSync (display, False);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return window->getPeer()->isFocused(); }, 3000)) << "the server never focused the window";
        // No event comes when the window had the server's focus already. The toolkit reads its
        // connection's events when the connection has news: one that came in with an earlier
        // reply waits in its queue until then, so the test gives it news.
        pumpMessagesUntil ([this] { pokeToolkit(); return window->hasKeyboardFocus (false); }, 3000);
        window->grabKeyboardFocus();
        EXPECT_TRUE (window->hasKeyboardFocus (false)) << "the window never got the keyboard focus";
    }

    void send (juce::Point<int> at, bool pressed)
    {
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                             pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());
    }

    /** Presses and releases a key through the X server, as a person's keyboard would. */
    void press (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        ASSERT_NE (code, 0);
        keepServerFocus();
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XSync (display, False);
        pumpMessages (30);
        keepServerFocus();
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }

    /** A property change on the window: an event on the toolkit's connection, which makes it
        read the events waiting in its queue. */
    void pokeToolkit()
    {
        const auto handle = (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
        const auto atom = XInternAtom (display, "ZEPHRIN_TEST_POKE", False);
        const long value = 1;
        XChangeProperty (display, handle, atom, XA_INTEGER, 32, PropModeReplace, (const unsigned char*) &value, 1);
        XFlush (display);
    }

    /** Both halves of a key go to this window, should another program have taken the server's
        focus meanwhile. Setting the focus the window holds already is left out: the server then
        reports a focus change anyway, which the toolkit can take for a new one and hand the
        keyboard focus back to the window from the child that has it. */
    void keepServerFocus()
    {
        ::keepServerFocus (display, (Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
    }

    void click (juce::Component& c, juce::Point<int> at)
    {
        const auto p = window->getLocalPoint (&c, at);
        send (p, false);
        send (p, true);
        send (p, false);
        pumpMessages (40);
    }

    /** Clicks to move the keyboard focus, and whether the focus then got where it should. The
        server's focus events can arrive late and take the keyboard focus away and back again,
        and a program on the same screen (a test in another process) may take the server's focus
        at any moment; without it the toolkit gives no keyboard focus. The loss can be over
        before anyone looks, so the click is made again after refocusing, whatever the window's
        state: a child that never takes the focus still fails every attempt. */
    bool clickMovesTheFocus (juce::Component& c, juce::Point<int> at, std::function<bool()> focused)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (attempt > 0)
                focusWindow();

            click (c, at);

            // A focus event of the server's still on its way can take the focus back: it must stay.
            if (pumpMessagesUntil (focused, 3000) && ! pumpMessagesUntil ([&] { return ! focused(); }, 300))
                return true;
        }

        return false;
    }

    // Made before any window: the display connection is read by the message loop only when
    // the loop exists as the connection opens, so without it no key event ever arrives.
    juce::ScopedJuceInitialiser_GUI gui;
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

    EXPECT_TRUE (clickMovesTheFocus (search.hintLabel, { 20, 12 }, [&] { return search.editor.hasKeyboardFocus (false); }));
}

TEST_F (DialogWindow, TypedTextDrivesTheHintAndClearButtonAndTheOwnerHearsIt)
{
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (display, &event, &error, &major, &minor));

    struct Owner : public juce::TextEditor::Listener
    {
        void textEditorTextChanged (juce::TextEditor& e) override  { texts.add (e.getText()); }
        juce::StringArray texts;
    } owner;

    SearchEditBox search;
    search.setTopLeftPosition (50, 50);
    search.editor.addListener (&owner);
    window->addAndMakeVisible (search);
    pumpMessages (30);
    ASSERT_TRUE (clickMovesTheFocus (search.hintLabel, { 20, 12 }, [&] { return search.editor.hasKeyboardFocus (false); }));

    const auto shows = [&] { return juce::String (search.hintLabel.isVisible() ? "hint" : "") + (search.clearButton.isVisible() ? "clear" : ""); };

    press (XK_d);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner.texts.contains ("d"); }, 3000)) << owner.texts.joinIntoString (",");
    EXPECT_EQ (shows(), "clear") << "the first character hides the hint";

    press (XK_r);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner.texts.contains ("dr"); }, 3000)) << owner.texts.joinIntoString (",");
    EXPECT_EQ (shows(), "clear");

    press (XK_BackSpace);
    press (XK_BackSpace);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return owner.texts.size() >= 4; }, 3000)) << owner.texts.joinIntoString (",");
    EXPECT_EQ (search.editor.getText(), juce::String());
    EXPECT_EQ (shows(), "hint") << "deleting the last one brings the hint back";

    press (XK_x);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return search.clearButton.isVisible(); }, 3000));
    pumpMessages (30);
    owner.texts.clear();
    click (search.clearButton, search.clearButton.getLocalBounds().getCentre());
    pumpMessagesUntil ([&] { return ! owner.texts.isEmpty(); }, 3000);
    pumpMessages (100);
    EXPECT_EQ (owner.texts, juce::StringArray (juce::String())) << "clearing tells the owner once";
    EXPECT_EQ (shows(), "hint");

    search.editor.removeListener (&owner);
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

namespace
{
/** A box's client: records its answers and answers as told. */
struct AnsweringClient : public SafeDialogListener
{
    bool OnSafeMsgButtonClicked (juce::String id, int button) override
    {
        answers.add (id + " " + juce::String (button));
        return allowClose;
    }

    bool OnDialogClose (juce::String id) override
    {
        answers.add (id + " closed");
        return allowClose;
    }

    bool allowClose = true;
    juce::StringArray answers;
};

enum class BoxForm { message, yesNo, yesNoCancel, getText, list };

struct KeyCase
{
    const char* name;
    BoxForm form;
    KeySym key;
    bool allowClose;
    const char* answer;  // empty: none
    bool staysOpen;
};

void PrintTo (const KeyCase& c, std::ostream* os)  { *os << c.name; }

class DialogKeys : public DialogWindow, public ::testing::WithParamInterface<KeyCase>
{
};
}

TEST_P (DialogKeys, AKeyPressedOnTheKeyboardAnswersTheBox)
{
    const auto& c = GetParam();
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (display, &event, &error, &major, &minor));

    AnsweringClient client;
    client.allowClose = c.allowClose;
    SafeMsgDialog box (&client, window.get());
    const juce::String message ("Press a key.");

    switch (c.form)
    {
        case BoxForm::message:     box.showMessageBox ("id", SafeMsgDialog::InfoIcon, "T", message, {}, {}); break;
        case BoxForm::yesNo:       box.showYesNoBox ("id", SafeMsgDialog::QuestionIcon, "T", message, {}, {}, {}); break;
        case BoxForm::yesNoCancel: box.showYesNoCancelBox ("id", SafeMsgDialog::QuestionIcon, "T", message, {}, {}, {}, {}); break;
        case BoxForm::getText:     box.showGetTextBox ("id", SafeMsgDialog::NoIcon, "T", message, "name", {}, {}); break;
        case BoxForm::list:        box.showListChoice ("id", SafeMsgDialog::NoIcon, "T", message, { "a", "b", "c" }, {}, {}); break;
    }

    ASSERT_TRUE (box.isOpen());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getDefaultFocus() != nullptr && box.getDefaultFocus()->hasKeyboardFocus (false); }, 3000))
        << "the box's first focus takes the keyboard";

    press (c.key);

    if (juce::String (c.answer).isEmpty())
        pumpMessages (300);
    else
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! client.answers.isEmpty(); }, 3000)) << "no answer arrived";

    pumpMessages (50);
    EXPECT_EQ (client.answers.joinIntoString (", "), juce::String (c.answer));
    EXPECT_EQ (box.isOpen(), c.staysOpen);
}

TEST_F (DialogWindow, TheKeyboardFocusReturnsToItsPriorOwnerWhenTheBoxCloses)
{
    juce::TextEditor owner ("owner");
    owner.setBounds (20, 20, 200, 24);
    window->addAndMakeVisible (owner);
    owner.grabKeyboardFocus();
    ASSERT_TRUE (owner.hasKeyboardFocus (false));

    AnsweringClient client;
    SafeMsgDialog box (&client, window.get());
    box.showYesNoBox ("id", SafeMsgDialog::QuestionIcon, "T", "Leave?", {}, {}, {});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getDefaultFocus() != nullptr && box.getDefaultFocus()->hasKeyboardFocus (false); }, 3000));

    press (XK_n);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isOpen(); }, 3000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return owner.hasKeyboardFocus (false); }, 3000));
}

INSTANTIATE_TEST_SUITE_P (Keys, DialogKeys, ::testing::Values (
    KeyCase { "Y answers yes", BoxForm::yesNo, XK_y, true, "id 3", false },
    KeyCase { "N answers no", BoxForm::yesNo, XK_n, true, "id 2", false },
    KeyCase { "Y answers yes beside cancel", BoxForm::yesNoCancel, XK_y, true, "id 3", false },
    KeyCase { "C answers cancel", BoxForm::yesNoCancel, XK_c, true, "id 0", false },
    KeyCase { "O answers a message", BoxForm::message, XK_o, true, "id 1", false },
    KeyCase { "Y is no key of a message", BoxForm::message, XK_y, true, "", true },
    KeyCase { "Return answers OK from the text field", BoxForm::getText, XK_Return, true, "id 1", false },
    KeyCase { "Return answers OK from the list", BoxForm::list, XK_Return, true, "id 1", false },
    KeyCase { "Escape asks to close a question", BoxForm::yesNoCancel, XK_Escape, true, "id closed", false },
    KeyCase { "Escape asks to close the text field", BoxForm::getText, XK_Escape, true, "id closed", false },
    KeyCase { "Escape refused keeps the box open", BoxForm::yesNo, XK_Escape, false, "id closed", true },
    KeyCase { "an answer refused keeps the box open", BoxForm::yesNo, XK_y, false, "id 3", true }), CaseName());

namespace
{
/** An instance's main interface with its rack as the window, as the plug-in's editor shows it. */
class LiveInterface : public DialogWindow
{
protected:
    std::unique_ptr<juce::Component> makeWindow() override
    {
        rack = std::make_unique<CabinetMgr> (&objects, false);
        auto made = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        mainInterface = made.get();
        return made;
    }

    void afterWindowGone() override
    {
        // The instance deletes its rack after its interface.
        mainInterface = nullptr;
        rack.reset();
        ZephrinWeb::deleteInstance();
    }

    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    ZephrinInterface* mainInterface = nullptr;
};

struct LiveBoxCase
{
    const char* name;
    bool onRack;
    bool question;
    KeySym key;
    bool unlearned;
};

void PrintTo (const LiveBoxCase& c, std::ostream* os)  { *os << c.name; }

class LiveInterfaceKeys : public LiveInterface, public ::testing::WithParamInterface<LiveBoxCase>
{
};
}

TEST_P (LiveInterfaceKeys, AKeyAnswersTheBoxThatDoMsgBoxShowsAndItsOwnerActs)
{
    const auto& c = GetParam();
    ASSERT_EQ (objects.mainInterface, mainInterface);
    ASSERT_EQ (mainInterface->GetCabinetMgr(), rack.get());

    TestControl control (&objects, "level", "Level");
    auto& mappings = *rack->controlMappingManager;
    mappings.MapToPerformanceControl (&control, "PerformKnob1");
    ASSERT_GE (mappings.MappedToPerformanceControlIndex (&control), 0);

    const juce::String title ("Are You Sure?"), message ("All controls will be unlearned.");

    if (c.onRack)
        rack->DoMsgBox (UNLEARN_ALL_DIALOG_ID, title, message, SafeMsgDialog::QuestionIcon, c.question);
    else
        mainInterface->DoMsgBox (UNLEARN_ALL_DIALOG_ID, title, message, SafeMsgDialog::QuestionIcon, c.question, {});

    auto& box = c.onRack ? *rack->messageDialog : *mainInterface->messageDialog;
    ASSERT_TRUE (box.isOpen());
    EXPECT_EQ (box.getFrame()->getTopLevelComponent(), mainInterface) << "inside the plug-in window";
    EXPECT_TRUE (box.getFrame()->isShowing());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getDefaultFocus() != nullptr && box.getDefaultFocus()->hasKeyboardFocus (false); }, 3000))
        << "the box takes the keyboard";

    press (c.key);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box.isOpen(); }, 3000)) << "the answer closes the box";
    EXPECT_EQ (mappings.MappedToPerformanceControlIndex (&control) < 0, c.unlearned);

    mappings.UnlearnPerformanceMappings (&control);
}

INSTANTIATE_TEST_SUITE_P (Answers, LiveInterfaceKeys, ::testing::Values (
    LiveBoxCase { "Y on the interface's question unlearns every control", false, true, XK_y, true },
    LiveBoxCase { "N on the interface's question keeps the controls", false, true, XK_n, false },
    LiveBoxCase { "Escape on the interface's question keeps the controls", false, true, XK_Escape, false },
    LiveBoxCase { "O closes the interface's message", false, false, XK_o, false },
    LiveBoxCase { "Y answers the rack's own question", true, true, XK_y, false },
    LiveBoxCase { "O closes the rack's message", true, false, XK_o, false }), CaseName());
