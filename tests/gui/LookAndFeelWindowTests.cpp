/*
 * Puts a real ZephrinInterface window on an X display and checks how colour swatches, the colour
 * picker, repaints, focus outlines, title bars and carets behave there. The base fixture builds
 * the window and hands it mouse events at its peer, so JUCE does its own hit testing; the derived
 * one adds a swatch nested in a holder. Effects arrive through the message loop, so a test acts,
 * pumps messages or waits for a condition, and only then compares state, pixels or counts. The
 * look and feel and SVNCache::svnc are shared globals, which teardown deletes after the interface.
 */
#include "interface/ZephrinInterface.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/ColorCircle.h"
#include "ui/foundation/PopupColorPicker.h"
#include "ui/foundation/QuietCaret.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
// Adds up callbacks and never resets itself, so a test with several rounds must set count back to
// zero. JUCE delivers sendChangeMessage from the message loop, so messages are pumped before count
// is read.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
    int count = 0;
};

// Counts the paint calls and still draws as the base class does, so hovering and borders behave as
// in a plain ColorSquare.
struct PaintCountingSquare : public ColorSquare
{
    PaintCountingSquare() : ColorSquare (juce::Colours::blue, juce::Colours::white) {}
    void paint (juce::Graphics& g) override  { ++paints; ColorSquare::paint (g); }
    int paints = 0;
};

/** A main interface on the virtual screen, with mouse events sent through its window. */
class OnScreenInterface : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // JUCE installs its tolerant X error handler only in standalone programs; without a window
        // manager some window hints name atoms that do not exist, which Xlib's default makes fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        // The error handler is set before this point because addToDesktop, below, creates the X
        // window whose errors it has to swallow.
        iface = std::make_unique<ZephrinInterface> (nullptr, "2.7.0", nullptr, juce::StringArray());
        iface->setBounds (50, 50, 800, 600);
        iface->addToDesktop (0);
        iface->setVisible (true);
        // Mouse events need the peer, so a test body runs only once the window has one and is
        // showing. A failed ASSERT in SetUp makes googletest skip the body, but TearDown still
        // runs.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return iface->isShowing() && iface->getPeer() != nullptr; }));
        pumpMessages (50);
    }

    void TearDown() override
    {
        // The interface goes first, so none of its components is left when the shared look and
        // feel is deleted.
        iface.reset();
        ZephrinLookAndFeel::deleteInstance();
        delete SVNCache::svnc;
        TempFoldersTest::TearDown();
    }

    // The point is in the interface's coordinates, which are also the peer's, since the interface
    // itself is the desktop window. An event with no button held is a move, or a release if the
    // one before it was a press.
    void send (juce::Point<int> at, bool pressed)
    {
        auto* peer = iface->getPeer();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    /** Moves there, presses and releases; at is in c's coordinates. */
    void click (juce::Component& c, juce::Point<int> at)
    {
        // getLocalPoint follows the whole parent chain, transforms included, so c may be nested or
        // zoomed. The first event brings the pointer to the spot before the button goes down.
        const auto p = iface->getLocalPoint (&c, at);
        send (p, false);
        send (p, true);
        send (p, false);
        pumpMessages (30);
    }

    // Only queues up the hover change: unlike click, it does not pump messages, so the caller has
    // to.
    void moveTo (juce::Component& c, juce::Point<int> at)
    {
        send (iface->getLocalPoint (&c, at), false);
    }

    // Declared before iface so that it is destroyed after it: JUCE has to stay initialised for as
    // long as any component exists.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<ZephrinInterface> iface;
};

/** The swatch inside a holder, so the picker has to find the interface above it. */
class SwatchOnScreen : public OnScreenInterface
{
protected:
    void SetUp() override
    {
        OnScreenInterface::SetUp();
        holder.setBounds (80, 40, 400, 300);
        iface->addAndMakeVisible (holder);
        swatch = std::make_unique<ColorSquare> (juce::Colour (0xff102030), juce::Colours::white);
        swatch->setBounds (20, 10, 20, 20);
        holder.addAndMakeVisible (*swatch);
        swatch->addChangeListener (&changes);
        pumpMessages (30);
    }

    void TearDown() override
    {
        // The swatch goes while the interface and the change counter still exist, because its
        // picker may still be a child of the interface. After a test that has already deleted it,
        // this does nothing.
        swatch.reset();
        OnScreenInterface::TearDown();
    }

    // The picker is a member of the swatch and has a parent only while open. The swatch must still
    // exist when this is called.
    bool pickerShown() const  { return swatch->picker.getParentComponent() != nullptr; }

    juce::Component holder;
    std::unique_ptr<ColorSquare> swatch;
    ChangeCounter changes;
};
}

//==============================================================================
TEST_F (SwatchOnScreen, ThePickerOpensUnderTheSwatchAsTheInterfacesTopmostChild)
{
    click (*swatch, { 5, 5 });

    ASSERT_TRUE (pickerShown());
    EXPECT_EQ (swatch->picker.getParentComponent(), iface.get());
    // JUCE draws children in list order, so the last one is on top.
    EXPECT_EQ (iface->getChildren().getLast(), &swatch->picker);
    // The holder is at (80, 40) and the swatch at (20, 10) in it, 20 high: x = 80 + 20 = 100, y =
    // 40 + 10 + 20 = 70.
    EXPECT_EQ (swatch->picker.getPosition(), juce::Point<int> (100, 70)) << "below the swatch's bottom-left corner";
    EXPECT_EQ (swatch->picker.getWidth(), 351);
}

TEST_F (SwatchOnScreen, AZoomedSwatchOpensThePickerUnderItsOnScreenCorner)
{
    // The scale is about the interface's origin, so it doubles the holder's position as well as
    // its contents. The click at (5, 5) then lands at ((80 + 20 + 5) * 2, (40 + 10 + 5) * 2) =
    // (210, 110).
    holder.setTransform (juce::AffineTransform::scale (2.0f));
    pumpMessages (30);
    click (*swatch, { 5, 5 });

    ASSERT_TRUE (pickerShown());
    const auto corner = iface->getLocalPoint (swatch.get(), juce::Point<int> (0, 20));
    EXPECT_EQ (swatch->picker.getPosition(), corner);
    EXPECT_EQ (corner, juce::Point<int> (80 * 2 + 40, 40 * 2 + 60));
}

TEST_F (SwatchOnScreen, AnOpaquePalettePixelSetsTheColourClosesAndNotifiesOnce)
{
    click (*swatch, { 5, 5 });
    ASSERT_TRUE (pickerShown());
    // Read before the click, from the same point that is clicked: the palette's pixels and the
    // picker's coordinates coincide here. The alpha check below makes sure this is a pixel that
    // can be picked, as a transparent one leaves the colour alone.
    const auto expected = swatch->picker.palette.getPixelAt (20, 10);
    ASSERT_EQ (expected.getAlpha(), 255);

    click (swatch->picker, { 20, 10 });
    pumpMessages (100);

    EXPECT_FALSE (pickerShown());
    EXPECT_EQ (swatch->colour, expected);
    EXPECT_FALSE (swatch->random);
    EXPECT_EQ (changes.count, 1);
}

TEST_F (SwatchOnScreen, ATransparentPixelOrAPressElsewhereClosesAndKeepsTheColour)
{
    struct Case { const char* name; bool onPicker; juce::Point<int> at; };
    // The first two points are in the picker's coordinates, the last in the interface's. The
    // picker opens at x = 100 and is 351 wide, so it ends at 451 and x = 700 is well clear of it.
    const Case cases[] { { "dark ground", true, { 7, 10 } }, { "button corner", true, { 40, 123 } },
                         { "elsewhere", false, { 700, 550 } } };

    for (auto& c : cases)
    {
        changes.count = 0;
        click (*swatch, { 5, 5 });
        ASSERT_TRUE (pickerShown()) << c.name;

        if (c.onPicker)
            click (swatch->picker, c.at);
        else
            click (*iface, c.at);

        pumpMessages (100);
        EXPECT_FALSE (pickerShown()) << c.name;
        EXPECT_EQ (swatch->colour, juce::Colour (0xff102030)) << c.name;
        // Closing notifies once even though the colour is unchanged, so a listener cannot take a
        // change message as proof of a new colour.
        EXPECT_EQ (changes.count, 1) << c.name;
    }
}

TEST_F (SwatchOnScreen, RandomClosesAndShowsTheCheckerboard)
{
    click (*swatch, { 5, 5 });
    ASSERT_TRUE (pickerShown());
    click (swatch->picker.randomButton, { 30, 9 });
    pumpMessages (100);

    EXPECT_FALSE (pickerShown());
    EXPECT_TRUE (swatch->random);
    // Random is a flag beside the colour, not a replacement for it: the earlier colour is kept.
    EXPECT_EQ (swatch->colour, juce::Colour (0xff102030));
    EXPECT_EQ (changes.count, 1);

    // Without a border, the pixels sampled near the edge show the checkerboard itself: a white
    // cell at x = 2 and a black one at x = 7.
    swatch->borderThickness = 0;
    const auto image = swatch->createComponentSnapshot (swatch->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (7, 2).getARGB(), 0xff000000u);
}

TEST_F (SwatchOnScreen, ASwatchDeletedWithItsPickerOpenLeavesTheMouseAlone)
{
    // The interface has children of its own (toolbar, rack, side panel): compare with them.
    const auto childrenBefore = iface->getChildren();
    click (*swatch, { 5, 5 });
    ASSERT_TRUE (pickerShown());
    ASSERT_EQ (iface->getNumChildComponents(), childrenBefore.size() + 1);

    swatch.reset();
    EXPECT_GE (iface->getIndexOfChildComponent (&holder), 0);

    send ({ 300, 300 }, false);
    send ({ 300, 300 }, true);
    send ({ 300, 300 }, false);
    pumpMessages (50);
    EXPECT_EQ (iface->getChildren(), childrenBefore) << "the picker went with its swatch; the rest is left";
}

TEST_F (OnScreenInterface, WithoutABorderEnteringAndLeavingRepaintsNothing)
{
    // The round with a border of 2 is the control: it proves that a hover does reach the square
    // and that its paints are counted, without which zero paints at border 0 would mean nothing.
    for (const int border : { 0, 2 })
    {
        // The witness beside the square is never hovered: when it paints, something outside the
        // test (another window on the screen) repainted the window, and the round is taken again.
        PaintCountingSquare square, witness;
        square.borderThickness = border;
        witness.borderThickness = border;
        square.setBounds (100, 100, 30, 30);
        witness.setBounds (140, 100, 30, 30);
        iface->addAndMakeVisible (square);
        iface->addAndMakeVisible (witness);
        // Parks the pointer away from both squares, so that the first move onto the square is a
        // real enter.
        moveTo (*iface, { 10, 10 });

        // The paint that shows the new squares may come late on a busy machine: count from after it.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return square.paints > 0 && witness.paints > 0; }));
        pumpMessages (150);

        for (int round = 0; round < 3; ++round)
        {
            square.paints = 0;
            witness.paints = 0;
            moveTo (square, { 10, 10 });
            pumpMessages (150);
            moveTo (*iface, { 10, 10 });
            pumpMessages (150);

            // The counts of the last round taken are the ones judged below. If all three rounds
            // were disturbed, the witness check fails for border 0 instead of blaming the square.
            if (witness.paints == 0)
                break;
        }

        if (border == 0)
        {
            EXPECT_EQ (witness.paints, 0) << "the window was repainted from outside in every round";
            EXPECT_EQ (square.paints, 0);
        }
        else
        {
            EXPECT_GT (square.paints, 0) << "the border shows the hover";
        }

        iface->removeChildComponent (&witness);
        iface->removeChildComponent (&square);
    }
}

//==============================================================================
TEST_F (OnScreenInterface, KeyboardFocusChangesTheOutlinesOfButtonsAndTabsOnly)
{
    auto* lnf = ZephrinLookAndFeel::zlf;
    juce::TextButton button ("OK");
    button.setBounds (20, 100, 80, 30);
    button.setWantsKeyboardFocus (true);
    iface->addAndMakeVisible (button);
    // The grab sits inside the condition so that it is tried again on each evaluation, as a window
    // may not be able to take the focus at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { button.grabKeyboardFocus(); return button.hasKeyboardFocus (true); }));

    struct Case { bool highlighted; juce::uint32 outline; };
    for (auto& c : { Case { false, 0xfffee600 }, Case { true, 0xff000000 } })
    {
        // Drawn straight into a cleared image, so the highlight is set by the argument and not by
        // the pointer. The pixel at (0, 15) is on the left edge, halfway down, where the outline
        // runs.
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        juce::Graphics g (image);
        lnf->drawButtonBackground (g, button, {}, c.highlighted, false);
        EXPECT_EQ (image.getPixelAt (0, 15).getARGB(), c.outline) << "highlighted " << c.highlighted;
    }

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("One", juce::Colours::grey, -1);
    bar.addTab ("Two", juce::Colours::grey, -1);
    bar.addTab ("Three", juce::Colours::grey, -1);
    bar.setBounds (20, 200, 300, 30);
    iface->addAndMakeVisible (bar);
    auto* tab = bar.getTabButton (1);
    auto owned = std::make_unique<juce::TextEditor>();
    owned->setSize (20, 20);
    auto* child = owned.get();
    tab->setExtraComponent (owned.release(), juce::TabBarButton::afterText);  // the tab owns it
    pumpMessages (30);

    auto outlineOf = [&] (bool over)
    {
        juce::Image image (juce::Image::ARGB, tab->getWidth(), tab->getHeight(), true);
        juce::Graphics g (image);
        lnf->drawTabButton (*tab, g, over, false);
        // The middle of the bottom row, where the tab's outline is sampled.
        return image.getPixelAt (tab->getWidth() / 2, tab->getHeight() - 1).getARGB();
    };

    ASSERT_TRUE (pumpMessagesUntil ([&] { child->grabKeyboardFocus(); return child->hasKeyboardFocus (false); }));
    EXPECT_EQ (outlineOf (false), 0xff555555u) << "a focused child does not focus the tab";

    // JUCE's tab buttons do not accept keyboard focus by default, so without this the grab below
    // would never succeed.
    tab->setWantsKeyboardFocus (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { tab->grabKeyboardFocus(); return tab->hasKeyboardFocus (false); }));
    EXPECT_EQ (outlineOf (false), 0xff808080u);
    EXPECT_EQ (outlineOf (true), 0xff000000u);
}

TEST_F (OnScreenInterface, AWindowOnScreenHasOnlyGoAwayAndTheTitleBarOfItsState)
{
    juce::DocumentWindow window ("Zephrin window", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    window.setBounds (100, 100, 400, 200);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }));
    pumpMessages (200);

    juce::StringArray buttons;
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr && child->isVisible())
            buttons.add (child->getName());
    EXPECT_EQ (buttons.joinIntoString (","), "Go Away");

    const auto bar = window.getTitleBarArea();
    const auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    // Taken 4 pixels in from the left of the title bar, at mid height. Whether the window becomes
    // active depends on the display, so the expected colour follows the state it is actually in.
    const auto colour = shot.getPixelAt (bar.getX() + 4, bar.getCentreY()).getARGB();
    EXPECT_EQ (colour, window.isActiveWindow() ? 0xfffee600u : 0xffbda800u) << "active " << window.isActiveWindow();

    juce::PNGImageFormat png;
    const auto file = testArtefactsFolder().getChildFile ("look-and-feel-window.png");
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    png.writeImageToStream (shot, out);
}

TEST_F (OnScreenInterface, APickInARealPopupMenuIsReadableAfterTheMenuReturns)
{
    auto owned = std::make_unique<PopupColorPicker> (true);
    // Takes its reference before owned is moved from. The menu then shares the object, and this
    // reference keeps the picker readable once the menu has dropped its own.
    const juce::ReferenceCountedObjectPtr<PopupColorPicker> popup (owned.get());  // outlives the menu
    juce::PopupMenu menu;
    menu.addCustomItem (1, std::move (owned));

    // A menu closes itself when none of the program's windows has the focus.
    iface->setWantsKeyboardFocus (true);
    iface->toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return iface->getPeer()->isFocused(); }));

    bool returned = false;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (iface.get()),
                        [&returned] (int) { returned = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&popup] { return popup->picker.isShowing(); }));

    const auto expected = popup->picker.palette.getPixelAt (20, 10);
    ASSERT_EQ (expected.getAlpha(), 255);
    ASSERT_NE (popup->picker.chosenColour, expected) << "the pick must change the colour";
    // The menu is a desktop window with its own peer, so the fixture's click, which goes through
    // the interface's peer, cannot reach it. The point is converted to that window instead.
    auto* window = popup->picker.getTopLevelComponent();
    ASSERT_NE (window->getPeer(), nullptr);
    const auto at = window->getLocalPoint (&popup->picker, juce::Point<int> (20, 10)).toFloat();

    for (auto pressed : { false, true, false })
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                             pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());

    pumpMessages (50);

    // The pick need not close the menu by itself; dismissing it makes the callback run either way,
    // so the colour is read after the menu has returned.
    if (! returned)
        juce::PopupMenu::dismissAllActiveMenus();

    ASSERT_TRUE (pumpMessagesUntil ([&returned] { return returned; }));
    EXPECT_EQ (popup->picker.chosenColour, expected);
    EXPECT_FALSE (popup->picker.random);
}

// An unfocused caret used to keep its 380 ms blink running in every editor, shown or hidden,
// waking an idle program; now it blinks only while its editor holds the focus.
TEST_F (OnScreenInterface, ACaretBlinksOnlyWhileItsEditorHasTheFocus)
{
    juce::TextEditor editor;
    editor.setBounds (20, 20, 200, 24);
    iface->addAndMakeVisible (editor);
    editor.setText ("some text");
    pumpMessages (20);

    const auto caretOf = [] (juce::Component& c)
    {
        QuietCaret* found = nullptr;
        // A std::function because the lambda calls itself to search the tree at any depth; it
        // captures walk by reference, so walk must be declared with its full type.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* caret = dynamic_cast<QuietCaret*> (child))
                    found = caret;

                walk (*child);
            }
        };
        walk (c);
        return found;
    };

    auto* caret = caretOf (editor);
    ASSERT_NE (caret, nullptr) << "the look and feel's caret";
    EXPECT_FALSE (caret->IsBlinking()) << "unfocused";

    ASSERT_TRUE (pumpMessagesUntil ([&] { editor.grabKeyboardFocus(); return editor.hasKeyboardFocus (false); }));
    // Looked up afresh after each focus change, so the test does not rely on the editor keeping
    // the same caret object.
    caret = caretOf (editor);
    ASSERT_NE (caret, nullptr);
    EXPECT_TRUE (caret->IsBlinking()) << "focused";

    // Waits only for the editor to lose the focus; which component receives it does not matter.
    ASSERT_TRUE (pumpMessagesUntil ([&] { iface->grabKeyboardFocus(); return ! editor.hasKeyboardFocus (false); }));
    EXPECT_FALSE (caretOf (editor)->IsBlinking()) << "the focus gone";
    iface->removeChildComponent (&editor);
}
