#pragma once

#include "ui/foundation/ColorPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A clickable colour swatch: shows its colour (a checkerboard when random is chosen), opens its
    own picker below itself on a click and tells its listeners of every closing of the picker. */
class ColorSquare : public juce::Component,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster
{
public:
    ColorSquare (juce::Colour colour, juce::Colour hoverBorderColour);
    ~ColorSquare() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::Colour colour;
    bool random = false;
    juce::Colour hoverBorderColour;
    bool hovering = false;
    juce::Colour borderColour { juce::Colours::black };
    /** 0 or less: no border. */
    int borderThickness = 2;
    ColorPicker picker;

protected:
    juce::Colour currentBorderColour() const  { return hovering ? hoverBorderColour : borderColour; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorSquare)
};
