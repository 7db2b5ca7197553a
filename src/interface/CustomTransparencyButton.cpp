/*
 * Opens a popup slider below the button and sends the slider's changes on as the button's own
 * change message. Both mouse handlers replace the base class versions without calling them, so the
 * click itself sends no message.
 */
#include "interface/CustomTransparencyButton.h"

#include "interface/ZephrinToolbarItemFactory.h"

CustomTransparencyButton::CustomTransparencyButton (juce::String label)
    : CustomToolbarButton (TB_TRANSPARENCY, std::move (label))
{
    slider.addChangeListener (this);
}

CustomTransparencyButton::~CustomTransparencyButton()
{
    slider.removeChangeListener (this);
}

void CustomTransparencyButton::mouseDown (const juce::MouseEvent&)
{
    // The press that closes the popup reaches the button first when it lands on it.
    if (slider.isShowing())
        ignoreNextRelease = true;
}

void CustomTransparencyButton::mouseUp (const juce::MouseEvent&)
{
    if (! ignoreNextRelease)
        slider.Show (this, { 0, getHeight() });

    ignoreNextRelease = false;
}

juce::String CustomTransparencyButton::getTooltip()
{
    // The cast drops the fraction: a value of 0.456 shows as 45%.
    return getName() + " (" + juce::String ((int) (slider.slider.getValue() * 100.0)) + "%)";
}

void CustomTransparencyButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}
