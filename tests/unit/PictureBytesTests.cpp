/*
 * Checks that picture bytes are decoded, or refused, the same way wherever they enter the program.
 * Helpers build PNG, JPEG and GIF data in memory, some of it valid and some with patched headers,
 * cut ends or chunks that contradict each other. The tests compare the stated size with the
 * decoding result, compare pixels with JUCE's own readers, and send one shared list of malformed
 * pictures first to PictureBytes::Decode and then through the skin, widget and store paths. In
 * that list the decodes flag is the expected answer for all of these paths.
 */
#include "GifTestFiles.h"
#include "core/ZephrinConstants.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/StateImage.h"
#include "widgets/ZephrinImage.h"

#include <gtest/gtest.h>

#include <functional>

#include <turbojpeg.h>
#include <zlib.h>

namespace
{
juce::Image filled (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

// The format is taken by rvalue reference, so a call can pass a temporary; a named format has to
// be moved in.
juce::MemoryBlock encode (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** PNG bytes whose header states another size (the rest of the file stays that of a 4 x 3 one). */
juce::MemoryBlock pngStating (juce::uint32 width, juce::uint32 height)
{
    auto bytes = encode (juce::PNGImageFormat(), filled (juce::Colours::red, 4, 3));
    auto* p = static_cast<juce::uint8*> (bytes.getData());

    // The 8-byte signature, the 4-byte chunk length and the 4-byte type put the width at offset 16
    // and the height at 20, both big-endian. The header's checksum at offset 29 keeps the value
    // computed for 4 x 3.
    for (int i = 0; i < 4; ++i)
    {
        p[16 + i] = (juce::uint8) (width >> (24 - 8 * i));
        p[20 + i] = (juce::uint8) (height >> (24 - 8 * i));
    }

    return bytes;
}

/** JPEG bytes whose frame header states another size. */
juce::MemoryBlock jpegStating (int width, int height)
{
    auto bytes = encode (juce::JPEGImageFormat(), filled (juce::Colours::blue, 8, 8));
    auto* p = static_cast<juce::uint8*> (bytes.getData());

    // Starts after the two-byte start marker and looks for a baseline (0xc0) or progressive (0xc2)
    // frame header. From its 0xff, two marker bytes, two length bytes and one precision byte come
    // first, so the height lies at 5 and the width at 7. A height of 60000 is written as 0xea,
    // 0x60. The loop bound keeps the write at offset 8 inside the block.
    for (size_t at = 2; at + 9 < bytes.getSize(); ++at)
    {
        if (p[at] == 0xff && (p[at + 1] == 0xc0 || p[at + 1] == 0xc2))
        {
            p[at + 5] = (juce::uint8) (height >> 8);
            p[at + 6] = (juce::uint8) height;
            p[at + 7] = (juce::uint8) (width >> 8);
            p[at + 8] = (juce::uint8) width;
            break;
        }
    }

    return bytes;
}

juce::MemoryBlock gifOf (int width, int height)
{
    GifTestFiles::File file;
    file.width = width;
    file.height = height;
    file.globalColours = { 0x102030, 0x405060 };
    file.frames.push_back (GifTestFiles::noiseFrame (0, 0, width, height, 2, 1));
    return GifTestFiles::write (file);
}

juce::Image noise (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);
    // The fixed seed gives the same pixels on every run, so a failing comparison can be repeated.
    juce::Random random (7);

    // Without an alpha channel the top byte is forced to 0xff; with one, the random alpha is kept.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | (format == juce::Image::ARGB ? 0u : 0xff000000u)));

    return image;
}

void appendBigEndian32 (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeIntBigEndian ((int) value);
}

// Writes the length, the type, the data and the checksum. The length counts the data alone, while
// the checksum covers type and data, which is why the two are joined before crc32 runs.
void appendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    appendBigEndian32 (out, (juce::uint32) data.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.write (typed.getData(), typed.getSize());
    appendBigEndian32 (out, (juce::uint32) crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
}

/** A PNG written chunk by chunk, so that its header may say what its data is not. */
juce::MemoryBlock pngOf (int width, int height, int bitDepth, int colourType, int interlace, const juce::MemoryBlock& rows,
                         bool withPalette, const char* extraType = nullptr, const juce::MemoryBlock& extra = {})
{
    juce::MemoryOutputStream out;
    const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 };
    out.write (signature, 8);

    juce::MemoryOutputStream header;
    header.writeIntBigEndian (width);
    header.writeIntBigEndian (height);
    // The five single bytes after width and height complete the 13-byte header. The two zeros are
    // the compression and filter methods, the one value PNG defines for each.
    for (int b : { bitDepth, colourType, 0, 0, interlace })
        header.writeByte ((char) b);
    appendChunk (out, "IHDR", header.getMemoryBlock());

    // The extra chunk goes ahead of the palette and the data, because a gAMA chunk has to come
    // before both.
    if (extraType != nullptr)
        appendChunk (out, extraType, extra);

    if (withPalette)
    {
        // Two entries, black and red, are enough for the one-bit pictures built here.
        const char palette[] { 0, 0, 0, (char) 255, 0, 0 };
        appendChunk (out, "PLTE", juce::MemoryBlock (palette, sizeof (palette)));
    }

    // packedSize is the buffer's capacity going in and the compressed length coming out, so the
    // block has to be trimmed afterwards or the chunk would carry unused bytes.
    uLongf packedSize = compressBound ((uLong) rows.getSize());
    juce::MemoryBlock packed (packedSize);
    compress2 (static_cast<Bytef*> (packed.getData()), &packedSize, static_cast<const Bytef*> (rows.getData()), (uLong) rows.getSize(), 6);
    packed.setSize (packedSize);
    appendChunk (out, "IDAT", packed);
    appendChunk (out, "IEND", {});
    return out.getMemoryBlock();
}

/** Rows of a filter byte each and bytesPerRow of a rising pattern. */
juce::MemoryBlock rowsOf (int height, int bytesPerRow)
{
    juce::MemoryBlock rows;

    for (int y = 0; y < height; ++y)
    {
        // A filter byte of 0 means the row is stored unfiltered. The explicit length of 1 is
        // needed because the string is a lone zero.
        rows.append ("\0", 1);
        for (int i = 0; i < bytesPerRow; ++i)
        {
            // Row 1, byte 2 holds 31 + 14 = 45; larger sums wrap to eight bits.
            const auto byte = (char) (y * 31 + i * 7);
            rows.append (&byte, 1);
        }
    }

    return rows;
}

juce::MemoryBlock turboJpeg (int pixelFormat, int subsampling, int flags)
{
    constexpr int width = 24, height = 16;
    // The pixel format decides the buffer size: RGB needs 24 * 16 * 3 = 1152 bytes, CMYK four per
    // pixel and grey one.
    const int channels = tjPixelSize[pixelFormat];
    std::vector<unsigned char> pixels ((size_t) (width * height * channels));

    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (unsigned char) (i * 13);

    auto handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    // With a null buffer and size 0, TurboJPEG allocates the output itself. The pitch of 0 means
    // rows are packed without padding.
    tjCompress2 (handle, pixels.data(), width, 0, height, pixelFormat, &jpeg, &jpegSize, subsampling, 85, flags);
    // The bytes are copied here, before tjFree releases TurboJPEG's buffer.
    juce::MemoryBlock bytes (jpeg, jpegSize);
    tjFree (jpeg);
    tjDestroy (handle);
    return bytes;
}

// The block is taken by value, so the caller's picture stays intact and can be reused for further
// cases.
juce::MemoryBlock changed (juce::MemoryBlock bytes, size_t at, juce::uint8 value)
{
    static_cast<juce::uint8*> (bytes.getData())[at] = value;
    return bytes;
}

juce::MemoryBlock truncated (juce::MemoryBlock bytes, double keep)
{
    bytes.setSize ((size_t) ((double) bytes.getSize() * keep));
    return bytes;
}

/** The first byte after the marker's length and precision: the first component's id in a frame header. */
size_t frameHeaderAt (const juce::MemoryBlock& bytes)
{
    const auto* p = static_cast<const juce::uint8*> (bytes.getData());

    // Gives the offset of the 0xff that begins the frame marker. The search starts at 2, so a
    // result of 0 can only mean that no such marker was found.
    for (size_t at = 2; at + 1 < bytes.getSize(); ++at)
        if (p[at] == 0xff && (p[at + 1] == 0xc0 || p[at + 1] == 0xc2))
            return at;

    return 0;
}
}

namespace
{
struct MalformedCase
{
    const char* name;
    juce::MemoryBlock bytes;
    bool decodes;
};

/** Pictures as a hostile or damaged file gives them, and whether what survives still decodes. */
std::vector<MalformedCase> malformedPictures()
{
    const auto png = encode (juce::PNGImageFormat(), noise (juce::Image::RGB, 40, 30));
    const auto jpeg = encode (juce::JPEGImageFormat(), noise (juce::Image::RGB, 40, 30));
    // From the marker's 0xff, the component count is at 9, the first component's id at 10 and its
    // sampling byte at 11. That byte packs both factors, so writing 0 clears the horizontal and
    // the vertical one together.
    const auto samplingAt = frameHeaderAt (jpeg) + 11;

    // Three cases are expected to decode: the 16-bit PNG, which is well formed, and the two JPEGs
    // cut short, which keep what was read before the cut. A PNG cut short gives nothing. Row
    // lengths follow from the stated format: 3 pixels of three 16-bit samples take 18 bytes, and 4
    // pixels at a depth of 3 take 12 bits, so 2 bytes. Offset 29 is the first byte of the header
    // checksum, and inverting it guarantees a mismatch.
    return {
        { "PNG with a bad header checksum", changed (png, 29, (juce::uint8) ~static_cast<const juce::uint8*> (png.getData())[29]), false },
        { "PNG with truncated data", truncated (png, 0.6), false },
        { "PNG stating 65535 x 65535", pngStating (65535, 65535), false },
        { "PNG stating 0 x 0", pngStating (0, 0), false },
        { "PNG stating interlace over plain rows", pngOf (16, 16, 8, 2, 1, rowsOf (16, 48), false), false },
        { "16-bit PNG", pngOf (3, 2, 16, 2, 0, rowsOf (2, 18), false), true },
        { "palette PNG without a palette", pngOf (8, 2, 1, 3, 0, rowsOf (2, 1), false), false },
        { "PNG stating a bit depth of 3", pngOf (4, 4, 3, 0, 0, rowsOf (4, 2), false), false },
        { "CMYK JPEG", turboJpeg (TJPF_CMYK, TJSAMP_444, 0), false },
        { "truncated progressive JPEG", truncated (turboJpeg (TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE), 0.5), true },
        { "JPEG with truncated entropy data", truncated (jpeg, 0.7), true },
        { "JPEG with zero sampling factors", changed (jpeg, samplingAt, 0), false },
        { "JPEG signature only", juce::MemoryBlock ("\xff\xd8\xff", 3), false },
    };

}
}

TEST (PictureBytes, HeadersAreReadBeforeAnyDecoderAllocates)
{
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> bytes;
        std::optional<juce::Rectangle<int>> stated;
        bool decodes;
    };

    // The stated size and the decoding result are separate expectations: 65535 x 65535 is reported
    // as it stands and still gives no image. A width of 2^31 does not fit a signed int, so no size
    // is stated at all. GIFs state none either, yet the small one decodes.
    const Case cases[] {
        { "small PNG", [] { return encode (juce::PNGImageFormat(), filled (juce::Colours::red, 4, 3)); }, juce::Rectangle<int> (4, 3), true },
        { "PNG stating 65535 x 65535", [] { return pngStating (65535, 65535); }, juce::Rectangle<int> (65535, 65535), false },
        { "PNG stating 4097 x 4096", [] { return pngStating (4097, 4096); }, juce::Rectangle<int> (4097, 4096), false },
        { "PNG stating 2^31 wide", [] { return pngStating (0x80000000u, 1); }, std::nullopt, false },
        { "small JPEG", [] { return encode (juce::JPEGImageFormat(), filled (juce::Colours::blue, 8, 8)); }, juce::Rectangle<int> (8, 8), true },
        { "JPEG stating 60000 x 60000", [] { return jpegStating (60000, 60000); }, juce::Rectangle<int> (60000, 60000), false },
        { "GIF", [] { return gifOf (5, 4); }, std::nullopt, true },
        { "GIF screen above the cap", [] { return gifOf (4097, 4097); }, std::nullopt, false },
        { "text", [] { return juce::MemoryBlock ("not a picture", 13); }, std::nullopt, false },
    };

    for (auto& c : cases)
    {
        const auto bytes = c.bytes();
        EXPECT_EQ (PictureBytes::StatedSize (bytes.getData(), bytes.getSize()), c.stated) << c.name;
        EXPECT_EQ (PictureBytes::Decode (bytes.getData(), bytes.getSize()).isValid(), c.decodes) << c.name;
    }
}

TEST (PictureBytes, GifBytesDecodeThroughTheGifDecoder)
{
    // Codes 4, 1, 2, 5: index 2 is past the two-colour table.
    const char bytes[] { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, (char) 0x80, 0, 0, 1, 2, 3, 4, 5, 6,
                         0x2c, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, (char) 0x8c, 0x0a, 0, 0x3b };
    // The screen is 2 x 1 with a two-entry table, but the minimum code size of 2 lets codes name
    // indices 0 to 3. Read in three-bit groups from the low end, 0x8c 0x0a gives 4 (clear), 1, 2
    // and 5 (end). Index 1 is the entry 4, 5, 6.
    const auto image = PictureBytes::Decode (bytes, sizeof (bytes));

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff040506u);
    EXPECT_EQ (image.getPixelAt (1, 0).getARGB(), 0u) << "an entry no table gave is transparent black";
}

TEST (PictureBytes, StateImageRefusesOversizedHeadersAndDecodesGifsItself)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto huge = pngStating (65535, 65535);
    const auto gif = gifOf (6, 3);
    // One object takes both pictures in turn, so a refused load must also leave it able to accept
    // the next one.
    StateImage image;

    EXPECT_FALSE (image.LoadImageToState (huge.getData(), (int) huge.getSize(), StateImage::normal, true, 1.0f, juce::Uuid::null()));
    ASSERT_TRUE (image.LoadImageToState (gif.getData(), (int) gif.getSize(), StateImage::normal, true, 1.0f, juce::Uuid::null()));
    EXPECT_EQ (image.mainBounds, juce::Rectangle<int> (6, 3));
}

TEST (PictureBytes, ValidPicturesDecodeToTheSamePixelsAsJuceReaders)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        std::function<juce::Image (juce::InputStream&)> juceReader;
    };

    const auto readPng = [] (juce::InputStream& in) { return juce::PNGImageFormat().decodeImage (in); };
    const auto readJpeg = [] (juce::InputStream& in) { return juce::JPEGImageFormat().decodeImage (in); };
    // Needs a name because setQuality has to be called on it before it is moved into encode.
    juce::JPEGImageFormat bestJpeg;
    bestJpeg.setQuality (1.0f);

    // A gAMA chunk stores gamma times 100000: 0x000186a0 is 100000, so 1.0, and 0x0000b18f is
    // 45455, so 1/2.2. Their lengths are passed explicitly because the strings contain zeros.
    const Case cases[] {
        { "opaque PNG", encode (juce::PNGImageFormat(), noise (juce::Image::RGB, 37, 21)), readPng },
        { "PNG with alpha", encode (juce::PNGImageFormat(), noise (juce::Image::ARGB, 29, 17)), readPng },
        { "grey PNG", pngOf (5, 4, 8, 0, 0, rowsOf (4, 5), false), readPng },
        { "palette PNG", pngOf (8, 2, 1, 3, 0, rowsOf (2, 1), true), readPng },
        { "16-bit PNG", pngOf (3, 2, 16, 2, 0, rowsOf (2, 18), false), readPng },
        { "PNG of gamma 1.0", pngOf (3, 2, 8, 2, 0, rowsOf (2, 9), false, "gAMA", juce::MemoryBlock ("\0\1\x86\xa0", 4)), readPng },
        { "16-bit PNG of gamma 1/2.2", pngOf (3, 2, 16, 2, 0, rowsOf (2, 18), false, "gAMA", juce::MemoryBlock ("\0\0\xb1\x8f", 4)), readPng },
        { "JPEG", encode (juce::JPEGImageFormat(), noise (juce::Image::RGB, 33, 19)), readJpeg },
        { "best-quality JPEG", encode (std::move (bestJpeg), filled (juce::Colours::orange, 16, 16)), readJpeg },
        { "progressive JPEG", turboJpeg (TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE), readJpeg },
        { "grey JPEG", turboJpeg (TJPF_GRAY, TJSAMP_GRAY, 0), readJpeg },
    };

    for (auto& c : cases)
    {
        // Passing false makes the stream read the case's own bytes without copying them; the table
        // outlives the stream.
        juce::MemoryInputStream in (c.bytes, false);
        const auto expected = c.juceReader (in);
        const auto actual = PictureBytes::Decode (c.bytes.getData(), c.bytes.getSize());

        ASSERT_TRUE (expected.isValid()) << c.name;
        ASSERT_TRUE (actual.isValid()) << c.name;
        EXPECT_EQ (actual.getFormat(), expected.getFormat()) << c.name;
        // This has to stop the test on failure, since the loops below use the expected picture's
        // coordinates to read both images.
        ASSERT_EQ (actual.getBounds(), expected.getBounds()) << c.name;

        // Mismatches are counted so that a wrong picture reports one failure and not one per
        // pixel.
        int differing = 0;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += actual.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << c.name;
    }
}

TEST (PictureBytes, MalformedPicturesGiveANullImageOrWhatSurvives)
{
    for (auto& c : malformedPictures())
    {
        // The shortest case is the three-byte signature. Without this check, a helper that
        // produced no bytes would pass as a picture that does not decode.
        ASSERT_GE (c.bytes.getSize(), 3u) << c.name;
        EXPECT_EQ (PictureBytes::Decode (c.bytes.getData(), c.bytes.getSize()).isValid(), c.decodes) << c.name;
    }
}

TEST (PictureBytes, EveryEntryPointGivesMalformedPicturesTheFallbackForAMissingOne)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    const auto folder = catalog.GetImageCacheFolder();
    ASSERT_TRUE (folder.createDirectory());

    for (auto& c : malformedPictures())
    {
        // Skins and overlays: the slot stays empty.
        StateImage state;
        state.LoadImageDataToState (c.bytes.getData(), (int) c.bytes.getSize(), StateImage::normal);
        EXPECT_EQ (state.mainSlots[StateImage::normal].present, c.decodes) << c.name;

        // Java's images: one frame, holding no picture when nothing decodes.
        ZephrinImage widget (nullptr, true);
        widget.AddImage (c.bytes);
        // The frame has to exist before it is indexed below, also for bytes that do not decode.
        ASSERT_EQ (widget.frames.size(), 1) << c.name;
        EXPECT_EQ (widget.frames[0]->mainSlots[StateImage::normal].bitmap != nullptr, c.decodes) << c.name;

        // Store pictures: not found, and nothing downloaded in its place.
        const juce::String id ("malformed" + juce::String (juce::String (c.name).hashCode64()).replace ("-", "m"));
        // The file is named .png whatever the case holds, so JPEG bytes also reach the catalog
        // under that extension.
        ASSERT_TRUE (folder.getChildFile (id + ".png").replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;
        TCatItem item;
        juce::Image image;
        EXPECT_EQ (catalog.GetImage (item, id, image, false, false), c.decodes) << c.name;
        EXPECT_EQ (image.isValid(), c.decodes) << c.name;
        folder.getChildFile (id + ".png").deleteFile();
    }
}
