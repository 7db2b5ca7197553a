/*
 * Checks GifDecoder against files written and read back by giflib, and against small streams laid
 * byte by byte whose pixels are known beforehand. The first group describes a file, writes it to
 * memory and compares the decoded images with giflib's raster, with JUCE's own reader or with a
 * plain twin. The second group chains HandFile calls to reach corrupt codes, impossible sizes, cut
 * blocks and claims above the pixel limits. Both go through decode(), which keeps Decode's answer
 * beside the images; only the first-image test calls the decoder directly, because it passes a
 * limit.
 */
#include "GifTestFiles.h"
#include "core/ZephrinConstants.h"
#include "support/CaseName.h"
#include "ui/foundation/GifDecoder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Files = GifTestFiles;

struct Decoded
{
    // Decode's return value. It speaks for the header rather than the pictures: a good header
    // followed by no image still gives true.
    bool answer = false;
    juce::Array<juce::Image> images;
};

Decoded decode (const juce::MemoryBlock& bytes)
{
    // The stream reads the caller's bytes in place, without a copy, so they must outlive the
    // decode.
    juce::MemoryInputStream stream (bytes, false);
    GifDecoder decoder (stream);
    Decoded result;
    result.answer = decoder.Decode (result.images);
    return result;
}

// ---- Files written by giflib: every image equals giflib's raster in its palette ----------------

struct GiflibCase
{
    std::string name;
    // Builds the file when a test asks for it, so registering the cases stays cheap and each test
    // gets its own file.
    std::function<Files::File()> make;

    // Lets googletest print a failing case by its name.
    friend std::ostream& operator<< (std::ostream& out, const GiflibCase& c)  { return out << c.name; }
};

// Builds a one-image file whose frame covers the whole screen. The palette and the noise both have
// 1 << bits colours, so bits of 4 gives 16, and a transparent value of -1 means no transparent
// index. Callers add frames or alter the last one to make harder cases.
Files::File oneFrame (int bits, int width, int height, bool interlaced = false, int transparent = -1)
{
    Files::File file;
    file.width = width;
    file.height = height;
    file.globalColours = Files::colours (bits, bits);
    file.frames.push_back (Files::noiseFrame (0, 0, width, height, 1 << bits, 100 + bits));
    file.frames.back().interlaced = interlaced;
    file.frames.back().transparent = transparent;
    return file;
}

std::vector<GiflibCase> giflibCases()
{
    std::vector<GiflibCase> cases;

    // Palettes of 2 to 256 colours: code sizes 2 to 8; the noise fills the code table.
    for (int bits = 1; bits <= 8; ++bits)
        cases.push_back ({ "palette of " + std::to_string (1 << bits) + " colours",
                           [bits] { return oneFrame (bits, 97, 61); } });

    // 300 x 200 is 60000 noise pixels, far more than it takes to fill the 4096 codes a GIF table
    // can hold.
    cases.push_back ({ "full table of 8 bit codes", [] { return oneFrame (8, 300, 200); } });
    cases.push_back ({ "interlaced", [] { return oneFrame (4, 33, 29, true); } });
    // With three rows the second interlace pass, which starts at row 4, is empty: the rows arrive
    // as 0, 2, 1.
    cases.push_back ({ "interlaced 3 rows", [] { return oneFrame (2, 5, 3, true); } });
    cases.push_back ({ "transparent index", [] { return oneFrame (3, 20, 17, false, 2); } });

    cases.push_back ({ "three full frames", []
    {
        auto file = oneFrame (5, 40, 30);
        file.frames.push_back (Files::noiseFrame (0, 0, 40, 30, 32, 7));
        file.frames.push_back (Files::noiseFrame (0, 0, 40, 30, 32, 8));
        return file;
    } });

    cases.push_back ({ "patch over the first frame", []
    {
        auto file = oneFrame (4, 30, 30);
        file.frames.push_back (Files::noiseFrame (5, 5, 10, 10, 16, 9));
        file.frames.back().transparent = 3;
        return file;
    } });

    cases.push_back ({ "patch past the screen edge", []
    {
        // The patch spans columns 25 to 34 and rows 15 to 24 on a 30 x 20 screen, so only its
        // first 5 x 5 pixels show.
        auto file = oneFrame (4, 30, 20);
        file.frames.push_back (Files::noiseFrame (25, 15, 10, 10, 16, 9));
        return file;
    } });

    cases.push_back ({ "local table then global", []
    {
        auto file = oneFrame (3, 16, 16);
        // The first frame uses 64 local colours and the second only the 8 global ones, so a local
        // table that outlived its frame would give wrong colours.
        file.frames.back().localColours = Files::colours (6, 77);
        file.frames.back().indexes = Files::noiseFrame (0, 0, 16, 16, 64, 5).indexes;
        file.frames.push_back (Files::noiseFrame (0, 0, 16, 16, 8, 6));
        return file;
    } });

    cases.push_back ({ "partial first frame", []
    {
        auto file = oneFrame (2, 20, 20);
        // Replaces the full frame, so the first image leaves part of the screen unpainted. This is
        // the case FirstFullImageEqualsJucesReader skips.
        file.frames.front() = Files::noiseFrame (2, 2, 10, 10, 4, 1);
        file.frames.push_back (Files::noiseFrame (0, 0, 5, 5, 4, 2));
        file.frames.push_back (Files::noiseFrame (0, 0, 20, 20, 4, 3));
        file.frames.push_back (Files::noiseFrame (3, 3, 4, 4, 4, 4));
        return file;
    } });

    return cases;
}

class GifDecoderGiflib : public ::testing::TestWithParam<GiflibCase>
{
};

TEST_P (GifDecoderGiflib, EveryImageEqualsGiflibsRaster)
{
    const auto bytes = Files::write (GetParam().make());
    // The expected images come from giflib reading the written bytes back, so both decoders start
    // from the same stream.
    const auto reference = Files::read (bytes);
    const auto expected = Files::expectedImages (reference);
    const auto decoded = decode (bytes);

    ASSERT_TRUE (decoded.answer);
    ASSERT_EQ (decoded.images.size(), expected.size());

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (Files::firstDifference (decoded.images[i], expected[i]), "") << "image " << i;
}

TEST_P (GifDecoderGiflib, FirstFullImageEqualsJucesReader)
{
    const auto file = GetParam().make();
    const auto& first = file.frames.front();

    if (first.left != 0 || first.top != 0 || first.width != file.width || first.height != file.height)
        GTEST_SKIP() << "JUCE's reader does not compose a partial first image";

    if (ZEPHRIN_SANITIZED)
        GTEST_SKIP() << "JUCE's GIF reader indexes out of bounds under the sanitizers; compared in the plain build";

    const auto bytes = Files::write (file);
    juce::MemoryInputStream stream (bytes, false);
    const auto juces = juce::GIFImageFormat().decodeImage (stream);
    const auto decoded = decode (bytes);

    ASSERT_FALSE (decoded.images.isEmpty());
    EXPECT_EQ (Files::firstDifference (decoded.images[0], juces), "");
}

// Each case runs through both TEST_P bodies above.
INSTANTIATE_TEST_SUITE_P (Files, GifDecoderGiflib, ::testing::ValuesIn (giflibCases()), CaseName());

TEST (GifDecoderGiflib, InterlacedImageEqualsItsPlainTwin)
{
    auto file = oneFrame (5, 23, 19);
    const auto plain = decode (Files::write (file));
    // Only the flag differs between the two writes; the noise indexes are the same, so the decoded
    // pictures must match.
    file.frames.back().interlaced = true;
    const auto interlaced = decode (Files::write (file));

    ASSERT_EQ (plain.images.size(), 1);
    ASSERT_EQ (interlaced.images.size(), 1);
    EXPECT_EQ (Files::firstDifference (interlaced.images[0], plain.images[0]), "");
}

TEST (GifDecoderGiflib, FileEndingInsideTheThirdImageKeepsThreeImages)
{
    auto file = oneFrame (8, 64, 64);
    file.frames.push_back (Files::noiseFrame (0, 0, 64, 64, 256, 21));
    file.frames.push_back (Files::noiseFrame (0, 0, 64, 64, 256, 22));
    auto bytes = Files::write (file);
    // The last frame holds 4096 noise pixels of 256 colours, which take more than 2000 bytes, so
    // the cut falls inside its data and leaves the first two frames whole.
    bytes.setSize (bytes.getSize() - 2000);

    const auto decoded = decode (bytes);
    const auto expected = Files::expectedImages (file);

    ASSERT_TRUE (decoded.answer);
    ASSERT_EQ (decoded.images.size(), 3);
    EXPECT_EQ (Files::firstDifference (decoded.images[1], expected[1]), "");
    EXPECT_EQ (decoded.images[2].getPixelAt (0, 0), expected[2].getPixelAt (0, 0));
    EXPECT_EQ (decoded.images[2].getPixelAt (63, 63).getARGB(), 0u) << "the lost rows stay transparent";
}

// ---- Bytes laid by hand -----------------------------------------------------------------------

/** A file of one screen and its images, each with its codes. */
struct HandFile
{
    // The fields here must be set before header(), which writes them out at once; changing them
    // later has no effect on the bytes.
    const char* signature = "GIF89a";
    int width = 4;
    int height = 1;
    int globalEntries = 4;

    // Collects the file as the calls are made, so their order is the file's order: header() first,
    // then extensions and images, then end(). Leaving out end() gives a file with no trailer.
    juce::MemoryOutputStream out;

    HandFile& header()
    {
        out.write (signature, 6);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        int bits = 0;

        // Finds the smallest size field whose table of 2 << bits entries holds globalEntries: 4
        // gives bits 1 and a flag byte of 0x81, 256 gives bits 7, and 5 would be rounded up to a
        // table of 8.
        while ((2 << bits) < globalEntries)
            ++bits;

        // With no entries the table flag stays clear, and the loop below writes no colours.
        out.writeByte ((char) (globalEntries > 0 ? 0x80 | bits : 0));
        out.writeByte (0);
        out.writeByte (0);

        for (int i = 0; i < (globalEntries > 0 ? (2 << bits) : 0); ++i)
        {
            out.writeByte ((char) (10 + i));
            out.writeByte ((char) (20 + i));
            out.writeByte ((char) (30 + i));
        }

        return *this;
    }

    HandFile& transparent (int index, bool flag = true)
    {
        // A graphic control extension: the transparency flag is bit 0 of the fourth byte, then
        // come two bytes of delay, the index and the closing zero. The index is written even when
        // the flag is off, so tests can check that the flag alone decides.
        const char extension[] { 0x21, (char) 0xf9, 4, (char) (flag ? 1 : 0), 0, 0, (char) index, 0 };
        out.write (extension, sizeof (extension));
        return *this;
    }

    // Writes an image descriptor and then the data unchanged. The data must bring its own code
    // size byte, sub-blocks and closing zero, as packCodes returns them. In flags, 0x40 means
    // interlaced and 0x80 announces a local table, which the data would have to begin with.
    HandFile& image (int left, int top, int w, int h, const juce::MemoryBlock& data, int flags = 0)
    {
        out.writeByte (0x2c);
        out.writeShort ((short) left);
        out.writeShort ((short) top);
        out.writeShort ((short) w);
        out.writeShort ((short) h);
        out.writeByte ((char) flags);
        out << data;
        return *this;
    }

    juce::MemoryBlock end()
    {
        out.writeByte (0x3b);
        return out.getMemoryBlock();
    }
};

/** The colour the hand files give index i of their global table. */
juce::uint32 handColour (int index)
{
    // Matches the table header() writes for indexes up to 225; beyond that 30 + i no longer fits
    // in a byte and the two part ways.
    return 0xff000000u | (juce::uint32) ((10 + index) << 16 | (20 + index) << 8 | (30 + index));
}

// Lists the pixels row by row from the top left, so an image can be compared with a flat list in
// one check.
std::vector<juce::uint32> pixelsOf (const juce::Image& image)
{
    std::vector<juce::uint32> pixels;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back (image.getPixelAt (x, y).getARGB());

    return pixels;
}

TEST (GifDecoderHeader, SignaturesAndSizesDecideTheAnswer)
{
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> bytes;
        bool answer;
    };

    // At code size 2 the indexes are 0 to 3, 4 clears the table, 5 ends the image and 6 is the
    // first free entry. The hand-laid codes below follow this pattern.
    const auto codes = Files::packCodes ({ 4, 1, 2, 3, 0, 5 }, 2);
    // The cap is on area, not on sides: 65535 x 1 passes, while 4097 x 4096 is one column more
    // than the 4096 x 4096 screen that a later test decodes. A header is 13 bytes before its
    // table, so cutting at 11 breaks it.
    const Case cases[] {
        { "GIF89a", [&] { HandFile f; return f.header().image (0, 0, 4, 1, codes).end(); }, true },
        { "GIF87a", [&] { HandFile f; f.signature = "GIF87a"; return f.header().image (0, 0, 4, 1, codes).end(); }, true },
        { "GIF88a", [&] { HandFile f; f.signature = "GIF88a"; return f.header().image (0, 0, 4, 1, codes).end(); }, false },
        { "PNG", [] { const char png[] { (char) 0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
                      return juce::MemoryBlock (png, sizeof (png)); }, false },
        { "truncated header", [] { HandFile f; auto b = f.header().end(); b.setSize (11); return b; }, false },
        { "zero width", [&] { HandFile f; f.width = 0; return f.header().end(); }, false },
        { "screen above the cap", [&] { HandFile f; f.width = 4097; f.height = 4096; return f.header().end(); }, false },
        { "widest screen in the cap", [&] { HandFile f; f.width = 65535; f.height = 1; return f.header().end(); }, true },
        { "no image", [&] { HandFile f; return f.header().end(); }, true },
    };

    for (auto& c : cases)
    {
        const auto decoded = decode (c.bytes());
        EXPECT_EQ (decoded.answer, c.answer) << c.name;

        if (! c.answer)
            EXPECT_TRUE (decoded.images.isEmpty()) << c.name;
    }
}

TEST (GifDecoderCodes, HandLaidCodesGiveTheirPixels)
{
    struct Case
    {
        const char* name;
        std::vector<int> codes;
        std::vector<juce::uint32> pixels;
    };

    const auto c = handColour;
    // Entry 6 is made from the codes before it. In 4, 1, 6 it is used as it is being defined, so
    // it is the last string plus its own first index: 1, 1. In 4, 3, 0, 6 it already stands for 3,
    // 0. In 4, 1, 7 the next free entry is 6, so 7 can't be decoded and the image ends. The clear
    // in the middle yields five indexes for four pixels, and the last has no place.
    const Case cases[] {
        { "plain indexes", { 4, 1, 2, 3, 0, 5 }, { c (1), c (2), c (3), c (0) } },
        { "clear codes before the first", { 4, 4, 4, 2, 2, 2, 2, 5 }, { c (2), c (2), c (2), c (2) } },
        { "code equal to the next free one", { 4, 1, 6, 1, 5 }, { c (1), c (1), c (1), c (1) } },
        { "string of an earlier entry", { 4, 3, 0, 6, 5 }, { c (3), c (0), c (3), c (0) } },
        { "clear in the middle", { 4, 1, 4, 2, 2, 6, 5 }, { c (1), c (2), c (2), c (2) } },
        { "end code ends early", { 4, 1, 5, 2, 2 }, { c (1), 0, 0, 0 } },
        // Corrupt streams end the image: no pixel comes from a code that cannot be one.
        { "end code first", { 5, 1, 1, 1, 1 }, { 0, 0, 0, 0 } },
        { "first code above the end code", { 6, 1, 1, 1, 1 }, { 0, 0, 0, 0 } },
        { "first code after a clear above the end code", { 4, 7, 1, 1, 1 }, { 0, 0, 0, 0 } },
        { "code above the next free one", { 4, 1, 7, 1, 1, 5 }, { c (1), 0, 0, 0 } },
        { "data running out", { 4, 2 }, { c (2), 0, 0, 0 } },
    };

    for (auto& item : cases)
    {
        // Sub-blocks of one byte make codes straddle block boundaries, which must not change the
        // pixels.
        for (int blockSize : { 255, 1 })
        {
            HandFile file;
            const auto decoded = decode (file.header().image (0, 0, 4, 1, Files::packCodes (item.codes, 2, blockSize)).end());

            ASSERT_EQ (decoded.images.size(), 1) << item.name;
            EXPECT_EQ (pixelsOf (decoded.images[0]), item.pixels) << item.name << ", sub-blocks of " << blockSize;
        }
    }
}

TEST (GifDecoderCodes, EveryCodeSizeFromTwoToEightDecodes)
{
    for (int size = 2; size <= 8; ++size)
    {
        // The special codes follow from the size: at 8, clear is 256, end is 257 and the first
        // free entry is 258. Index 3 followed by that entry gives 3, 3, 3, and the last code gives
        // 1.
        const int clear = 1 << size;
        HandFile file;
        file.globalEntries = 256;
        const auto decoded = decode (file.header().image (0, 0, 4, 1, Files::packCodes ({ clear, 3, clear + 2, 1, clear + 1 }, size)).end());

        ASSERT_EQ (decoded.images.size(), 1) << size;
        EXPECT_EQ (pixelsOf (decoded.images[0]), (std::vector<juce::uint32> { handColour (3), handColour (3), handColour (3), handColour (1) }))
            << "code size " << size;
    }
}

TEST (GifDecoderCodes, ImagesTheTablesCannotHoldAreDroppedAndTheNextDecodes)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock dropped;
        int width;
        int height;
    };

    const auto withCodeSize = [] (int size)
    {
        auto bytes = Files::packCodes ({ 4, 1, 5 }, 2);
        // packCodes puts the code size in the first byte, so overwriting it claims a size the
        // codes weren't packed for.
        bytes[0] = (char) size;
        return bytes;
    };

    const Case cases[] {
        { "code size 9", Files::packCodes ({ 512, 1, 513 }, 9), 4, 1 },
        { "code size 11", Files::packCodes ({ 2048, 1, 2049 }, 11), 4, 1 },
        { "code size 12", Files::packCodes ({ 1, 1, 1 }, 12), 4, 1 },
        { "code size 255", withCodeSize (255), 4, 1 },
        { "zero width", Files::packCodes ({ 4, 1, 5 }, 2), 0, 1 },
        { "zero height", Files::packCodes ({ 4, 1, 5 }, 2), 4, 0 },
        { "picture above the cap", Files::packCodes ({ 4, 1, 5 }, 2), 4097, 4097 },
    };

    for (auto& item : cases)
    {
        HandFile file;
        // The second image decodes only if the decoder steps over the dropped one's sub-blocks to
        // the next descriptor. Its pixels are all index 2, while the dropped images use index 1,
        // so the colour shows which one was kept.
        const auto decoded = decode (file.header()
                                         .image (0, 0, item.width, item.height, item.dropped)
                                         .image (0, 0, 4, 1, Files::packCodes ({ 4, 2, 2, 2, 2, 5 }, 2))
                                         .end());

        ASSERT_TRUE (decoded.answer) << item.name;
        ASSERT_EQ (decoded.images.size(), 1) << item.name;
        EXPECT_EQ (decoded.images[0].getPixelAt (3, 0).getARGB(), handColour (2)) << item.name;
    }
}

TEST (GifDecoderPalette, EntriesNoTableGaveAreTransparentBlack)
{
    HandFile file;
    file.globalEntries = 4;
    // Code size 3 reaches indexes 4 to 7, past the four-entry table.
    const auto decoded = decode (file.header().image (0, 0, 4, 1, Files::packCodes ({ 8, 1, 5, 7, 2, 9 }, 3)).end());

    ASSERT_EQ (decoded.images.size(), 1);
    EXPECT_EQ (pixelsOf (decoded.images[0]), (std::vector<juce::uint32> { handColour (1), 0, 0, handColour (2) }));
}

TEST (GifDecoderPalette, PropertySaysWhetherATransparentIndexWasInForce)
{
    const auto codes = Files::packCodes ({ 4, 1, 2, 1, 2, 5 }, 2);
    HandFile file;
    const auto decoded = decode (file.header()
                                     .transparent (1).image (0, 0, 4, 1, codes)
                                     .transparent (1, false).image (0, 0, 4, 1, codes)
                                     .end());

    ASSERT_EQ (decoded.images.size(), 2);
    // Each default is the opposite of the expected value, so a missing property fails the check
    // too.
    EXPECT_TRUE ((bool) decoded.images[0].getProperties()->getWithDefault (ORIGINAL_IMAGE_HAD_ALPHA, false));
    EXPECT_FALSE ((bool) decoded.images[1].getProperties()->getWithDefault (ORIGINAL_IMAGE_HAD_ALPHA, true));
}

TEST (GifDecoderPalette, TransparentIndexLastsUntilAControlExtensionClearsIt)
{
    const auto codes = Files::packCodes ({ 4, 1, 2, 1, 2, 5 }, 2);
    HandFile file;
    // All three images begin with index 1, so pixel (0, 0) shows whether that index counts as
    // transparent. The last extension names index 1 again but with its flag off.
    const auto decoded = decode (file.header()
                                     .transparent (1).image (0, 0, 4, 1, codes)
                                     .image (0, 0, 4, 1, codes)
                                     .transparent (1, false).image (0, 0, 4, 1, codes)
                                     .end());

    ASSERT_EQ (decoded.images.size(), 3);
    EXPECT_EQ (decoded.images[0].getPixelAt (0, 0).getARGB(), 0u);
    EXPECT_EQ (decoded.images[1].getPixelAt (0, 0).getARGB(), 0u) << "no extension: still in force";
    EXPECT_EQ (decoded.images[2].getPixelAt (0, 0).getARGB(), handColour (1)) << "a clear flag cancels it";
}

TEST (GifDecoderCaps, ADecodeStopsAtTheTotalCapKeepingItsFrames)
{
    HandFile file;
    file.width = 4096;
    file.height = 4096;
    // Has to cover the screen, so that this picture alone takes 4096 x 4096, or 16777216, pixels
    // of the total.
    file.header().image (0, 0, 4096, 4096, Files::packCodes ({ 4, 1, 5 }, 2));

    // Every partial image is a copy of the whole screen.
    for (int i = 0; i < 4; ++i)
        file.image (i, 0, 1, 1, Files::packCodes ({ 4, 2, 5 }, 2));

    const auto decoded = decode (file.end());

    // The expected count of two rests on this ratio: the full picture and one whole-screen copy
    // fit, a third does not. Changing either limit so that the ratio moves stops the build here.
    static_assert (MAX_DECODED_PIXELS / MAX_PICTURE_PIXELS == 2);
    ASSERT_TRUE (decoded.answer);
    ASSERT_EQ (decoded.images.size(), 2);
    EXPECT_EQ (decoded.images[1].getPixelAt (0, 0).getARGB(), handColour (2));
}

/** A screen of two pixels and one full image of index 1 on it. */
void twoPixelScreen (HandFile& file)
{
    // Set before header(), which writes the screen size.
    file.width = 2;
    file.height = 1;
    file.header().image (0, 0, 2, 1, Files::packCodes ({ 4, 1, 1, 5 }, 2));
}

TEST (GifDecoderCaps, FramesCountTheAreaTheirCodesAreWalkedThroughWhateverTheScreen)
{
    HandFile file;
    twoPixelScreen (file);

    // Each claims 4096 x 4096 on a screen of two pixels and, interlaced, must walk all its rows:
    // half the cap each, however little shows.
    for (int i = 0; i < 4; ++i)
        file.image (0, 0, 4096, 4096, Files::packCodes ({ 4, 2, 5 }, 2), 0x40);

    const auto decoded = decode (file.end());

    ASSERT_TRUE (decoded.answer);
    // The first image counts 2 pixels and the next one 16777216. A second such claim would take
    // the total past the cap by those 2 pixels, so decoding stops with two images.
    ASSERT_EQ (decoded.images.size(), 2);
    EXPECT_EQ (decoded.images[1].getBounds(), juce::Rectangle<int> (2, 1)) << "clipped to the screen";
    EXPECT_EQ (decoded.images[1].getPixelAt (0, 0).getARGB(), handColour (2));
    // The frame's data ends after one pixel, so the other keeps the colour of the frame before.
    EXPECT_EQ (decoded.images[1].getPixelAt (1, 0).getARGB(), handColour (1));
}

TEST (GifDecoderCaps, FramesOffTheScreenAreNotDecodedAndRepeatTheFrameBefore)
{
    HandFile file;
    twoPixelScreen (file);

    for (int i = 0; i < 10; ++i)
        file.image (100, 0, 4096, 4096, Files::packCodes ({ 4, 2, 5 }, 2));

    const auto decoded = decode (file.end());

    // One image for the screen and one for each of the ten frames. They start at column 100 of a
    // two-pixel screen; if their claimed areas counted, the cap would stop the decode long before
    // the tenth.
    ASSERT_EQ (decoded.images.size(), 11);
    EXPECT_EQ (pixelsOf (decoded.images[10]), pixelsOf (decoded.images[0]));
}

TEST (GifDecoderCaps, AFrameReachingPastTheScreenKeepsItsVisiblePart)
{
    HandFile file;
    file.width = 4;
    file.height = 2;
    file.header().image (0, 0, 4, 2, Files::packCodes ({ 4, 1, 1, 1, 1, 1, 1, 1, 1, 5 }, 2));
    // The 4 x 3 patch starts at column 2 of the bottom row, so only the first two pixels of its
    // first row show: indexes 2 and 3. The two zeros after them fall in columns 4 and 5, past the
    // edge.
    file.image (2, 1, 4, 3, Files::packCodes ({ 4, 2, 3, 0, 0, 5 }, 2));

    const auto decoded = decode (file.end());

    ASSERT_EQ (decoded.images.size(), 2);
    const std::vector<juce::uint32> expected { handColour (1), handColour (1), handColour (1), handColour (1),
                                               handColour (1), handColour (1), handColour (2), handColour (3) };
    EXPECT_EQ (pixelsOf (decoded.images[1]), expected);
}

TEST (GifDecoderCaps, ADecodeOfTheFirstImageReadsNoFrameAfterIt)
{
    HandFile file;
    twoPixelScreen (file);
    file.image (0, 0, 2, 1, Files::packCodes ({ 4, 2, 2, 5 }, 2));

    const auto bytes = file.end();
    juce::MemoryInputStream stream (bytes, false);
    juce::Array<juce::Image> images;

    // The second argument limits the number of images. The second frame would paint index 2, so
    // finding index 1 also shows that it wasn't drawn over the first.
    ASSERT_TRUE (GifDecoder (stream).Decode (images, 1));
    ASSERT_EQ (images.size(), 1);
    EXPECT_EQ (images[0].getPixelAt (1, 0).getARGB(), handColour (1));
}

TEST (GifDecoderBlocks, DataAfterTheLastRowIsNotReadAsBlocks)
{
    // The sub-block after the image's pixels holds bytes that would read as an image descriptor.
    HandFile file;
    file.header();
    auto codes = Files::packCodes ({ 4, 1, 1, 1, 1, 5 }, 2);
    // Takes off the closing zero, so the stray bytes continue the same image's data as one more
    // sub-block.
    codes.removeSection (codes.getSize() - 1, 1);
    // A length of 10, ten bytes that read as a 1 x 1 image descriptor, and the closing zero. A
    // decoder that stopped at the last pixel instead of skipping by lengths would take them for a
    // second image.
    const char stray[] { 10, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0 };
    codes.append (stray, sizeof (stray));
    file.image (0, 0, 4, 1, codes);

    const auto decoded = decode (file.end());

    EXPECT_EQ (decoded.images.size(), 1);
}

TEST (GifDecoderBlocks, TruncatedExtensionsAndDescriptorsEndOrSkipWithoutImages)
{
    struct Case
    {
        const char* name;
        std::vector<char> tail;
    };

    const Case cases[] {
        { "label missing", { 0x21 } },
        { "control extension without size", { 0x21, (char) 0xf9 } },
        { "control extension short", { 0x21, (char) 0xf9, 4, 1 } },
        { "comment sub-block short", { 0x21, (char) 0xfe, 10, 'a' } },
        { "descriptor short", { 0x2c, 0, 0, 0 } },
        { "local table short", { 0x2c, 0, 0, 0, 0, 4, 0, 1, 0, (char) 0x87, 1, 2 } },
        { "no code size", { 0x2c, 0, 0, 0, 0, 4, 0, 1, 0, 0 } },
        { "unknown bytes", { 1, 2, 3, 0 } },
    };

    for (auto& c : cases)
    {
        HandFile file;
        file.header();
        // Written straight to the stream and without end(), so the file stops right after the
        // tail. The header is whole, which is why the answer stays true although no image comes
        // out.
        file.out.write (c.tail.data(), c.tail.size());
        const auto decoded = decode (file.out.getMemoryBlock());

        EXPECT_TRUE (decoded.answer) << c.name;
        EXPECT_TRUE (decoded.images.isEmpty()) << c.name;
    }
}
}
