#include "media/JackAudioDevice.h"

#include "core/ZephrinConstants.h"

#include <algorithm>

namespace
{
/** The full names of the ports that JACK lists with these flags; freed by JACK's allocator. */
class PortList
{
public:
    PortList (const JackLibrary& library, jack_client_t* client, unsigned long flags)
        : jack (library), names (client != nullptr ? jack.get_ports (client, nullptr, nullptr, flags) : nullptr)
    {
    }

    ~PortList()
    {
        if (names != nullptr)
            jack.free (names);
    }

    /** Calls fn (fullName, client, shortName) for each port. */
    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
        {
            const juce::String full (juce::CharPointer_UTF8 (names[i]));
            fn (names[i], full.upToFirstOccurrenceOf (":", false, false), full.fromFirstOccurrenceOf (":", false, false));
        }
    }

    /** Calls fn (fullName, shortName, index) for each port of the named client, counting from 0. */
    template <typename Fn>
    void forEachOf (const juce::String& clientName, Fn&& fn) const
    {
        int index = 0;

        forEach ([&] (const char* full, const juce::String& client, const juce::String& shortName)
        {
            if (client == clientName)
                fn (full, shortName, index++);
        });
    }

private:
    const JackLibrary& jack;
    const char** names;

    JUCE_DECLARE_NON_COPYABLE (PortList)
};

int fillActive (const juce::Array<jack_port_t*>& ports, const juce::BigInteger& active, jack_port_t** into)
{
    int count = 0;

    for (int i = 0; i < ports.size(); ++i)
        if (active[i])
            into[count++] = ports.getUnchecked (i);

    return count;
}
}

/** What JACK's shutdown callback reaches, and through it the device while the device lives. A
    client whose server has stopped is never closed, and keeps its link to the end. */
struct JackAudioDevice::ServerLink : public juce::ReferenceCountedObject
{
    juce::CriticalSection lock;
    JackAudioDevice* device = nullptr;
};

//==============================================================================
JackAudioDevice::JackAudioDevice (const JackLibrary& library, const juce::String& inName, const juce::String& outName,
                                  int fewestInputs, int fewestOutputs, bool midi)
    : juce::AudioIODevice (outName.isEmpty() ? inName : outName, typeName),
      inputName (inName),
      outputName (outName),
      jack (library),
      minInputs (fewestInputs),
      minOutputs (fewestOutputs),
      link (new ServerLink())
{
    link->device = this;
    jack_status_t status {};
    client = jack.client_open (clientName, JackNoStartServer, &status);

    if (client == nullptr)
    {
        lastError = "No JACK server is running.";
        return;
    }

    for (int i = 0; i < getInputChannelNames().size(); ++i)
        inputPorts.add (jack.port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    for (int i = 0; i < getOutputChannelNames().size(); ++i)
        outputPorts.add (jack.port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

    if (midi)
    {
        midiInPort = jack.port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        midiOutPort = jack.port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }

    // A port JACK refused stays out of every list the process thread reads.
    inputPorts.removeAllInstancesOf (nullptr);
    outputPorts.removeAllInstancesOf (nullptr);

    activeInputPorts.calloc ((size_t) inputPorts.size() + 1);
    activeOutputPorts.calloc ((size_t) outputPorts.size() + 1);
    inputChannels.calloc ((size_t) inputPorts.size() + 1);
    outputChannels.calloc ((size_t) outputPorts.size() + 1);

    // Set while the client is inactive, as JACK requires; they live as long as the device.
    jack.set_process_callback (client, processCallback, this);
    jack.set_xrun_callback (client, xrunCallback, this);
    // The client holds a reference of its own: its callback may come while the device goes.
    link->incReferenceCount();
    jack.on_info_shutdown (client, shutdownCallback, link.get());
}

JackAudioDevice::~JackAudioDevice()
{
    {
        const juce::ScopedLock sl (link->lock);
        link->device = nullptr;
    }

    close();

    if (client == nullptr)
        return;

    // A client whose server has stopped is kept, deliberately: libjack sends its close to a
    // server started since, where a new client of ours may hold its number, and then empties
    // that client's place in its own table, which crashes the program at the new client's next
    // call. Left alone it costs a few kilobytes and two sockets.
    if (serverGone.load())
        return;

    jack.client_close (client);
    link->decReferenceCount();
}

juce::StringArray JackAudioDevice::clientsWithPorts (const JackLibrary& library, jack_client_t* scanner, unsigned long flags)
{
    juce::StringArray clients;

    PortList (library, scanner, flags).forEach ([&clients] (const char*, const juce::String& client, const juce::String&)
    {
        if (client != clientName)
            clients.addIfNotAlreadyThere (client);
    });

    return clients;
}

//==============================================================================
juce::StringArray JackAudioDevice::channelNamesOf (const juce::String& other, bool forInput) const
{
    juce::StringArray names;

    // Our inputs read the other client's outputs, and the other way round.
    PortList (jack, alive() ? client : nullptr, forInput ? JackPortIsOutput : JackPortIsInput)
        .forEachOf (other, [&names] (const char*, const juce::String& shortName, int) { names.add (shortName); });

    // Channels beyond the other client's are our ports alone, for the user to join.
    for (int i = names.size(); i < (forInput ? minInputs : minOutputs); ++i)
        names.add ((forInput ? "in_" : "out_") + juce::String (i + 1));

    return names;
}

juce::StringArray JackAudioDevice::getOutputChannelNames()  { return channelNamesOf (outputName, false); }
juce::StringArray JackAudioDevice::getInputChannelNames()   { return channelNamesOf (inputName, true); }

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    if (! alive())
        return {};

    return { (double) jack.get_sample_rate (client) };
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    if (! alive())
        return {};

    return { (int) jack.get_buffer_size (client) };
}

int JackAudioDevice::getDefaultBufferSize()           { return getCurrentBufferSizeSamples(); }
int JackAudioDevice::getCurrentBufferSizeSamples()    { return alive() ? (int) jack.get_buffer_size (client) : 0; }
double JackAudioDevice::getCurrentSampleRate()        { return alive() ? (double) jack.get_sample_rate (client) : 0.0; }
int JackAudioDevice::getCurrentBitDepth()             { return 32; }
int JackAudioDevice::getXRunCount() const noexcept    { return xruns.load(); }

juce::BigInteger JackAudioDevice::getActiveOutputChannels() const
{
    const juce::ScopedLock sl (controlLock);
    return activeOutputs;
}

juce::BigInteger JackAudioDevice::getActiveInputChannels() const
{
    const juce::ScopedLock sl (controlLock);
    return activeInputs;
}

juce::String JackAudioDevice::getLastError()
{
    const juce::ScopedLock sl (controlLock);
    return serverGone.load() ? JACK_SERVER_STOPPED_MESSAGE : lastError;
}

int JackAudioDevice::latencyOf (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
{
    int latency = 0;

    for (auto* port : alive() ? ports : juce::Array<jack_port_t*>())
    {
        jack_latency_range_t range {};
        jack.port_get_latency_range (port, mode, &range);
        latency = juce::jmax (latency, (int) range.max);
    }

    return latency;
}

int JackAudioDevice::getOutputLatencyInSamples()  { return latencyOf (outputPorts, JackPlaybackLatency); }
int JackAudioDevice::getInputLatencyInSamples()   { return latencyOf (inputPorts, JackCaptureLatency); }

//==============================================================================
juce::String JackAudioDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int)
{
    const juce::ScopedLock sl (controlLock);

    if (client == nullptr)
        return lastError = "No JACK server is running.";

    if (serverGone.load())
        return lastError = JACK_SERVER_STOPPED_MESSAGE;

    close();
    lastError.clear();

    activeInputs = inputs.getBitRange (0, inputPorts.size());
    activeOutputs = outputs.getBitRange (0, outputPorts.size());
    numActiveInputs = fillActive (inputPorts, activeInputs, activeInputPorts);
    numActiveOutputs = fillActive (outputPorts, activeOutputs, activeOutputPorts);

    // Deactivating ended the last process thread wherever it was: the count starts anew.
    processCalls.store (0);
    xruns.store (0);
    quiet.store (false);

    if (jack.activate (client) != 0)
    {
        quiet.store (true);
        return lastError = "JACK refused to start the client.";
    }

    deviceIsOpen = true;
    connectPorts (inputName, true, activeInputs);
    connectPorts (outputName, false, activeOutputs);
    return {};
}

void JackAudioDevice::connectPorts (const juce::String& other, bool inputs, const juce::BigInteger& asked)
{
    const auto& ours = inputs ? inputPorts : outputPorts;

    PortList (jack, client, inputs ? JackPortIsOutput : JackPortIsInput)
        .forEachOf (other, [&] (const char* theirs, const juce::String&, int index)
        {
            if (index >= ours.size() || ! asked[index])
                return;

            const char* mine = jack.port_name (ours.getUnchecked (index));

            // Already joined (EEXIST) or refused: the device still runs, as JACK leaves it to the user.
            if (inputs)
                jack.connect (client, theirs, mine);
            else
                jack.connect (client, mine, theirs);
        });
}

void JackAudioDevice::close()
{
    const juce::ScopedLock sl (controlLock);

    if (! deviceIsOpen)
        return;

    swapCallback (nullptr);

    // A client whose server has stopped has no process thread left, and takes no call.
    if (! serverGone.load())
    {
        waitForASilentBlock();
        quiet.store (true);
        waitForProcessCalls();

        // Now the process thread is inside JACK, where its cancellation is safe.
        jack.deactivate (client);
    }

    quiet.store (true);
    deviceIsOpen = false;
}

void JackAudioDevice::stopAfterServerGone()
{
    const juce::ScopedLock sl (controlLock);
    swapCallback (nullptr);
    deviceIsOpen = false;
}

bool JackAudioDevice::isOpen()
{
    const juce::ScopedLock sl (controlLock);
    return deviceIsOpen;
}

void JackAudioDevice::start (juce::AudioIODeviceCallback* next)
{
    const juce::ScopedLock sl (controlLock);

    if (! deviceIsOpen || next == owner)
        return;

    if (next != nullptr)
        next->audioDeviceAboutToStart (this);

    swapCallback (next);
}

void JackAudioDevice::stop()
{
    start (nullptr);
}

bool JackAudioDevice::isPlaying()
{
    const juce::ScopedLock sl (controlLock);
    return owner != nullptr;
}

void JackAudioDevice::setMidiReceiver (JackMidiReceiver* receiver)
{
    midiReceiver.store (receiver);

    if (receiver == nullptr)
        waitForProcessCalls();
}

void JackAudioDevice::swapCallback (juce::AudioIODeviceCallback* next)
{
    auto* previous = owner;
    owner = next;
    callback.store (next);
    waitForProcessCalls();

    if (previous == nullptr)
        return;

    if (serverGone.load())
        previous->audioDeviceError (JACK_SERVER_STOPPED_MESSAGE);

    previous->audioDeviceStopped();
}

void JackAudioDevice::waitForProcessCalls() const
{
    // A call that read the old state began before the store that changed it: if one runs now,
    // the count is odd, and it changes when that call ends.
    const auto seen = processCalls.load();

    if ((seen & 1) == 0)
        return;

    for (int spins = 0; processCalls.load() == seen; ++spins)
    {
        if (spins < 100)
            juce::Thread::yield();
        else
            juce::Thread::sleep (1);
    }
}

void JackAudioDevice::waitForASilentBlock() const
{
    // Until JACK disconnects the ports, they play what they last held: one block of silence
    // first, unless the server stalls.
    const auto seen = processCalls.load();
    const auto ended = seen + ((seen & 1) != 0 ? 3 : 2);
    const auto deadline = juce::Time::getMillisecondCounter() + 100;

    while (processCalls.load() < ended && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
}

//==============================================================================
void JackAudioDevice::process (jack_nframes_t numFrames)
{
    processCalls.fetch_add (1);

    if (! quiet.load())
    {
        auto* current = callback.load();
        // Each active channel keeps its place: the callback tells channels by the active sets.
        bool whole = numActiveInputs + numActiveOutputs > 0;

        for (int i = 0; i < numActiveInputs; ++i)
            whole = (inputChannels[i] = static_cast<const float*> (jack.port_get_buffer (activeInputPorts[i], numFrames))) != nullptr && whole;

        for (int i = 0; i < numActiveOutputs; ++i)
            whole = (outputChannels[i] = static_cast<float*> (jack.port_get_buffer (activeOutputPorts[i], numFrames))) != nullptr && whole;

        const bool plays = current != nullptr && whole;
        auto* receiver = plays ? midiReceiver.load() : nullptr;
        readMidi (numFrames, receiver);

        if (plays)
            current->audioDeviceIOCallbackWithContext (inputChannels, numActiveInputs, outputChannels, numActiveOutputs, (int) numFrames, {});
        else
            for (int i = 0; i < numActiveOutputs; ++i)
                if (outputChannels[i] != nullptr)
                    std::fill_n (outputChannels[i], numFrames, 0.0f);

        writeMidi (numFrames, receiver);
    }

    processCalls.fetch_add (1);
}

void JackAudioDevice::readMidi (jack_nframes_t numFrames, JackMidiReceiver* receiver)
{
    if (midiInPort == nullptr || receiver == nullptr)
        return;

    auto* buffer = jack.port_get_buffer (midiInPort, numFrames);

    if (buffer == nullptr)
        return;

    const auto count = jack.midi_get_event_count (buffer);

    for (juce::uint32 i = 0; i < count; ++i)
    {
        jack_midi_event_t event {};

        if (jack.midi_event_get (&event, buffer, i) == 0 && event.size > 0)
            receiver->receiveMidi (event.buffer, (int) event.size, (int) event.time);
    }
}

void JackAudioDevice::writeMidi (jack_nframes_t numFrames, const JackMidiReceiver* receiver)
{
    // An output port's buffer holds what was last written until it is cleared, every block.
    auto* buffer = midiOutPort != nullptr ? jack.port_get_buffer (midiOutPort, numFrames) : nullptr;

    if (buffer == nullptr)
        return;

    jack.midi_clear_buffer (buffer);

    if (receiver == nullptr)
        return;

    for (const auto event : receiver->midiOut())
        if (event.samplePosition >= 0 && event.samplePosition < (int) numFrames)
            jack.midi_event_write (buffer, (jack_nframes_t) event.samplePosition, event.data, (size_t) event.numBytes);
}

// Not noexcept, nor anything it calls while closing: JACK's cancellation unwinds through it.
int JackAudioDevice::processCallback (jack_nframes_t numFrames, void* device)
{
    static_cast<JackAudioDevice*> (device)->process (numFrames);
    return 0;
}

int JackAudioDevice::xrunCallback (void* device)
{
    ++static_cast<JackAudioDevice*> (device)->xruns;
    return 0;
}

// A thread of JACK's, the process thread among them: the device stops on the message thread.
void JackAudioDevice::shutdownCallback (jack_status_t, const char*, void* serverLink)
{
    juce::ReferenceCountedObjectPtr<ServerLink> held (static_cast<ServerLink*> (serverLink));

    {
        const juce::ScopedLock sl (held->lock);

        if (held->device == nullptr)
            return;

        held->device->quiet.store (true);
        held->device->serverGone.store (true);
    }

    serverStops.fetch_add (1);

    juce::MessageManager::callAsync ([held]
    {
        const juce::ScopedLock sl (held->lock);

        if (held->device != nullptr)
            held->device->stopAfterServerGone();
    });
}
