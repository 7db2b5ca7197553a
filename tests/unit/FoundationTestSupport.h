#pragma once

// Artwork and registry helpers shared by the UI-foundation tests: pictures are drawn here and
// encoded in memory, so no test depends on files outside its temporary folders.

#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace foundation_test
{
/** A PNG of the given size filled with one colour. */
inline juce::MemoryBlock makePng (juce::Colour colour, int width = 20, int height = 20)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** SVG text with a view box of the given size filled with one colour. */
inline juce::String makeSvg (juce::Colour colour, int width = 37, int height = 37)
{
    const auto w = juce::String (width), h = juce::String (height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">"
         + "<rect x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#" + colour.toDisplayString (false) + "\"/></svg>";
}

inline juce::MemoryBlock toBlock (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** A deterministic id whose bytes all equal the given one. */
inline juce::Uuid idOf (juce::uint8 byte)
{
    juce::uint8 raw[16];
    std::fill (std::begin (raw), std::end (raw), byte);
    return juce::Uuid (raw);
}

/** Builds a resource and inserts it; the registry's reference is then the caller's. */
inline ZephResource* insertResource (const juce::Uuid& id, int type, const juce::MemoryBlock& data)
{
    auto* resource = new ZephResource();
    resource->id = id;
    resource->type = type;

    if (! data.isEmpty())  // JUCE copies an empty block with a null memcpy
        resource->data = data;

    ResourceManager::InsertResource (resource);
    return resource;
}

/** The registry's count for an id: 0 when it holds no such resource. */
inline int countOf (const juce::Uuid& id)
{
    auto* resource = ResourceManager::FindResource (id, false);
    return resource != nullptr ? resource->getReferenceCount() : 0;
}

/** Skins are stored as value-tree streams inside type-4 resources. */
inline juce::MemoryBlock toSkinBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Deletes the process-wide registry and SVG cache, as the last instance's shutdown does. */
inline void deleteFoundationSingletons()
{
    ResourceManager::deleteInstance();
    ZephrinLookAndFeel::deleteInstance();
    SVNCache::deleteInstance();
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
}
