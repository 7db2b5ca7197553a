#include "core/PluginProcessor.h"

#include "ZephrinCommon.h"
#include "core/ExitThread.h"
#include "core/JavaEngine.h"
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

    // The first instance of the bundle starts the Java side on this thread; a failed engine
    // stays in place and the instance is built all the same.
    if (JavaEngine::mEngine == nullptr)
        JavaEngine::mEngine = new JavaEngine();

    const bool engineOK = JavaEngine::mEngine->bEngineOK;
    const int errorCode = JavaEngine::mEngine->errorCode;

    auto* mainInterface = new ZephrinInterface (context, interfaceVersion, nullptr, {});
    context->mainInterface = mainInterface;

    if (! engineOK && context->mainInterface != nullptr)
    {
        showEngineError (errorCode);
        return;
    }

    if (JavaEngine::mEngine == nullptr)
        JavaEngine::mEngine = new JavaEngine();

    auto* prefs = ZephrinPrefs::get();
    const int threads = prefs->settings.bUseMultipleThreadsForMixingV2 ? prefs->settings.numThreadsForMixingV2 - 1 : 0;
    JavaEngine::mEngine->SetNumberOfMixingThreads (context, threads);
}

void ZephrinPluginAudioProcessor::showEngineError (int errorCode)
{
    const juce::String tail ("  Please restart Zephrin.  If this error persists, please reinstall Zephrin.");
    juce::String title, message;

    switch (errorCode)
    {
        case 1:  title = "Module Host Failed To Open";         message = "The Module Host failed to open." + tail; break;
        case 2:  title = "Module Host Failed To Initialize";   message = "The Module Host failed to initialize." + tail; break;
        case 5:  title = "Common Interface Failed To Open";    message = "The Common Interface failed to open." + tail; break;
        case 6:  title = "Common Interface Version Incorrect";
                 message = "The Common Interface version does not match the current version (" + juce::String (interfaceVersion)
                           + ").  Please reinstall Zephrin.";
                 break;
        default: return;
    }

    mZephrinObjects->mainInterface->DoMsgBox ("JVMError", title, message, SafeMsgDialog::InfoIcon, false, {});
}

ZephrinPluginAudioProcessor::~ZephrinPluginAudioProcessor()
{
    if (auto* context = mZephrinObjects)
    {
        if (auto* exitThread = context->exitThread)
            exitThread->signalThreadShouldExit();

        if (JavaEngine::mEngine == nullptr)
            JavaEngine::mEngine = new JavaEngine();

        // Nothing on the Java side may still work for the instance once its parts go.
        JavaEngine::Log ("Shutting down timers.");
        JavaEngine::mEngine->InitiateTimersShutdown (context);

        for (int waits = 0;; ++waits)
        {
            if (JavaEngine::mEngine->AreTimersCompleted (context))
            {
                JavaEngine::Log ("Timer shutdown complete.");
                break;
            }

            if (waits == 100)
            {
                JavaEngine::Log ("Aborting timer shutdown.");
                break;
            }

            JavaEngine::Log ("Waiting for timers to complete..");
            juce::Thread::sleep (50);
        }

        // File logging ends before the last instance of the bundle is taken apart.
        if (ZephrinObjects::instanceCount == 1)
            ZephrinPrefs::get()->EnableLogging (false, false);

        delete context->mainInterface;
        context->mainInterface = nullptr;

        delete context->exitThread;
        context->exitThread = nullptr;

        destroyJavaTwin (*context);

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

        delete JavaEngine::mEngine;
        JavaEngine::mEngine = nullptr;

        delete SVNCache::svnc;
        SVNCache::svnc = nullptr;
    }
}

void ZephrinPluginAudioProcessor::destroyJavaTwin (ZephrinObjects& context)
{
    // Natives that still name the context get the empty result from here on.
    JavaEngine::ForgetZephrinObjects (&context);

    if (context.javaZephrinObjects == nullptr)
        return;

    if (JavaEngine::mEngine == nullptr)
        JavaEngine::mEngine = new JavaEngine();

    auto* engine = JavaEngine::mEngine;

    if (engine->jvm != nullptr)
    {
        if (auto* env = engine->GetJNIEnv())
        {
            if (auto twinClass = env->FindClass ("zephrin/core/ZephrinObjects"))
            {
                if (auto destroy = env->GetMethodID (twinClass, "Destroy", "()V"))
                    engine->CallVoidMethod (context.javaZephrinObjects, destroy);
                else
                    env->ExceptionClear();

                env->DeleteLocalRef (twinClass);
            }
            else
            {
                env->ExceptionClear();
            }

            env->DeleteGlobalRef (context.javaZephrinObjects);
        }
    }

    context.javaZephrinObjects = nullptr;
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
