#include "GifTestFiles.h"
#include "core/ZephrinConstants.h"
#include "ui/foundation/PictureBytes.h"
#include "ui/foundation/StateImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::Image filled (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}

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
    StateImage image;

    EXPECT_FALSE (image.LoadImageToState (huge.getData(), (int) huge.getSize(), StateImage::normal, true, 1.0f, juce::Uuid::null()));
    ASSERT_TRUE (image.LoadImageToState (gif.getData(), (int) gif.getSize(), StateImage::normal, true, 1.0f, juce::Uuid::null()));
    EXPECT_EQ (image.mainBounds, juce::Rectangle<int> (6, 3));
}
