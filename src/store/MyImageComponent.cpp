/*
 * Draws one picture in whichever state was last set, and also serves as a rating star. LoadStar
 * fills two states with the same polygon in different colours, and PlaceInStrip sizes a row of
 * five to fit its strip.
 */
#include "store/MyImageComponent.h"

namespace
{
// The SVG cache keys drawings by address, and these never move.
const char whiteStarSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="19" height="19" viewBox="0 0 19 19">)"
    R"(<polygon points="9.5,0.5 11.8,6.9 18.5,7.0 13.2,11.1 15.1,17.6 9.5,13.8 3.9,17.6 5.8,11.1 0.5,7.0 7.2,6.9" fill="#ffffff"/>)"
    R"(</svg>)";

const char yellowStarSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="19" height="19" viewBox="0 0 19 19">)"
    R"(<polygon points="9.5,0.5 11.8,6.9 18.5,7.0 13.2,11.1 15.1,17.6 9.5,13.8 3.9,17.6 5.8,11.1 0.5,7.0 7.2,6.9" fill="#fde500"/>)"
    R"(</svg>)";

// Takes the array itself, so the length is known at compile time; the terminating zero is left
// out.
template <size_t size>
constexpr int textSize (const char (&)[size])  { return (int) size - 1; }
}

MyImageComponent::MyImageComponent()
{
    image.component = this;
}

MyImageComponent::~MyImageComponent() = default;

void MyImageComponent::LoadStar()
{
    image.LoadImageDataToState (whiteStarSvg, textSize (whiteStarSvg), StateImage::normal);
    image.LoadImageDataToState (yellowStarSvg, textSize (yellowStarSvg), StateImage::hover);
}

void MyImageComponent::SetImageState (int state)
{
    if (state == imageState)
        return;

    imageState = state;
    repaint();
}

void MyImageComponent::paint (juce::Graphics& g)
{
    // Only the drawing is clamped: a state of 7 draws as 3, yet GetImageState still returns 7.
    image.Paint (g, (StateImage::ImageState) juce::jlimit (0, 3, imageState));
}

void MyImageComponent::PlaceInStrip (juce::Component& strip, MyImageComponent (&row)[5])
{
    // A strip 120 wide and 20 high gives side 16 and step 24, so stars start at 0, 24, 48, 72 and
    // 96. Below five sides of width the step shrinks and stars overlap.
    const int side = strip.getHeight() - 4;
    const int step = side + (strip.getWidth() - 5 * side) / 5;

    for (int k = 0; k < 5; ++k)
        row[k].setBounds (k * step, 2, side, side);
}
