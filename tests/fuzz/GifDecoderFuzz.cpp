/*
 * Runs the GIF decoder on each fuzzer input, read in place without copying; decoded images are
 * discarded.
 */
#include "ui/foundation/GifDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    GifDecoder decoder (stream);
    juce::Array<juce::Image> images;
    decoder.Decode (images);
    return 0;
}
