#pragma once

#include "widgets/ZephrinSlider.h"

#include "ui/foundation/GlobalMouseRegistration.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A small slider that pops up inside the plug-in window at a point and goes away at a click
    anywhere outside it. The owner keeps it, listens for its change messages and reads slider.
    Message thread only. */
class PopupSlider : public juce::Component,
                    public juce::Slider::Listener,
                    public juce::ChangeBroadcaster
{
public:
    /** steps below 1 give a continuous slider. */
    PopupSlider (double minimum, double maximum, int steps);
    ~PopupSlider() override;

    /** Shows the popup with its top-left corner at position, given in hint's coordinates. */
    void Show (juce::Component* hint, juce::Point<int> position);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void sliderValueChanged (juce::Slider* changed) override;

    ZephrinSlider slider;

private:

    GlobalMouseRegistration globalMouse { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupSlider)
};
