/*
 * Decodes a GIF stream frame by frame into an array of pictures. Decode walks the blocks, sets up
 * the palette and transparent index, and lays partial frames over the previous picture.
 * decodeImage fills the visible part of a frame with indexes from readLZWByte, which gets its
 * codes from getCode, which loads the data sub-blocks. They share the stream position, so
 * minimumCodeSize must have been read and the stream must stand at the first sub-block when
 * decodeImage starts. Damage after the header shortens the result instead of failing it.
 */
#include "GifDecoder.h"

#include "../../core/ZephrinConstants.h"

namespace
{
constexpr int maxCodeSize = 8;

struct InterlacePass
{
    int firstRow;
    int step;
};

// For 8 rows the passes give 0, then 4, then 2 and 6, then 1, 3, 5 and 7, so each row comes once.
constexpr InterlacePass interlacePasses[] { { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } };

int readShort (const juce::uint8* bytes)
{
    // Low byte first: 0x40 0x01 gives 64 + 256 = 320.
    return bytes[0] | (bytes[1] << 8);
}

juce::int64 pixelCount (int width, int height)
{
    // Two 16-bit sides can reach 65535 x 65535 = 4294836225, too much for a 32-bit int.
    return (juce::int64) width * (juce::int64) height;
}
}

GifDecoder::GifDecoder (juce::InputStream& input)
    : stream (input)
{
}

bool GifDecoder::IsGif (const void* data, size_t size)
{
    if (data == nullptr || size < 6)
        return false;

    return std::memcmp (data, "GIF87a", 6) == 0 || std::memcmp (data, "GIF89a", 6) == 0;
}

bool GifDecoder::readByte (int& value)
{
    juce::uint8 byte = 0;

    if (stream.read (&byte, 1) != 1)
        return false;

    value = byte;
    return true;
}

bool GifDecoder::readBytes (void* destination, int count)
{
    return count == 0 || stream.read (destination, count) == count;
}

bool GifDecoder::readColourTable (int entries)
{
    juce::uint8 rgb[3 * 256];

    if (! readBytes (rgb, 3 * entries))
        return false;

    // The callers ask for 2 to 256 entries (2 << 0 to 2 << 7). Entries past the table keep what
    // they held, and a table cut short changes nothing.
    for (int i = 0; i < entries; ++i)
        palette[i].setARGB (0xff, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);

    return true;
}

bool GifDecoder::skipSubBlocks()
{
    for (;;)
    {
        int size = 0;

        if (! readByte (size))
            return false;

        if (size == 0)
            return true;

        if (! readBytes (blockBuffer, size))
            return false;
    }
}

// False means that the header or screen size was refused. After that the answer is true with the
// frames gathered so far, possibly none. Images already in the array count towards maxImages.
bool GifDecoder::Decode (juce::Array<juce::Image>& images, int maxImages)
{
    if (! stream.setPosition (0))
        return false;

    juce::uint8 header[13];

    if (! readBytes (header, 13) || ! IsGif (header, 6))
        return false;

    const int screenWidth = readShort (header + 6);
    const int screenHeight = readShort (header + 8);

    if (screenWidth == 0 || screenHeight == 0 || pixelCount (screenWidth, screenHeight) > MAX_PICTURE_PIXELS)
        return false;

    // Entries no colour table gives stay transparent black.
    std::fill (std::begin (palette), std::end (palette), juce::PixelARGB (0, 0, 0, 0));

    const int screenFlags = header[10];

    if ((screenFlags & 0x80) != 0 && ! readColourTable (2 << (screenFlags & 7)))
        return true;

    // Kept aside because a frame's own table and its transparent index overwrite palette; each
    // frame starts again from this copy.
    std::copy (std::begin (palette), std::end (palette), std::begin (globalPalette));

    int transparentIndex = -1;
    juce::Image previous;
    juce::int64 decodedPixels = 0;

    while (images.size() < maxImages)
    {
        int introducer = 0;

        if (! readByte (introducer) || introducer == 0x3b)
            return true;

        if (introducer == 0x21)
        {
            int label = 0;

            if (! readByte (label))
                return true;

            if (label == 0xf9)
            {
                int size = 0;

                // At the end of the data the next introducer read fails as well, and that ends the
                // loop.
                if (! readByte (size))
                    continue;

                if (! readBytes (blockBuffer, size))
                    continue;

                // Each control extension speaks for the image after it: a clear flag cancels.
                if (size >= 4)
                    transparentIndex = (blockBuffer[0] & 1) != 0 ? blockBuffer[3] : -1;
            }

            if (! skipSubBlocks())
                return true;

            continue;
        }

        // Unknown bytes are passed over one at a time until an introducer turns up.
        if (introducer != 0x2c)
            continue;

        juce::uint8 descriptor[9];

        if (! readBytes (descriptor, 9))
            continue;

        const int left = readShort (descriptor);
        const int top = readShort (descriptor + 2);
        const int width = readShort (descriptor + 4);
        const int height = readShort (descriptor + 6);
        const int flags = descriptor[8];

        std::copy (std::begin (globalPalette), std::end (globalPalette), std::begin (palette));

        if ((flags & 0x80) != 0 && ! readColourTable (2 << (flags & 7)))
            return true;

        const bool fullScreen = left == 0 && top == 0 && width == screenWidth && height == screenHeight;
        const bool acceptable = width > 0 && height > 0 && pixelCount (width, height) <= MAX_PICTURE_PIXELS;
        const auto visible = juce::Rectangle<int> (left, top, width, height)
                                 .getIntersection ({ 0, 0, screenWidth, screenHeight });

        // Read ahead of the checks, so that the stream stands at the sub-blocks when a refused
        // frame is skipped.
        if (! readByte (minimumCodeSize))
            continue;

        // Larger code sizes index past the palette and, above 11, past the tables.
        if (! acceptable || minimumCodeSize > maxCodeSize)
        {
            if (! skipSubBlocks())
                return true;

            continue;
        }

        // A frame costs the pixels its codes are walked through or the screen it is composed
        // onto, whichever is more; both are bounded by the cap whatever the frames claim.
        const bool interlaced = (flags & 0x40) != 0;
        // Columns right of the screen still use up codes, rows below it only when interlaced. A 10
        // x 10 frame laid over a 400 x 300 picture costs max (100, 120000) = 120000.
        const auto walkedPixels = visible.isEmpty() ? 0 : pixelCount (width, interlaced ? height : visible.getHeight());
        const auto outputPixels = fullScreen || ! previous.isValid() ? 0 : pixelCount (screenWidth, screenHeight);
        const auto cost = std::max (walkedPixels, outputPixels);

        if (decodedPixels + cost > MAX_DECODED_PIXELS)
            return true;

        decodedPixels += cost;

        // A frame wholly off the screen shows nothing, so it is not decoded.
        if (visible.isEmpty())
        {
            if (! skipSubBlocks())
                return true;

            // The unchanged picture is repeated so that the frame keeps its place in the array.
            images.add (previous);
            continue;
        }

        auto image = decodeImage (width, height, visible, interlaced, transparentIndex);
        const bool hadAlpha = transparentIndex >= 0;

        if (fullScreen)
        {
            previous = image;
        }
        else if (previous.isValid())
        {
            // Images share their pixels and previous is already in the array, so drawing into it
            // would alter the earlier frame.
            auto composed = previous.createCopy();
            const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData target (composed, juce::Image::BitmapData::readWrite);

            for (int y = 0; y < visible.getHeight(); ++y)
            {
                for (int x = 0; x < visible.getWidth(); ++x)
                {
                    // The casts need ARGB pixels, which hold here: previous comes from decodeImage
                    // or is a copy of such an image.
                    const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (x, y));

                    // Palette entries are either opaque or wholly clear, so copying the opaque
                    // ones needs no blending.
                    if (pixel->getAlpha() != 0)
                        *reinterpret_cast<juce::PixelARGB*> (target.getPixelPointer (visible.getX() + x, visible.getY() + y)) = *pixel;
                }
            }

            previous = composed;
        }
        else
        {
            // With no earlier picture to lie on, the frame is added as a null image; decodeImage
            // has still moved the stream past its data.
            previous = juce::Image();
        }

        if (previous.isValid())
            previous.getProperties()->set (ORIGINAL_IMAGE_HAD_ALPHA, hadAlpha);

        images.add (previous);
    }

    return true;
}

juce::Image GifDecoder::decodeImage (int width, int height, juce::Rectangle<int> visible, bool interlaced, int transparentIndex)
{
    startImage();

    if (transparentIndex >= 0)
        palette[transparentIndex] = juce::PixelARGB (0, 0, 0, 0);

    // Frames start on the screen (their offsets are unsigned), so clipping cuts only their right
    // and bottom. Only the part on the screen is kept, cleared, so pixels the data never reaches
    // are transparent black; rows below the screen are walked only when interlacing needs them.
    const int keptWidth = visible.getWidth();
    const int keptHeight = visible.getHeight();
    juce::Image image (juce::Image::ARGB, keptWidth, keptHeight, true);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        bool ended = false;

        for (int pass = 0; pass < (interlaced ? 4 : 1) && ! ended; ++pass)
        {
            const auto rows = interlaced ? interlacePasses[pass] : InterlacePass { 0, 1 };

            for (int y = rows.firstRow; y < (interlaced ? height : keptHeight) && ! ended; y += rows.step)
            {
                // A row below the screen has no line, but its indexes are still read so that later
                // passes begin at the right code.
                auto* line = y < keptHeight ? reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)) : nullptr;

                for (int x = 0; x < width; ++x)
                {
                    const int index = readLZWByte();

                    if (index < 0)
                    {
                        ended = true;
                        break;
                    }

                    if (line != nullptr && x < keptWidth)
                        line[x] = palette[index];
                }
            }
        }
    }

    // The data left after the last row (usually the end code) must not be read as blocks.
    if (! codesExhausted)
        skipSubBlocks();

    return image;
}

void GifDecoder::startImage()
{
    codeWidth = minimumCodeSize + 1;
    clearCode = 1 << minimumCodeSize;
    endCode = clearCode + 1;
    bytePosition = 0;
    blockEnd = 0;
    bitBuffer = 0;
    bitCount = 0;
    codesExhausted = false;
    lastBlockEmpty = false;
    atImageStart = true;
    // Comes after clearCode is set, because the table limits are worked out from it.
    resetTables();
}

void GifDecoder::resetTables()
{
    codeWidth = minimumCodeSize + 1;
    // With a minimum size of 2 the clear code is 4, the end code 5 and the first free entry 6;
    // codes are 3 bits wide until nextCode reaches 8.
    growLimit = 2 * clearCode;
    nextCode = clearCode + 2;

    // Entries from nextCode up are written before any code can name them, so a reset costs
    // the root codes only, not the whole table, however many frames a file has.
    for (int code = 0; code < nextCode; ++code)
    {
        prefixTable[code] = 0;
        suffixTable[code] = code < clearCode ? code : 0;
    }

    pendingTop = 0;
}

int GifDecoder::getCode (int width)
{
    while (bitCount < width)
    {
        if (bytePosition >= blockEnd)
        {
            // Once the empty block or the end of the stream is met nothing more is read, so the
            // bytes of the file's next block are not taken for pixel data.
            if (codesExhausted)
                return -1;

            int size = 0;

            if (! readByte (size) || (size > 0 && ! readBytes (blockBuffer, size)))
            {
                codesExhausted = true;
                return -1;
            }

            lastBlockEmpty = size == 0;

            if (lastBlockEmpty)
            {
                codesExhausted = true;
                return -1;
            }

            bytePosition = 0;
            blockEnd = size;
        }

        // Codes come from the low bits, and left-over bits carry over into the next byte or
        // sub-block. At width 3 the byte 0x8c gives 4, then 1, and its top two bits wait for the
        // next byte.
        bitBuffer |= (juce::uint32) blockBuffer[bytePosition++] << bitCount;
        bitCount += 8;
    }

    const int code = (int) (bitBuffer & ((1u << width) - 1));
    bitBuffer >>= width;
    bitCount -= width;
    return code;
}

// Gives one pixel index per call, or a negative number at the end or on corruption. A code stands
// for a string of indexes that is found last to first, so the string is pushed on a stack and
// popped in picture order.
int GifDecoder::readLZWByte()
{
    if (pendingTop > 0)
        return pendingIndexes[--pendingTop];

    int code = getCode (codeWidth);

    // The first code is handled as if it followed a clear, so data without an opening clear code
    // decodes too. It adds no table entry, as there is no previous string to extend.
    if (atImageStart || code == clearCode)
    {
        atImageStart = false;

        while (code == clearCode)
        {
            resetTables();
            code = getCode (codeWidth);
        }

        // A first code is a pixel index: anything at or above the clear code is corruption.
        if (code < 0 || code >= clearCode)
            return -2;

        firstIndex = previousCode = code;
        return code;
    }

    // The end code, data that ran out, or a code the table cannot have yet.
    if (code < 0 || code == endCode || code > nextCode)
        return -2;

    const int incoming = code;

    // The code names the entry about to be made: the previous string plus that string's first
    // index. With a minimum size of 2, codes 4, 1, 6 clear the table, give 1, then meet nextCode
    // at 6 and give 1, 1.
    if (code == nextCode)
    {
        pendingIndexes[pendingTop++] = firstIndex;
        code = previousCode;
    }

    while (code >= clearCode)
    {
        // Prefixes lead back to a root below the clear code; a full stack or an entry naming
        // itself ends the image instead.
        if (pendingTop >= stackSize || prefixTable[code] == code)
            return -2;

        pendingIndexes[pendingTop++] = suffixTable[code];
        code = prefixTable[code];
    }

    if (pendingTop >= stackSize)
        return -2;

    firstIndex = code;
    pendingIndexes[pendingTop++] = firstIndex;

    if (nextCode < tableSize)
    {
        // The new entry is the previous string followed by the first index of this one.
        prefixTable[nextCode] = previousCode;
        suffixTable[nextCode] = firstIndex;
        ++nextCode;

        // Codes gain a bit when the entries outgrow the width. Once the table is full, neither
        // entries nor width change until a clear code.
        if (nextCode >= growLimit && growLimit < tableSize)
        {
            growLimit *= 2;
            ++codeWidth;
        }
    }

    // The code as it was read, since code itself has been walked down to a root.
    previousCode = incoming;
    return pendingIndexes[--pendingTop];
}
