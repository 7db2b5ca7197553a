/*
 * Lets the user type a tempo into a label laid over the right half of a toolbar drawing. A
 * finished edit reaches labelTextChanged, which checks the range, stores the value and sends a
 * change message; SetTempoDisplay checks and stores alike but sends none. Both refresh the label
 * through showTempo, so tempo holds the value and the label a two-decimal view.
 */
#include "interface/ToolbarTempoControl.h"

#include "interface/ToolbarArt.h"
#include "interface/ZephrinToolbarItemFactory.h"

ToolbarTempoControl::ToolbarTempoControl (juce::String label)
    : MyBorderToolbarItem (TB_TEMPO, label),
      background (this, {})
{
    addAndMakeVisible (tempoLabel);
    tempoLabel.addListener (this);
    tempoLabel.setEditable (true, false, false);
    tempoLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    tempoLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    tempoLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The label takes the mouse over its own area, so its enter and exit events are heard here to
    // keep the hover drawing.
    tempoLabel.addMouseListener (this, false);

    ToolbarArt::loadState (background, StateImage::normal, "toolbar-tempo-normal", backgroundBounds);
    ToolbarArt::loadState (background, StateImage::hover, "toolbar-tempo-hover", backgroundBounds);

    const auto& b = backgroundBounds;
    // Insets the right half by 4 pixels at each side: a drawing 100 by 30 at the origin gives x
    // 54, width 42, y 8 and height 14. With no drawing the sizes stop at 0 instead of going
    // negative.
    tempoLabel.setBounds (b.getX() + b.getWidth() - b.getWidth() / 2 + 4, b.getY() + 8,
                          juce::jmax (0, b.getWidth() / 2 - 8), juce::jmax (0, b.getHeight() - 16));

    if (inRange (tempo))
        showTempo();
}

ToolbarTempoControl::~ToolbarTempoControl()
{
    tempoLabel.removeMouseListener (this);
    tempoLabel.removeListener (this);
}

void ToolbarTempoControl::showTempo()
{
    // A notification here could call labelTextChanged again from within its own update.
    tempoLabel.setText (juce::String (tempo, 2), juce::dontSendNotification);
}

void ToolbarTempoControl::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != &tempoLabel)
        return;

    labelHovered = true;
    repaint();
}

void ToolbarTempoControl::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != &tempoLabel)
        return;

    labelHovered = false;
    repaint();
}

// Does not call Button::mouseDown, so a press starts no button click.
void ToolbarTempoControl::mouseDown (const juce::MouseEvent&)
{
}

bool ToolbarTempoControl::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    if (isVertical)
        return false;

    preferredSize = minSize = backgroundBounds.getWidth() + 5;
    maxSize = 10000;
    return true;
}

void ToolbarTempoControl::paintButtonArea (juce::Graphics& g, int, int, bool isMouseOver, bool isMouseDown)
{
    auto state = StateImage::normal;

    if (isMouseDown)
        state = StateImage::pushed;
    else if (isMouseOver || labelHovered)
        state = StateImage::hover;

    auto area = backgroundBounds;
    background.Paint (g, state, false, 0.0f, &area);
}

void ToolbarTempoControl::contentAreaChanged (const juce::Rectangle<int>&)
{
}

void ToolbarTempoControl::labelTextChanged (juce::Label* label)
{
    if (label != &tempoLabel)
        return;

    // Text that does not start with a number reads as 0, below the default minimum of 1.
    const auto value = (float) tempoLabel.getText().getDoubleValue();

    // A refused entry (no number, out of range, not finite) shows the tempo it replaced.
    if (inRange (value))
    {
        tempo = value;
        showTempo();
        sendChangeMessage();
    }
    else if (inRange (tempo))
    {
        showTempo();
    }
}

void ToolbarTempoControl::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label != nullptr)
    {
        editor.setIndents (0, 0);
        editor.setBorder (label->getBorderSize());
        editor.setJustification (label->getJustificationType());
    }

    // A tempo of 120.456 is displayed as 120.46; editing starts from the stored value, so the
    // display's rounding stays out of it.
    editor.setText (juce::String (tempo), false);
    editor.selectAll();
}

void ToolbarTempoControl::SetTempoDisplay (float newTempo)
{
    if (inRange (newTempo))
    {
        tempo = newTempo;
        showTempo();
    }
}
