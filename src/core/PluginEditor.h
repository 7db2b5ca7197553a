#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZephrinPluginAudioProcessor;
class ZephrinInterface;

/** A thin frame around the instance's interface, which outlives it: closing the window deletes
    the editor, and the next editor adopts the same interface. */
class ZephrinPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZephrinPluginAudioProcessorEditor (ZephrinPluginAudioProcessor& processor);
    ~ZephrinPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ZephrinPluginAudioProcessor& audioProcessor;
    ZephrinInterface* mInterface = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinPluginAudioProcessorEditor)
};
