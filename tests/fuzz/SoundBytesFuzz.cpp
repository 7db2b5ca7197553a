#include "FuzzFolders.h"
#include "core/ZephrinObjects.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSound.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Bytes as a module hands them to LoadFromMemory: tried by every format, then read as the module
// would read them, a block at a time, with and without resampling, from the start and again
// just before the end that the header claims.

namespace
{
constexpr int blockSize = 512;
constexpr int roundsFromStart = 16;

/** Never deleted: the process ends without running JUCE's shutdown among the static destructors,
    and the manager never writes its cache file. */
struct FuzzSounds
{
    FuzzSounds()
    {
        objects.soundManager = &manager;
    }

    ZephSoundManager manager;
    ZephrinObjects objects;
};

juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;
FuzzSounds* sounds = nullptr;

/** One block as the mixer pulls it; false once the sound has nothing left to give. */
bool pullBlock (ZephrinSound& sound, juce::AudioBuffer<float>& block, bool resampling)
{
    sound.resampling = resampling;
    sound.prepareToPlay (blockSize, 48000.0);
    sound.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, blockSize));
    return ! sound.IsFinishedPlaying();
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    useOwnFuzzFolders ("zephrin-sound-fuzz");
    juceRunning = new juce::ScopedJuceInitialiser_GUI();
    sounds = new FuzzSounds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    ZephrinSound sound (&sounds->objects);
    sound.CleanUp();

    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, true);

    if (! sound.CreateReaderForStream (stream))
        return 0;

    sound.OnLoadPrep();

    juce::AudioBuffer<float> block (2, blockSize);

    for (int round = 0; round < roundsFromStart; ++round)
        if (! pullBlock (sound, block, (round & 1) != 0))
            break;

    // A seek as SeekTo makes it: to a source position inside the claimed length.
    {
        const juce::ScopedLock lock (sound.dataLock);
        const auto length = sound.source != nullptr ? sound.source->getTotalLength() : 0;

        if (length > blockSize)
            sound.source->setNextReadPosition (length - blockSize);
    }

    pullBlock (sound, block, true);
    pullBlock (sound, block, false);
    return 0;
}
