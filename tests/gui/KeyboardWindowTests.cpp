/*
 * Runs the keyboard window inside a real interface on a private X screen, and checks the MIDI
 * bytes it sends and when it shows, hides, moves and restores itself. Fake key events go to the X
 * server, come back through the toolkit to the focused window, and end up as hex lines in the
 * recorder. Because that path is asynchronous, tests wait for a condition, or for an F12 marker
 * key that is handled after the keys sent before it. The fixture has to show the top-level window,
 * hand the recorder to the rack and gain the focus, in that order, before keys can play. Clicks
 * and drags skip the server and are given to the window's peer.
 */
#include "unit/RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "performance/MTK.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/ZM_MidiMessageListener.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/ToolkitDisplay.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "widgets/ZephrinKeyboard.h"

#include <gtest/gtest.h>

#include "XTestDisplay.h"

#include <X11/keysym.h>
#undef KeyPress // an X event number of that name would hide JUCE's class

// The QWERTY keyboard window over a real interface in a window of the virtual screen: keys are
// pressed through the X server, so the toolkit reads them, and their key states, as a person's.

namespace
{
/** Every message the window sends, as hex bytes ("90 3C 5A"), and markers a test puts between. */
struct MidiRecorder : public ZM_MidiMessageListener
{
    void OnMidiMessage (juce::MidiMessage& message) override
    {
        // The hex text comes out in lower case, so it is raised to match the expected strings.
        // Bytes are separated by spaces: note 60 at velocity 90 is "90 3C 5A".
        lines.add (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase());
    }

    /** Whether every note-on has been followed by a note-off of its note. */
    bool allNotesEnded() const
    {
        // Holds one entry per note-on still open, so a note struck twice needs two note-offs.
        // After "90 3C 5A", "90 3E 5A", "80 3C 00" the note 3E is left and the answer is false.
        juce::Array<int> sounding;

        for (const auto& line : lines)
        {
            const auto bytes = juce::StringArray::fromTokens (line, " ", "");

            // Only channel 1 is looked at. A note-on with velocity 0 counts as a note-off, as MIDI
            // defines it; control changes, bends and the "|" markers match neither branch.
            if (bytes.size() == 3 && bytes[0] == "90" && bytes[2] != "00")
                sounding.add (bytes[1].getHexValue32());
            else if (bytes.size() == 3 && (bytes[0] == "80" || bytes[0] == "90"))
                sounding.removeFirstMatchingValue (bytes[1].getHexValue32());
        }

        return sounding.isEmpty();
    }

    juce::StringArray lines;
};

/** The top-level window; counts the F12 presses that reach it, the marker that every key pressed
    before has been handled. */
struct TopWindow : public juce::Component
{
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.getKeyCode() == juce::KeyPress::F12Key)
            ++markers;

        // The press is only counted, not consumed. It gets here because JUCE offers a key to the
        // focused component first and then to its parents, so a child that consumed F12 would stop
        // the markers.
        return false;
    }

    int markers = 0;
};
}

// The base fixture supplies the rack, the objects and the home folder; this one adds the window,
// the interface and the recorder. Tests may destroy and rebuild the keyboard window, but the
// recorder has to outlive it, since note-offs are sent to it even while the window is being
// destroyed.
class KeyboardWindow : public RackTest
{
protected:
    // The server's focus and keys are the test's alone.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        RackTest::SetUp();
        ASSERT_TRUE (x.usable);
        // Taken before the settings are touched and given back in TearDown, after the interface is
        // gone.
        ZephrinPrefs::addInstanceReference();
        auto& s = ZephrinPrefs::get()->settings;
        // Fixes the scale, so that sizes in pixels hold and the test that zooms to 80 percent
        // starts from a different value.
        s.HiDefMode = false;
        s.DefaultZoom = 100;

        // As the plug-in's editor does around the same interface.
        WaitingWindowEvents::WatchTheQueue();

        window.setBounds (40, 40, 1200, 700);
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        window.addAndMakeVisible (*ui);
        ui->setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
        // refocus() uses the window's peer without a null check, so the peer has to exist before
        // it is called.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 20000));
        window.toFront (true);

        // Makes the keyboard window and names the recorder as the receiver of its messages.
        rack->ShowMTK (true, &recorder);
        ASSERT_NE (mtk(), nullptr);
        ASSERT_TRUE (refocus());
        // Comes last, so that nothing sent while the window was opening stays in the record.
        settle();
    }

    void TearDown() override
    {
        // The server lives for the whole suite and remembers which keys are down. A test that
        // stops early, or leaves a key held on purpose, would otherwise pass that key on to the
        // next one.
        for (auto key : { XK_Shift_L, XK_Tab, XK_a, XK_equal, XK_minus })
            send (key, false);

        // The window is hidden while the interface around it still exists; the interface, the
        // native window and the base fixture follow in that order.
        if (rack != nullptr)
            rack->ShowMTK (false, nullptr);

        window.removeAllChildren();
        ui.reset();
        window.removeFromDesktop();
        ZephrinPrefs::releaseInstanceReference();
        RackTest::TearDown();
    }

    // Looks the window up on every call, because some tests replace it; a pointer kept across
    // rack->mtk.reset() would dangle.
    MTK* mtk() const  { return rack->mtk.get(); }

    /** Gives the keyboard window the focus of a window that has the server's. */
    bool refocus()
    {
        // The condition also does the work: each round that finds no focus asks for it again, and
        // a later round sees the result. Asking once would not do, as the server grants the focus
        // in its own time.
        return pumpMessagesUntil ([this]
        {
            // Both halves are needed: the toolkit must have a focused component inside this
            // window, and the server must have given the window its focus, or fake keys would go
            // elsewhere.
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                if (window.isParentOf (focused) && window.getPeer()->isFocused())
                    return true;

            window.toFront (true);
            mtk()->grabKeyboardFocus();
            return false;
        }, 20000);
    }

    // Moves the physical key that carries the symbol and adds no modifiers, so Shift has to be
    // sent as a key of its own. The flush hands the event to the server but does not wait for it
    // to be handled; sync() does that. A failed assertion leaves only this helper, not the calling
    // test.
    void send (KeySym symbol, bool down)
    {
        const auto code = XKeysymToKeycode (x.display, symbol);
        ASSERT_NE (code, 0);
        XTestFakeKeyEvent (x.display, code, down ? True : False, CurrentTime);
        XFlush (x.display);
    }

    /** Waits until every key sent before has been handled: an F12 press is handled after them,
        and its release before the next marker, or the two would read as the key repeating. */
    void sync()
    {
        const auto before = window.markers;
        bool arrived = false;

        // Up to five tries of four seconds each, in case a marker gets lost. The count is compared
        // with "greater than" because a late marker from an earlier try may arrive as well.
        for (int attempt = 0; attempt < 5 && ! arrived; ++attempt)
        {
            send (XK_F12, true);
            send (XK_F12, false);
            arrived = pumpMessagesUntil ([&] { return window.markers > before; }, 4000);
        }

        ASSERT_TRUE (arrived) << "the marker key never arrived";

        ASSERT_TRUE (pumpMessagesUntil ([]
        {
            return ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::F12Key);
        }, 10000)) << ToolkitDisplay::describe (XK_F12);
    }

    /** Plays steps written as "+a -a | +Tab": key down, key up (X key names), and a marker line in
        the record once everything before it has been handled. */
    void play (const juce::String& steps)
    {
        // Knows only the keys pressed in this call. A key that the steps leave down stays down on
        // the server after play() returns, and its release is up to the caller or TearDown.
        juce::StringArray held;

        for (const auto& step : juce::StringArray::fromTokens (steps, " ", ""))
        {
            if (step == "|")
            {
                // The marker line goes in only after the sync, so messages from earlier steps
                // stand before it and those from later steps after it.
                sync();
                recorder.lines.add ("|");
                continue;
            }

            // The first character is the direction and the rest an X key name in exact spelling,
            // such as "semicolon" or "Shift_L". An unknown name fails here and is not skipped.
            const auto symbol = XStringToKeysym (step.substring (1).toRawUTF8());
            ASSERT_NE (symbol, (KeySym) NoSymbol) << step;
            send (symbol, step.startsWith ("+"));

            if (step.startsWith ("+"))
                held.addIfNotAlreadyThere (step.substring (1));
            else
                held.removeString (step.substring (1));

            // A release and a press of one key at the same moment read as the key repeating.
            if (step.startsWith ("-") && held.isEmpty())
                sync();
        }

        // Once play() returns, the keys have been handled and a test can compare the record
        // without waiting.
        sync();
    }

    /** Back to the state after construction, with nothing recorded. */
    void settle()
    {
        // Reset() may send messages of its own, so the record is cleared only after the queue has
        // been pumped and a marker has come through. The sustain latch is cleared separately.
        mtk()->Reset();
        mtk()->sustainLocked = false;
        pumpMessages (20);
        sync();
        recorder.lines.clear();
    }

    XTestDisplay x;
    MidiRecorder recorder;
    TopWindow window;
    std::unique_ptr<ZephrinInterface> ui;
};

//==============================================================================
struct KeySequence
{
    const char* name;
    const char* steps;
    // The whole record in order, including a "|" wherever the steps have one.
    juce::StringArray expected;
    // Optional preparation, run after settle() so that the reset does not undo it. Anything it
    // sent would land in the record and fail the case.
    std::function<void (MTK&)> before = {};
};

TEST_F (KeyboardWindow, KeySequencesSendTheirMessages)
{
    // The a key starts at 12 * octave + offset, and a new window has octave 5 and offset 0, hence
    // 60 or 3C. One c gives offset 11 in octave 4: 48 + 11 = 59, or 3B. In the refused step, three
    // x reach 96, c gives 95, x gives 107, and the v that would start at 108 changes nothing, so a
    // still plays 107, or 6B.
    const std::vector<KeySequence> cases {
        { "a plays middle C at velocity 90 on channel 1", "+a -a", { "90 3C 5A", "80 3C 00" } },
        { "k and ; play 72 and 76", "+k -k +semicolon -semicolon", { "90 48 5A", "80 48 00", "90 4C 5A", "80 4C 00" } },
        { "a black key of the upper row", "+w -w", { "90 3D 5A", "80 3D 00" } },
        { "z at octave 0 stays there", "+z -z +z -z +z -z +z -z +z -z +z -z +a -a", { "90 00 5A", "80 00 00" } },
        { "x at octave 8 stays there", "+x -x +x -x +x -x +x -x +a -a", { "90 60 5A", "80 60 00" } },
        { "c from offset 0 at octave 5: a plays 59", "+c -c +a -a", { "90 3B 5A", "80 3B 00" } },
        { "c at offset 0 and octave 0 does nothing", "+z -z +z -z +z -z +z -z +z -z +c -c +a -a", { "90 00 5A", "80 00 00" } },
        { "v starts the rows on a black key: a plays D", "+v -v +a -a +q -q +c -c +a -a", { "90 3E 5A", "80 3E 00", "90 3D 5A", "80 3D 00", "90 3C 5A", "80 3C 00" } },
        { "{ is the last black key from offset 11, on the [ key", "+c -c +bracketleft -bracketleft", { "90 4B 5A", "80 4B 00" } },
        { "a step past note 108 is refused", "+x -x +x -x +x -x +c -c +x -x +v -v +a -a", { "90 6B 5A", "80 6B 00" } },
        { "5 twice sends one message, 0 sends zero", "+5 -5 +5 -5 +0 -0", { "B0 01 45", "B0 01 00" } },
        { "9 sends the full wheel", "+9 -9", { "B0 01 7F" } },
        { "Tab holds the note-off until it is released", "+Tab +a -a | -Tab", { "90 3C 5A", "|", "80 3C 00" } },
        { "Shift+Tab latches; Tab then does nothing; Shift+Tab again releases",
          "+Shift_L +Tab -Tab -Shift_L +a -a +Tab -Tab | +Shift_L +Tab -Tab -Shift_L", { "90 3C 5A", "|", "80 3C 00" } },
        { "a held through z ends at its old note", "+a +z -z -a", { "90 3C 5A", "80 3C 00", "90 30 5A", "80 30 00" } },
        { "a held through c ends at its old note", "+a +c -c -a", { "90 3C 5A", "80 3C 00", "90 3B 5A", "80 3B 00" } },
        { "velocity 1", "+a -a", { "90 3C 01", "80 3C 00" }, [] (MTK& w) { w.velocitySlider->setValue (1.0, juce::sendNotificationSync); } },
        { "velocity 127", "+a -a", { "90 3C 7F", "80 3C 00" }, [] (MTK& w) { w.velocitySlider->setValue (127.0, juce::sendNotificationSync); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one window, so octave, offset and velocity have to return to their
        // starting values each time.
        settle();

        if (c.before)
            c.before (*mtk());

        play (c.steps);
        // Joined into one string, so that a failure prints both sequences in full.
        EXPECT_EQ (recorder.lines.joinIntoString (", "), c.expected.joinIntoString (", "));
        EXPECT_TRUE (recorder.allNotesEnded());
    }
}

// A bend is 14 bits with the low seven first: the centre 8192 reads "00 40" and the top 16383
// reads "7F 7F". The first step is a twentieth of the 8191 above the centre, 409, which makes 8601
// or "19 43".
TEST_F (KeyboardWindow, HoldingEqualsGlidesTheBendUpInNineteenStepsAndLettingGoGlidesItBack)
{
    send (XK_equal, true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.contains ("E0 7F 7F"); }, 20000)) << recorder.lines.joinIntoString (", ");
    EXPECT_EQ (recorder.lines.size(), 19) << recorder.lines.joinIntoString (", ");
    EXPECT_EQ (recorder.lines[0], "E0 19 43") << "one twentieth of the way";
    EXPECT_EQ (mtk()->bendSlider->getValue(), 1.0) << "the bar shows the bend";

    // Cleared so that the 19 counted below belong to the way back alone.
    recorder.lines.clear();
    send (XK_equal, false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.contains ("E0 00 40"); }, 20000)) << recorder.lines.joinIntoString (", ") << ToolkitDisplay::describe (XK_equal);
    EXPECT_EQ (recorder.lines.size(), 19);
    EXPECT_EQ (recorder.lines.strings.getLast(), "E0 00 40");
}

TEST_F (KeyboardWindow, TheKeypadsPlusAndMinusBendLikeTheirMainKeys)
{
    struct Case { KeySym key; const char* end; };

    for (const auto& c : { Case { XK_KP_Add, "E0 7F 7F" }, Case { XK_KP_Subtract, "E0 00 00" } })
    {
        SCOPED_TRACE (c.end);
        recorder.lines.clear();
        send (c.key, true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.lines.contains (c.end); }, 20000)) << recorder.lines.joinIntoString (", ");
        send (c.key, false);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.strings.getLast() == "E0 00 40"; }, 20000)) << recorder.lines.joinIntoString (", ") << ToolkitDisplay::describe (c.key);
        // Nineteen messages out and nineteen back, both in the one record.
        EXPECT_EQ (recorder.lines.size(), 38);
    }
}

TEST_F (KeyboardWindow, MinusWhileEqualsIsHeldRetargetsTheGlideDown)
{
    send (XK_equal, true);
    // Three messages show that the upward glide is under way before the second key goes down.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.size() >= 3; }, 20000));
    send (XK_minus, true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.contains ("E0 00 00"); }, 20000)) << recorder.lines.joinIntoString (", ");
    EXPECT_EQ (mtk()->bendTarget, -1.0f);

    // Letting go of either key aims the bend back at the centre.
    send (XK_minus, false);
    // The downward glide started above the centre and may have passed through it, so the centre
    // has to be the last message and not merely somewhere in the record. The equals key is still
    // down here and must not pull the bend up again.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.strings.getLast() == "E0 00 40"; }, 20000)) << recorder.lines.joinIntoString (", ");
    send (XK_equal, false);
    sync();
    EXPECT_EQ (mtk()->bendTarget, 0.0f);
}

TEST_F (KeyboardWindow, AReleaseTheToolkitReadWhileWaitingOnTheServerIsStillHandled)
{
    struct Case { KeySym key; const char* held; const char* released; };

    // A note key of the drawn keyboard and a bend key of the window's own.
    for (const auto& c : { Case { XK_a, "90 3C 5A", "80 3C 00" }, Case { XK_equal, "E0 7F 7F", "E0 00 40" } })
    {
        SCOPED_TRACE (c.released);
        recorder.lines.clear();
        send (c.key, true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.lines.contains (c.held); }, 20000)) << recorder.lines.joinIntoString (", ");

        // Everything drawn and confirmed, so no event of the window's own comes later to make
        // the connection readable.
        window.getPeer()->performAnyPendingRepaintsNow();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! ToolkitDisplay::paintsPending (window); }, 20000));

        // The server takes the release; the toolkit's next wait on the server (a pointer query)
        // reads it into its queue, and the connection has nothing more to read.
        send (c.key, false);
        // Returns once the server has processed the release, so the event is ready for the toolkit
        // before the query on the next line.
        XSync (x.display, False);
        (void) juce::ModifierKeys::getCurrentModifiersRealtime();
        // Checks that the situation was really produced. If the queue were empty, the wait below
        // would pass without testing anything.
        ASSERT_GT (ToolkitDisplay::waitingEvents(), 0) << "the release is not waiting in the toolkit's queue";

        EXPECT_TRUE (pumpMessagesUntil ([&] { return recorder.lines.contains (c.released); }, 20000))
            << recorder.lines.joinIntoString (", ") << ToolkitDisplay::describe (c.key);
        EXPECT_TRUE (recorder.allNotesEnded());
    }
}

// Halfway up is 12288, sent as "00 60". Exactly two messages in the record mean that no steps were
// sent in between on the way back.
TEST_F (KeyboardWindow, TheBendBarSendsItsValueAndSnapsBackWhenLetGo)
{
    mtk()->bendSlider->setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (recorder.lines, juce::StringArray ("E0 00 60"));

    mtk()->sliderDragEnded (mtk()->bendSlider.get());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.size() == 2; }));
    EXPECT_EQ (recorder.lines[1], "E0 00 40") << "straight back to the centre, no glide";
}

TEST_F (KeyboardWindow, NothingPlaysWhileTheWindowHasSteppedAsideForADialog)
{
    // Declared before the dialog, so it is destroyed after it; the dialog is given only a pointer
    // to it.
    juce::Component content;
    content.setSize (200, 100);
    SafeDialog other (true, false, false);
    other.ShowCentered (rack.get(), &content, "Other", "other");
    // The window steps aside in response to messages, so the state has to be waited for before
    // keys are sent.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->hiddenForDialog; }));
    EXPECT_FALSE (mtk()->dialog->isShown());

    send (XK_a, true);
    send (XK_a, false);
    send (XK_5, true);
    send (XK_5, false);
    // Silence is the expected result and there is no message to wait for, hence a fixed time.
    pumpMessages (200);

    other.CloseDialog();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialog->isShown(); }));
    ASSERT_TRUE (refocus());
    // The marker comes after the a and 5 pressed above, so if either were handled late it would
    // already be in the record when that is checked.
    sync();
    EXPECT_TRUE (recorder.lines.isEmpty()) << recorder.lines.joinIntoString (", ");

    play ("+a -a");
    EXPECT_EQ (recorder.lines, juce::StringArray ("90 3C 5A", "80 3C 00")) << "back, it plays again";
}

TEST_F (KeyboardWindow, ADialogOpeningWhileAKeyIsHeldEndsItsNote)
{
    // Leaves a down; TearDown releases it. The note-off expected below therefore comes from the
    // dialog opening and not from the key.
    play ("+a");
    juce::Component content;
    content.setSize (200, 100);
    SafeDialog other (true, false, false);
    other.ShowCentered (rack.get(), &content, "Other", "other");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->hiddenForDialog; }));
    EXPECT_EQ (recorder.lines, juce::StringArray ("90 3C 5A", "80 3C 00"));
    other.CloseDialog();
}

// Tab is still down when the window closes, so the sustain has to be let go by the closing itself,
// and the note it held must end with it.
TEST_F (KeyboardWindow, ClosingTheWindowWithTabHeldReleasesTheSustain)
{
    play ("+Tab +a -a");
    EXPECT_TRUE (mtk()->GetSustain());
    EXPECT_EQ (recorder.lines, juce::StringArray ("90 3C 5A"));

    // The frame's own close button, clicked through the window.
    auto* close = mtk()->dialog->getCloseButton();
    // The peer takes positions relative to the top-level window, so the button's centre is
    // converted first.
    const auto at = window.getLocalPoint (close, close->getLocalBounds().getCentre()).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    auto* peer = window.getPeer();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 30);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! mtk()->dialog->isShown(); }));
    EXPECT_FALSE (mtk()->GetSustain());
    EXPECT_EQ (recorder.lines, juce::StringArray ("90 3C 5A", "80 3C 00"));
    // Closing with the button really ends the showing state, unlike stepping aside for a dialog.
    EXPECT_FALSE (mtk()->IsShowing());
    send (XK_Tab, false);
}

TEST_F (KeyboardWindow, AHundredKeyPressesASecondLeaveNoNoteSounding)
{
    for (int i = 0; i < 100; ++i)
    {
        // Two keys take turns, so that a release is never followed at once by a press of the same
        // key, which would read as the key repeating.
        send (i % 2 == 0 ? XK_a : XK_s, true);
        send (i % 2 == 0 ? XK_a : XK_s, false);
    }

    sync();
    // A hundred note-ons and a hundred note-offs: a press that was dropped or merged with another
    // would show here even if no note were left sounding.
    EXPECT_EQ (recorder.lines.size(), 200);
    EXPECT_TRUE (recorder.allNotesEnded()) << recorder.lines.joinIntoString (", ");
}

TEST_F (KeyboardWindow, TheWindowDestroyedWithKeysHeldEndsTheirNotes)
{
    play ("+a +s");
    ASSERT_EQ (recorder.lines, juce::StringArray ("90 3C 5A", "90 3E 5A"));
    // Destroys the window with both keys down, so its destruction has to send the note-offs, while
    // the recorder is still there to take them.
    rack->mtk.reset();
    EXPECT_TRUE (recorder.allNotesEnded()) << recorder.lines.joinIntoString (", ");
    send (XK_a, false);
    send (XK_s, false);
    pumpMessages (50);
    // Two note-ons and two note-offs. The real releases, arriving after the window has gone, must
    // add nothing.
    EXPECT_EQ (recorder.lines.size(), 4);
}

TEST_F (KeyboardWindow, HidingWithALatchedSustainEndsTheHeldNotes)
{
    play ("+Shift_L +Tab -Tab -Shift_L +a -a");
    EXPECT_TRUE (mtk()->sustainLocked);
    // The hide passes no listener, yet the recorder must still get the note-offs, so they have to
    // go out before any change of listener.
    rack->ShowMTK (false, nullptr);
    EXPECT_TRUE (recorder.allNotesEnded()) << recorder.lines.joinIntoString (", ");
    EXPECT_FALSE (mtk()->GetSustain());
}

TEST_F (KeyboardWindow, AKeyHeldWhenAnotherWindowTakesTheFocusEndsItsNote)
{
    play ("+a");
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    // Stands clear of the main window, which ends at x = 1240.
    other.setBounds (1300, 40, 200, 100);
    other.addToDesktop (0);
    other.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        other.toFront (true);
        other.grabKeyboardFocus();
        return other.hasKeyboardFocus (false);
    }, 20000));

    // The key's release goes to the other window; the note ends when the focus leaves.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return recorder.lines.contains ("80 3C 00"); })) << recorder.lines.joinIntoString (", ");
    send (XK_a, false);
    other.removeFromDesktop();
}

TEST_F (KeyboardWindow, ClearingTheRackEndsTheNotesSustainHolds)
{
    play ("+Shift_L +Tab -Tab -Shift_L +a -a +s -s");
    EXPECT_EQ (recorder.lines.joinIntoString (", "), "90 3C 5A, 90 3E 5A");
    // The result is read on the next lines without pumping messages, so the notes have to end
    // before DeleteAll() returns.
    rack->DeleteAll (true);
    EXPECT_FALSE (mtk()->GetSustain());
    EXPECT_EQ (recorder.lines.joinIntoString (", "), "90 3C 5A, 90 3E 5A, 80 3E 00, 80 3C 00") << "the most recent first";
}

//==============================================================================
TEST_F (KeyboardWindow, FirstShowIsCentredOnTheRackAtItsOwnSize)
{
    auto& frame = *mtk()->dialog;
    EXPECT_EQ (frame.getTitle(), "QWERTY Keyboard");
    EXPECT_EQ (mtk()->getWidth(), 518);
    EXPECT_EQ (mtk()->getHeight(), 115);

    const auto centre = frame.getParentComponent()->getLocalBounds().getCentre();
    // The frame's resizing edges and title bar sit around the centred window.
    EXPECT_NEAR (frame.getBounds().getCentreX(), centre.x, 8);
    EXPECT_NEAR (frame.getBounds().getCentreY(), centre.y, 20);
}

TEST_F (KeyboardWindow, MovedHiddenAndShownItComesBackWhereItWasAndAfterAZoomChangeCentred)
{
    auto& frame = *mtk()->dialog;
    // A place away from the centre, so that coming back to it cannot be confused with being
    // centred again.
    frame.setTopLeftPosition (70, 90);
    const auto moved = frame.getBounds();

    rack->ShowMTK (false, nullptr);
    EXPECT_FALSE (frame.isShown());
    rack->ShowMTK (true, &recorder);
    EXPECT_EQ (frame.getBounds(), moved);

    rack->ShowMTK (false, nullptr);
    auto* view = rack->findParentComponentOfClass<CabinetMgrViewport>();
    ASSERT_NE (view, nullptr);
    view->ApplyZoomMenuResult (81);
    ASSERT_EQ (view->zoomPercent, 80);
    rack->ShowMTK (true, &recorder);
    // After a zoom change the kept position no longer applies and the window is centred as on its
    // first show.
    EXPECT_NE (frame.getPosition(), moved.getPosition());
    const auto centre = frame.getParentComponent()->getLocalBounds().getCentre();
    EXPECT_NEAR (frame.getBounds().getCentreX(), centre.x, 8);
}

TEST_F (KeyboardWindow, NestedDialogsAndThePresetDropDownKeepItAwayUntilTheLastCloses)
{
    juce::Component one, two;
    one.setSize (200, 100);
    two.setSize (100, 50);
    SafeDialog first (true, false, false), second (true, false, false);

    first.ShowCentered (rack.get(), &one, "One", "one");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->hiddenForDialog; }));
    second.ShowCentered (rack.get(), &two, "Two", "two");
    // The count goes up with each dialog that opens and down with each that closes; the window
    // returns only when it is back at zero. A single flag would bring it back after the first
    // close.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialogHideCount == 2; }));
    EXPECT_TRUE (mtk()->IsShowing()) << "stepped aside still counts as showing";

    second.CloseDialog();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialogHideCount == 1; }));
    EXPECT_FALSE (mtk()->dialog->isShown()) << "one dialog is still open";
    first.CloseDialog();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialog->isShown(); }));

    ASSERT_NE (objects.presetManager, nullptr);
    // The drop-down itself is not opened; only the two messages about it are sent. They are
    // delivered through the message queue, so each result is waited for.
    objects.presetManager->sendActionMessage (SHOWING_DROP_PRESETS);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! mtk()->dialog->isShown(); }));
    objects.presetManager->sendActionMessage (HIDING_DROP_PRESETS);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialog->isShown(); }));
}

TEST_F (KeyboardWindow, HidingWhileSteppedAsideLetsItShowAgain)
{
    juce::Component content;
    content.setSize (200, 100);
    SafeDialog other (true, false, false);
    other.ShowCentered (rack.get(), &content, "Other", "other");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->hiddenForDialog; }));

    // Hiding while stepped aside has to cancel the return that the closing dialog would otherwise
    // bring about.
    rack->ShowMTK (false, nullptr);
    EXPECT_FALSE (mtk()->IsShowing());
    other.CloseDialog();
    pumpMessages (50);
    EXPECT_FALSE (mtk()->dialog->isShown()) << "a closing dialog does not bring back a hidden window";

    rack->ShowMTK (true, &recorder);
    EXPECT_TRUE (mtk()->dialog->isShown());
}

TEST_F (KeyboardWindow, TheFrameResizesInWidthOnlyBetween400And1530)
{
    auto& frame = *mtk()->dialog;
    auto* peer = window.getPeer();
    const auto height = mtk()->getHeight();

    // Grabs the frame 2 pixels inside its left or right edge and plays move, press, drag and
    // release. The drag also goes 40 pixels down, to show that the height does not follow. The
    // edge is worked out anew on each call, because an earlier drag has moved it.
    auto drag = [&] (bool rightEdge, int dx)
    {
        const auto edge = window.getLocalPoint (&frame, juce::Point<int> (rightEdge ? frame.getWidth() - 2 : 2, frame.getHeight() / 2)).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        using Source = juce::MouseInputSource;
        peer->handleMouseEvent (Source::InputSourceType::mouse, edge, juce::ModifierKeys(), Source::defaultPressure, Source::defaultOrientation, now);
        peer->handleMouseEvent (Source::InputSourceType::mouse, edge, juce::ModifierKeys::leftButtonModifier, Source::defaultPressure, Source::defaultOrientation, now + 10);
        peer->handleMouseEvent (Source::InputSourceType::mouse, edge + juce::Point<float> ((float) dx, 40.0f), juce::ModifierKeys::leftButtonModifier,
                                Source::defaultPressure, Source::defaultOrientation, now + 20);
        peer->handleMouseEvent (Source::InputSourceType::mouse, edge + juce::Point<float> ((float) dx, 40.0f), juce::ModifierKeys(),
                                Source::defaultPressure, Source::defaultOrientation, now + 30);
        pumpMessages (20);
    };

    frame.setTopLeftPosition (0, 0);
    // 518 + 2000 is held at 1530. Dragging the left edge 2000 to the right then narrows the window
    // to 400, and dragging it 100 back to the left gives 500.
    drag (true, 2000);
    EXPECT_EQ (mtk()->getWidth(), 1530);
    EXPECT_EQ (mtk()->getHeight(), height);
    drag (false, 2000);
    EXPECT_EQ (mtk()->getWidth(), 400);
    EXPECT_EQ (mtk()->getHeight(), height);
    drag (false, -100);
    EXPECT_EQ (mtk()->getWidth(), 500);
    EXPECT_EQ (frame.getWidth(), 500 + 2 + 12) << "the frame follows the window";
}

TEST_F (KeyboardWindow, SavedWhileShowingANewRackShowsItAgainWithItsPlaceAndKeys)
{
    mtk()->dialog->setTopLeftPosition (60, 70);
    // One x and one v leave octave 6 and offset 1, the values looked for in the file below.
    play ("+x -x +v -v");
    mtk()->velocitySlider->setValue (33.0, juce::sendNotificationSync);
    const auto where = mtk()->dialogRect;

    juce::PropertiesFile::Options options;
    options.applicationName = "keyboard-window";
    options.filenameSuffix = ".settings";
    options.folderName = home().getFullPathName();
    juce::PropertiesFile file (home().getChildFile ("kept.settings"), options);
    rack->SaveAppProps (&file);
    EXPECT_EQ (file.getValue ("MTK_Showing"), "1");
    EXPECT_EQ (file.getValue ("MTK_Octave"), "6");
    EXPECT_EQ (file.getValue ("MTK_KeyOffset"), "1");
    EXPECT_EQ (file.getValue ("MTK_Velocity"), "33");
    EXPECT_EQ (file.getValue ("MTK_ContentRect"), "0 0 518 115");
    EXPECT_FALSE (file.containsKey ("MTK_Sustain"));
    // Overwrites the stored scroll position with the far left, so that the check further down can
    // only pass if the view is moved to the played keys.
    file.setValue ("MTK_ScrollX", 0);
    ASSERT_TRUE (file.save());

    // The next session's window, read back from the file.
    rack->mtk.reset();
    // A second object reads the file from disk, so the values come from what was saved and not
    // from memory.
    juce::PropertiesFile reread (home().getChildFile ("kept.settings"), options);
    rack->LoadAppProps (&reread);
    ASSERT_NE (mtk(), nullptr);
    EXPECT_TRUE (mtk()->IsShowing()) << "pending";
    // Loading only notes that the window should show; the dialog is made later from the message
    // loop. Code that runs straight after a load must expect a null dialog.
    EXPECT_EQ (mtk()->dialog, nullptr) << "shown later";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialog != nullptr && mtk()->dialog->isShown(); }));
    EXPECT_EQ (mtk()->dialogRect, where);
    EXPECT_EQ (mtk()->octave, 6);
    EXPECT_EQ (mtk()->velocity, 33);
    EXPECT_EQ (mtk()->GetKeyOffset(), 1);
    EXPECT_GT (mtk()->keyboardViewport->getViewPositionX(), 600) << "scrolled to the played keys, whatever was stored";

    // The restored window was not given the recorder, so showing it again hands it over.
    rack->ShowMTK (true, &recorder);
    ASSERT_TRUE (refocus());
    play ("+a -a");
    // Octave 6 and offset 1 give 73, a black key, so a takes the next white one, 74 or 4A.
    // Velocity 33 is 21.
    EXPECT_EQ (recorder.lines.joinIntoString (", "), "90 4A 21, 80 4A 00") << "offset 1 starts on a black key: a plays D";
}

TEST_F (KeyboardWindow, AHideWhilePendingCancelsTheRestoredShow)
{
    rack->ShowMTK (false, nullptr);
    juce::PropertiesFile::Options options;
    juce::PropertiesFile file (home().getChildFile ("pending.settings"), options);
    file.setValue ("MTK_Showing", true);
    rack->LoadAppProps (&file);
    ASSERT_TRUE (mtk()->IsShowing());

    // Comes before any message is pumped, so the restored show is still waiting and has to be
    // cancelled.
    rack->ShowMTK (false, nullptr);
    // Long enough for a show that was not cancelled to appear.
    pumpMessages (100);
    EXPECT_FALSE (mtk()->IsShowing());
    EXPECT_FALSE (mtk()->dialog->isShown());
}

//==============================================================================
struct HostileSettings
{
    const char* key;
    const char* value;
    // What the window must end up with; a setting the case does not touch keeps its default of
    // octave 5, velocity 90, offset 0 and width 518.
    int octave, velocity, keyOffset, width;
};

TEST_F (KeyboardWindow, OutOfRangeSettingsAreKeptWithinWhatTheWindowCanPlayAndShow)
{
    // Numbers out of range move to the nearest limit: octave 0 to 8, velocity 1 to 127, offset 0
    // to 11 and width 400 to 1530. Velocity stops at 1 because a note-on with velocity 0 means
    // note-off. Text that is no rectangle leaves the default size, and a stored height is ignored.
    const HostileSettings cases[] {
        { "MTK_Octave", "100", 8, 90, 0, 518 },
        { "MTK_Octave", "-3", 0, 90, 0, 518 },
        { "MTK_Velocity", "0", 5, 1, 0, 518 },
        { "MTK_Velocity", "1000", 5, 127, 0, 518 },
        { "MTK_KeyOffset", "-7", 5, 90, 0, 518 },
        { "MTK_KeyOffset", "128", 5, 90, 11, 518 },
        { "MTK_ContentRect", "0 0 100000 5", 5, 90, 0, 1530 },
        { "MTK_ContentRect", "a b c", 5, 90, 0, 518 },
        { "MTK_Rect", "-90000 90000 518 115", 5, 90, 0, 518 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + c.value);
        rack->mtk.reset();
        rack->ShowMTK (false, nullptr);
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (home().getChildFile ("hostile.settings"), options);
        // A PropertiesFile saves its changes when it is destroyed, so the file of the case before
        // would otherwise be read back with its bad value.
        file.clear();
        file.setValue ("MTK_Showing", true);
        file.setValue (c.key, c.value);
        rack->LoadAppProps (&file);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return mtk()->dialog != nullptr && mtk()->dialog->isShown(); }));
        rack->ShowMTK (true, &recorder);

        EXPECT_EQ (mtk()->octave, c.octave);
        EXPECT_EQ (mtk()->velocity, c.velocity);
        EXPECT_EQ (mtk()->GetKeyOffset(), c.keyOffset);
        EXPECT_EQ (mtk()->getWidth(), c.width);
        EXPECT_EQ (mtk()->getHeight(), 115);

        // The frame is at least partly on the rack.
        const auto frame = mtk()->dialog->getBounds();
        EXPECT_TRUE (frame.intersects (mtk()->dialog->getParentComponent()->getLocalBounds())) << frame.toString();

        ASSERT_TRUE (refocus());
        recorder.lines.clear();
        play ("+a -a");
        ASSERT_EQ (recorder.lines.size(), 2);
        // Offsets 0 and 11 are a C and a B, both white, so a plays the start of the row itself; a
        // case with an offset on a black key would need the next white note here. Octave 8 gives
        // 96, and offset 11 in octave 5 gives 71.
        const auto note = 12 * c.octave + c.keyOffset;
        EXPECT_EQ (recorder.lines[0], juce::String::toHexString (juce::MidiMessage::noteOn (1, note, (juce::uint8) c.velocity).getRawData(), 3).toUpperCase());
        EXPECT_TRUE (recorder.allNotesEnded());
    }
}

