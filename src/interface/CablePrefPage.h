#pragma once

#include "interface/PrefPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** The settings dialog's "Cables" page: the signal animation and its speed, 3D look, shadows,
    which cables turn transparent, thickness, moving cables away, hiding them while modules are
    dragged and the jack animations. Every change is stored and the cables are redrawn at once. */
class CablePrefPage : public juce::Component,
                      public juce::ChangeListener,
                      public PrefPage,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    explicit CablePrefPage (ZephrinObjects* objects);

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void UpdatePrefPage() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton animateToggle;
    juce::ToggleButton moveAwayToggle;
    juce::ToggleButton threeDToggle;
    juce::ToggleButton shadowToggle;
    juce::Label thicknessLabel;
    juce::Slider thicknessSlider;
    juce::GroupComponent transparentGroup;
    juce::ToggleButton allCablesToggle;
    juce::ToggleButton allButJackToggle;
    juce::ToggleButton allButModuleToggle;
    juce::ToggleButton signalToggle;
    juce::Label speedLabel;
    juce::Slider speedSlider;
    juce::ToggleButton jackAnimationToggle;
    juce::ToggleButton hideWhileDraggingToggle;

private:
    ZephrinObjects* objects = nullptr;

    void enableSpeed (bool on);
    void redrawCables (bool recompute);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CablePrefPage)
};
