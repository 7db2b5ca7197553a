#include "core/PluginProcessor.h"

#include "ZephrinCommon.h"
#include "core/ExitThread.h"
#include "core/PluginEditor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"

namespace
{
const char* const interfaceVersion = "2.7.0";

juce::AudioChannelSet mainSet (const juce::Array<juce::AudioChannelSet>& buses)
{
    return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0);
}
}

ZephrinPluginAudioProcessor::BusesProperties ZephrinPluginAudioProcessor::getBusesProperties()
{
    return BusesProperties()
        .withInput ("Input 1", juce::AudioChannelSet::stereo(), true)
        .withInput ("Input 2", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 1", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 2", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 3", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output 4", juce::AudioChannelSet::stereo(), true);
}

ZephrinPluginAudioProcessor::ZephrinPluginAudioProcessor (Bundle bundle)
    : juce::AudioProcessor (getBusesProperties()),
      mBundle (bundle)
{
    auto* context = new ZephrinObjects();
    context->exitThread = new ExitThread();
    context->commonInterface = new ZephrinCommon();
    mZephrinObjects = context;
    ++ZephrinObjects::instanceCount;

    // Loads the settings file on first use and may start file logging before the launch lines.
    ZephrinPrefs::addInstanceReference();

    logLaunch();

    context->processor = this;

    auto* mainInterface = new ZephrinInterface (context, interfaceVersion, nullptr, {});
    context->mainInterface = mainInterface;
}

ZephrinPluginAudioProcessor::~ZephrinPluginAudioProcessor()
{
    if (auto* context = mZephrinObjects)
    {
        if (auto* exitThread = context->exitThread)
            exitThread->signalThreadShouldExit();

        // File logging ends before the last instance of the bundle is taken apart.
        if (ZephrinObjects::instanceCount == 1)
            ZephrinPrefs::get()->EnableLogging (false, false);

        delete context->mainInterface;
        context->mainInterface = nullptr;

        delete context->exitThread;
        context->exitThread = nullptr;

        delete context->commonInterface;
        delete context;
        mZephrinObjects = nullptr;
    }

    ZephrinPrefs::releaseInstanceReference();

    // The last instance of the bundle takes the bundle's process-wide services with it.
    if (--ZephrinObjects::instanceCount == 0)
    {
        delete ResourceManager::rezMgrPtr;
        ResourceManager::rezMgrPtr = nullptr;

        delete SVNCache::svnc;
        SVNCache::svnc = nullptr;
    }
}

void ZephrinPluginAudioProcessor::logLaunch()
{
    if (mBundle == Bundle::effect)
    {
        juce::Logger::writeToLog ("Zephrin Zaviviv FX Launching...");
        return;
    }

    juce::Logger::writeToLog ("Zephrin Zaviviv Synthesizer Launching...");
    juce::Logger::writeToLog ("Instance type = " + juce::String (getWrapperTypeDescription (wrapperType)));

    const juce::PluginHostType host;
    const juce::String hostName (host.getHostDescription());
    juce::Logger::writeToLog ("Host = " + (host.type == juce::PluginHostType::UnknownHost ? juce::String ("Unknown") : hostName));
    juce::Logger::writeToLog ("Host Path = " + juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
    juce::Logger::writeToLog ("Executable Path = " + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
}

const juce::String ZephrinPluginAudioProcessor::getName() const
{
    return mBundle == Bundle::effect ? "Zephrin Zaviviv FX" : "Zephrin Zaviviv";
}

void ZephrinPluginAudioProcessor::prepareToPlay (double sampleRate, int)
{
    mSampleRate = sampleRate;
}

void ZephrinPluginAudioProcessor::releaseResources()
{
}

void ZephrinPluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // No rack runs yet: the instance answers with silence and no MIDI.
    buffer.clear();
    midi.clear();
}

double ZephrinPluginAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool ZephrinPluginAudioProcessor::acceptsMidi() const              { return true; }
bool ZephrinPluginAudioProcessor::producesMidi() const             { return true; }

juce::AudioProcessorEditor* ZephrinPluginAudioProcessor::createEditor()
{
    return new ZephrinPluginAudioProcessorEditor (*this);
}

bool ZephrinPluginAudioProcessor::hasEditor() const  { return true; }

// Patches are the system's own presets, not host programs.
int ZephrinPluginAudioProcessor::getNumPrograms()                                   { return 1; }
int ZephrinPluginAudioProcessor::getCurrentProgram()                                { return 0; }
void ZephrinPluginAudioProcessor::setCurrentProgram (int)                           {}
const juce::String ZephrinPluginAudioProcessor::getProgramName (int)                { return {}; }
void ZephrinPluginAudioProcessor::changeProgramName (int, const juce::String&)      {}

void ZephrinPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto* context = mZephrinObjects;

    if (context == nullptr || context->cabinetMgr == nullptr || context->mainInterface == nullptr)
        return;

    juce::MemoryOutputStream stream (256);

    if (context->mainInterface->SavePluginState (&stream, "CurrentState"))
        destData.append (stream.getData(), stream.getDataSize());
}

void ZephrinPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface != nullptr)
        mZephrinObjects->mainInterface->LoadPluginState (data, sizeInBytes, true);
}

bool ZephrinPluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = mainSet (layouts.outputBuses);

    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;

    if (mBundle == Bundle::effect && mainSet (layouts.inputBuses) != mainOut)
        return false;

    return true;
}
