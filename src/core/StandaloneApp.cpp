// Compiled into each bundle's standalone program only; the rest of the system is shared.
#include "core/StandaloneApp.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/PluginProcessor.h"
#include "core/StandaloneSeam.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "media/JackAudioDevice.h"
#include "media/JackAudioDeviceType.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinApplicationProperties.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/SafeMsgDialog.h"

namespace
{
/** The program's audio: its device manager, made before the instance so that the instance's
    interface gets it whatever order things are built in, and the instance played with all its
    buses, two stereo inputs and four stereo outputs, with the MIDI of the enabled MIDI inputs and
    of the JACK device's MIDI port, the patch's MIDI going out of the JACK device's. Each active
    channel of the device plays the bus channel of its own number: device channels 1 to 4 the
    inputs 1L to 2R, 1 to 8 the outputs 1L to 4R. */
class Holder : public juce::AudioIODeviceCallback,
               public juce::MidiInputCallback,
               public JackMidiReceiver,
               private juce::AsyncUpdater
{
public:
    static constexpr int numInputs = 4;
    static constexpr int numOutputs = 8;

    Holder()
    {
        JackAudioDeviceType::AddTo (deviceManager, { numInputs, numOutputs, true });
        StandaloneSeam::deviceManager = &deviceManager;
        processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
        processor->setRateAndBufferSizeDetails (44100, 512);
    }

    ~Holder() override
    {
        cancelPendingUpdate();
        deviceManager.removeMidiInputDeviceCallback ({}, this);
        deviceManager.removeAudioCallback (this);
        processor.reset();
        deviceManager.closeAudioDevice();
    }

    /** Opens the devices the settings name, or the first that opens; then plays. */
    void start (const juce::XmlElement* savedState)
    {
        // With none kept, the first type that lists devices: JACK's where ALSA has none.
        deviceManager.initialise (numInputs, numOutputs, savedState, true);
        deviceManager.addMidiInputDeviceCallback ({}, this);
        deviceManager.addAudioCallback (this);
    }

    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<juce::AudioProcessor> processor;

private:
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        const auto rate = device->getCurrentSampleRate();
        blockSize = juce::jmax (1, device->getCurrentBufferSizeSamples());
        buffer.setSize (numOutputs, blockSize);
        midi.ensureSize (8192);
        jackMidi.ensureSize (8192);
        sentMidi.ensureSize (8192);
        collector.reset (rate);
        mapChannels (device->getActiveInputChannels(), numInputs, inputBus);
        mapChannels (device->getActiveOutputChannels(), numOutputs, outputBus);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);

        // The device manager stands between the device and this callback: JACK's MIDI is asked for.
        jackDevice = dynamic_cast<JackAudioDevice*> (device);

        if (jackDevice != nullptr)
            jackDevice->setMidiReceiver (this);
    }

    void audioDeviceStopped() override
    {
        if (jackDevice != nullptr)
            jackDevice->setMidiReceiver (nullptr);

        jackDevice = nullptr;
        processor->releaseResources();
    }

    /** The bus channel of each active device channel in turn, -1 for one beyond the buses. */
    static void mapChannels (const juce::BigInteger& active, int buses, juce::Array<int>& map)
    {
        map.clearQuick();

        for (int bit = active.findNextSetBit (0); bit >= 0; bit = active.findNextSetBit (bit + 1))
            map.add (bit < buses ? bit : -1);
    }

    // Any thread: the device that stops tells its callback before it stops it.
    void audioDeviceError (const juce::String& message) override
    {
        if (message == JACK_SERVER_STOPPED_MESSAGE)
        {
            serverStopped.store (true);
            triggerAsyncUpdate();
        }
    }

    void handleAsyncUpdate() override
    {
        if (! serverStopped.exchange (false))
            return;

        juce::Logger::writeToLog ("Standalone: " + JACK_SERVER_STOPPED_MESSAGE);

        // The manager, and the Audio/MIDI page that shows it, hold no device from now on; the
        // kept choice stays for the next start, and choosing the device again opens it.
        if (auto* jack = dynamic_cast<JackAudioDevice*> (deviceManager.getCurrentAudioDevice()); jack != nullptr && jack->serverHasStopped())
        {
            auto none = deviceManager.getAudioDeviceSetup();
            none.inputDeviceName = none.outputDeviceName = {};
            deviceManager.setAudioDeviceSetup (none, false);
        }

        auto* processor = dynamic_cast<ZephrinPluginAudioProcessor*> (this->processor.get());
        auto* context = processor != nullptr ? processor->getZephrinObjects() : nullptr;

        if (auto* ui = context != nullptr ? context->mainInterface : nullptr)
            ui->DoMsgBox (JACK_SERVER_STOPPED_DIALOG_ID, juce::translate (JACK_SERVER_STOPPED_TITLE),
                          juce::translate (JACK_SERVER_STOPPED_MESSAGE), SafeMsgDialog::WarningIcon, false, {});
    }

    // Audio thread.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numIns, float* const* outputs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        sentMidi.clear();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int length = juce::jmin (blockSize, numSamples - start);

            buffer.clear (0, length);

            for (int i = 0; i < juce::jmin (numIns, inputBus.size()); ++i)
                if (const int bus = inputBus.getUnchecked (i); bus >= 0 && inputs[i] != nullptr)
                    buffer.copyFrom (bus, 0, inputs[i] + start, length);

            midi.clear();
            collector.removeNextBlockOfMessages (midi, length);
            midi.addEvents (jackMidi, start, length, -start);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numOutputs, length);
            processor->processBlock (block, midi);
            sentMidi.addEvents (midi, 0, length, start);

            for (int i = 0; i < numOuts; ++i)
            {
                if (outputs[i] == nullptr)
                    continue;

                if (const int bus = i < outputBus.size() ? outputBus.getUnchecked (i) : -1; bus >= 0)
                    juce::FloatVectorOperations::copy (outputs[i] + start, buffer.getReadPointer (bus), length);
                else
                    juce::FloatVectorOperations::clear (outputs[i] + start, length);
            }
        }

        jackMidi.clear();
    }

    // The MIDI input devices' threads.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        collector.addMessageToQueue (message);
    }

    // JACK's process thread, just before the block the events belong to.
    void receiveMidi (const juce::uint8* data, int size, int samplePosition) override
    {
        jackMidi.addEvent (data, size, samplePosition);
    }

    const juce::MidiBuffer& midiOut() const override
    {
        return sentMidi;
    }

    juce::MidiMessageCollector collector;
    juce::AudioBuffer<float> buffer;
    juce::Array<int> inputBus, outputBus;
    std::atomic<bool> serverStopped { false };
    juce::MidiBuffer midi, jackMidi, sentMidi;
    int blockSize = 512;
    JackAudioDevice* jackDevice = nullptr;
};

class MainWindow : public juce::DocumentWindow
{
public:
    // Made off the desktop: JUCE replaces a window already on it for the native title bar and
    // again for the resizer, and shows each one, so an empty window came and went at the
    // screen's corner before the rack showed in the window that stays.
    explicit MainWindow (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton,
                                false)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
    }

    void closeButtonPressed() override
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
    }
};

juce::PropertiesFile* userSettings()
{
    auto* prefs = ZephrinPrefs::mInstance.load();
    return prefs != nullptr && prefs->appProperties != nullptr ? prefs->appProperties->getUserSettings() : nullptr;
}

PresetManager* presetManagerOf (Holder& holder)
{
    auto* processor = dynamic_cast<ZephrinPluginAudioProcessor*> (holder.processor.get());
    auto* context = processor != nullptr ? processor->getZephrinObjects() : nullptr;
    return context != nullptr ? context->presetManager : nullptr;
}

/** The patch the program had when it last quit, in the catalog's cache folder. */
juce::File lastSessionFile()
{
    auto* web = ZephrinWeb::getInstance();

    if (web == nullptr || web->catalog == nullptr)
        return {};

    return juce::File (web->catalog->GetProductCacheFolder ({})).getChildFile (STANDALONE_LAST_STATE_PRESET);
}

/** Whether the arguments name a file to open: they do unless they are store options. */
bool namesAFile (const juce::StringArray& arguments)
{
    return ! arguments.contains ("-user", true) && arguments[0].unquoted().isNotEmpty();
}

/** The last session's patch comes back when the settings ask for it and no file is named. */
void restoreLastSession (Holder& holder)
{
    bool wanted = false;
    ZephrinPrefs::callIfAlive ([&wanted] (ZephrinPrefs& prefs) { wanted = prefs.settings.LoadLastPresetStandalone; });
    const auto file = lastSessionFile();
    auto* presets = presetManagerOf (holder);

    if (! wanted || namesAFile (StandaloneSeam::commandLine) || presets == nullptr || ! file.existsAsFile())
        return;

    presets->ClearPreset();
    presets->RestoreLastSession (file);
}

/** Keeps the patch for the next start; a session whose Java side never ran has none to keep. */
void keepLastSession (Holder& holder)
{
    auto* presets = presetManagerOf (holder);
    const auto file = lastSessionFile();

    if (presets == nullptr || file == juce::File() || ZephrinInterface::javaEngineStarted == nullptr
        || ! ZephrinInterface::javaEngineStarted())
        return;

    presets->KeepLastSession (file);
}

/** A SIGTERM (a logout, a service manager) quits as the window's close button does, so the
    session is kept; the handler only wakes the message loop. */
class TerminationWatch
{
public:
    TerminationWatch()
    {
        descriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (descriptor < 0)
            return;

        wakeDescriptor = descriptor;
        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read (descriptor, &count, sizeof (count));

            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGTERM, &action, &previous);
    }

    ~TerminationWatch()
    {
        if (descriptor < 0)
            return;

        sigaction (SIGTERM, &previous, nullptr);
        wakeDescriptor = -1;
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        close (descriptor);
    }

private:
    static void onSignal (int)
    {
        const std::uint64_t one = 1;

        if (const int fd = wakeDescriptor; fd >= 0)
            [[maybe_unused]] const auto written = write (fd, &one, sizeof (one));
    }

    static inline volatile std::sig_atomic_t wakeDescriptor = -1;
    int descriptor = -1;
    struct sigaction previous {};
};
}

struct StandaloneApp::Parts
{
    std::unique_ptr<Holder> holder;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<TerminationWatch> terminationWatch;
};

StandaloneApp::StandaloneApp() = default;
StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()
{
    return juce::CharPointer_UTF8 (JucePlugin_Name);
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return JucePlugin_VersionString;
}

void StandaloneApp::initialise (const juce::String&)
{
    StandaloneSeam::commandLine = getCommandLineParameterArray();
    parts = std::make_unique<Parts>();
    parts->holder = std::make_unique<Holder>();

    // The devices the last session used, kept under the interface's key.
    std::unique_ptr<juce::XmlElement> state;

    if (auto* settings = userSettings())
        state = settings->getXmlValue ("audioDeviceSettings");

    parts->holder->start (state.get());

    restoreLastSession (*parts->holder);
    parts->window = std::make_unique<MainWindow> (getApplicationName());

    if (auto* processor = parts->holder->processor.get())
        parts->window->setContentOwned (processor->createEditorIfNeeded(), true);

    parts->window->centreWithSize (parts->window->getWidth(), parts->window->getHeight());
    parts->window->addToDesktop();
    parts->window->setVisible (true);
    parts->terminationWatch = std::make_unique<TerminationWatch>();
}

void StandaloneApp::shutdown()
{
    if (parts == nullptr)
        return;

    parts->terminationWatch.reset();
    keepLastSession (*parts->holder);

    // The window deletes the editor, before its processor; the processor goes before the devices.
    parts->window.reset();
    parts->holder.reset();
    StandaloneSeam::deviceManager = nullptr;
    parts.reset();
}

void StandaloneApp::systemRequestedQuit()
{
    // A modal loop that is running is ended first; the quit is asked for again once it has gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        return;
    }

    quit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
