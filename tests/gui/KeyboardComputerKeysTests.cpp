#include "core/ZephrinObjects.h"
#include "routing/ZM_MidiMessageListener.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "ui/foundation/WaitingWindowEvents.h"
#include "widgets/ZephrinKeyboard.h"

#include <gtest/gtest.h>

#include "XTestDisplay.h"

#include <X11/keysym.h>

namespace
{
/** Keeps the live messages the keyboard sends, as "on 72" and "off 72", and their velocity bytes. */
struct MidiRecorder : public ZM_MidiMessageListener
{
    void OnMidiMessage (juce::MidiMessage& message) override
    {
        if (message.isNoteOn (true))
            lines.add ("on " + juce::String (message.getNoteNumber()));
        else if (message.isNoteOff())
            lines.add ("off " + juce::String (message.getNoteNumber()));

        velocities.add (message.getVelocity());
    }

    juce::StringArray lines;
    juce::Array<int> velocities;
};

/** A keyboard widget in a window on the virtual screen holding the keyboard focus; keys are
    pressed through the X server, so the toolkit reads them as it reads a person's keys, and clicks
    go through the window's peer. */
class KeyboardComputerKeys : public ::testing::Test
{
protected:
    // The server's focus and pointer are the test's alone.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        ASSERT_TRUE (x.usable);
        display = x.display;

        // As the plug-in's editor does for every window of the process.
        WaitingWindowEvents::WatchTheQueue();

        keys = std::make_unique<ZephrinKeyboard> (&objects, juce::KeyboardComponentBase::horizontalKeyboard);
        keys->midiMessageListener = &recorder;
        window.setBounds (100, 100, 500, 120);
        keys->setBounds (10, 10, 480, 80);
        window.addAndMakeVisible (*keys);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }));
        window.toFront (true);
        ASSERT_TRUE (pumpMessagesUntil ([this]
        {
            keys->keyboard->grabKeyboardFocus();
            return keys->keyboard->hasKeyboardFocus (false);
        }));
    }

    void TearDown() override
    {
        window.removeAllChildren();
        window.removeFromDesktop();
        keys.reset();
    }

    void send (KeySym symbol, bool down)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        ASSERT_NE (code, 0);
        XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime);
        XFlush (display);
    }

    /** Presses and releases the key of that symbol, waiting for each note to arrive. */
    void tap (KeySym symbol, const juce::String& pressed, const juce::String& released)
    {
        send (symbol, true);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return recorder.lines.contains (pressed); }, 3000)) << recorder.lines.joinIntoString (", ");
        send (symbol, false);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return recorder.lines.contains (released); }, 3000)) << recorder.lines.joinIntoString (", ");
    }

    juce::ScopedJuceInitialiser_GUI gui;
    XTestDisplay x;
    Display* display = nullptr;
    ZephrinObjects objects;
    MidiRecorder recorder;
    juce::Component window;
    std::unique_ptr<ZephrinKeyboard> keys;
};
}

TEST_F (KeyboardComputerKeys, AMappedKeyPlaysItsNoteAndTheDefaultMappingReachesP)
{
    send (XK_a, true);
    send (XK_a, false);
    pumpMessages (300);
    EXPECT_TRUE (recorder.lines.isEmpty()) << "a new keyboard maps no computer key";

    keys->keyboard->SetKeyPressForNote ('a', 0);
    tap (XK_a, "on 72", "off 72");
    EXPECT_EQ (recorder.lines, juce::StringArray ("on 72", "off 72"));
    recorder.lines.clear();

    keys->AddDefaultKeyMapping();
    tap (XK_p, "on 87", "off 87");
    tap (XK_w, "on 73", "off 73");
    EXPECT_EQ (recorder.lines, juce::StringArray ("on 87", "off 87", "on 73", "off 73"));
}

TEST_F (KeyboardComputerKeys, AClickOnAKeyPlaysItAtTheKeyboardVelocity)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    struct Case { int note; float velocity; int byte; };

    for (const auto& c : { Case { 60, 0.5f, 64 }, Case { 61, 1.2f, 127 }, Case { 64, -0.1f, 0 } })
    {
        SCOPED_TRACE (c.note);
        recorder.lines.clear();
        recorder.velocities.clear();
        keys->keyboard->setVelocity (c.velocity, false);
        const auto key = keys->keyboard->getRectangleForKey (c.note);
        const auto at = window.getLocalPoint (keys->keyboard.get(), juce::Point<float> (key.getCentreX(), key.getY() + key.getHeight() * 0.8f));
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 50);
        pumpMessages (50);

        const auto on = "on " + juce::String (c.note), off = "off " + juce::String (c.note);
        EXPECT_EQ (recorder.lines.joinIntoString (", "), on + ", " + off);
        EXPECT_EQ (recorder.velocities, juce::Array<int> (c.byte, c.byte));
    }
}

// The toolkit's own 20-per-second poll would wake an idle message thread for every keyboard; the
// note handlers repaint a struck key themselves, so a note that arrives through the state shows at
// once with the poll stopped.
TEST_F (KeyboardComputerKeys, ANoteArrivingThroughTheStateIsDrawnDownWithoutATimer)
{
    auto& keyboard = *keys->keyboard;
    EXPECT_FALSE (((juce::Timer*) &keyboard)->isTimerRunning());

    const auto key = keyboard.getRectangleForKey (62).toNearestInt();
    const auto keyColour = [&]
    {
        const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds());
        return image.getPixelAt (key.getCentreX(), key.getY() + key.getHeight() * 3 / 4);
    };

    const auto up = keyColour();
    keys->keyboardState.noteOn (1, 62, 0.8f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return keyColour() != up; }, 3000)) << "the struck key is drawn down";
    keys->keyboardState.noteOff (1, 62, 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return keyColour() == up; }, 3000)) << "and up again";
    EXPECT_FALSE (((juce::Timer*) &keyboard)->isTimerRunning());
}
