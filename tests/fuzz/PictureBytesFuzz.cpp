#include "ui/foundation/PictureBytes.h"

#include <cstddef>
#include <cstdint>

namespace
{
/** Refused pictures log a line each; the fuzzer's own output is what matters. */
struct SilentLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    PictureBytes::DecodeAll (data, size);
    return 0;
}
