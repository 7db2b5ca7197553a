/*
 * Renders an SVG into a bitmap once and afterwards serves that bitmap from JUCE's image cache.
 */
#include "ui/foundation/EmbeddedPicture.h"

juce::Image EmbeddedPicture::fromSvg (const char* data, int size, int width, int height)
{
    if (data == nullptr || size <= 0 || width <= 0 || height <= 0)
        return {};

    // Embedded bytes live as long as the program, so their address and the size name the picture.
    const auto hash = (juce::int64) (juce::pointer_sized_int) data ^ ((juce::int64) width << 48) ^ ((juce::int64) height << 32);

    if (auto cached = juce::ImageCache::getFromHashCode (hash); cached.isValid())
        return cached;

    juce::Image image (juce::Image::ARGB, width, height, true);

    // Data that cannot be parsed leaves the picture transparent, and that blank is cached like a
    // drawn one.
    if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                              juce::RectanglePlacement::centred, 1.0f);
    }

    juce::ImageCache::addImageToCache (image, hash);
    // Shares its pixels with the cached image: drawing into it would change later results.
    return image;
}
