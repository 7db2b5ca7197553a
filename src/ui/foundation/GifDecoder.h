#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes every image of a GIF file into ARGB images, composing partial images over the frame
    before them. Timing, disposal and loop counts are not read.

    Works in fixed tables inside the object and allocates only the output images. Pictures above
    MAX_PICTURE_PIXELS are refused; frames are clipped to the screen before they are decoded; and
    a decode stops (keeping what it has) once the pixels it has decoded and composed would pass
    MAX_DECODED_PIXELS, so neither a header nor a flood of frames can make it work as it likes. */
class GifDecoder
{
public:
    /** The stream is the caller's and must outlive the decoder. */
    explicit GifDecoder (juce::InputStream& input);

    /** Rewinds the stream, decodes the whole file and appends its images (a null image for a
        partial image with no frame before it). False, with nothing appended, when the header is
        not acceptable; true otherwise, also when no image could be decoded. */
    bool Decode (juce::Array<juce::Image>& images, int maxImages = std::numeric_limits<int>::max());

    /** True when the bytes start with a GIF signature. */
    static bool IsGif (const void* data, size_t size);

private:
    static constexpr int tableSize = 4096;
    static constexpr int stackSize = 8192;

    int readLZWByte();
    int getCode (int width);
    void resetTables();
    bool readColourTable (int entries);
    bool skipSubBlocks();
    bool readByte (int& value);
    bool readBytes (void* destination, int count);
    juce::Image decodeImage (int width, int height, juce::Rectangle<int> visible, bool interlaced, int transparentIndex);
    void startImage();

    juce::InputStream& stream;
    juce::uint8 blockBuffer[256] {};
    juce::PixelARGB palette[256] {};
    juce::PixelARGB globalPalette[256] {};
    bool lastBlockEmpty = false;
    bool atImageStart = false;
    bool codesExhausted = false;
    // The current sub-block's bytes are read into blockBuffer and fed to a bit accumulator, so
    // a code may span sub-blocks of any size.
    juce::int32 bytePosition = 0;
    juce::int32 blockEnd = 0;
    juce::uint32 bitBuffer = 0;
    juce::int32 bitCount = 0;
    juce::int32 codeWidth = 0;
    juce::int32 minimumCodeSize = 0;
    juce::int32 nextCode = 0;
    juce::int32 growLimit = 0;
    juce::int32 firstIndex = 0;
    juce::int32 previousCode = 0;
    juce::int32 clearCode = 0;
    juce::int32 endCode = 0;
    juce::int32 prefixTable[tableSize] {};
    juce::int32 suffixTable[tableSize] {};
    juce::int32 pendingIndexes[stackSize] {};
    int pendingTop = 0;

    JUCE_DECLARE_NON_COPYABLE (GifDecoder)
};
