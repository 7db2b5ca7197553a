/*
 * Turns PNG, JPEG and GIF bytes in memory into JUCE images. Decode and DecodeAll both go through
 * decodeUpTo, which tells the format by the leading bytes. For PNG and JPEG, StatedSize first
 * reads the dimensions from the header, and only a size within the cap reaches decodePng or
 * decodeJpeg, which test the size their library reports before allocating pixels. A refusal is
 * logged through refused.
 */
#include "ui/foundation/PictureBytes.h"

#include "core/ZephrinConstants.h"
#include "ui/foundation/GifDecoder.h"

#include <png.h>
#include <turbojpeg.h>

namespace
{
int bigEndian16 (const juce::uint8* p)
{
    return p[0] << 8 | p[1];
}

juce::int64 bigEndian32 (const juce::uint8* p)
{
    // Widened before the shift, so a top byte of 0x80 or more stays positive instead of reaching
    // an int's sign bit.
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
    // 0xc4, 0xc8 and 0xcc lie inside the range but mark Huffman tables, a reserved code and
    // arithmetic conditioning, none of which carries a picture size.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<juce::Rectangle<int>> sizeOf (juce::int64 width, juce::int64 height)
{
    // Checked before the casts: a PNG field can hold up to 4294967295, which an int cannot.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return {};

    return juce::Rectangle<int> ((int) width, (int) height);
}

juce::Image refused (const char* format, const juce::String& why)
{
    juce::Logger::writeToLog (juce::String ("Picture not decoded (") + format + "): " + why);
    return {};
}

// libpng's simplified reader reports errors in its control block and never returns through a
// broken callback. Pixels are stored as JUCE's own PNG reader stores them: RGB when the file has
// no alpha, premultiplied ARGB when it has.
/** The bytes without the chunks that describe colour encoding. JUCE's reader never applied them,
    and the simplified reader would re-encode every sample by them. A chunk whose length runs past
    the end is kept as it is, for libpng to refuse. */
juce::MemoryBlock withoutColourEncoding (const juce::uint8* p, size_t size)
{
    juce::MemoryBlock kept (p, std::min<size_t> (size, 8));
    size_t at = 8;

    // Each chunk takes 12 bytes beside its data, for length, type and checksum. A 13-byte header
    // chunk at 8 thus moves the position to 33.
    while (at + 12 <= size)
    {
        const auto length = (size_t) bigEndian32 (p + at);

        // The loop condition keeps this subtraction from wrapping below zero.
        if (length > size - at - 12)
            break;

        const bool colourEncoding = std::memcmp (p + at + 4, "gAMA", 4) == 0 || std::memcmp (p + at + 4, "cHRM", 4) == 0
                                 || std::memcmp (p + at + 4, "sRGB", 4) == 0 || std::memcmp (p + at + 4, "iCCP", 4) == 0;

        if (! colourEncoding)
            kept.append (p + at, length + 12);

        at += length + 12;
    }

    // Copies what the loop left: an overlong chunk or a tail of fewer than 12 bytes.
    if (at < size)
        kept.append (p + at, size - at);

    return kept;
}

juce::Image decodePng (const void* original, size_t originalSize)
{
    const auto bytes = withoutColourEncoding (static_cast<const juce::uint8*> (original), originalSize);
    const auto* data = bytes.getData();
    const auto size = bytes.getSize();
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return refused ("PNG", png.message);

    // Read before format is overwritten below with the layout asked for.
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;

    if ((juce::int64) png.width * png.height > MAX_PICTURE_PIXELS || png.width == 0 || png.height == 0)
    {
        // The begin call allocated state that the finishing read would release, so leaving before
        // it must free that state.
        png_image_free (&png);
        return refused ("PNG", "size above the cap");
    }

    // 16-bit samples are read as they are (the simplified reader would take them for linear
    // light and re-encode them) and cut to their high byte, as JUCE's reader cut them.
    const bool wide = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    png.format = wide ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    const int bytesPerSample = wide ? 2 : 1;
    const auto stride = (size_t) png.width * 4 * (size_t) bytesPerSample;
    juce::HeapBlock<juce::uint8> rgba (stride * png.height);

    // The row stride is counted in samples, not bytes: 100 pixels of 16-bit RGBA make 800 bytes
    // but 400 samples.
    if (png_image_finish_read (&png, nullptr, rgba.get(), (png_int_32) (stride / (size_t) bytesPerSample), nullptr) == 0)
    {
        const juce::String message (png.message);
        png_image_free (&png);
        return refused ("PNG", message);
    }

    const int width = (int) png.width;
    const int height = (int) png.height;
    // Left uncleared, since the loops below write every pixel.
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* row = rgba.get() + stride * (size_t) y;
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            juce::uint8 sample[4];

            for (int i = 0; i < 4; ++i)
            {
                const auto* at = row + (size_t) ((4 * x + i) * bytesPerSample);
                // Wide samples are native 16-bit numbers, so the shift takes the high byte in
                // either byte order: 0x1234 becomes 0x12.
                sample[i] = wide ? (juce::uint8) (*reinterpret_cast<const juce::uint16*> (at) >> 8) : *at;
            }

            if (! hasAlpha)
            {
                reinterpret_cast<juce::PixelRGB*> (line + x * pixels.pixelStride)->setARGB (0xff, sample[0], sample[1], sample[2]);
            }
            else if (wide)
            {
                // Linear output comes premultiplied already.
                reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride)->setARGB (sample[3], sample[0], sample[1], sample[2]);
            }
            else
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride);
                pixel->setARGB (sample[3], sample[0], sample[1], sample[2]);
                // JUCE's ARGB pixels are premultiplied while the 8-bit output is not; at alpha 128
                // a full red drops to about half.
                pixel->premultiply();
            }
        }
    }

    return image;
}

// TurboJPEG reports a broken stream as a failed call instead of through libjpeg's error exit.
juce::Image decodeJpeg (const void* data, size_t size)
{
    if (size > std::numeric_limits<unsigned long>::max())
        return refused ("JPEG", "too many bytes");

    // Destroys the handle on every return path, after any error text has been fetched from it.
    std::unique_ptr<void, int (*) (tjhandle)> handle (tjInitDecompress(), tjDestroy);

    if (handle == nullptr)
        return refused ("JPEG", "no decompressor");

    auto* bytes = static_cast<const unsigned char*> (data);
    int width = 0, height = 0, subsampling = 0, colourspace = 0;

    if (tjDecompressHeader3 (handle.get(), bytes, (unsigned long) size, &width, &height, &subsampling, &colourspace) != 0)
        return refused ("JPEG", tjGetErrorStr2 (handle.get()));

    // Only the header has been read so far, so an oversized picture costs no pixel buffer.
    if (width <= 0 || height <= 0 || (juce::int64) width * height > MAX_PICTURE_PIXELS)
        return refused ("JPEG", "size above the cap");

    const auto stride = (size_t) width * 3;
    juce::HeapBlock<juce::uint8> rgb (stride * (size_t) height);

    // A damaged but readable stream (a warning) keeps what was decoded, as JUCE's reader did.
    if (tjDecompress2 (handle.get(), bytes, (unsigned long) size, rgb.get(), width, (int) stride, height, TJPF_RGB, 0) != 0
        && tjGetErrorCode (handle.get()) != TJERR_WARNING)
        return refused ("JPEG", tjGetErrorStr2 (handle.get()));

    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* source = rgb.get() + stride * (size_t) y;
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < width; ++x, source += 3)
            reinterpret_cast<juce::PixelRGB*> (line + x * pixels.pixelStride)->setARGB (0xff, source[0], source[1], source[2]);
    }

    return image;
}
}

// Decodes nothing. PNG keeps its size at a fixed place; in a JPEG the segments are walked until a
// start-of-frame marker appears.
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

        // After the 8-byte signature come the length at 8, the type at 12, the width at 16 and the
        // height at 20, hence the 24 bytes required above.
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

            // Extra 0xff bytes may pad a marker, so step by one and let the last of them count as
            // its prefix.
            if (marker == 0xff)
            {
                ++at;
                continue;
            }

            // These markers stand alone, with no length field to skip by.
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            {
                at += 2;
                continue;
            }

            // The image ends or its compressed data begins with no frame header before it, so the
            // size stays unknown.
            if (marker == 0xd9 || marker == 0xda)
                return {};

            const int length = bigEndian16 (p + at + 2);

            // The length counts its own two bytes, so a smaller value is malformed.
            if (length < 2)
                return {};

            if (isStartOfFrame (marker))
            {
                // Marker and length take two bytes each and the precision one; height follows at 5
                // and width at 7, so nine bytes must be present.
                if (at + 9 > size)
                    return {};

                return sizeOf (bigEndian16 (p + at + 7), bigEndian16 (p + at + 5));
            }

            // A segment at 2 with length 16 puts the next marker at 20.
            at += 2 + (size_t) length;
        }
    }

    return {};
}

// The product is 64-bit because 65535 × 65535, which a JPEG header can state, overflows an int.
// Bytes that state no size give false.
bool PictureBytes::StatedSizeWithinCap (const void* data, size_t size)
{
    const auto stated = StatedSize (data, size);
    return stated.has_value() && (juce::int64) stated->getWidth() * stated->getHeight() <= MAX_PICTURE_PIXELS;
}

namespace
{
juce::Array<juce::Image> decodeUpTo (const void* data, size_t size, int maxImages)
{
    juce::Array<juce::Image> images;

    if (data == nullptr || size == 0)
        return images;

    // GIF is settled first, since StatedSize knows only PNG and JPEG and the cap check below would
    // refuse it.
    if (GifDecoder::IsGif (data, size))
    {
        juce::MemoryInputStream stream (data, size, false);
        if (! GifDecoder (stream).Decode (images, maxImages) || images.isEmpty())
            refused ("GIF", "no image could be decoded");

        return images;
    }

    const auto* p = static_cast<const juce::uint8*> (data);

    if (! isPng (p, size) && ! isJpeg (p, size))
    {
        refused ("unknown", "not a PNG, JPEG or GIF");
        return images;
    }

    if (! PictureBytes::StatedSizeWithinCap (data, size))
    {
        refused (isPng (p, size) ? "PNG" : "JPEG", "stated size missing or above the cap");
        return images;
    }

    auto image = isPng (p, size) ? decodePng (data, size) : decodeJpeg (data, size);

    // A decoder that failed has already logged why, so its null image is just left out.
    if (image.isValid())
        images.add (image);

    return images;
}
}

juce::Array<juce::Image> PictureBytes::DecodeAll (const void* data, size_t size)
{
    return decodeUpTo (data, size, std::numeric_limits<int>::max());
}

juce::Image PictureBytes::Decode (const void* data, size_t size)
{
    const auto images = decodeUpTo (data, size, 1);
    return images.isEmpty() ? juce::Image() : images.getFirst();
}
