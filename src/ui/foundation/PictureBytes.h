#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The one reader of picture bytes from outside (module files, Java, skins, the store), which
    never hands them to JUCE's own readers: PNG through libpng's simplified reader, JPEG through
    TurboJPEG, both only when the size their header states is within MAX_PICTURE_PIXELS, and GIF
    through GifDecoder. A broken picture gives a null image and one log line. */
struct PictureBytes
{
    /** The width and height the header of PNG or JPEG bytes states, or nothing. */
    static std::optional<juce::Rectangle<int>> StatedSize (const void* data, size_t size);

    /** True when PNG or JPEG bytes state a size within MAX_PICTURE_PIXELS. */
    static bool StatedSizeWithinCap (const void* data, size_t size);

    /** The picture (a GIF's first image, decoding no frame after it), or a null image when the
        bytes are of no known format, too large or broken. Never touches JUCE's image cache. */
    static juce::Image Decode (const void* data, size_t size);

    /** Every image of a GIF, or the one picture of other bytes. */
    static juce::Array<juce::Image> DecodeAll (const void* data, size_t size);
};
