/*
 * These tests drive a keyboard widget from both sides, with native calls made through its Java
 * object and with user notes put straight into the keyboard's state. Each test makes its own
 * keyboard with makeKeyboard, then looks at the native widget and at the log of what Java was
 * told. Reading the log with takeLog also empties it, so each comparison covers just what happened
 * since the last read. Where MIDI is checked, a block must be mixed first, because notes wait in
 * the I/O panel until then.
 */
#include "jvm/support/CurveKeyboardTest.h"

#include "routing/IOModule.h"

#include <functional>

using namespace display_test;

namespace
{
using KeyboardNatives = CurveKeyboardTest;

const auto left = juce::ModifierKeys::leftButtonModifier;

// The toolkit keyboard turns a click into a note of its state only inside a window on the screen
// (the gui tests click it there); here the user's notes enter the state as its mouse handling
// puts them, on the keyboard's channel.
void press (ZephrinKeyboard& k, int note, float velocity = 1.0f)
{
    // The channel is read from the keyboard at each call, so the note still lands on the right
    // channel after a change of MIDI channel.
    k.keyboardState.noteOn (k.keyboard->getMidiChannel(), note, velocity);
}

void release (ZephrinKeyboard& k, int note, float velocity = 0.0f)
{
    k.keyboardState.noteOff (k.keyboard->getMidiChannel(), note, velocity);
}

// The same velocity goes to both halves, unlike a bare release, which defaults to 0. The MIDI
// tests rely on this when they expect one velocity byte in the on and the off message.
void click (ZephrinKeyboard& k, int note, float velocity = 1.0f)
{
    press (k, note, velocity);
    release (k, note, velocity);
}
}

//==============================================================================
TEST_F (KeyboardNatives, AKeyboardIsCreatedWithTheToolkitDefaultsAndNoComputerKeys)
{
    // Orientations 0, 1 and 2 each have a toolkit counterpart; the values just outside, 3 and -1,
    // must fall back to horizontal.
    struct Case { int orientation; juce::KeyboardComponentBase::Orientation expected; };

    for (const auto& c : { Case { 0, juce::KeyboardComponentBase::horizontalKeyboard },
                           Case { 1, juce::KeyboardComponentBase::verticalKeyboardFacingLeft },
                           Case { 2, juce::KeyboardComponentBase::verticalKeyboardFacingRight },
                           Case { 3, juce::KeyboardComponentBase::horizontalKeyboard },
                           Case { -1, juce::KeyboardComponentBase::horizontalKeyboard } })
    {
        SCOPED_TRACE (c.orientation);
        auto [object, keys] = makeKeyboard ("keys", c.orientation);
        ASSERT_NE (keys, nullptr);
        EXPECT_EQ (keys->keyboard->getOrientation(), c.expected);
        EXPECT_TRUE (keys->isVisible());
        EXPECT_NE (keys->onNoteOnId, nullptr);
        EXPECT_NE (keys->onNoteOffId, nullptr);
        EXPECT_EQ (keys->keyboard->getBounds(), keys->getLocalBounds());
        // The outer widget listens to the inner keyboard's notes, while keyboard focus belongs to
        // the inner one alone.
        EXPECT_EQ (keys->keyboard->noteListener, keys);
        EXPECT_FALSE (keys->getWantsKeyboardFocus());
        EXPECT_TRUE (keys->keyboard->getWantsKeyboardFocus());
        EXPECT_FALSE (keys->keyboard->keyPressed (juce::KeyPress ('a'))) << "no computer key until Java maps one";
        EXPECT_EQ (call<jint> (object, "GetOctaveForMiddleC", "()I"), 3);
        EXPECT_EQ (keys->keyboard->getKeyWidth(), 16.0f);
        EXPECT_EQ (keys->keyboard->getMidiChannel(), 1);
    }

    auto n = text ("x");
    // With a panel ID moved 1000 away from the fixture's, create must answer 0 in place of a
    // native address, and log nothing.
    EXPECT_EQ (call<jlong> (twin ("Keyboard"), "create", "(JJLjava/lang/String;I)J", address(), panelID() + 1000, n.get(), (jint) 0), 0);
    EXPECT_EQ (takeLog(), "");
}

TEST_F (KeyboardNatives, SettersFollowTheirRulesWithoutReportingToJava)
{
    // One row of the table below: drive makes the calls as Java would, check inspects the result.
    // The lambdas capture nothing, so the running test is handed in as an argument; as its type is
    // generic there, calls with an explicit result type need the template keyword.
    struct Case
    {
        const char* name;
        std::function<void (KeyboardNatives&, jobject)> drive;
        std::function<void (KeyboardNatives&, jobject, ZephrinKeyboard&)> check;
    };

    const Case cases[] = {
        { "IsNoteOnOnlyForItsChannelAndRange", [] (auto& t, jobject o) { t.call (o, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 60, 1.0f); },
          [] (auto& t, jobject o, ZephrinKeyboard&)
          {
              EXPECT_TRUE (t.template call<bool> (o, "IsNoteOn", "(II)Z", (jint) 1, (jint) 60));
              EXPECT_FALSE (t.template call<bool> (o, "IsNoteOn", "(II)Z", (jint) 2, (jint) 60));
              // Notes outside 0..127 and channels outside 1..16 answer false while note 60 is on;
              // they must not be clamped or wrapped onto a valid key.
              EXPECT_FALSE (t.template call<bool> (o, "IsNoteOn", "(II)Z", (jint) 1, (jint) 128));
              EXPECT_FALSE (t.template call<bool> (o, "IsNoteOn", "(II)Z", (jint) 1, (jint) -1));
              EXPECT_FALSE (t.template call<bool> (o, "IsNoteOn", "(II)Z", (jint) 0, (jint) 60));
              EXPECT_FALSE (t.template call<bool> (o, "IsNoteOn", "(II)Z", (jint) 17, (jint) 60));
          } },
        { "KeyRangeIsClamped", [] (auto& t, jobject o) { t.call (o, "SetKeyRange", "(II)V", (jint) -5, (jint) 200); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getRangeStart(), 0); EXPECT_EQ (k.keyboard->getRangeEnd(), 127); } },
        { "KeyRangeMovesTheFirstVisibleKey", [] (auto& t, jobject o) { t.call (o, "SetKeyRange", "(II)V", (jint) 60, (jint) 84); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getRangeStart(), 60); EXPECT_GE (k.keyboard->getLowestVisibleKey(), 60); } },
        { "KeyRangeBackwardsIsPutInOrder", [] (auto& t, jobject o) { t.call (o, "SetKeyRange", "(II)V", (jint) 72, (jint) 48); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getRangeStart(), 48); EXPECT_EQ (k.keyboard->getRangeEnd(), 72); } },
        { "MidiChannel0Is1", [] (auto& t, jobject o) { t.call (o, "SetMidiChannel", "(I)V", (jint) 5); t.call (o, "SetMidiChannel", "(I)V", (jint) 0); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getMidiChannel(), 1); } },
        { "MidiChannel17Is16", [] (auto& t, jobject o) { t.call (o, "SetMidiChannel", "(I)V", (jint) 17); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getMidiChannel(), 16); } },
        { "MidiChannel20Is16", [] (auto& t, jobject o) { t.call (o, "SetMidiChannel", "(I)V", (jint) 20); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getMidiChannel(), 16); } },
        { "TextsSurviveARangeChange", [] (auto& t, jobject o)
          {
              auto c4 = t.text ("C4"), d4 = t.text ("D4");
              t.call (o, "SetNoteText", "(ILjava/lang/String;)V", (jint) 60, c4.get());
              t.call (o, "SetNoteText", "(ILjava/lang/String;)V", (jint) 62, d4.get());
              // The range changes after both texts are set, so the case fails if that change drops
              // them. Clearing 62 afterwards shows that one text can go while 60 keeps its own.
              t.call (o, "SetKeyRange", "(II)V", (jint) 36, (jint) 96);
              t.call (o, "ClearNoteText", "(I)V", (jint) 62);
          },
          [] (auto&, jobject, ZephrinKeyboard& k)
          {
              EXPECT_EQ (k.keyboard->getWhiteNoteText (60), "C4");
              EXPECT_EQ (k.keyboard->getWhiteNoteText (62), "");
              // Note 72 is a C, since 72 is a multiple of 12, and the toolkit would by default
              // print an octave name there.
              EXPECT_EQ (k.keyboard->getWhiteNoteText (72), "") << "no toolkit octave names";
          } },
        { "ANullTextIsIgnored", [] (auto& t, jobject o)
          {
              auto c4 = t.text ("C4");
              // A real text goes first, so that a null taken as "clear" would show up as a lost
              // "C4".
              t.call (o, "SetNoteText", "(ILjava/lang/String;)V", (jint) 60, c4.get());
              t.call (o, "SetNoteText", "(ILjava/lang/String;)V", (jint) 60, (jstring) nullptr);
          },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->getWhiteNoteText (60), "C4"); } },
        { "ClearAllNoteText", [] (auto& t, jobject o)
          {
              auto c4 = t.text ("C4");
              // Note 61 is a black key, so the check counts the stored texts instead of asking for
              // a white key's text.
              t.call (o, "SetNoteText", "(ILjava/lang/String;)V", (jint) 61, c4.get());
              t.call (o, "ClearAllNoteText", "()V");
          },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.keyboard->noteTexts.size(), 0); } },
        { "SizesScrollButtonsAndVelocity", [] (auto& t, jobject o)
          {
              t.call (o, "SetKeySizes", "(FFF)V", 20.0f, 0.5f, 0.6f);
              t.call (o, "SetScrollButtonsVisible", "(Z)V", (jboolean) false);
              t.call (o, "SetScrollButtonWidth", "(I)V", (jint) 20);
              t.call (o, "SetVelocity", "(FZ)V", 0.25f, (jboolean) false);
          },
          [] (auto&, jobject, ZephrinKeyboard& k)
          {
              EXPECT_EQ (k.keyboard->getKeyWidth(), 20.0f);
              EXPECT_EQ (k.keyboard->getBlackNoteWidthProportion(), 0.5f);
              EXPECT_EQ (k.keyboard->getBlackNoteLengthProportion(), 0.6f);
              EXPECT_EQ (k.keyboard->getScrollButtonWidth(), 20);
          } },
        { "ComputerKeysAndLabels", [] (auto& t, jobject o)
          {
              t.call (o, "SetKeyPressForNote", "(II)V", (jint) 'a', (jint) 0);
              t.call (o, "SetKeyPressForNote", "(II)V", (jint) 's', (jint) 2);
              t.call (o, "SetKeyPressBaseOctave", "(I)V", (jint) 5);
              t.call (o, "SetShowKeyPressMappingsOnKeys", "(Z)V", (jboolean) true);
              t.call (o, "SetOctaveForMiddleC", "(I)V", (jint) 4);
              // Mappings are stored under the note number, so removing note 2 takes 's' away and
              // leaves 'a' on note 0.
              t.call (o, "RemoveKeyPressForNote", "(I)V", (jint) 2);
          },
          [] (auto& t, jobject o, ZephrinKeyboard& k)
          {
              EXPECT_TRUE (k.keyboard->keyPressed (juce::KeyPress ('a')));
              EXPECT_FALSE (k.keyboard->keyPressed (juce::KeyPress ('s')));
              EXPECT_TRUE (k.keyboard->keyPressMappings.contains (0));
              EXPECT_FALSE (k.keyboard->keyPressMappings.contains (2));
              EXPECT_EQ (k.keyboard->keyPressBaseOctave, 5);
              EXPECT_TRUE (k.keyboard->showKeyPressMappings);
              // A new keyboard answers 3 here, so 4 proves that the setter took effect.
              EXPECT_EQ (t.template call<jint> (o, "GetOctaveForMiddleC", "()I"), 4);
          } },
        { "TheIOModuleSwitchDoesNothing", [] (auto& t, jobject o) { t.call (o, "SetKeyPressesToAutomaticallyGoTo_IOModule", "(Z)V", (jboolean) true); },
          [] (auto&, jobject, ZephrinKeyboard& k) { EXPECT_EQ (k.midiMessageListener, nullptr); } },
        { "ColoursKeepTheirOwnAlpha", [] (auto& t, jobject o)
          {
              auto colours = t.jni()->NewIntArray (10);
              // Values from 0x80000000 up do not fit a signed jint, and the braces would reject
              // them without the cast. Each position has a fixed role: index 3 is the mouse-over
              // overlay, 4 the pressed key, 5 the white key text, 6 the black key text, 7 the
              // scroll button background and 9 the shadow.
              const jint argb[10] = { (jint) 0xffffffff, (jint) 0xff000000, (jint) 0xff404040, (jint) 0x40ff0000, (jint) 0x8000ff00,
                                      (jint) 0xff101010, (jint) 0xffff00ff, (jint) 0xff202020, 0, (jint) 0x80000000 };
              t.jni()->SetIntArrayRegion (colours, 0, 10, argb);
              t.call (o, "colours", "([I)V", colours);
          },
          [] (auto&, jobject, ZephrinKeyboard& k)
          {
              // The two overlays and the shadow are passed in with alphas of 0x40, 0x80 and 0x80,
              // and must come back with these and not as opaque colours.
              EXPECT_EQ (k.keyboard->findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId).getARGB(), 0x40ff0000u);
              EXPECT_EQ (k.keyboard->findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId).getARGB(), 0x8000ff00u);
              EXPECT_EQ (k.keyboard->findColour (juce::MidiKeyboardComponent::shadowColourId).getARGB(), 0x80000000u);
              EXPECT_EQ (k.keyboard->blackNoteTextColour.getARGB(), 0xffff00ffu);
              EXPECT_EQ (k.keyboard->findColour (juce::MidiKeyboardComponent::textLabelColourId).getARGB(), 0xff101010u);
              EXPECT_EQ (k.keyboard->findColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId).getARGB(), 0xff202020u);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new keyboard for each case keeps one row's settings from reaching the next.
        auto [object, keys] = makeKeyboard (c.name);
        ASSERT_NE (keys, nullptr);
        c.drive (*this, object);
        c.check (*this, object, *keys);
        // Reading the log last covers the creation, the calls and the check together, and leaves
        // it empty for the next row.
        EXPECT_EQ (takeLog(), "") << "setters report nothing to Java";
    }
}

TEST_F (KeyboardNatives, TheLockedNativesAnswerAJavaThread)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);
    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 64, 1.0f);
    call (object, "SetKeyPressForNote", "(II)V", (jint) 'a', (jint) 0);

    // The wait below ends at the first answer that is not empty, so each start on the Java thread
    // has to clear the previous answer; otherwise an old "true 3" could be read for note 65.
    const auto answer = [&] { return call<juce::String> (object, "answer", "()Ljava/lang/String;"); };

    call (object, "startReadOnJavaThread", "(I)V", (jint) 64);
    // The message loop keeps running during the wait, so the Java thread is not left hanging if
    // its work needs the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer().isNotEmpty(); }));
    EXPECT_EQ (answer(), "true 3");

    call (object, "startReadOnJavaThread", "(I)V", (jint) 65);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer().isNotEmpty(); }));
    EXPECT_EQ (answer(), "false 3");

    call (object, "startRemoveKeyOnJavaThread", "(I)V", (jint) 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answer().isNotEmpty(); }));
    EXPECT_FALSE (keys->keyboard->keyPressed (juce::KeyPress ('a')));
    // The removal made on the Java thread must be visible here on the test's thread, both to a key
    // press and in the stored mappings.
    EXPECT_EQ (keys->keyboard->keyPressMappings.size(), 0);
    EXPECT_EQ (takeLog(), "");
}

//==============================================================================
TEST_F (KeyboardNatives, AUserNoteIsReportedOnAndOff)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);
    press (*keys, 60);
    EXPECT_TRUE (keys->keyboard->IsSounding (60));
    EXPECT_EQ (takeLog(), "keys OnNoteOn 60");
    release (*keys, 60);
    EXPECT_FALSE (keys->keyboard->IsSounding (60));
    EXPECT_EQ (takeLog(), "keys OnNoteOff 60");

    click (*keys, 61);
    EXPECT_EQ (takeLog(), "keys OnNoteOn 61\nkeys OnNoteOff 61") << "black keys too";
}

TEST_F (KeyboardNatives, WithTheIOPanelAsReceiverNotesReachItsPendingMidi)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);
    keys->midiMessageListener = io;

    // The expected byte is the velocity times 127, rounded and kept within 0..127: 0.5 gives 63.5
    // and so 64, 1.2 is capped at 127 and -0.1 is raised to 0.
    struct Case { float velocity; int note; int byte; };

    for (const auto& c : { Case { 0.5f, 60, 64 }, Case { 1.2f, 62, 127 }, Case { -0.1f, 64, 0 } })
    {
        SCOPED_TRACE (c.velocity);
        click (*keys, c.note, c.velocity);
        EXPECT_EQ (takeLog(), "keys OnNoteOn " + juce::String (c.note) + "\nkeys OnNoteOff " + juce::String (c.note));
        mix (64);
        // Status 144 is a note-on and 128 a note-off, both on channel 1. A velocity byte of 0 must
        // still leave as 144. Comparing only the end of the text makes anything recorded before
        // this click irrelevant.
        EXPECT_TRUE (javaProperty ("zephrin.iopanel.midi").endsWith ("144 " + juce::String (c.note) + " " + juce::String (c.byte) + " 0;"
                                                                     "128 " + juce::String (c.note) + " " + juce::String (c.byte) + " 0"))
            << javaProperty ("zephrin.iopanel.midi");
    }
}

TEST_F (KeyboardNatives, JavaNotesLightKeysWithoutAnEchoAndTheNextUserNoteIsReported)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);
    keys->midiMessageListener = io;

    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 60, 1.0f);
    EXPECT_TRUE (keys->keyboard->IsSounding (60)) << "drawn down";
    // The flag that silences the report must be down again once the call returns, or the next note
    // the user plays would be swallowed.
    EXPECT_FALSE (keys->suppressNoteOn);
    EXPECT_EQ (takeLog(), "");

    // None of these five calls changes a sounding note: 61 is not on, 128 is no note, and channels
    // 0 and 17 do not exist. A flag raised here would have no event to lower it.
    call (object, "SetNoteOff", "(IIF)V", (jint) 1, (jint) 61, 0.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 128, 1.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 0, (jint) 62, 1.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 17, (jint) 62, 1.0f);
    call (object, "SetNoteOff", "(IIF)V", (jint) 17, (jint) 60, 0.0f);
    EXPECT_FALSE (keys->suppressNoteOn) << "calls that report nothing raise no flag";
    EXPECT_FALSE (keys->suppressNoteOff);
    EXPECT_FALSE (keys->keyboard->IsSounding (62)) << "channels outside 1..16 draw nothing";
    EXPECT_TRUE (keys->keyboard->IsSounding (60));
    mix (64);
    EXPECT_EQ (javaProperty ("zephrin.iopanel.midi"), "") << "nothing pending";

    click (*keys, 62);
    EXPECT_EQ (takeLog(), "keys OnNoteOn 62\nkeys OnNoteOff 62");
    mix (64);
    // An exact comparison this time: Java's own note 60 must not appear next to the user's 62,
    // whose full velocity gives 127.
    EXPECT_EQ (javaProperty ("zephrin.iopanel.midi"), "144 62 127 0;128 62 127 0");

    call (object, "SetNoteOff", "(IIF)V", (jint) 1, (jint) 60, 0.0f);
    EXPECT_FALSE (keys->keyboard->IsSounding (60));
    EXPECT_EQ (takeLog(), "");
}

TEST_F (KeyboardNatives, ANoteStruckTwiceEndsWithOneRelease)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);

    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 60, 1.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 60, 1.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 2, (jint) 60, 1.0f);
    // Three strikes leave two entries, channel 1 with note 60 and channel 2 with note 60, because
    // the repeated strike on channel 1 adds none.
    EXPECT_EQ (keys->keyboard->soundingNotes.size(), 2) << "one entry per channel and note";

    call (object, "SetNoteOff", "(IIF)V", (jint) 1, (jint) 60, 0.0f);
    // IsSounding takes no channel, so the key stays down until the last channel holding it lets
    // go.
    EXPECT_TRUE (keys->keyboard->IsSounding (60)) << "channel 2 still holds it";
    call (object, "SetNoteOff", "(IIF)V", (jint) 2, (jint) 60, 0.0f);
    EXPECT_FALSE (keys->keyboard->IsSounding (60));
    EXPECT_EQ (takeLog(), "");
}

TEST_F (KeyboardNatives, AllNotesOffReportsEachNote)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);

    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 60, 1.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 64, 1.0f);
    // Channel 0 means all channels. Unlike SetNoteOff, which is silent, this call reports each
    // note it ends to Java.
    call (object, "SetAllNotesOff", "(I)V", (jint) 0);
    EXPECT_EQ (takeLog(), "keys OnNoteOff 60\nkeys OnNoteOff 64");

    call (object, "SetNoteOn", "(IIF)V", (jint) 3, (jint) 67, 1.0f);
    call (object, "SetNoteOn", "(IIF)V", (jint) 1, (jint) 69, 1.0f);
    call (object, "SetAllNotesOff", "(I)V", (jint) 3);
    EXPECT_EQ (takeLog(), "keys OnNoteOff 67") << "one channel only";
    // Channel 17 must end nothing; it is neither treated as "all" nor clamped to 16, so note 69 on
    // channel 1 is left as the single entry.
    call (object, "SetAllNotesOff", "(I)V", (jint) 17);
    EXPECT_EQ (takeLog(), "");
    EXPECT_TRUE (keys->IsNoteOnForChannel (1, 69));
    EXPECT_EQ (keys->keyboard->soundingNotes.size(), 1);
}

TEST_F (KeyboardNatives, SustainHoldsReleasedKeysAndLetsThemGoMostRecentFirst)
{
    auto [object, keys] = makeKeyboard ("keys");
    ASSERT_NE (keys, nullptr);
    keys->SetSustain (true);

    click (*keys, 60);
    EXPECT_EQ (takeLog(), "keys OnNoteOn 60") << "the release is held";
    EXPECT_TRUE (keys->keyboard->IsSounding (60));

    // The whole click yields one line: the strike ends the held note without a new OnNoteOn, and
    // the release that follows adds nothing.
    click (*keys, 60);
    EXPECT_EQ (takeLog(), "keys OnNoteOff 60") << "striking a held key releases it";
    EXPECT_FALSE (keys->keyboard->IsSounding (60));

    click (*keys, 62);
    click (*keys, 64);
    // Discards the two OnNoteOn lines, so the next read shows only what lifting the sustain
    // releases: 64 before 62, the reverse of the order played.
    takeLog();
    keys->SetSustain (false);
    EXPECT_EQ (takeLog(), "keys OnNoteOff 64\nkeys OnNoteOff 62");
    EXPECT_TRUE (keys->keyboard->soundingNotes.isEmpty());
}
