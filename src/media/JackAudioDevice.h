#pragma once

#include "media/JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** What plays through a JACK device's MIDI ports, set on the device with setMidiReceiver: on
    JACK's process thread, receiveMidi is called for each event of a block just before the audio
    callback of that block, midiOut just after it. */
class JackMidiReceiver
{
public:
    virtual ~JackMidiReceiver() = default;
    virtual void receiveMidi (const juce::uint8* data, int size, int samplePosition) = 0;
    /** The events of the block the audio callback just made, by their place in it. */
    virtual const juce::MidiBuffer& midiOut() const = 0;
};

/** A JACK client as an audio device: its input ports read the ports of one JACK client, its
    output ports feed the ports of another.

    JACK ends a client's process thread by cancelling it at once, wherever it is, when the client
    is deactivated. So the process thread never waits on a lock, and closing first waits, without
    a lock, until no process call is inside the device: a thread cancelled while blocked on a lock
    takes the program down.

    When the server stops, the device makes no further call into its client: on the message
    thread it stops, telling its callback with audioDeviceError (JACK_SERVER_STOPPED_MESSAGE)
    before audioDeviceStopped, and it does not open again. */
class JackAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr const char* clientName = "Zephrin";
    /** The name of its device type. */
    static constexpr const char* typeName = "JACK";

    /** The device has at least the given numbers of channels, its own ports beyond the other
        client's joined to nothing; with midi, the MIDI ports "midi_in" and "midi_out" too. */
    JackAudioDevice (const JackLibrary& library, const juce::String& inputName, const juce::String& outputName,
                     int minInputs = 0, int minOutputs = 0, bool midi = false);
    ~JackAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    /** JACK runs at the server's rate and block size, whatever is asked. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;

    void start (juce::AudioIODeviceCallback* callback) override;

    /** Sets what takes and gives the MIDI of the blocks to come; after setting nullptr, no block
        calls the one before. Any thread but the process thread. */
    void setMidiReceiver (JackMidiReceiver* receiver);
    void stop() override;
    bool isPlaying() override;

    /** Whether the server of its client has stopped; such a device is closed and stays so. Any thread. */
    bool serverHasStopped() const noexcept  { return serverGone.load(); }

    /** Whether the server of any device of the process has stopped since it started. */
    static bool aServerHasStopped() noexcept  { return serverStops.load() > 0; }

    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

    /** The clients with ports of these flags, leaving out our own devices, in JACK's order. */
    static juce::StringArray clientsWithPorts (const JackLibrary& library, jack_client_t* scanner, unsigned long flags);

    const juce::String inputName, outputName;

private:
    struct ServerLink;

    /** Whether calls into the client are safe: it was opened and its server still runs. */
    bool alive() const noexcept  { return client != nullptr && ! serverGone.load(); }
    /** Message thread, after JACK's shutdown callback: stops and closes without JACK. */
    void stopAfterServerGone();
    juce::StringArray channelNamesOf (const juce::String& client, bool forInput) const;
    void readMidi (jack_nframes_t numFrames, JackMidiReceiver* receiver);
    void writeMidi (jack_nframes_t numFrames, const JackMidiReceiver* receiver);
    /** Joins the asked ports of ours to the other client's ports of the same index. */
    void connectPorts (const juce::String& other, bool inputs, const juce::BigInteger& asked);
    /** Returns once no process call that may have seen an earlier state is still running. */
    void waitForProcessCalls() const;
    /** Swaps the callback, waits for calls that use the old one, then tells it so. */
    void swapCallback (juce::AudioIODeviceCallback* next);
    void waitForASilentBlock() const;
    int latencyOf (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const;

    // The process thread: never blocks, never allocates.
    void process (jack_nframes_t numFrames);
    static int processCallback (jack_nframes_t numFrames, void* device);
    static int xrunCallback (void* device);
    static void shutdownCallback (jack_status_t, const char* reason, void* device);

    const JackLibrary& jack;
    jack_client_t* client = nullptr;
    juce::ReferenceCountedObjectPtr<ServerLink> link;
    const int minInputs, minOutputs;
    juce::Array<jack_port_t*> inputPorts, outputPorts;
    jack_port_t* midiInPort = nullptr;
    jack_port_t* midiOutPort = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    // The ports of the active channels, in channel order; changed only while nothing is called.
    juce::HeapBlock<jack_port_t*> activeInputPorts, activeOutputPorts;
    int numActiveInputs = 0, numActiveOutputs = 0;
    juce::HeapBlock<const float*> inputChannels;
    juce::HeapBlock<float*> outputChannels;

    // Open, close, start and stop may come from any thread, one at a time.
    juce::CriticalSection controlLock;
    bool deviceIsOpen = false;
    juce::AudioIODeviceCallback* owner = nullptr;
    juce::String lastError;

    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<JackMidiReceiver*> midiReceiver { nullptr };
    std::atomic<bool> quiet { true };
    // Odd while a process call is inside the device.
    std::atomic<juce::uint64> processCalls { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false };
    static inline std::atomic<int> serverStops { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};
