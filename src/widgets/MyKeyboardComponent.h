#pragma once

#include "widgets/ZephrinKeyboardListener.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** The drawn keyboard of the keyboard widget: the toolkit keyboard with texts on keys, computer-key
    labels, a sustain mode and the list of sounding notes, which it passes to its note listener.
    Message thread. */
class MyKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    MyKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation);

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonDown, bool movesOctavesUp) override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    /** The note's own text only: keys show no note names of the toolkit's. */
    juce::String getWhiteNoteText (int midiNoteNumber) override;

    // The state's note events; these replace the toolkit's deferred key repaints.
    void handleNoteOn (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity) override;

    /** While on, released keys keep sounding and striking a held key releases it; switching it off
        releases every held note, the most recent first. */
    void SetSustain (bool on);

    /** Forgets every computer-key mapping, releasing the keys held through them. */
    void ClearAllKeyPresses();

    /** Maps the computer key to the note offset from C of the computer-key octave, for playing and
        for the labels; the offset's earlier key is dropped. */
    void SetKeyPressForNote (int keyCode, int noteOffset);
    void RemoveKeyPressForNote (int noteOffset);

    /** The octave of offset 0, for playing and for the labels alike. */
    void SetKeyPressBaseOctave (int octave);

    /** Whether soundingNotes holds this note number, on any channel. */
    bool IsSounding (int midiNoteNumber) const;

    juce::HashMap<int, juce::String> noteTexts { 101 };
    juce::Colour blackNoteTextColour { juce::Colours::white };
    bool showKeyPressMappings = false;
    juce::Component* wheelTarget = nullptr;
    juce::HashMap<int, juce::KeyPress> keyPressMappings { 101 };
    int keyPressBaseOctave = 6;
    bool sustain = false;
    juce::Array<juce::MidiMessage> soundingNotes;
    ZephrinKeyboardListener* noteListener = nullptr;
    juce::Font customFont;
    bool useCustomFont = false;

private:
    void repaintKey (int midiNoteNumber);

    /** The computer-key label of the note, drawn at the bottom of the key less bottomGap pixels. */
    void drawKeyPressLabel (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, int bottomGap);

    /** The first entry of soundingNotes for the note (and channel, when given), or -1. */
    int findSounding (int midiNoteNumber, int midiChannel = 0) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyKeyboardComponent)
};
