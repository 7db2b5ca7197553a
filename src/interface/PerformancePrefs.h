#pragma once

#include "interface/PrefPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct ZephrinObjects;

/** The settings dialog's "CPU" page: whether the Java side mixes the patch on several threads
    and on how many, applied to this instance's Java side at once. */
class PerformancePrefs : public juce::Component,
                         public PrefPage,
                         public juce::Button::Listener,
                         public juce::Slider::Listener
{
public:
    explicit PerformancePrefs (ZephrinObjects* objects);

    void UpdatePrefPage() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The logical processors of the machine; replaceable for tests. */
    static std::function<int()> processorCount;

    /** Where the extra mixing threads go; the Java engine's by default, replaceable for tests. */
    static std::function<void (ZephrinObjects*, int)> applyMixingThreads;

    /** The slider's highest count: the processors, and never below its lowest, 2. */
    static int highestThreadCount();

    juce::ToggleButton multiThreadToggle;
    juce::Label useLabel;
    juce::Slider threadSlider;
    juce::Label threadsLabel;
    juce::Label warningLabel;

private:
    ZephrinObjects* objects = nullptr;

    void setRange();
    void enableCount (bool on);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformancePrefs)
};
