#include "core/PluginEditor.h"
#include "ui/foundation/WaitingWindowEvents.h"

#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgrViewport.h"

ZephrinPluginAudioProcessorEditor::ZephrinPluginAudioProcessorEditor (ZephrinPluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      audioProcessor (processor)
{
    setWantsKeyboardFocus (false);

    // A held key's release or a click that another call read into Xlib's queue would wait there
    // for the next event.
    WaitingWindowEvents::WatchTheQueue();

    if (auto* context = audioProcessor.getZephrinObjects())
        mInterface = context->mainInterface;

    // Taken before the interface joins: every layout of it from here on records the editor's size.
    const int width = mInterface != nullptr ? mInterface->windowWidth : 1265;
    const int height = mInterface != nullptr ? mInterface->windowHeight : 700;
    const auto viewPosition = mInterface != nullptr ? mInterface->savedViewPosition : juce::Point<int>();

    setResizable (true, true);
    setResizeLimits (ZephrinInterface::kMinWindowWidth, ZephrinInterface::kMinWindowHeight,
                     ZephrinInterface::kMaxWindowSize, ZephrinInterface::kMaxWindowSize);
    setSize (width, height);

    if (mInterface != nullptr)
    {
        mInterface->setVisible (true);
        addAndMakeVisible (mInterface);
        mInterface->setBounds (getLocalBounds());

        if (auto* view = mInterface->GetCabinetMgrViewport())
            view->setViewPosition (viewPosition);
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
