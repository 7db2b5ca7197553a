#include "core/ZephrinObjects.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSound.h"
#include "media/ZephrinSoundView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// What module sounds cost: a module's block read through the sound (resampled from 96 kHz) beside
// the framework's reader alone, the host block with 32 playing sounds beside none, and a view of a
// 10-minute waveform repainted beside a plain fill of the same area.

namespace
{
constexpr int readBlock = 512;
constexpr int hostBlock = 256;

/** A temporary WAV of a tone: 10 s, mono, at that rate. */
juce::File writeTone (const juce::TemporaryFile& temp, double rate)
{
    const int frames = (int) (rate * 10.0);
    juce::AudioBuffer<float> data (1, frames);

    for (int i = 0; i < frames; ++i)
        data.setSample (0, i, 0.5f * std::sin ((float) i * 0.01f));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (temp.getFile()), rate, 1, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (data, 0, frames);
    return temp.getFile();
}

/** A sound manager on an instance record of its own. */
struct SoundSetUp
{
    SoundSetUp()  { objects.soundManager = &manager; }
    ~SoundSetUp() { objects.soundManager = nullptr; }

    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    ZephSoundManager manager;
};

void BM_SoundReadSamples96k (benchmark::State& state)
{
    SoundSetUp setUp;
    juce::TemporaryFile temp (".wav");
    ZephrinSound sound (&setUp.objects);
    sound.CreateReaderForFile (writeTone (temp, 96000.0));
    sound.OnLoadPrep();
    sound.source->setLooping (true);
    sound.prepareToPlay (readBlock, 48000.0);

    juce::AudioBuffer<float> block (1, readBlock);
    const juce::AudioSourceChannelInfo info (&block, 0, readBlock);

    for (auto _ : state)
    {
        sound.getNextAudioBlock (info);
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
    }

    state.SetItemsProcessed (state.iterations() * readBlock);
}
BENCHMARK (BM_SoundReadSamples96k);

void BM_FrameworkReaderRead96k (benchmark::State& state)
{
    // The same span of the file, 1024 source frames for 512 output frames, without resampling.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile temp (".wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (writeTone (temp, 96000.0)));
    juce::AudioBuffer<float> block (1, 2 * readBlock);
    juce::int64 position = 0;

    for (auto _ : state)
    {
        reader->read (&block, 0, 2 * readBlock, position, true, false);
        position = (position + 2 * readBlock) % (reader->lengthInSamples - 2 * readBlock);
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
    }

    state.SetItemsProcessed (state.iterations() * readBlock);
}
BENCHMARK (BM_FrameworkReaderRead96k);

void BM_SoundManagerHostBlock (benchmark::State& state)
{
    const int playing = (int) state.range (0);
    SoundSetUp setUp;
    setUp.manager.prepareToPlay (hostBlock, 48000.0);
    juce::OwnedArray<ZephrinSound> sounds;
    juce::AudioBuffer<float> samples (2, 48000);

    for (int i = 0; i < 48000; ++i)
    {
        samples.setSample (0, i, std::sin ((float) i * 0.02f));
        samples.setSample (1, i, std::cos ((float) i * 0.02f));
    }

    for (int i = 0; i < playing; ++i)
    {
        auto* sound = sounds.add (new ZephrinSound (&setUp.objects));
        sound->LoadAudioData (juce::AudioSourceChannelInfo (&samples, 0, 48000), 44100, 48000);
        sound->source->setLooping (true);
        sound->Play (false);
    }

    for (auto _ : state)
    {
        if (setUp.manager.HasAdditionalSoundsToMix())
            setUp.manager.getNextAudioBlock (*setUp.manager.mixInfo);

        benchmark::DoNotOptimize (setUp.manager.mixBuffer->getReadPointer (0)[0]);
    }

    for (auto* sound : sounds)
        sound->Stop();

    state.SetItemsProcessed (state.iterations() * hostBlock);
}
BENCHMARK (BM_SoundManagerHostBlock)->Arg (0)->Arg (32);

void BM_SoundViewRepaint (benchmark::State& state)
{
    const bool waveform = state.range (0) != 0;
    SoundSetUp setUp;
    ZephrinSoundView view (&setUp.objects, true, 10);
    view.setBounds (0, 0, 400, 80);

    // Ten minutes at 8000 Hz: as many waveform points (one per 10 ms) as at any rate.
    constexpr int rate = 8000;
    const int frames = rate * 600;
    juce::AudioBuffer<float> samples (1, frames);

    for (int i = 0; i < frames; ++i)
        samples.setSample (0, i, 0.7f * std::sin ((float) i * 0.003f));

    view.LoadAudioData (juce::AudioSourceChannelInfo (&samples, 0, frames), rate, 48000);
    juce::Image target (juce::Image::ARGB, 400, 80, true);

    for (auto _ : state)
    {
        juce::Graphics g (target);

        if (waveform)
            view.paintEntireComponent (g, true);
        else
            g.fillAll (juce::Colours::black);

        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_SoundViewRepaint)->ArgName ("waveform")->Arg (0)->Arg (1);
}
