#pragma once

#include "widgets/MyKeyboardComponent.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinKeyboardListener.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>

class ZM_MidiMessageListener;

/** The playable on-screen keyboard of a module panel (and of the computer-keyboard window). It
    reports every note the user plays to its Java twin (OnNoteOn, OnNoteOff) and to a live-MIDI
    receiver when one is set; notes Java plays itself light the keys without being reported back. */
class ZephrinKeyboard : public juce::Component,
                        public ZephrinComponent,
                        public juce::SettableTooltipClient,
                        public ZephrinKeyboardListener
{
public:
    ZephrinKeyboard (ZephrinObjects* context, juce::KeyboardComponentBase::Orientation orientation);
    ~ZephrinKeyboard() override;

    /** 0 horizontal, 1 vertical facing left, 2 vertical facing right; anything else horizontal. */
    static juce::KeyboardComponentBase::Orientation OrientationOf (int value) noexcept;

    void resized() override;
    juce::String getTooltip() override  { return GetTooltipText(); }

    void handleNoteOn (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity) override;

    /** Maps a, w, s, e, d, f, t, g, y, h, u, j, k, o, l, p to the offsets 0 to 15. */
    void AddDefaultKeyMapping();

    /** White keys, black keys, separators, mouse-over overlay, key-down overlay, white-key text,
        black-key text, scroll-button background, scroll-button arrow, shadow. */
    void SetColors (const std::array<juce::Colour, 10>& colours);
    juce::Colour GetColor (int index) const;

    void SetSustain (bool on)       { keyboard->SetSustain (on); }
    void ClearAllKeyPresses()       { keyboard->ClearAllKeyPresses(); }

    /** Java's own notes: played or released in the state without being reported back. Channels
        outside 1..16 and notes outside 0..127 change nothing; a release only for a note that is on. */
    void PlayNoteFromJava (int channel, int note, float velocity);
    void ReleaseNoteFromJava (int channel, int note, float velocity);

    /** Every note of the channel off, each reported (0 or below: all channels). */
    void AllNotesOff (int channel);

    bool IsNoteOnForChannel (int channel, int note) const;

    /** The range limited to 0..127, lowest first; re-laid out only when it changed. */
    void ApplyKeyRange (int lowest, int highest);
    void ApplyKeySizes (float whiteKeyWidth, float blackWidthProportion, float blackLengthProportion);

    /** Releases the notes held by mouse or computer keys when it changes; limited to 1..16. */
    void ApplyMidiChannel (int channel);

    // The natives of zephrin/core/ZephrinKeyboard; any thread.
    static jlong CreateKeyboardGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint orientation);
    static void SetKeyboardColors (JNIEnv* env, jobject object, jobject whiteKeys, jobject blackKeys, jobject keySeparators,
                                   jobject mouseOverOverlay, jobject keyDownOverlay, jobject whiteKeyText, jobject blackKeyText,
                                   jobject scrollButtonBackground, jobject scrollButtonArrow, jobject shadow);
    static void SetKeySizes (JNIEnv* env, jobject object, jfloat whiteKeyWidth, jfloat blackKeyWidthProportion, jfloat blackKeyLengthProportion);
    static void SetKeyRange (JNIEnv* env, jobject object, jint lowestNote, jint highestNote);
    static void SetScrollButtonsVisible (JNIEnv* env, jobject object, jboolean visible);
    static void SetScrollButtonWidth (JNIEnv* env, jobject object, jint width);
    static void SetVelocity (JNIEnv* env, jobject object, jfloat velocity, jboolean useMousePosition);
    static void SetMidiChannel (JNIEnv* env, jobject object, jint channel);
    static jboolean IsNoteOn (JNIEnv* env, jobject object, jint channel, jint note);
    static void SetNoteOn (JNIEnv* env, jobject object, jint channel, jint note, jfloat velocity);
    static void SetNoteOff (JNIEnv* env, jobject object, jint channel, jint note, jfloat velocity);
    static void SetAllNotesOff (JNIEnv* env, jobject object, jint channel);
    static void SetKeyPressesToAutomaticallyGoTo_IOModule (JNIEnv* env, jobject object, jboolean goToIOModule);
    static void ClearNoteText (JNIEnv* env, jobject object, jint note);
    static void ClearAllNoteText (JNIEnv* env, jobject object);
    static void SetNoteText (JNIEnv* env, jobject object, jint note, jstring text);
    static void SetKeyPressForNote (JNIEnv* env, jobject object, jint keyCode, jint noteOffset);
    static void RemoveKeyPressForNote (JNIEnv* env, jobject object, jint noteOffset);
    static void SetKeyPressBaseOctave (JNIEnv* env, jobject object, jint octave);
    static void SetShowKeyPressMappingsOnKeys (JNIEnv* env, jobject object, jboolean show);
    static void SetOctaveForMiddleC (JNIEnv* env, jobject object, jint octave);
    static jint GetOctaveForMiddleC (JNIEnv* env, jobject object);

    std::unique_ptr<MyKeyboardComponent> keyboard;
    ZM_MidiMessageListener* midiMessageListener = nullptr;
    juce::MidiKeyboardState keyboardState;
    bool suppressNoteOn = false;
    bool suppressNoteOff = false;
    jmethodID onNoteOnId = nullptr;
    jmethodID onNoteOffId = nullptr;

private:
    static juce::uint8 VelocityByte (float velocity) noexcept;
    /** Tells the live-MIDI receiver and Java of a note, unless the note came from Java itself. */
    void ReportNote (bool on, int midiChannel, int midiNoteNumber, float velocity);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinKeyboard)
};
