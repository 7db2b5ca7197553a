#include "ui/foundation/GifDecoder.h"
#include "widgets/ZephrinCanvas.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
juce::MemoryBlock corpusFile (const char* name)
{
    juce::MemoryBlock bytes;
    juce::File (ZEPHRIN_GIF_CORPUS).getChildFile (name).loadFileAsData (bytes);
    return bytes;
}

/** Decodes every frame of a corpus file; the counter is per frame. */
void BM_GifDecoder (benchmark::State& state, const char* name)
{
    const auto bytes = corpusFile (name);
    int frames = 0;

    for (auto _ : state)
    {
        juce::MemoryInputStream stream (bytes, false);
        juce::Array<juce::Image> images;
        GifDecoder (stream).Decode (images);
        frames += images.size();
        benchmark::DoNotOptimize (images.getRawDataPointer());
    }

    state.counters["frames"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate);
}

// JUCE's reader indexes out of bounds, which the sanitizers stop: it is timed in the plain build only.
#if ! ZEPHRIN_SANITIZED
/** JUCE's own reader, first frame only: the reference for a single-frame file. */
void BM_JuceGifReader (benchmark::State& state, const char* name)
{
    const auto bytes = corpusFile (name);
    int frames = 0;

    for (auto _ : state)
    {
        juce::MemoryInputStream stream (bytes, false);
        auto image = juce::GIFImageFormat().decodeImage (stream);
        frames += image.isValid() ? 1 : 0;
        benchmark::DoNotOptimize (image);
    }

    state.counters["frames"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate);
}
#endif

BENCHMARK_CAPTURE (BM_GifDecoder, FullTable90x60, "full-table.gif");
#if ! ZEPHRIN_SANITIZED
BENCHMARK_CAPTURE (BM_JuceGifReader, FullTable90x60, "full-table.gif");
#endif
BENCHMARK_CAPTURE (BM_GifDecoder, FourFramesWithPatches, "animation-partial.gif");

/** The canvas's conversion of a region of Java ints (red, green, blue, alpha) into premultiplied
    pixels, against a plain copy of the same pixels. Arguments: width, height. */
void BM_CanvasConversion (benchmark::State& state)
{
    const auto width = (int) state.range (0), height = (int) state.range (1);
    std::vector<jint> source ((size_t) width * height * 4);

    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (jint) ((i * 37) & 255);

    juce::Image target (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        juce::Image::BitmapData pixels (target, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
            const auto* row = source.data() + (size_t) y * width * 4;

            for (int x = 0; x < width; ++x, row += 4)
                line[x] = ZephrinCanvas::premultiplied (row[0], row[1], row[2], row[3]);
        }

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * width * height);
}

void BM_PlainPixelCopy (benchmark::State& state)
{
    const auto width = (int) state.range (0), height = (int) state.range (1);
    std::vector<juce::uint32> source ((size_t) width * height, 0x80402010u);
    juce::Image target (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        juce::Image::BitmapData pixels (target, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            std::memcpy (pixels.getLinePointer (y), source.data() + (size_t) y * width, (size_t) width * 4);

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * width * height);
}

BENCHMARK (BM_CanvasConversion)->Args ({ 512, 256 })->Args ({ 1024, 512 })->Args ({ 2048, 1024 })->Args ({ 64, 64 });
BENCHMARK (BM_PlainPixelCopy)->Args ({ 512, 256 })->Args ({ 1024, 512 })->Args ({ 2048, 1024 })->Args ({ 64, 64 });
}
