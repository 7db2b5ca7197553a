#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cabinet;

/** The module area of a cabinet: it paints the case texture and the planned drop places, and
    is the parent of the cabinet's modules. */
class CabinetBackground : public juce::Component
{
public:
    explicit CabinetBackground (Cabinet* owner);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    bool selected = false;
    juce::Image image;
    juce::Image selectedImage;
    Cabinet* cabinet = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabinetBackground)
};
