#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <dlfcn.h>
#include <limits>
#include <stdexcept>

// The plug-ins of another maker that the tests host. The gain multiplies every channel by its one
// parameter, offers three programs, an editor and a state (which also records the last tempo,
// position and play state it saw), and sends its MIDI input back out. Built with
// ZEPHRIN_TEST_FAULTS, it fails as the environment variable ZEPHRIN_TEST_PLUGIN_FAULT says: "nan"
// (every other output sample), "prepare" or "process" (throws there), "editor" (its editor raises
// an X error as it is made).

namespace
{
struct Program
{
    const char* name;
    float gain;
};

constexpr Program programs[] = { { "Unity", 1.0f }, { "Half", 0.5f }, { "Quiet", 0.25f } };

juce::String fault()
{
   #if ZEPHRIN_TEST_FAULTS
    return juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_TEST_PLUGIN_FAULT", {});
   #else
    return {};
   #endif
}

/** Asks the screen, on a connection of its own, about a window that does not exist: the error
    goes to the process's X error handler, as an editor's broken request would. */
void raiseXError()
{
    using OpenDisplay = void* (*) (const char*);
    using GetGeometry = int (*) (void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    using CloseDisplay = int (*) (void*);

    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW);
    auto openDisplay = x11 != nullptr ? (OpenDisplay) dlsym (x11, "XOpenDisplay") : nullptr;
    auto getGeometry = x11 != nullptr ? (GetGeometry) dlsym (x11, "XGetGeometry") : nullptr;
    auto closeDisplay = x11 != nullptr ? (CloseDisplay) dlsym (x11, "XCloseDisplay") : nullptr;

    if (openDisplay != nullptr && getGeometry != nullptr && closeDisplay != nullptr)
    {
        if (auto* display = openDisplay (nullptr))
        {
            unsigned long root = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            getGeometry (display, 0, &root, &x, &y, &width, &height, &border, &depth);
            closeDisplay (display);
        }
    }
}

class TestEditor : public juce::AudioProcessorEditor
{
public:
    explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setSize (320, 160);

        if (fault() == "editor")
            raiseXError();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff203040));
        g.setColour (juce::Colours::white);
        g.setFont (22.0f);
        g.drawText (processor.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred);
        g.setColour (juce::Colour (0xff60c0ff));
        g.fillRect (getLocalBounds().reduced (40, 0).removeFromBottom (50).removeFromTop (20));
    }
};

class TestPlugin : public juce::AudioProcessor
{
public:
    TestPlugin()
        : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID ("gain", 1), "Gain",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    }

    const juce::String getName() const override  { return JucePlugin_Name; }

    void prepareToPlay (double, int) override
    {
        if (fault() == "prepare")
            throw std::runtime_error ("the test plug-in refuses to prepare");
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto how = fault();

        if (how == "process")
            throw std::runtime_error ("the test plug-in fails in its block");

        if (auto* head = getPlayHead())
        {
            if (const auto position = head->getPosition())
            {
                if (const auto bpm = position->getBpm())
                    lastBpm = *bpm;

                if (const auto ppq = position->getPpqPosition())
                    lastPpq = *ppq;

                lastPlaying = position->getIsPlaying();
            }
        }

        // MIDI input stays in the buffer: the block's output is its input.
        buffer.applyGain (gain->get());

        if (how == "nan")
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < buffer.getNumSamples(); i += 2)
                    buffer.setSample (channel, i, std::numeric_limits<float>::quiet_NaN());
    }

    juce::AudioProcessorEditor* createEditor() override  { return new TestEditor (*this); }
    bool hasEditor() const override                      { return true; }

    bool acceptsMidi() const override          { return true; }
    bool producesMidi() const override         { return true; }
    double getTailLengthSeconds() const override  { return 0.0; }

    int getNumPrograms() override              { return (int) std::size (programs); }
    int getCurrentProgram() override           { return program; }

    void setCurrentProgram (int index) override
    {
        if (index < 0 || index >= getNumPrograms())
            return;

        program = index;
        *gain = programs[index].gain;
    }

    const juce::String getProgramName (int index) override
    {
        return index >= 0 && index < getNumPrograms() ? programs[index].name : "";
    }

    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        juce::XmlElement state ("TestPluginState");
        state.setAttribute ("gain", (double) gain->get());
        state.setAttribute ("program", program);
        state.setAttribute ("bpm", lastBpm);
        state.setAttribute ("ppq", lastPpq);
        state.setAttribute ("playing", lastPlaying);
        copyXmlToBinary (state, destination);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (auto state = getXmlFromBinary (data, size))
        {
            *gain = (float) state->getDoubleAttribute ("gain", gain->get());
            program = juce::jlimit (0, getNumPrograms() - 1, state->getIntAttribute ("program", program));
        }
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    int program = 0;
    double lastBpm = 0.0;
    double lastPpq = 0.0;
    bool lastPlaying = false;
};
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestPlugin();
}
