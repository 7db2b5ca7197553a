/*
 * Checks two static helpers of the canvas against values worked out here: one packs a colour into
 * a premultiplied 32-bit word with alpha in the top byte, the other accepts or refuses a canvas
 * size.
 */
#include "widgets/ZephrinCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (CanvasPixels, PremultiplicationRoundsEveryAlphaAndChannelValue)
{
    for (int alpha = 0; alpha < 256; ++alpha)
    {
        for (int value = 0; value < 256; ++value)
        {
            // Rounds to the nearest whole: alpha 1 with value 127 gives 0.498 and so 0, with 128
            // it gives 0.502 and so 1.
            const auto expected = (juce::uint32) std::lround (alpha * value / 255.0);
            const auto pixel = ZephrinCanvas::premultiplied (value, value, value, alpha);

            ASSERT_EQ (pixel >> 24, (juce::uint32) alpha);
            ASSERT_EQ ((pixel >> 16) & 0xff, expected) << "alpha " << alpha << ", value " << value;
            ASSERT_EQ ((pixel >> 8) & 0xff, expected) << "alpha " << alpha << ", value " << value;
            ASSERT_EQ (pixel & 0xff, expected) << "alpha " << alpha << ", value " << value;
        }
    }

    EXPECT_EQ (ZephrinCanvas::premultiplied (255, 255, 255, 255), 0xffffffffu) << "opaque white";
    EXPECT_EQ (ZephrinCanvas::premultiplied (255, 0, 0, 128), 0x80800000u);
    EXPECT_EQ (ZephrinCanvas::premultiplied (300, -4, 1000, 255), 0xffff00ffu) << "values outside 0 to 255 are clamped";
}

TEST (CanvasPixels, SizesMustBePositiveAndWithinTheCap)
{
    struct Case { int width; int height; bool acceptable; };
    // The cap is on the area, 4096 x 4096. The last two areas exceed the int range and would wrap
    // to negative numbers in 32 bits, so the product needs a wider type to be refused.
    const Case cases[] { { 1, 1, true }, { 0, 5, false }, { 5, -2, false }, { 4096, 4096, true },
                         { 4096, 4097, false }, { 65535, 65535, false }, { 46341, 46341, false } };

    for (const auto& c : cases)
        EXPECT_EQ (ZephrinCanvas::acceptableSize (c.width, c.height), c.acceptable) << c.width << " x " << c.height;
}
