#pragma once

#include "interface/CustomToolbarButton.h"
#include "widgets/PopupSlider.h"

/** The cable-transparency button: a click opens a popup slider below it, whose every change is
    reported; the tooltip shows the value in percent. */
class CustomTransparencyButton : public CustomToolbarButton,
                                 public juce::ChangeListener
{
public:
    explicit CustomTransparencyButton (juce::String label);
    ~CustomTransparencyButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::String getTooltip() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    PopupSlider slider { 0.0, 1.0, 10 };
    bool ignoreNextRelease = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTransparencyButton)
};
