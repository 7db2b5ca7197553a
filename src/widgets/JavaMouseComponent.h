#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component base of display widgets whose mouse handlers only pass each event on to the
    widget's Java mouse notifications (a drag counts as a move); enter and wheel stay JUCE's. */
class JavaMouseComponent : public juce::Component
{
public:
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
};
