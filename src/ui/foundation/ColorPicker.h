#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The palette of cable and bus colours with a Random button. Shown inside the plug-in window
    under the swatch that opens it; the next press anywhere closes it, choosing the colour under
    the press when that palette pixel is opaque. Owners hear every closing as a change message.
    Message thread only. */
class ColorPicker : public juce::ImageComponent,
                    public juce::ChangeBroadcaster,
                    public juce::Button::Listener
{
public:
    ColorPicker();
    /** A picker deleted while shown stops listening to the desktop's mouse presses. */
    ~ColorPicker() override;

    /** Shows the picker with its top-left corner at position (in near's coordinates), as the
        topmost child of the in-window parent of near, and listens to every mouse press. */
    void DoColorPicker (juce::Component* near, juce::Point<int> position);

    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

    juce::Image palette;
    juce::Colour chosenColour { juce::Colours::orange };
    bool random = false;
    juce::DrawableButton randomButton;

private:
    void close();

    // The Random button's drawings, held in the SVG cache while the picker lives so that every
    // other picker (a second plug-in instance's too) reuses them instead of parsing them again.
    std::array<juce::DrawableComposite*, 3> randomArt {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorPicker)
};
