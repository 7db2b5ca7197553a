#pragma once

#include "core/JavaModule.h"
#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in the rack for a saved module whose product is not installed: a panel of the saved
    size showing the product's picture dimmed, with jacks of the saved names and kinds at the
    saved places so the patch's cables stay, and either the download progress (owned product) or
    an "Info..." button (not owned). The rack swaps it for the real module once the file is
    there. Message thread only. */
class MissingModule : public JavaModule,
                      public juce::Button::Listener,
                      public juce::ActionListener,
                      public juce::Timer
{
public:
    static constexpr int kDefaultWidth = 200;
    static constexpr int kDefaultHeight = 360;
    static constexpr int kSubJacks = 6;
    static constexpr int kTimerMs = 250;

    explicit MissingModule (ZephrinObjects* objects);
    ~MissingModule() override;

    /** Builds the placeholder from the saved "missingInfo"; false when the reader must delete it. */
    bool Initialize (juce::ValueTree& missingInfo, bool owned);

    /** The default size of a jack of that type: audio 37, poly 25, MIDI and anything else 57. */
    static int DefaultJackSize (int type);

    void paint (juce::Graphics& g) override;
    bool ShouldSaveToPresetTree() override                         { return false; }
    void LoadFromPresetTree (const juce::ValueTree&) override      {}
    void SaveToPresetTree (juce::ValueTree&) override              {}
    juce::String ModuleClassName (bool) override                   { return packageName; }
    void buttonClicked (juce::Button* button) override;
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;

    juce::Image productImage;
    juce::String packageName;
    juce::TextButton infoButton;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    TCatItem catItem;
    TCatItem bundleItem;
    juce::ValueTree savedNode;
    int lastPercent = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MissingModule)

private:
    void registerImage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MissingModule)
};
