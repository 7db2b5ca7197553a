/*
 * Builds the GIF bytes and the reference results that decoder tests compare against. A File
 * description goes through write to become bytes and through read to come back, with giflib
 * streaming to and from memory by way of its UserData pointer. The expected images are composed
 * from the same description without giflib, and packCodes lays out LZW data without it too. Where
 * a giflib result is passed to check, a failure surfaces as a std::runtime_error naming the step.
 */
#include "GifTestFiles.h"

#include <gif_lib.h>

#include <stdexcept>

namespace
{
// A cursor over a borrowed block: only the pointer is held, so the block must stay alive until
// giflib has finished reading.
struct MemoryReader
{
    const juce::MemoryBlock* bytes;
    size_t position = 0;
};

int writeBytes (GifFileType* gif, const GifByteType* data, int size)
{
    // UserData is the stream given to EGifOpen. giflib compares the returned count with the one it
    // asked for, so returning size reports success.
    static_cast<juce::MemoryOutputStream*> (gif->UserData)->write (data, (size_t) size);
    return size;
}

int readBytes (GifFileType* gif, GifByteType* data, int size)
{
    auto* reader = static_cast<MemoryReader*> (gif->UserData);
    // Clamping keeps position at or below the block's size, so the subtraction can't wrap. With 10
    // bytes, position 8 and a request for 5, it copies 2; at the end it returns 0, which giflib
    // treats as a failed read.
    const auto count = (int) std::min ((size_t) size, reader->bytes->getSize() - reader->position);
    std::memcpy (data, static_cast<const char*> (reader->bytes->getData()) + reader->position, (size_t) count);
    reader->position += (size_t) count;
    return count;
}

// The map is allocated by giflib, so it has to be released by giflib's own function rather than by
// delete.
struct MapDeleter
{
    void operator() (ColorMapObject* map) const  { GifFreeMapObject (map); }
};

using ColourMap = std::unique_ptr<ColorMapObject, MapDeleter>;

ColourMap makeMap (const std::vector<juce::uint32>& colours)
{
    // A null map is how giflib is told that there is no colour table.
    if (colours.empty())
        return {};

    std::vector<GifColorType> entries;

    // The narrowing casts keep the low eight bits of each shift: 0x123456 becomes 0x12, 0x34,
    // 0x56.
    for (auto c : colours)
        entries.push_back ({ (GifByteType) (c >> 16), (GifByteType) (c >> 8), (GifByteType) c });

    // giflib copies the entries, so the local vector may go. It returns null when the count is not
    // a power of two.
    return ColourMap (GifMakeMapObject ((int) entries.size(), entries.data()));
}

// The inverse of makeMap: a null map gives an empty list, so an absent table survives a round trip
// as an absent table.
std::vector<juce::uint32> mapColours (const ColorMapObject* map)
{
    std::vector<juce::uint32> colours;

    if (map != nullptr)
        for (int i = 0; i < map->ColorCount; ++i)
            colours.push_back ((juce::uint32) (map->Colors[i].Red << 16 | map->Colors[i].Green << 8 | map->Colors[i].Blue));

    return colours;
}

void check (bool ok, const char* what)
{
    if (! ok)
        throw std::runtime_error (what);
}
}

std::vector<juce::uint32> GifTestFiles::colours (int bits, int seed)
{
    juce::Random random (seed);
    std::vector<juce::uint32> result;

    // The low four bits come from the position, so entries fewer than 16 places apart always
    // differ. A random 0x123456 at position 3 becomes 0x123453.
    for (int i = 0; i < (1 << bits); ++i)
        result.push_back (((juce::uint32) random.nextInt (1 << 24) & 0xfffff0u) | (juce::uint32) (i & 0xf));

    return result;
}

GifTestFiles::Frame GifTestFiles::noiseFrame (int left, int top, int width, int height, int colourCount, int seed)
{
    juce::Random random (seed);
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;

    // nextInt gives 0 to colourCount - 1, so the count must be positive, and at most 256 for the
    // indexes to fit a byte. The same seed repeats the same noise.
    for (int i = 0; i < width * height; ++i)
        frame.indexes.push_back ((juce::uint8) random.nextInt (colourCount));

    return frame;
}

juce::MemoryBlock GifTestFiles::write (const File& file)
{
    juce::MemoryOutputStream out;
    int error = 0;
    auto* gif = EGifOpen (&out, writeBytes, &error);
    check (gif != nullptr, "EGifOpen");
    // Selects GIF89a, the version that has graphics control extensions. It must come before the
    // screen descriptor, because that call writes the header.
    EGifSetGifVersion (gif, true);

    auto global = makeMap (file.globalColours);
    check (EGifPutScreenDesc (gif, file.width, file.height, 8, 0, global.get()) == GIF_OK, "screen");

    for (auto& frame : file.frames)
    {
        // A graphics control extension applies to the image that follows it, so it goes out before
        // the descriptor. The default of -1 writes none.
        if (frame.transparent >= 0)
        {
            GraphicsControlBlock control {};
            control.TransparentColor = frame.transparent;
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            GifByteType extension[4];
            EGifGCBToExtension (&control, extension);
            check (EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK, "extension");
        }

        auto local = makeMap (frame.localColours);

        // giflib drops its copy of the previous image's table, unfreed, when an image has none.
        if (local == nullptr && gif->Image.ColorMap != nullptr)
        {
            GifFreeMapObject (gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        check (EGifPutImageDesc (gif, frame.left, frame.top, frame.width, frame.height,
                                 frame.interlaced, local.get()) == GIF_OK, "descriptor");

        std::vector<int> rows;

        // giflib only records the interlace flag and writes lines in the order it gets them, so
        // the four passes are laid out here. A height of 10 gives rows 0 8, 4, 2 6, 1 3 5 7 9.
        if (frame.interlaced)
        {
            for (auto [first, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
                for (int y = first; y < frame.height; y += step)
                    rows.push_back (y);
        }
        else
        {
            for (int y = 0; y < frame.height; ++y)
                rows.push_back (y);
        }

        for (int y : rows)
        {
            // EGifPutLine takes a mutable pointer, so it gets a copy of the row. The frame must
            // hold width x height indexes.
            std::vector<GifPixelType> line (frame.indexes.begin() + y * frame.width,
                                            frame.indexes.begin() + (y + 1) * frame.width);
            check (EGifPutLine (gif, line.data(), frame.width) == GIF_OK, "line");
        }
    }

    // Closing writes the trailer, so the block can only be taken afterwards.
    check (EGifCloseFile (gif, &error) == GIF_OK, "close");
    return out.getMemoryBlock();
}

GifTestFiles::File GifTestFiles::read (const juce::MemoryBlock& bytes)
{
    MemoryReader reader { &bytes };
    int error = 0;
    auto* gif = DGifOpen (&reader, readBytes, &error);
    check (gif != nullptr, "DGifOpen");
    // Decodes every image at once and puts interlaced rows back in display order, while the
    // interlace flag stays set.
    check (DGifSlurp (gif) == GIF_OK, "DGifSlurp");

    File file;
    file.width = gif->SWidth;
    file.height = gif->SHeight;
    file.globalColours = mapColours (gif->SColorMap);

    for (int i = 0; i < gif->ImageCount; ++i)
    {
        const auto& saved = gif->SavedImages[i];
        Frame frame;
        frame.left = saved.ImageDesc.Left;
        frame.top = saved.ImageDesc.Top;
        frame.width = saved.ImageDesc.Width;
        frame.height = saved.ImageDesc.Height;
        frame.interlaced = saved.ImageDesc.Interlace;
        frame.localColours = mapColours (saved.ImageDesc.ColorMap);
        frame.indexes.assign (saved.RasterBits, saved.RasterBits + frame.width * frame.height);

        GraphicsControlBlock control {};
        // Stays in place when the image has no graphics control extension, and equals the -1 that
        // Frame uses for no transparency.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB (gif, i, &control);
        frame.transparent = control.TransparentColor;
        file.frames.push_back (std::move (frame));
    }

    // Frees the maps and rasters, so everything must have been copied into file by now.
    DGifCloseFile (gif, &error);
    return file;
}

juce::Array<juce::Image> GifTestFiles::expectedImages (const File& file)
{
    juce::Array<juce::Image> images;
    juce::Image previous;

    for (auto& frame : file.frames)
    {
        const auto& table = frame.localColours.empty() ? file.globalColours : frame.localColours;
        // The image starts fully clear, so pixels skipped below, transparent or with an index past
        // the table, keep alpha 0.
        juce::Image image (juce::Image::ARGB, frame.width, frame.height, true);

        for (int y = 0; y < frame.height; ++y)
        {
            for (int x = 0; x < frame.width; ++x)
            {
                const int index = frame.indexes[(size_t) (y * frame.width + x)];

                if (index != frame.transparent && index < (int) table.size())
                    image.setPixelAt (x, y, juce::Colour (0xff000000u | table[(size_t) index]));
            }
        }

        // A frame covering the whole screen replaces what came before, and its clear pixels stay
        // clear instead of showing the earlier frame.
        if (frame.left == 0 && frame.top == 0 && frame.width == file.width && frame.height == file.height)
        {
            previous = image;
        }
        else if (previous.isValid())
        {
            // juce::Image shares its pixels between copies, so drawing without this would also
            // alter the image already added for the frame before.
            previous = previous.createCopy();

            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x)
                    if (image.getPixelAt (x, y).getAlpha() != 0 && frame.left + x < file.width && frame.top + y < file.height)
                        previous.setPixelAt (frame.left + x, frame.top + y, image.getPixelAt (x, y));
        }

        images.add (previous);
    }

    return images;
}

juce::MemoryBlock GifTestFiles::packCodes (const std::vector<int>& codes, int minimumCodeSize, int blockSize)
{
    // The clear code is followed by the end code and then the first free entry. A minimum size of
    // 2 gives 4, 5 and 6, with codes starting 3 bits wide.
    const int clearCode = 1 << minimumCodeSize;
    int width = minimumCodeSize + 1;
    int nextCode = clearCode + 2;
    bool first = true;
    std::vector<juce::uint8> packed;
    juce::uint32 bits = 0;
    int bitCount = 0;

    for (int code : codes)
    {
        // At most 7 bits are left over and a code adds up to 12, so 32 bits are enough. Each code
        // must fit the current width or it spills into its neighbours. Codes 4, 1, 5 at 3 bits
        // make 0x14c, stored as 4c 01.
        bits |= (juce::uint32) code << bitCount;
        bitCount += width;

        while (bitCount >= 8)
        {
            packed.push_back ((juce::uint8) bits);
            bits >>= 8;
            bitCount -= 8;
        }

        if (code == clearCode)
        {
            width = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            first = true;
        }
        else if (code != clearCode + 1 && ! std::exchange (first, false) && nextCode < 4096)
        {
            // The first code after a clear adds no entry; each later one does. From 6, the second
            // code gives 7 and the third 8, so the fourth is written with 4 bits. The width stops
            // at 12 until the next clear.
            if (++nextCode >= (1 << width) && width < 12)
                ++width;
        }
    }

    if (bitCount > 0)
        packed.push_back ((juce::uint8) bits);

    juce::MemoryOutputStream out;
    out.writeByte ((char) minimumCodeSize);

    // The length must fit one byte, so blockSize has to be 1 to 255; zero would never advance.
    for (size_t start = 0; start < packed.size(); start += (size_t) blockSize)
    {
        const auto size = std::min ((size_t) blockSize, packed.size() - start);
        out.writeByte ((char) size);
        out.write (packed.data() + start, size);
    }

    // A zero-length sub-block ends the data. Codes 4, 1, 5 come out as 02 02 4c 01 00.
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string GifTestFiles::firstDifference (const juce::Image& actual, const juce::Image& expected)
{
    if (actual.isValid() != expected.isValid())
        return actual.isValid() ? "expected a null image" : "got a null image";

    if (! actual.isValid())
        return {};

    if (actual.getBounds() != expected.getBounds())
        return "size " + actual.getBounds().toString().toStdString() + " != " + expected.getBounds().toString().toStdString();

    // Scans row by row, so the topmost difference is reported, and the leftmost within that row.
    // Equal bounds were established above, so the coordinates are valid in both images.
    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y).getARGB();
            const auto e = expected.getPixelAt (x, y).getARGB();

            if (a != e)
                return std::to_string (x) + "," + std::to_string (y) + ": "
                     + juce::String::toHexString ((int) a).toStdString() + " != "
                     + juce::String::toHexString ((int) e).toStdString();
        }
    }

    return {};
}
