#include "interface/AudioPrefs.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"

AudioPrefs::AudioPrefs (juce::AudioDeviceManager* manager, ZephrinObjects* context)
    : viewport (juce::String()),
      deviceManager (manager),
      objects (context)
{
    if (deviceManager != nullptr)
    {
        deviceManager->addChangeListener (this);
        selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*deviceManager, 2, 4, 2, 8, true, false, true, false);
        viewport.setViewedComponent (selector.get(), false);
    }

    addAndMakeVisible (viewport);
}

AudioPrefs::~AudioPrefs()
{
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    viewport.setViewedComponent (nullptr, false);
}

void AudioPrefs::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != deviceManager)
        return;

    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        ui->RememberAudioState();
}

void AudioPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void AudioPrefs::resized()
{
    viewport.setBounds (getLocalBounds());

    if (selector != nullptr)
        selector->setBounds (getLocalBounds());
}
