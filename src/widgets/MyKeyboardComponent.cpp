/*
 * Draws the on-screen keyboard and keeps the list of sounding notes that its key colours depend
 * on. Note events enter through handleNoteOn and handleNoteOff, which tell the note listener
 * first, then update soundingNotes and repaint the one key. Sustain changes what both do: releases
 * are held back, and a second strike acts as the release. Computer-key mappings are kept twice, in
 * the toolkit for playing and in keyPressMappings for the labels, so each change has to reach
 * both.
 */
#include "widgets/MyKeyboardComponent.h"

MyKeyboardComponent::MyKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent (state, orientation)
{
    // The toolkit's 20-per-second poll only serves the deferred repaints that the note handlers
    // here replace; left running, every keyboard wakes an idle message thread. Its timer base is
    // private, which only a C-style cast passes.
    ((juce::Timer*) this)->stopTimer();
}

//==============================================================================
int MyKeyboardComponent::findSounding (int midiNoteNumber, int midiChannel) const
{
    // Channel 0 matches every channel, which works as a wildcard because MIDI channels run from 1
    // to 16.
    for (int i = 0; i < soundingNotes.size(); ++i)
    {
        const auto& m = soundingNotes.getReference (i);

        if (m.getNoteNumber() == midiNoteNumber && (midiChannel == 0 || m.getChannel() == midiChannel))
            return i;
    }

    return -1;
}

bool MyKeyboardComponent::IsSounding (int midiNoteNumber) const
{
    return findSounding (midiNoteNumber) >= 0;
}

// Keys outside the shown range are skipped. The key's fractional rectangle is rounded outwards, so
// that no edge pixel keeps the old colour.
void MyKeyboardComponent::repaintKey (int midiNoteNumber)
{
    if (getRangeStart() <= midiNoteNumber && midiNoteNumber <= getRangeEnd())
        repaint (getRectangleForKey (midiNoteNumber).getSmallestIntegerContainer());
}

void MyKeyboardComponent::handleNoteOn (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity)
{
    // The search ignores the channel: under sustain, striking a note held from channel 1 releases
    // it even when the new strike comes on channel 2. Without sustain held stays -1 and the strike
    // is an ordinary note-on.
    const auto held = sustain ? findSounding (midiNoteNumber) : -1;

    if (held >= 0)
    {
        // The listener hears a note-off although the event was a note-on; this is the only way a
        // single note ends while sustain is on.
        if (noteListener != nullptr)
            noteListener->handleNoteOff (state, midiChannel, midiNoteNumber, velocity);

        soundingNotes.remove (held);
    }
    else
    {
        if (noteListener != nullptr)
            noteListener->handleNoteOn (state, midiChannel, midiNoteNumber, velocity);

        // One entry per channel and note, so one release ends a note struck twice.
        if (findSounding (midiNoteNumber, midiChannel) < 0)
            soundingNotes.add (juce::MidiMessage::noteOn (midiChannel, midiNoteNumber, velocity));
    }

    repaintKey (midiNoteNumber);
}

void MyKeyboardComponent::handleNoteOff (juce::MidiKeyboardState* state, int midiChannel, int midiNoteNumber, float velocity)
{
    // With sustain on, the release reaches neither the listener nor the list, so the note keeps
    // sounding and its key keeps its colour until a second strike or SetSustain (false).
    if (! sustain)
    {
        if (noteListener != nullptr)
            noteListener->handleNoteOff (state, midiChannel, midiNoteNumber, velocity);

        // When nothing matches, findSounding gives -1, and juce::Array::remove ignores an index
        // out of range.
        soundingNotes.remove (findSounding (midiNoteNumber, midiChannel));
    }

    repaintKey (midiNoteNumber);
}

void MyKeyboardComponent::SetSustain (bool on)
{
    if (on == sustain)
        return;

    // The flag has to change before the loop below, because handleNoteOff releases nothing while
    // sustain is true.
    sustain = on;

    if (on)
        return;

    // Counts down because each handleNoteOff removes an entry: with three notes it visits 2, 1, 0
    // and no index shifts under it.
    for (int i = soundingNotes.size(); --i >= 0;)
    {
        // The listener runs inside the loop and may shorten the list, so the index is checked
        // again on each pass.
        if (i >= soundingNotes.size())
            continue;

        // A copy and not a reference, since handleNoteOff removes this entry while its values are
        // in use. The listener gets a null state and velocity 0 for these releases.
        const auto note = soundingNotes.getReference (i);
        handleNoteOff (nullptr, note.getChannel(), note.getNoteNumber(), 0.0f);
    }

    soundingNotes.clear();
    repaint();
}

//==============================================================================
void MyKeyboardComponent::ClearAllKeyPresses()
{
    keyPressMappings.clear();
    clearKeyMappings();
    repaint();
}

void MyKeyboardComponent::SetKeyPressForNote (int keyCode, int noteOffset)
{
    const juce::KeyPress key (keyCode, juce::ModifierKeys(), 0);
    keyPressMappings.set (noteOffset, key);
    setKeyPressForNote (key, noteOffset);
    repaint();
}

// The offset is the key of both maps, so the label and the playing key go together.
void MyKeyboardComponent::RemoveKeyPressForNote (int noteOffset)
{
    keyPressMappings.remove (noteOffset);
    removeKeyPressForNote (noteOffset);
    repaint();
}

void MyKeyboardComponent::SetKeyPressBaseOctave (int octave)
{
    keyPressBaseOctave = octave;
    setKeyPressBaseOctave (octave);
    repaint();
}

//==============================================================================
void MyKeyboardComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The base class is not called, so the wheel does not scroll the keys; without a target the
    // event ends here.
    if (wheelTarget != nullptr)
        wheelTarget->mouseWheelMove (e, wheel);
}

// Draws a triangle 0.6 of the button's width, centred both ways, pointing right for octaves up and
// left for down. For w = 20, aw is 12 and x0 is 4, so it spans x from 4 to 16. Hovering lights
// only the outline, while pressing lights the fill as well.
void MyKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonDown, bool movesOctavesUp)
{
    static constexpr juce::uint32 lit = 0xfffedc18, idle = 0xff828182;

    g.fillAll (findColour (upDownButtonBackgroundColourId));

    const auto aw = 0.6f * (float) w;
    const auto x0 = ((float) w - aw) / 2.0f;
    const auto cy = (float) h / 2.0f;
    juce::Path arrow;

    if (movesOctavesUp)
        arrow.addTriangle (x0, cy - aw / 2.0f, x0 + aw, cy, x0, cy + aw / 2.0f);
    else
        arrow.addTriangle (x0, cy, x0 + aw, cy - aw / 2.0f, x0 + aw, cy + aw / 2.0f);

    g.setColour (juce::Colour (isButtonDown ? lit : idle));
    g.fillPath (arrow);
    g.setColour (juce::Colour (isMouseOver || isButtonDown ? lit : idle));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

void MyKeyboardComponent::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                         bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    if (useCustomFont)
        g.setFont (customFont);

    // The pressed, hover and sounding colours are stacked into one colour before filling, starting
    // from transparent, so an idle key adds no tint.
    auto c = juce::Colours::transparentWhite;

    if (isDown)
        c = findColour (keyDownOverlayColourId);

    if (isOver)
        c = c.overlaidWith (findColour (mouseOverKeyOverlayColourId));

    if (IsSounding (midiNoteNumber))
        c = c.overlaidWith (findColour (keyDownOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    // The toolkit's own text and separator drawing; its fill is transparent and paints nothing.
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, false, false, lineColour, textColour);

    drawKeyPressLabel (midiNoteNumber, g, area, 2);
}

void MyKeyboardComponent::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                         bool isOver, juce::Colour noteFillColour)
{
    if (useCustomFont)
        g.setFont (customFont);

    auto fill = noteFillColour;

    // The tint goes into the fill colour handed to the toolkit, which then adds its own pressed
    // and hover look on top.
    if (IsSounding (midiNoteNumber))
        fill = fill.overlaidWith (findColour (keyDownOverlayColourId));

    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, fill);

    const auto text = noteTexts[midiNoteNumber];
    // Set even when the note has no text, because the key-press label below is drawn in this
    // colour too.
    g.setColour (blackNoteTextColour);

    if (text.isNotEmpty())
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredBottom, 1);

    const auto keyArea = area.toNearestInt();
    drawKeyPressLabel (midiNoteNumber, g, area, juce::jmin (keyArea.getHeight(), 5));
}

// Turns the note back into an offset from the base octave: with octave 6, first is 72, so note 76
// shows the key mapped to offset 4. Notes below first have no offset and get no label.
void MyKeyboardComponent::drawKeyPressLabel (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, int bottomGap)
{
    const auto first = 12 * keyPressBaseOctave;

    if (! showKeyPressMappings || midiNoteNumber < first)
        return;

    const auto offset = midiNoteNumber - first;

    if (! keyPressMappings.contains (offset))
        return;

    const auto key = keyPressMappings[offset];

    if (key.getKeyCode() == 0)
        return;

    // The height is held at 0 or more, so a key shorter than the gap gives an empty rectangle and
    // not a negative one.
    auto r = area.toNearestInt();
    r.setHeight (juce::jmax (0, r.getHeight() - bottomGap));
    g.drawFittedText (key.getTextDescription(), r, juce::Justification::centredBottom, 1);
}

juce::String MyKeyboardComponent::getWhiteNoteText (int midiNoteNumber)
{
    // A note without an entry gives an empty string, the map's default value.
    return noteTexts[midiNoteNumber];
}
