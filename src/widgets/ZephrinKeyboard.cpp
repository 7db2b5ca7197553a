/*
 * Wraps a JUCE on-screen piano keyboard as a widget that Java can style, play and listen to. Key
 * events come in through handleNoteOn and handleNoteOff and meet in ReportNote, which passes them
 * to the MIDI listener and then to the Java callbacks. Notes that Java itself plays or releases
 * set a one-shot flag first, so they are not echoed back. The native calls forward to the widget
 * through WidgetNativeFrame: changes mostly use applyOrPost, while calls that return a state use
 * synchronousUnderLock because they need the answer before returning.
 */
#include "widgets/ZephrinKeyboard.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "routing/ZM_MidiMessageListener.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <optional>

namespace
{
using Keys = juce::MidiKeyboardComponent;

/** The colour ids of the ten keyboard colours; 0 for the black-key text, which is the keyboard's own. */
constexpr int colourIds[10] = { Keys::whiteNoteColourId, Keys::blackNoteColourId, Keys::keySeparatorLineColourId,
                                Keys::mouseOverKeyOverlayColourId, Keys::keyDownOverlayColourId, Keys::textLabelColourId, 0,
                                Keys::upDownButtonBackgroundColourId, Keys::upDownButtonArrowColourId, Keys::shadowColourId };
// Index of the 0 entry in colourIds. SetColors and GetColor must test for it before using the
// table, and the order of the ten entries must match the array built in SetKeyboardColors.
constexpr int blackTextIndex = 6;

// MIDI channels count from 1 here, as in JUCE, while notes count from 0.
bool validChannel (int channel) noexcept  { return channel >= 1 && channel <= 16; }
bool validNote (int note) noexcept        { return note >= 0 && note <= 127; }
}

ZephrinKeyboard::ZephrinKeyboard (ZephrinObjects* context, juce::KeyboardComponentBase::Orientation orientation)
    : ZephrinComponent (context, this)
{
    keyboard = std::make_unique<MyKeyboardComponent> (keyboardState, orientation);
    addAndMakeVisible (*keyboard);
    // JUCE's keyboard starts with its own computer-key mappings. They are dropped here, so typing
    // plays notes only after mappings are added through AddDefaultKeyMapping or
    // SetKeyPressForNote.
    keyboard->clearKeyMappings();
    // The toolkit keyboard has registered itself with the state.
    keyboard->noteListener = this;
}

ZephrinKeyboard::~ZephrinKeyboard()
{
    // The listener is detached before the keyboard is destroyed, so the teardown cannot report
    // notes to a widget that is going away. The keyboard refers to keyboardState and therefore has
    // to go before it.
    keyboard->noteListener = nullptr;
    keyboard.reset();
}

juce::KeyboardComponentBase::Orientation ZephrinKeyboard::OrientationOf (int value) noexcept
{
    switch (value)
    {
        case 1:  return juce::KeyboardComponentBase::verticalKeyboardFacingLeft;
        case 2:  return juce::KeyboardComponentBase::verticalKeyboardFacingRight;
        // Values other than 1 and 2, negative ones included, fall back to the horizontal layout.
        default: return juce::KeyboardComponentBase::horizontalKeyboard;
    }
}

void ZephrinKeyboard::resized()
{
    keyboard->setBounds (0, 0, getWidth(), getHeight());
}

//==============================================================================
juce::uint8 ZephrinKeyboard::VelocityByte (float velocity) noexcept
{
    // Scales 0..1 to a MIDI byte and limits the result, so out-of-range input cannot wrap in the
    // cast: 0.5 gives 63.5 and rounds to 64, 1.2 gives 152 and becomes 127, and -0.1 becomes 0.
    return (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
}

void ZephrinKeyboard::ReportNote (bool on, int midiChannel, int midiNoteNumber, float velocity)
{
    // The reference picks the flag for this kind of event, so clearing it below resets the member
    // itself. One flag swallows one event, and a suppressed note-on does not affect note-offs.
    auto& suppress = on ? suppressNoteOn : suppressNoteOff;

    if (suppress)
    {
        suppress = false;
        return;
    }

    if (midiMessageListener != nullptr)
    {
        auto message = on ? juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, VelocityByte (velocity))
                          : juce::MidiMessage::noteOff (midiChannel, midiNoteNumber, VelocityByte (velocity));
        midiMessageListener->OnMidiMessage (message);
    }

    // Java receives the note number alone; channel and velocity go just to the MIDI listener. A
    // null method id skips the call.
    const auto method = on ? onNoteOnId : onNoteOffId;

    if (method != nullptr && JavaCallsAllowed())
        JavaEngine::mEngine->Call (javaTwin, method, (jint) midiNoteNumber);
}

void ZephrinKeyboard::handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    ReportNote (true, midiChannel, midiNoteNumber, velocity);
}

void ZephrinKeyboard::handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    ReportNote (false, midiChannel, midiNoteNumber, velocity);
}

//==============================================================================
void ZephrinKeyboard::AddDefaultKeyMapping()
{
    int offset = 0;

    // Offsets follow the letters' position in the string, a semitone apart: a is 0, w is 1, s is
    // 2, and k, the thirteenth letter, is 12, an octave above a.
    for (char key : juce::String ("awsedftgyhujkolp"))
        keyboard->SetKeyPressForNote (key, offset++);
}

void ZephrinKeyboard::SetColors (const std::array<juce::Colour, 10>& colours)
{
    for (size_t i = 0; i < colours.size(); ++i)
    {
        // The black-key text colour has no JUCE colour id, so it lives in a field of the keyboard
        // component.
        if (i == (size_t) blackTextIndex)
            keyboard->blackNoteTextColour = colours[i];
        else
            keyboard->setColour (colourIds[i], colours[i]);
    }

    repaint();
}

juce::Colour ZephrinKeyboard::GetColor (int index) const
{
    if (index == blackTextIndex)
        return keyboard->blackNoteTextColour;

    // An index outside 0..9 gives the default juce::Colour, which is transparent black, and does
    // not read past the table.
    return juce::isPositiveAndBelow (index, 10) ? keyboard->findColour (colourIds[index]) : juce::Colour();
}

void ZephrinKeyboard::PlayNoteFromJava (int channel, int note, float velocity)
{
    // Bad values must be turned away before the flag is set. Otherwise no event would follow to
    // clear it, and the next key the user plays would go unreported.
    if (! validChannel (channel) || ! validNote (note))
        return;

    // JUCE calls the state's listeners from inside noteOn, so the flag has to be up before the
    // call.
    suppressNoteOn = true;
    keyboardState.noteOn (channel, note, velocity);
}

void ZephrinKeyboard::ReleaseNoteFromJava (int channel, int note, float velocity)
{
    // Besides the ranges, the note must be sounding: JUCE sends no note-off for a silent note, and
    // suppressNoteOff would then stay set and hide a later real release.
    if (! validChannel (channel) || ! validNote (note) || ! keyboardState.isNoteOn (channel, note))
        return;

    suppressNoteOff = true;
    keyboardState.noteOff (channel, note, velocity);
}

void ZephrinKeyboard::AllNotesOff (int channel)
{
    // Channel 0 means all sixteen channels to JUCE, and negative values are raised to 0, so -1
    // does the same. Channels above 16 are ignored. No suppress flag is set, so these releases are
    // reported, unlike those of ReleaseNoteFromJava.
    if (channel <= 16)
        keyboardState.allNotesOff (juce::jmax (0, channel));
}

bool ZephrinKeyboard::IsNoteOnForChannel (int channel, int note) const
{
    return validChannel (channel) && validNote (note) && keyboardState.isNoteOn (channel, note);
}

void ZephrinKeyboard::ApplyKeyRange (int lowest, int highest)
{
    // Both ends are limited before they are put in order, so JUCE receives a valid range: (72, 48)
    // becomes 48..72 and (-5, 200) becomes 0..127. An unchanged range is not set again.
    lowest = juce::jlimit (0, 127, lowest);
    highest = juce::jlimit (0, 127, highest);

    if (lowest > highest)
        std::swap (lowest, highest);

    if (lowest != keyboard->getRangeStart() || highest != keyboard->getRangeEnd())
        keyboard->setAvailableRange (lowest, highest);
}

// Applies the three sizes independently and skips those that already match, which avoids needless
// layout work. After a new proportion, resized() lays the keys out with it.
void ZephrinKeyboard::ApplyKeySizes (float whiteKeyWidth, float blackWidthProportion, float blackLengthProportion)
{
    if (whiteKeyWidth != keyboard->getKeyWidth())
        keyboard->setKeyWidth (whiteKeyWidth);

    if (blackWidthProportion != keyboard->getBlackNoteWidthProportion())
    {
        keyboard->setBlackNoteWidthProportion (blackWidthProportion);
        keyboard->resized();
    }

    if (blackLengthProportion != keyboard->getBlackNoteLengthProportion())
    {
        keyboard->setBlackNoteLengthProportion (blackLengthProportion);
        keyboard->resized();
    }
}

void ZephrinKeyboard::ApplyMidiChannel (int channel)
{
    // Out-of-range channels are moved to the nearest valid one, 0 to 1 and 20 to 16, whereas the
    // note calls reject them.
    keyboard->setMidiChannel (juce::jlimit (1, 16, channel));
}

//==============================================================================
jlong ZephrinKeyboard::CreateKeyboardGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint orientation)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    const auto ids = JavaCallIds::idsOfObject<JavaCalls::KeyboardCallbacks> (env, object);

    // The lambda captures by value, so it carries its own copies of the instance pointer,
    // orientation and callback ids. The ids are set once the widget exists; until then ReportNote
    // makes no Java call.
    return WidgetNativeFrame::create (env, object, objects, moduleID, [=]
    {
        auto widget = std::make_unique<ZephrinKeyboard> (objects, OrientationOf (orientation));
        widget->onNoteOnId = ids.onNoteOn;
        widget->onNoteOffId = ids.onNoteOff;
        return widget;
    });
}

void ZephrinKeyboard::SetKeyboardColors (JNIEnv* env, jobject object, jobject whiteKeys, jobject blackKeys, jobject keySeparators,
                                         jobject mouseOverOverlay, jobject keyDownOverlay, jobject whiteKeyText, jobject blackKeyText,
                                         jobject scrollButtonBackground, jobject scrollButtonArrow, jobject shadow)
{
    // The order here must match colourIds, with the black-key text at blackTextIndex, since the
    // position is the sole link between a Java argument and its colour.
    const jobject given[10] = { whiteKeys, blackKeys, keySeparators, mouseOverOverlay, keyDownOverlay, whiteKeyText,
                                blackKeyText, scrollButtonBackground, scrollButtonArrow, shadow };
    std::array<std::optional<juce::Colour>, 10> colours;

    // A null colour keeps the keyboard's current one.
    for (size_t i = 0; i < colours.size(); ++i)
        if (given[i] != nullptr)
            colours[i] = JH_GetColor (env, given[i]);

    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [colours] (ZephrinKeyboard& k)
    {
        std::array<juce::Colour, 10> applied;

        // Missing entries are filled when the lambda runs, so they take the colours the keyboard
        // has at that moment and not those at the time of the Java call.
        for (size_t i = 0; i < colours.size(); ++i)
            applied[i] = colours[i].value_or (k.GetColor ((int) i));

        k.SetColors (applied);
    });
}

void ZephrinKeyboard::SetKeySizes (JNIEnv* env, jobject object, jfloat whiteKeyWidth, jfloat blackKeyWidthProportion, jfloat blackKeyLengthProportion)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k)
    {
        k.ApplyKeySizes (whiteKeyWidth, blackKeyWidthProportion, blackKeyLengthProportion);
    });
}

void ZephrinKeyboard::SetKeyRange (JNIEnv* env, jobject object, jint lowestNote, jint highestNote)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.ApplyKeyRange (lowestNote, highestNote); });
}

void ZephrinKeyboard::SetScrollButtonsVisible (JNIEnv* env, jobject object, jboolean visible)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.keyboard->setScrollButtonsVisible (visible == 1); });
}

void ZephrinKeyboard::SetScrollButtonWidth (JNIEnv* env, jobject object, jint width)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k)
    {
        // The toolkit refuses widths below one pixel.
        k.keyboard->setScrollButtonWidth (juce::jmax (1, (int) width));
    });
}

void ZephrinKeyboard::SetVelocity (JNIEnv* env, jobject object, jfloat velocity, jboolean useMousePosition)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k)
    {
        k.keyboard->setVelocity (velocity, useMousePosition == 1);
    });
}

void ZephrinKeyboard::SetMidiChannel (JNIEnv* env, jobject object, jint channel)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.ApplyMidiChannel (channel); });
}

jboolean ZephrinKeyboard::IsNoteOn (JNIEnv* env, jobject object, jint channel, jint note)
{
    // The lambda writes to this local by reference, which is sound because the call completes
    // before returning. If the lambda is not run, the answer stays false.
    bool on = false;
    WidgetNativeFrame::synchronousUnderLock<ZephrinKeyboard> (env, object, [&] (ZephrinKeyboard& k) { on = k.IsNoteOnForChannel (channel, note); });
    return on ? JNI_TRUE : JNI_FALSE;
}

void ZephrinKeyboard::SetNoteOn (JNIEnv* env, jobject object, jint channel, jint note, jfloat velocity)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.PlayNoteFromJava (channel, note, velocity); });
}

void ZephrinKeyboard::SetNoteOff (JNIEnv* env, jobject object, jint channel, jint note, jfloat velocity)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.ReleaseNoteFromJava (channel, note, velocity); });
}

void ZephrinKeyboard::SetAllNotesOff (JNIEnv* env, jobject object, jint channel)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.AllNotesOff (channel); });
}

void ZephrinKeyboard::SetKeyPressesToAutomaticallyGoTo_IOModule (JNIEnv*, jobject, jboolean)
{
}

void ZephrinKeyboard::ClearNoteText (JNIEnv* env, jobject object, jint note)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k)
    {
        // The text table is edited directly, so the keyboard has to be asked to redraw. The same
        // holds for the other two note-text calls.
        k.keyboard->noteTexts.remove (note);
        k.keyboard->repaint();
    });
}

void ZephrinKeyboard::ClearAllNoteText (JNIEnv* env, jobject object)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [] (ZephrinKeyboard& k)
    {
        k.keyboard->noteTexts.clear();
        k.keyboard->repaint();
    });
}

void ZephrinKeyboard::SetNoteText (JNIEnv* env, jobject object, jint note, jstring text)
{
    if (text == nullptr)
        return;

    // The Java string is converted in the capture, during the native call, because its reference
    // may not be used later or on another thread.
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [note, value = WidgetNativeArgs::text (env, text)] (ZephrinKeyboard& k)
    {
        k.keyboard->noteTexts.set (note, value);
        k.keyboard->repaint();
    });
}

void ZephrinKeyboard::SetKeyPressForNote (JNIEnv* env, jobject object, jint keyCode, jint noteOffset)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.keyboard->SetKeyPressForNote (keyCode, noteOffset); });
}

void ZephrinKeyboard::RemoveKeyPressForNote (JNIEnv* env, jobject object, jint noteOffset)
{
    // Unlike SetKeyPressForNote, the removal goes through synchronousUnderLock, so it is not left
    // queued when the native returns.
    WidgetNativeFrame::synchronousUnderLock<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.keyboard->RemoveKeyPressForNote (noteOffset); });
}

void ZephrinKeyboard::SetKeyPressBaseOctave (JNIEnv* env, jobject object, jint octave)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k) { k.keyboard->SetKeyPressBaseOctave (octave); });
}

void ZephrinKeyboard::SetShowKeyPressMappingsOnKeys (JNIEnv* env, jobject object, jboolean show)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k)
    {
        // The flag is a plain field that the keyboard reads when drawing, so changing it needs an
        // explicit repaint.
        k.keyboard->showKeyPressMappings = show == 1;
        k.keyboard->repaint();
    });
}

void ZephrinKeyboard::SetOctaveForMiddleC (JNIEnv* env, jobject object, jint octave)
{
    WidgetNativeFrame::applyOrPost<ZephrinKeyboard> (env, object, [=] (ZephrinKeyboard& k)
    {
        k.keyboard->setOctaveForMiddleC (octave);
        k.keyboard->repaint();
    });
}

jint ZephrinKeyboard::GetOctaveForMiddleC (JNIEnv* env, jobject object)
{
    // This 0 is returned as it stands if the lambda does not run, so a caller cannot tell that
    // case from a real octave of 0.
    jint octave = 0;
    WidgetNativeFrame::synchronousUnderLock<ZephrinKeyboard> (env, object, [&] (ZephrinKeyboard& k) { octave = k.keyboard->getOctaveForMiddleC(); });
    return octave;
}
