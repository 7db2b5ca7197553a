#include "media/ZephrinSound.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "media/ZephSoundManager.h"

namespace
{
constexpr double moduleSampleRate = 48000.0;
constexpr int endWatchIntervalMs = 40;
}

//==============================================================================
ZephrinSound::ZephrinSound (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr)
{
    // Made now, so that other threads taking weak references only read it.
    masterReference.getSharedPointer (this);
}

ZephrinSound::~ZephrinSound()
{
    CleanUp();
}

ZephSoundManager* ZephrinSound::getSoundManager() const
{
    return zephrinObjects != nullptr ? zephrinObjects->soundManager : nullptr;
}

void ZephrinSound::callJava (jmethodID method)
{
    if (method != nullptr && javaTwin != nullptr && JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->Call (javaTwin, method);
}

//==============================================================================
void ZephrinSound::CleanUp()
{
    if (IsPlaying())
        Stop();
    else if (auto* manager = getSoundManager())
        manager->StopSound (this);   // finished, but maybe still an input of the mixer

    resampler.reset();
    source.reset();
    reader.reset();
    dataChannels = 0;

    preparedBlockSize = 0;
}

bool ZephrinSound::CreateReaderForFile (const juce::File& file)
{
    auto* manager = getSoundManager();
    reader.reset (manager != nullptr ? manager->formatManager.createReaderFor (file) : nullptr);
    return reader != nullptr;
}

void ZephrinSound::OnLoadPrep()
{
    resampler.reset();
    source.reset();

    if (reader == nullptr)
        return;

    source = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);

    dataChannels = (int) reader->numChannels;
    isStereo = dataChannels == 2;
    fileSampleRate = reader->sampleRate;

    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, dataChannels);
    resampler->setResamplingRatio (juce::jmax (0.0, fileSampleRate / moduleSampleRate));
}

//==============================================================================
void ZephrinSound::Play (bool dispose)
{
    if (source == nullptr)
        return;

    disposeWhenStopped = dispose;

    if (auto* manager = getSoundManager())
        manager->PlaySound (this);

    startTimer (endWatchIntervalMs);
    sendActionMessage (ZM_SOUND_PLAYED);
    callJava (onSoundPlaybackMethod);
}

void ZephrinSound::Stop()
{
    if (auto* manager = getSoundManager())
        manager->StopSound (this);

    stopTimer();
    sendActionMessage (ZM_SOUND_STOPPED);
    callJava (onSoundStopMethod);
}

void ZephrinSound::timerCallback()
{
    if (IsPlaying())
        return;

    stopTimer();
    sendActionMessage (ZM_SOUND_STOPPED);
    callJava (onSoundStopMethod);
}

//==============================================================================
void ZephrinSound::prepareToPlay (int blockSize, double rate)
{
    if (resampler != nullptr && blockSize != preparedBlockSize)
    {
        resampler->prepareToPlay (blockSize, rate);
        preparedBlockSize = blockSize;
    }
}

void ZephrinSound::releaseResources()
{
    if (resampler != nullptr)
        resampler->releaseResources();

    preparedBlockSize = 0;
}

void ZephrinSound::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! resampling)
    {
        if (source != nullptr)
            source->getNextAudioBlock (info);

        return;
    }

    if (resampler == nullptr)
        return;

    resampler->getNextAudioBlock (info);

    // The resampler fills only the data's channels; the others would keep old samples.
    const int written = juce::jmin (dataChannels, info.buffer->getNumChannels());

    if (written > 0)
        for (int channel = written; channel < info.buffer->getNumChannels(); ++channel)
            info.buffer->copyFrom (channel, info.startSample, *info.buffer, written - 1, info.startSample, info.numSamples);
}

//==============================================================================
bool ZephrinSound::IsPlaying()
{
    auto* manager = getSoundManager();
    return manager != nullptr && manager->IsPlayingSound (this);
}

juce::int64 ZephrinSound::toOutputSamples (juce::int64 count) const
{
    if (! resampling)
        return count;

    const double ratio = resampler != nullptr ? resampler->getResamplingRatio() : 0.0;

    if (ratio <= 0.0)
        return 0;

    return (juce::int64) (juce::uint64) ((double) count / ratio + 0.5);
}

bool ZephrinSound::IsFinishedPlaying()
{
    const auto length = toOutputSamples (source != nullptr ? source->getTotalLength() : 0);
    const auto position = toOutputSamples (source != nullptr ? source->getNextReadPosition() : 0);

    return position >= length && (source == nullptr || ! source->isLooping());
}
