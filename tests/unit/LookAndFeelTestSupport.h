#pragma once

// Painting helpers of the look-and-feel tests: every drawing goes into an image whose pixels the
// tests read.

#include "ui/foundation/ZephrinLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lnf_test
{
/** An image of the given size, first filled with ground, after draw has painted into it. */
inline juce::Image paintImage (int width, int height, std::function<void (juce::Graphics&)> draw,
                               juce::Colour ground = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (ground);
    draw (g);
    return image;
}

/** The component as it paints itself, children included. */
inline juce::Image paintComponent (juce::Component& c, juce::Colour ground = juce::Colours::transparentBlack)
{
    return paintImage (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, false); }, ground);
}

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** How many pixels differ from the ground colour by more than the tolerance in any channel. */
inline int countInk (const juce::Image& image, juce::Colour ground, int tolerance = 40)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - ground.getRed()) > tolerance || std::abs (p.getGreen() - ground.getGreen()) > tolerance
                || std::abs (p.getBlue() - ground.getBlue()) > tolerance || std::abs (p.getAlpha() - ground.getAlpha()) > tolerance)
                ++count;
        }

    return count;
}

/** Whether some pixel has exactly this colour (within 2 per channel). */
inline bool containsColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - colour.getRed()) <= 2 && std::abs (p.getGreen() - colour.getGreen()) <= 2
                && std::abs (p.getBlue() - colour.getBlue()) <= 2 && std::abs (p.getAlpha() - colour.getAlpha()) <= 2)
                return true;
        }

    return false;
}

/** The first and last rows holding ink (-1, -1 when none). */
inline std::pair<int, int> inkRows (const juce::Image& image, juce::Colour ground, int tolerance = 40)
{
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto row = image.getClippedImage ({ 0, y, image.getWidth(), 1 });

        if (countInk (row, ground, tolerance) > 0)
        {
            if (first < 0)
                first = y;

            last = y;
        }
    }

    return { first, last };
}

inline juce::String hex (juce::uint32 argb)
{
    return "0x" + juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8);
}
}
