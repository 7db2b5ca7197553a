#pragma once

// Helpers shared by the display-widget tests: pictures drawn in memory and loaded straight into a
// widget's StateImage, painting into an image, and simulated mouse events.

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <list>

namespace display_test
{
/** Gives the image's normal state the picture. The encoded bytes stay alive for the process:
    the image cache knows pictures by the address of their bytes. */
inline void givePicture (StateImage& image, const juce::Image& picture)
{
    static std::list<juce::MemoryBlock> keptBytes;
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    keptBytes.push_back (out.getMemoryBlock());
    image.LoadImageDataToState (keptBytes.back().getData(), (int) keptBytes.back().getSize(), StateImage::normal);
}

/** Gives the image's normal state an opaque picture of one colour. */
inline void giveColour (StateImage& image, juce::Colour colour, int width = 20, int height = 20)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics (picture).fillAll (colour);
    givePicture (image, picture);
}

/** The component painted over an opaque background. */
inline juce::Image paintOf (juce::Component& c, juce::Colour background = juce::Colours::white)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, true);
    return image;
}

/** True when the two colours differ by at most tolerance in every channel. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Pixels of the image that differ from the colour. */
inline int pixelsOtherThan (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! near (image.getPixelAt (x, y), colour, 8))
                ++count;

    return count;
}

/** Whether the component takes mouse clicks on itself. */
inline bool interceptsClicks (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

/** A mouse event on the component. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downPosition, now, clicks, dragged);
}
}
