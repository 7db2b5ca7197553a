#pragma once

#include "interface/PrefPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** The settings dialog's "Interface" page: window size, cabinet theme, tooltip delay, knob
    movement, library side, double-click and double-size behaviour and the control, tooltip,
    program-change and cabinet options. Side, double size, theme and tooltip delay apply at once. */
class InterfacePrefs : public juce::Component,
                       public PrefPage,
                       public juce::Button::Listener,
                       public juce::ComboBox::Listener,
                       public juce::Slider::Listener
{
public:
    explicit InterfacePrefs (ZephrinObjects* objects);

    void UpdatePrefPage() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The size "Reset To Default Window Size" gives the window. */
    static constexpr int kDefaultWidth = 1265;
    static constexpr int kDefaultHeight = 700;

    juce::TextButton resetWindowButton;
    juce::Label themeLabel;
    juce::ComboBox themeBox;
    juce::Label delayLabel;
    juce::Slider delaySlider;
    juce::Label unitLabel;
    juce::Label knobLabel;
    juce::ComboBox knobBox;
    juce::Label sideLabel;
    juce::ToggleButton leftToggle;
    juce::ToggleButton rightToggle;
    juce::Label doubleClickLabel;
    juce::ToggleButton editValueToggle;
    juce::ToggleButton defaultValueToggle;
    juce::ToggleButton doubleSizeToggle;
    juce::ToggleButton dragAnywhereToggle;
    juce::ToggleButton mouseWheelToggle;
    juce::ToggleButton tipsOnChangeToggle;
    juce::ToggleButton tipsUnderMouseToggle;
    juce::ToggleButton hideStoreToggle;
    juce::ToggleButton programChangeToggle;
    juce::ToggleButton measureDelayToggle;
    juce::ToggleButton autoAlignToggle;

private:
    ZephrinObjects* objects = nullptr;

    void resetWindowSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfacePrefs)
};
