#include "core/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"

ZephrinPluginAudioProcessorEditor::ZephrinPluginAudioProcessorEditor (ZephrinPluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      audioProcessor (processor)
{
    setWantsKeyboardFocus (false);

    if (auto* context = audioProcessor.getZephrinObjects())
        mInterface = context->mainInterface;

    if (mInterface != nullptr)
    {
        mInterface->setVisible (true);
        addAndMakeVisible (mInterface);
    }

    setResizable (true, true);

    if (mInterface != nullptr)
        setSize (mInterface->getLastWidth(), mInterface->getLastHeight());
    else
        setSize (1200, 800);

    setResizeLimits (650, 500, 600000, 600000);
}

ZephrinPluginAudioProcessorEditor::~ZephrinPluginAudioProcessorEditor()
{
    // The interface belongs to the instance, not to the window.
    if (mInterface != nullptr)
        removeChildComponent (mInterface);
}

void ZephrinPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ZephrinPluginAudioProcessorEditor::resized()
{
    if (mInterface != nullptr)
        mInterface->setBounds (0, 0, getWidth(), getHeight());
}
