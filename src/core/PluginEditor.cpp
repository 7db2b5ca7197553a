#include "core/PluginEditor.h"

#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgrViewport.h"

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

    setResizeLimits (ZephrinInterface::kMinWindowWidth, ZephrinInterface::kMinWindowHeight,
                     ZephrinInterface::kMaxWindowSize, ZephrinInterface::kMaxWindowSize);

    if (mInterface != nullptr)
    {
        setSize (mInterface->windowWidth, mInterface->windowHeight);

        if (auto* view = mInterface->GetCabinetMgrViewport())
            view->setViewPosition (mInterface->savedViewPosition);
    }
    else
    {
        setSize (1265, 700);
    }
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
