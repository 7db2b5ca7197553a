/*
 * Checks the bubble that shows a control's value beside it and lets the user type a new one. The
 * fixture puts one control in a module on a rack, and the tests open its bubble through the rack
 * or the tooltip manager. The timing tests hand the timers concerned to a TestTimerClock and step
 * it forward, so their bounds are in that clock's milliseconds. The editing tests follow typed
 * text from the label's editor to the module, the control and the undo manager. Those that need
 * real keyboard focus first put the rack on a window and feed mouse or key events to its peer.
 */
#include "unit/RackFixture.h"
#include "unit/TestControl.h"

#include "rack/ZephrinToolTip.h"
#include "rack/ZephrinToolTipManager.h"
#include "support/MessageLoop.h"
#include "support/TestTimerClock.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef KeyPress // an X event number of that name would hide JUCE's class

#include <cmath>

namespace
{
/** A module whose code takes typed values as they are. */
class EditingModule : public Module
{
public:
    explicit EditingModule (ZephrinObjects* objects) : Module (objects, 200, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }

    // Keeps the text beside the number already read from it, so a test can tell an edit that never
    // arrived from one that arrived with an unchanged value.
    void EditWidgetValue (ZephrinComponent& widget, double value, const juce::String& text) override
    {
        typed.add (text);
        widget.SetComponentValue (value, true, true);
    }

    // One entry for each edit that reached the module, in order; an empty list means none did, and
    // the window tests wait on that.
    juce::StringArray typed;
};

class ValueBubbles : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        auto* cabinet = addCabinet();
        // The fixture gives up ownership here and keeps a plain pointer that it never deletes.
        module = std::make_unique<EditingModule> (&objects).release();
        cabinet->Add (module, { 0, 0 }, true);
        // The control stays the fixture's own: addAndMakeVisible makes it a child without taking
        // ownership.
        control = std::make_unique<TipControl> (&objects, "level", "Level");
        module->addAndMakeVisible (*control);
        module->AddZephrinComponent (control.get());
    }

    void TearDown() override
    {
        // Bubbles go first, while the control they were opened for still exists; the control goes
        // next, before the rack that shows it.
        rack->toolTipManager->RemoveAll();
        control.reset();
        RackTest::TearDown();
    }

    ZephrinToolTipManager& tips()  { return *rack->toolTipManager; }

    // The first bubble in the manager's list, or null when there is none. It is looked up on each
    // call, so a bubble that was deleted or replaced is not held on to.
    ZephrinToolTip* tip()  { return tips().tips.isEmpty() ? nullptr : tips().tips.getFirst(); }

    // Empty both when no bubble is open and when an open one has no text yet, so waiting for text
    // covers both.
    juce::String shownText()  { return tip() != nullptr ? tip()->bubbleText.getText() : juce::String(); }

    /** The open bubble's poll, fade and close timers, on the clock. */
    void watchTip (TestTimerClock& clock)
    {
        // Needs an open bubble: the timer ids are read from it without a null check.
        clock.watch (*tip(), { tip()->updateTimerId, tip()->closeTimerId, tip()->idleTimerId });
    }

    /** Puts the rack on a window of its own, so that keyboard focus is real. */
    void showOnWindow()
    {
        auto* top = control->getTopLevelComponent();

        // A size the test has already chosen is kept if it is wide enough.
        if (top->getWidth() < 400)
            top->setBounds (40, 40, 800, 500);

        // Without a window manager some window hints name missing atoms, which Xlib would make fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        top->addToDesktop (0);
        top->setVisible (true);
        // A failed assertion returns from this helper only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE (pumpMessagesUntil ([top] { return top->isShowing(); }));
    }

    /** Milliseconds until the condition holds, or -1. */
    static int msUntil (std::function<bool()> condition, int timeoutMs = 3000)
    {
        // The counter is unsigned 32-bit, so the difference holds across a wrap: from 4294967290
        // to 10 is 16 ms.
        const auto start = juce::Time::getMillisecondCounter();
        return pumpMessagesUntil (condition, timeoutMs) ? (int) (juce::Time::getMillisecondCounter() - start) : -1;
    }

    EditingModule* module = nullptr;
    std::unique_ptr<TipControl> control;
};
}

TEST_F (ValueBubbles, TextAppearsWithin100MsWithTheDisplayNameAboveTheValue)
{
    control->value = 0.25;
    rack->ShowPopupTip (control.get(), false, false);
    TestTimerClock clock;
    watchTip (clock);

    const auto shownAfter = clock.advanceUntil ([this] { return shownText().isNotEmpty(); }, 1000);
    // The lower bound turns away a negative result, which the upper bound alone would let pass.
    EXPECT_GE (shownAfter, 0);
    EXPECT_LE (shownAfter, 100);
    EXPECT_EQ (shownText(), juce::String ("Level \n0.25"));
    EXPECT_TRUE (tip()->isVisible());
}

TEST_F (ValueBubbles, FadesBetween350And450MsAfterTheLastChangeAndClosesAfterwards)
{
    rack->ShowPopupTip (control.get(), false, false);
    TestTimerClock clock;
    watchTip (clock);

    // Five changes 60 ms apart take 300 ms, and each gap is far below the 350 ms at which a fade
    // may begin.
    for (int i = 0; i < 5; ++i)
    {
        control->value = 0.1 * i;
        clock.advance (60);
    }

    control->value = 0.9;
    // Taken before the clock moves on, so the time the bubble needs to notice the change counts
    // towards the 350 to 450 ms.
    const auto lastChange = clock.now();
    ASSERT_GE (clock.advanceUntil ([this] { return shownText().endsWith ("0.90"); }, 1000), 0);
    ASSERT_GE (clock.advanceUntil ([this] { return ! tip()->isVisible(); }, 1000), 0);
    EXPECT_GE (clock.now() - lastChange, 350);
    EXPECT_LE (clock.now() - lastChange, 450);

    EXPECT_EQ (clock.advanceUntil ([this] { return ! tip()->monitoring; }, 1000), ZephrinToolTip::fadeMs);
}

TEST_F (ValueBubbles, BubbleWhileTheMouseIsDownStaysUntilTheRelease)
{
    rack->ShowPopupTip (control.get(), true, false);
    TestTimerClock clock;
    watchTip (clock);
    // Well past the 450 ms by which a bubble that is not held would have faded.
    clock.advance (800);
    EXPECT_TRUE (tip()->isVisible());
    EXPECT_TRUE (tip()->monitoring);

    // The release is handed straight to the bubble, so no real button has to be down.
    tip()->mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                      control.get(), control.get(), juce::Time(), {}, juce::Time(), 1, false });
    const auto fadedAfter = clock.advanceUntil ([this] { return ! tip()->isVisible(); }, 1000);
    EXPECT_GE (fadedAfter, ZephrinToolTip::idleMs);
    EXPECT_LE (fadedAfter, 450);
}

TEST_F (ValueBubbles, SuspendedTipsOpenNothing)
{
    tips().suspendTips = true;
    rack->ShowPopupTip (control.get(), false, false);
    EXPECT_EQ (tip(), nullptr);
}

TEST_F (ValueBubbles, HousekeepingDeletesClosedBubblesAndKeepsOpenOnes)
{
    rack->ShowPopupTip (control.get(), true, false);
    tips().timerCallback (ZephrinToolTipManager::housekeepingTimerId);
    EXPECT_EQ (tips().tips.size(), 1);

    tip()->SetMonitoring (false, false, false);
    // Taken before the second pass, after which tip() finds nothing. It turns null only when the
    // bubble is deleted, not when it merely leaves the list.
    juce::WeakReference<ZephrinToolTip> closed (tip());
    tips().timerCallback (ZephrinToolTipManager::housekeepingTimerId);
    EXPECT_EQ (tips().tips.size(), 0);
    EXPECT_EQ (closed.get(), nullptr);
}

TEST_F (ValueBubbles, TypedValueIsOneUndoStepAndTheBubbleReopensWithIt)
{
    tips().EditTip (control.get());
    ASSERT_NE (tip(), nullptr);
    ASSERT_TRUE (tip()->editing);
    auto* editor = tip()->editLabel->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), juce::String ("0.50"));

    editor->setText ("0.75 volts");
    // False keeps the typed text; true would discard it as Escape does.
    tip()->editLabel->hideEditor (false);

    // The module gets the whole text, unit included, while the control gets the number 0.75.
    EXPECT_EQ (module->typed, juce::StringArray ("0.75 volts"));
    EXPECT_EQ (control->value, 0.75);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Edit Level"));
    EXPECT_TRUE (tip()->monitoring);
    EXPECT_TRUE (tip()->closeOnMouseMove);
    EXPECT_GE (msUntil ([this] { return shownText().endsWith ("0.75"); }), 0);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (control->value, 0.5);
}

TEST_F (ValueBubbles, SameTextOrEscapeChangesNothing)
{
    // The first round leaves the editor's text as it opened and accepts it; the second types 0.9
    // and discards it.
    for (const bool discard : { false, true })
    {
        tips().EditTip (control.get());
        auto* editor = tip()->editLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);

        if (discard)
            editor->setText ("0.9");

        tip()->editLabel->hideEditor (discard);
        EXPECT_TRUE (module->typed.isEmpty()) << (discard ? "escape" : "same text");
        EXPECT_EQ (control->value, 0.5);
    }
}

TEST_F (ValueBubbles, HoverBubbleOpensAfter700MsAtRestAndClosesOnATwoPixelMove)
{
    juce::Desktop::setMousePosition ({ 300, 300 });
    pumpMessages (50);
    rack->PrepareForNewTip (control.get());
    TestTimerClock clock;
    // Only the manager's hover timer can be watched yet; the bubble's own timers join once it has
    // opened.
    clock.watch (tips(), { ZephrinToolTipManager::hoverTimerId });

    EXPECT_EQ (clock.advanceUntil ([this] { return tip() != nullptr; }, 1000), 700);
    ASSERT_NE (tip(), nullptr);
    EXPECT_TRUE (tip()->closeOnMouseMove);
    watchTip (clock);
    ASSERT_GE (clock.advanceUntil ([this] { return shownText().isNotEmpty(); }, 1000), 0);

    clock.advance (300);
    EXPECT_TRUE (tip()->isVisible()) << "still while the mouse rests";

    juce::Desktop::setMousePosition ({ 302, 300 });
    EXPECT_GE (clock.advanceUntil ([this] { return ! tip()->isVisible(); }, 1000), 0);
}

TEST_F (ValueBubbles, WithoutJavaJucesNumberReadingTakesTheText)
{
    EXPECT_EQ (ZephrinToolTip::ParseValue ("2.5 volts"), 2.5);
    EXPECT_EQ (ZephrinToolTip::ParseValue ("volts"), 0.0);
    EXPECT_TRUE (std::isinf (ZephrinToolTip::ParseValue ("inf"))) << "a word JUCE reads as a number";
}

TEST_F (ValueBubbles, AClickElsewhereAppliesTheTypedValue)
{
    // The rack on a window, so that the edit field holds the keyboard focus and a click moves it.
    auto* top = control->getTopLevelComponent();
    juce::TextButton elsewhere ("elsewhere");
    // Without this the click would not move the focus to the button, and the editor would not lose
    // it.
    elsewhere.setWantsKeyboardFocus (true);
    top->addAndMakeVisible (elsewhere);
    top->setBounds (40, 40, 800, 500);
    // In a window of 800 by 500 the button starts at 680, 440, so the click lands on its centre at
    // 730, 460.
    elsewhere.setBounds (top->getWidth() - 120, top->getHeight() - 60, 100, 40);
    ASSERT_NO_FATAL_FAILURE (showOnWindow());

    tips().EditTip (control.get());
    ASSERT_NE (tip(), nullptr);
    auto* editor = tip()->editLabel->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The focus is asked for again on each poll, since the window may not be able to take it at
    // first.
    ASSERT_TRUE (pumpMessagesUntil ([editor] { editor->grabKeyboardFocus(); return editor->hasKeyboardFocus (false); }));
    editor->setText ("0.25");

    auto* peer = top->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = elsewhere.getBounds().getCentre().toFloat();
    const auto now = juce::Time::currentTimeMillis();
    // The peer is told which buttons are down: the left one makes this a press, and none in the
    // next call, 50 ms later, makes the release.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 50);

    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! module->typed.isEmpty(); }, 2000));
    EXPECT_EQ (module->typed, juce::StringArray ("0.25"));
    EXPECT_EQ (control->value, 0.25);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Edit Level"));

    rack->toolTipManager->RemoveAll();
    top->removeFromDesktop();
}

TEST_F (ValueBubbles, EditValueChosenWhileTheBubbleFadesKeepsTheEditorAndItsKeys)
{
    auto* top = control->getTopLevelComponent();
    ASSERT_NO_FATAL_FAILURE (showOnWindow());

    // The bubble of a value change fades after its idle time, on the real clock.
    rack->ShowPopupTip (control.get(), false, false);
    ASSERT_NE (tip(), nullptr);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Stops in the middle of the fade, the moment at which the edit has to win over the closing
    // bubble.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return animator.isAnimating (tip()); }, 5000)) << "the bubble never fades";

    tips().EditTip (control.get());
    // Waits until no animation is left, so the checks below see what the fade would have done to
    // the editor.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! animator.isAnimating(); }, 5000));

    ASSERT_NE (tip(), nullptr);
    ASSERT_TRUE (tip()->editing) << "the editor closed";
    EXPECT_TRUE (tip()->isShowing());
    EXPECT_EQ (tip()->getAlpha(), 1.0f);
    auto* editor = tip()->editLabel->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([editor] { return editor->hasKeyboardFocus (false); }));

    auto* peer = top->getPeer();
    ASSERT_NE (peer, nullptr);
    // The keys then replace the text the editor opened with instead of adding to it.
    editor->selectAll();

    for (auto c : juce::String ("0.7"))
        peer->handleKeyPress ((int) c, c);

    // Return accepts the text; the keys go through the peer, so they arrive only if the editor
    // really holds the focus.
    peer->handleKeyPress (juce::KeyPress::returnKey, 0);

    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! module->typed.isEmpty(); }, 2000));
    EXPECT_EQ (module->typed, juce::StringArray ("0.7"));
    EXPECT_EQ (control->value, 0.7);

    rack->toolTipManager->RemoveAll();
    top->removeFromDesktop();
}
