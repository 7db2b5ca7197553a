/*
 * Lists the clients of a running JACK server by name and makes a device from a chosen pair of
 * names. A scan fills two name lists, and the lookups and createDevice read those lists rather
 * than the server, so a scan has to come first and a client that appears later is unknown until
 * the next one.
 */
#include "media/JackAudioDeviceType.h"

#include "media/JackAudioDevice.h"
#include "media/JackLibrary.h"

JackAudioDeviceType::JackAudioDeviceType (JackDevicePorts portsToMake)
    : juce::AudioIODeviceType (JackAudioDevice::typeName),
      ports (portsToMake)
{
}

void JackAudioDeviceType::scanForDevices()
{
    // Cleared before the early returns, so a scan without the library or a server leaves both
    // lists empty, not stale.
    inputNames.clear();
    outputNames.clear();

    const auto* jack = JackLibrary::get();

    if (jack == nullptr)
        return;

    jack_status_t status {};
    // Without JackNoStartServer, merely listing devices could start a JACK server.
    auto* client = jack->client_open ("ZephrinScan", JackNoStartServer, &status);

    if (client == nullptr)
        return;

    // A client's outputs feed our inputs, and the other way round.
    inputNames = JackAudioDevice::clientsWithPorts (*jack, client, JackPortIsOutput);
    outputNames = JackAudioDevice::clientsWithPorts (*jack, client, JackPortIsInput);
    jack->client_close (client);
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device of another type gives -1, as does a name that the last scan did not find.
    if (auto* jackDevice = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (jackDevice->inputName) : outputNames.indexOf (jackDevice->outputName);

    return -1;
}

bool JackAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    return true;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto* jack = JackLibrary::get();

    // One known name is enough. An unknown one is passed on as an empty string, so the device then
    // has a client on one side only.
    if (jack == nullptr || (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName)))
        return nullptr;

    return new JackAudioDevice (*jack, inputNames.contains (inputDeviceName) ? inputDeviceName : juce::String(),
                                outputNames.contains (outputDeviceName) ? outputDeviceName : juce::String(),
                                ports.minInputs, ports.minOutputs, ports.midi);
}

// If the manager already has a type of this name, nothing is added and the ports given here have
// no effect.
void JackAudioDeviceType::AddTo (juce::AudioDeviceManager& manager, JackDevicePorts ports)
{
    // Asking for the types first makes the manager's own; it adds none once it holds one.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == JackAudioDevice::typeName)
            return;

    // The manager scans its types once, before this one came.
    auto jack = std::make_unique<JackAudioDeviceType> (ports);
    jack->scanForDevices();
    manager.addAudioDeviceType (std::move (jack));
}
