#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

/** GIF files for the decoder's tests: written and read back by giflib (a reference the decoder
    shares no code with), and hand-laid bytes whose LZW codes a test lists one by one. */
struct GifTestFiles
{
    struct Frame
    {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool interlaced = false;
        int transparent = -1;
        /** Colours (0xRRGGBB) of a local table, a power of two of them; empty for none. */
        std::vector<juce::uint32> localColours;
        /** Row-major colour indexes, width x height. */
        std::vector<juce::uint8> indexes;
    };

    struct File
    {
        int width = 0;
        int height = 0;
        std::vector<juce::uint32> globalColours;
        std::vector<Frame> frames;
    };

    /** A palette of 2^bits distinct colours, seeded. */
    static std::vector<juce::uint32> colours (int bits, int seed);

    /** A frame of seeded noise with indexes below colourCount. */
    static Frame noiseFrame (int left, int top, int width, int height, int colourCount, int seed);

    /** The file giflib writes for the description. */
    static juce::MemoryBlock write (const File& file);

    /** The description giflib reads back from bytes (rows in display order). */
    static File read (const juce::MemoryBlock& bytes);

    /** What the decoder must give for a file: each frame in its palette, transparent indexes
        clear, partial frames composed over the frame before and null without one. */
    static juce::Array<juce::Image> expectedImages (const File& file);

    /** Bytes laid by hand: the codes are packed least-significant bit first at the widths an LZW
        encoder uses, in sub-blocks of blockSize bytes. */
    static juce::MemoryBlock packCodes (const std::vector<int>& codes, int minimumCodeSize, int blockSize = 255);

    /** The first index at which two images differ, as "x,y: a != b", or empty when equal. */
    static std::string firstDifference (const juce::Image& actual, const juce::Image& expected);
};
