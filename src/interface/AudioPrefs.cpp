/*
 * Hosts JUCE's device selector and works out from each change message what the user has just
 * changed. The manager only says that something changed, so the page keeps the last type, output
 * and input it saw and compares them with the present ones. Depending on the difference it notes
 * that the inputs were turned off, opens matching inputs or reopens JACK devices, and then has the
 * interface remember the result. A timer separately looks for a JACK server that has come back.
 */
#include "interface/AudioPrefs.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "media/JackAudioDevice.h"
#include "media/JackAudioDeviceType.h"

namespace
{
constexpr int serverLookMs = 1000;
}

AudioPrefs::AudioPrefs (juce::AudioDeviceManager* manager, ZephrinObjects* context)
    : viewport (juce::String()),
      deviceManager (manager),
      objects (context)
{
    // Without a manager there is no selector, no listener and no timer, so the callbacks that use
    // the manager without a test do not run.
    if (deviceManager != nullptr)
    {
        deviceManager->addChangeListener (this);
        selector = std::make_unique<juce::AudioDeviceSelectorComponent> (*deviceManager, 2, 4, 2, 8, true, false, true, false);
        // The false leaves ownership with the selector member; the destructor takes it out of the
        // viewport again.
        viewport.setViewedComponent (selector.get(), false);
        // Must come before rememberOpenJackDevices, which copies from last.
        last = shown();
        inputsTurnedOff = keptInputsTurnedOff();
        rememberOpenJackDevices();

        // Kept while the page was away: the devices of the set-up the program keeps.
        const auto kept = deviceManager->createStateXml();

        if (kept != nullptr && lastOpenJack.type.isEmpty() && kept->getStringAttribute ("deviceType") == JackAudioDevice::typeName)
            lastOpenJack = { JackAudioDevice::typeName, kept->getStringAttribute ("audioOutputDeviceName"),
                             kept->getStringAttribute ("audioInputDeviceName") };

        startTimer (serverLookMs);
    }

    addAndMakeVisible (viewport);
}

AudioPrefs::~AudioPrefs()
{
    stopTimer();

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    viewport.setViewedComponent (nullptr, false);
}

AudioPrefs::Shown AudioPrefs::shown() const
{
    const auto setup = deviceManager->getAudioDeviceSetup();
    // The set-up can still name devices when none is open, so the names are blanked; a device that
    // failed or stopped then does not pass for one in use.
    const bool open = deviceManager->getCurrentAudioDevice() != nullptr;
    return { deviceManager->getCurrentAudioDeviceType(), open ? setup.outputDeviceName : juce::String(),
             open ? setup.inputDeviceName : juce::String() };
}

bool AudioPrefs::keptInputsTurnedOff() const
{
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;

    // The interface's remembered state goes before the manager's own. An attribute that is absent
    // reads as false, meaning the user did not turn the inputs off.
    if (ui != nullptr && ui->lastAudioDeviceState != nullptr)
        return ui->lastAudioDeviceState->getBoolAttribute (AUDIO_INPUTS_TURNED_OFF_KEY);

    const auto kept = deviceManager->createStateXml();
    return kept != nullptr && kept->getBoolAttribute (AUDIO_INPUTS_TURNED_OFF_KEY);
}

void AudioPrefs::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != deviceManager)
        return;

    // Example: with output A and input A open, choosing no input changes the input alone and sets
    // inputsTurnedOff; choosing output B afterwards then leaves the inputs off.
    const auto now = shown();

    // Only the Input list changes the input alone.
    if (now.type == last.type && now.output == last.output && now.input != last.input)
        inputsTurnedOff = now.input.isEmpty();
    else if (now.type == last.type && now.output != last.output)
        followOutputWithInputs (now);
    else if (now.type != last.type)
        reopenJackDevices();

    // Read again, because the steps above may have opened devices. Their own change message
    // arrives later and then finds no difference; with the older values it would be taken for
    // another choice by the user.
    last = shown();
    rememberOpenJackDevices();

    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
    {
        ui->RememberAudioState();

        if (auto* kept = ui->lastAudioDeviceState.get())
        {
            // Written after RememberAudioState, to the state the interface holds by then. Removing
            // the attribute is enough for off, as keptInputsTurnedOff reads a missing one as
            // false.
            if (inputsTurnedOff)
                kept->setAttribute (AUDIO_INPUTS_TURNED_OFF_KEY, true);
            else
                kept->removeAttribute (AUDIO_INPUTS_TURNED_OFF_KEY);
        }
    }
}

void AudioPrefs::followOutputWithInputs (const Shown& now)
{
    auto* type = deviceManager->getCurrentDeviceTypeObject();

    // Acts only if the same name is also among the inputs: output "Card A" opens input "Card A"
    // when that is listed, while an output without such a partner stays as it is.
    if (inputsTurnedOff || now.output.isEmpty() || now.input.isNotEmpty() || type == nullptr
        || ! type->hasSeparateInputsAndOutputs() || ! type->getDeviceNames (true).contains (now.output))
        return;

    // As a musician expects: the inputs of the sound card whose outputs were chosen.
    openDevices (now.output, now.output);
}

void AudioPrefs::rememberOpenJackDevices()
{
    // A closed device leaves lastOpenJack untouched, so the names outlast a server that stops.
    if (deviceManager->getCurrentAudioDevice() != nullptr && last.type == JackAudioDevice::typeName)
        lastOpenJack = last;
}

void AudioPrefs::reopenJackDevices()
{
    auto* jack = dynamic_cast<JackAudioDeviceType*> (deviceManager->getCurrentDeviceTypeObject());

    if (jack == nullptr || deviceManager->getCurrentAudioDevice() != nullptr
        || (lastOpenJack.output.isEmpty() && lastOpenJack.input.isEmpty()))
        return;

    // The type read its list while no server ran, so the manager found none of its devices:
    // with the server back, choosing JACK again opens what it played before.
    jack->scanForDevices();

    // One of the two names is enough to try; openDevices logs it if the pair does not open.
    if (jack->getDeviceNames (false).contains (lastOpenJack.output) || jack->getDeviceNames (true).contains (lastOpenJack.input))
        openDevices (lastOpenJack.output, lastOpenJack.input);
}

void AudioPrefs::openDevices (const juce::String& output, const juce::String& input)
{
    auto setup = deviceManager->getAudioDeviceSetup();
    setup.outputDeviceName = output;
    setup.inputDeviceName = input;
    // The channel selection in the copied set-up belongs to the former device, so the defaults of
    // the new one are asked for instead.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    // The true marks this as an explicit choice, so that createStateXml, which the constructor
    // reads, includes it.
    const auto error = deviceManager->setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        juce::Logger::writeToLog ("Audio/MIDI: " + output + " and " + input + " did not open: " + error);
}

void AudioPrefs::timerCallback()
{
    // Only once a JACK server has stopped under the program: looking costs a client each time.
    if (! JackAudioDevice::aServerHasStopped())
        return;

    JackAudioDeviceType* jack = nullptr;

    // Searches all types, not just the current one, so a returning server is noticed while another
    // type is selected.
    for (auto* type : deviceManager->getAvailableDeviceTypes())
        if (auto* found = dynamic_cast<JackAudioDeviceType*> (type))
            jack = found;

    // Uses jack without a test; the condition below checks for null first and relies on its order.
    const auto listsNone = [jack] { return jack->getDeviceNames (false).isEmpty() && jack->getDeviceNames (true).isEmpty(); };

    if (jack == nullptr || ! listsNone())
        return;

    jack->scanForDevices();

    // The selector fills its lists anew from the type when the manager says something changed.
    if (! listsNone())
        deviceManager->sendChangeMessage();
}

void AudioPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void AudioPrefs::resized()
{
    viewport.setBounds (getLocalBounds());

    // There is no selector when the page was made without a device manager.
    if (selector != nullptr)
        selector->setBounds (getLocalBounds());
}
