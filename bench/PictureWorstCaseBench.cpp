/*
 * Compares decoding a small GIF that expands into huge screens with decoding an ordinary GIF of
 * about the same byte size. CodeWriter packs LZW codes into image data, gifFile wraps such frames
 * in a header and colour table, and two generators choose the codes. The benchmark builds both
 * files once, the worst one first because its size is the target for the other, then times
 * decoding all images or just the first.
 */
#include "ui/foundation/PictureBytes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** LZW codes packed at the widths a decoder reads them, for files laid code by code. */
class CodeWriter
{
public:
    explicit CodeWriter (int minimumCodeSize)
        : minimum (minimumCodeSize), clearCode (1 << minimumCodeSize)
    {
        clear();
    }

    /** The number of pixels the code stands for is the caller's affair; the table grows as a
        decoder's does. */
    void code (int value)
    {
        put (value);

        // The first code after a clear adds no table entry, since a decoder needs a previous code
        // to build one from. With a minimum of 2, nextCode starts at 6 and reaches 8 on the third
        // code, so the fourth takes 4 bits. Growth ends at 12 bits, when growLimit is 4096.
        if (! first && nextCode < 4096)
        {
            ++nextCode;

            if (nextCode >= growLimit && growLimit < 4096)
            {
                growLimit *= 2;
                ++width;
            }
        }

        first = false;
    }

    void clear()
    {
        // Written before the reset, because the decoder still reads it at the old width.
        put (clearCode);
        width = minimum + 1;
        nextCode = clearCode + 2;
        growLimit = 2 * clearCode;
        first = true;
    }

    // Until the table is full, this is the entry that the next code after a first one will itself
    // create, and LZW lets that code name it.
    int next() const  { return nextCode; }

    /** The image data: code size, sub-blocks, terminator. */
    juce::MemoryBlock finish()
    {
        put (clearCode + 1);

        // Fewer than 8 bits can be left here; they go out as one byte with zeros above them.
        if (bitCount > 0)
            bytes.push_back ((juce::uint8) bits);

        juce::MemoryOutputStream out;
        out.writeByte ((char) minimum);

        for (size_t at = 0; at < bytes.size(); at += 255)
        {
            const auto count = std::min<size_t> (255, bytes.size() - at);
            out.writeByte ((char) count);
            out.write (bytes.data() + at, count);
        }

        out.writeByte (0);
        return out.getMemoryBlock();
    }

private:
    void put (int value)
    {
        bits |= (juce::uint32) value << bitCount;
        // Width is 0 just for the constructor's opening clear code, which takes minimum + 1 bits.
        bitCount += width == 0 ? minimum + 1 : width;

        while (bitCount >= 8)
        {
            bytes.push_back ((juce::uint8) bits);
            bits >>= 8;
            bitCount -= 8;
        }
    }

    int minimum;
    int clearCode;
    int width = 0;
    int nextCode = 0;
    int growLimit = 0;
    bool first = true;
    juce::uint32 bits = 0;
    int bitCount = 0;
    std::vector<juce::uint8> bytes;
};

juce::MemoryBlock gifFile (int width, int height, int colours, const std::vector<juce::MemoryBlock>& frames, int interlaceFlag)
{
    juce::MemoryOutputStream out;
    out.write ("GIF89a", 6);
    out.writeShort ((short) width);
    out.writeShort ((short) height);
    int bits = 0;

    // GIF stores the table size as an exponent: 4 colours give bits = 1 and 256 give 7, for 2 <<
    // bits entries.
    while ((2 << bits) < colours)
        ++bits;

    out.writeByte ((char) (0x80 | bits));
    out.writeShort (0);

    for (int i = 0; i < (2 << bits); ++i)
        for (int c = 0; c < 3; ++c)
            out.writeByte ((char) (i * 53 + c * 91));

    for (auto& frame : frames)
    {
        out.writeByte (0x2c);
        out.writeShort (0);
        out.writeShort (0);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        out.writeByte ((char) interlaceFlag);
        out << frame;
    }

    out.writeByte (0x3b);
    return out.getMemoryBlock();
}

/** The most work the caps let a file ask for: screens of 4096 x 4096, interlaced, whose codes
    each stand for the longest run the table can hold, until the total cap stops the decode. */
juce::MemoryBlock worstGif()
{
    std::vector<juce::MemoryBlock> frames;

    for (int f = 0; f < 3; ++f)
    {
        CodeWriter writer (2);
        juce::int64 pixels = 1;
        writer.code (0);

        while (pixels < 4096 * 4096)
        {
            // Naming the entry about to be made repeats the last run plus one pixel: code 6 is 2
            // pixels and 7 is 3, hence code - 4. Once the table is full, 4095 repeats, adding 4091
            // pixels each time.
            const int code = std::min (writer.next(), 4095);
            pixels += code - 4;
            writer.code (code);
        }

        frames.push_back (writer.finish());
    }

    return gifFile (4096, 4096, 4, frames, 0x40);
}

/** An ordinary picture of noise, every pixel its own code, padded with a comment to the size of
    the worst file. */
juce::MemoryBlock noiseGifOfSize (size_t size)
{
    int side = 8;
    juce::MemoryBlock bytes;

    for (;;)
    {
        CodeWriter writer (8);
        juce::Random random (side);

        for (int i = 0; i < side * side; ++i)
        {
            if (writer.next() >= 4094)
                writer.clear();

            writer.code (random.nextInt (256));
        }

        auto candidate = gifFile (side, side, 256, { writer.finish() }, 0);

        if (candidate.getSize() > size)
            break;

        bytes = candidate;
        ++side;
    }

    // A comment extension of the missing bytes, before the trailer.
    const auto missing = (int) size - (int) bytes.getSize();
    bytes.setSize (bytes.getSize() - 1);
    juce::MemoryOutputStream out (bytes, true);

    if (missing >= 4)
    {
        out.writeByte (0x21);
        out.writeByte ((char) 0xfe);
        // Three of the missing bytes are the two that open the extension and its terminator. For
        // 300 missing, left is 297: a block of 255 uses 256 with its length byte, and one of 40
        // uses the other 41.
        int left = missing - 3;

        while (left > 0)
        {
            const int block = std::min (left - 1, 255);
            out.writeByte ((char) block);
            out.writeRepeatedByte ('.', (size_t) block);
            left -= block + 1;
        }
    }

    out.writeByte (0);
    out.writeByte (0x3b);
    out.flush();
    return out.getMemoryBlock();
}

void BM_PictureBytesGif (benchmark::State& state, bool worst, bool firstOnly)
{
    static const auto worstBytes = worstGif();
    static const auto validBytes = noiseGifOfSize (worstBytes.getSize());
    const auto& bytes = worst ? worstBytes : validBytes;
    int images = 0;

    for (auto _ : state)
    {
        if (firstOnly)
            images += PictureBytes::Decode (bytes.getData(), bytes.getSize()).isValid() ? 1 : 0;
        else
            images += PictureBytes::DecodeAll (bytes.getData(), bytes.getSize()).size();
    }

    state.counters["bytes"] = (double) bytes.getSize();
    state.counters["images"] = benchmark::Counter ((double) images, benchmark::Counter::kAvgIterations);
}
}

BENCHMARK_CAPTURE (BM_PictureBytesGif, WorstAll, true, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PictureBytesGif, ValidSameSizeAll, false, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PictureBytesGif, WorstFirstImage, true, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PictureBytesGif, ValidSameSizeFirstImage, false, true)->Unit (benchmark::kMillisecond);
