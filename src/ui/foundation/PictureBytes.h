#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Picture bytes from module files and Java, read without trusting their headers: GIF through
    GifDecoder (never JUCE's own reader), PNG and JPEG only when the size their header states is
    within MAX_PICTURE_PIXELS, so JUCE's decoders never allocate what a header claims. */
struct PictureBytes
{
    /** The width and height the header of PNG or JPEG bytes states, or nothing. */
    static std::optional<juce::Rectangle<int>> StatedSize (const void* data, size_t size);

    /** True when PNG or JPEG bytes state a size within MAX_PICTURE_PIXELS. */
    static bool StatedSizeWithinCap (const void* data, size_t size);

    /** The picture (a GIF's first composed image), or a null image when the bytes are of no
        known format, too large or broken. Never touches JUCE's image cache. */
    static juce::Image Decode (const void* data, size_t size);

    /** Every image of a GIF, or the one picture of other bytes. */
    static juce::Array<juce::Image> DecodeAll (const void* data, size_t size);
};
