#include "core/ZephrinObjects.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSound.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Bytes as a module hands them to LoadFromMemory: tried by every format, then read as the module
// would read them, a block at a time, with and without resampling.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    static ZephSoundManager manager;
    static ZephrinObjects objects = []
    {
        ZephrinObjects made;
        made.soundManager = &manager;
        return made;
    }();

    if (size < 1)
        return 0;

    ZephrinSound sound (&objects);
    sound.CleanUp();

    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, true);

    if (! sound.CreateReaderForStream (stream))
        return 0;

    sound.OnLoadPrep();

    juce::AudioBuffer<float> block (2, 512);

    for (int round = 0; round < 16; ++round)
    {
        sound.resampling = (round & 1) != 0;
        sound.prepareToPlay (512, 48000.0);
        sound.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));

        if (sound.IsFinishedPlaying())
            break;
    }

    return 0;
}
