#include "ui/foundation/PictureBytes.h"

#include "core/ZephrinConstants.h"
#include "ui/foundation/GifDecoder.h"

namespace
{
int bigEndian16 (const juce::uint8* p)
{
    return p[0] << 8 | p[1];
}

juce::int64 bigEndian32 (const juce::uint8* p)
{
    return (juce::int64) bigEndian16 (p) << 16 | bigEndian16 (p + 2);
}

bool isPng (const juce::uint8* p, size_t size)
{
    static const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 };
    return size >= 8 && std::memcmp (p, signature, 8) == 0;
}

bool isJpeg (const juce::uint8* p, size_t size)
{
    return size >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff;
}

bool isStartOfFrame (int marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<juce::Rectangle<int>> sizeOf (juce::int64 width, juce::int64 height)
{
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return {};

    return juce::Rectangle<int> ((int) width, (int) height);
}
}

std::optional<juce::Rectangle<int>> PictureBytes::StatedSize (const void* data, size_t size)
{
    const auto* p = static_cast<const juce::uint8*> (data);

    if (p == nullptr)
        return {};

    if (isPng (p, size))
    {
        // The first chunk must be the header: its length, "IHDR", width and height.
        if (size < 24 || std::memcmp (p + 12, "IHDR", 4) != 0)
            return {};

        return sizeOf (bigEndian32 (p + 16), bigEndian32 (p + 20));
    }

    if (isJpeg (p, size))
    {
        size_t at = 2;

        while (at + 4 <= size)
        {
            if (p[at] != 0xff)
                return {};

            const int marker = p[at + 1];

            if (marker == 0xff)
            {
                ++at;
                continue;
            }

            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            {
                at += 2;
                continue;
            }

            if (marker == 0xd9 || marker == 0xda)
                return {};

            const int length = bigEndian16 (p + at + 2);

            if (length < 2)
                return {};

            if (isStartOfFrame (marker))
            {
                if (at + 9 > size)
                    return {};

                return sizeOf (bigEndian16 (p + at + 7), bigEndian16 (p + at + 5));
            }

            at += 2 + (size_t) length;
        }
    }

    return {};
}

bool PictureBytes::StatedSizeWithinCap (const void* data, size_t size)
{
    const auto stated = StatedSize (data, size);
    return stated.has_value() && (juce::int64) stated->getWidth() * stated->getHeight() <= MAX_PICTURE_PIXELS;
}

juce::Array<juce::Image> PictureBytes::DecodeAll (const void* data, size_t size)
{
    juce::Array<juce::Image> images;

    if (data == nullptr || size == 0)
        return images;

    if (GifDecoder::IsGif (data, size))
    {
        juce::MemoryInputStream stream (data, size, false);
        GifDecoder (stream).Decode (images);
        return images;
    }

    if (! StatedSizeWithinCap (data, size))
        return images;

    auto image = juce::ImageFileFormat::loadFrom (data, size);

    if (image.isValid())
        images.add (image);

    return images;
}

juce::Image PictureBytes::Decode (const void* data, size_t size)
{
    const auto images = DecodeAll (data, size);
    return images.isEmpty() ? juce::Image() : images.getFirst();
}
