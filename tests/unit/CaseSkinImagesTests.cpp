/*
 * Compares the generated pictures of the rack's case, pixel by pixel, with references drawn here
 * by plain JUCE fills. The grain is random but repeatable: its seed is the hash of a key text made
 * of the picture's kind, the skin and its state. The key's spelling, the picture's size and the
 * order of the random draws therefore all belong to the expected result, and a change to one of
 * them in CaseSkinImages has to be matched here.
 */
#include "rack/CaseSkinImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// The grain as opaque fills draw it: the base, then a band of one or two rows at every second row.
juce::Image grainByFills (int width, int height, juce::Colour base, juce::int64 seed)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (base);
    g.fillRect (image.getBounds());
    juce::Random random (seed);

    // Each band takes two draws, first the shade and then the height; swapping them would change
    // every band after the first draw. A band of height 1 leaves the base colour showing in the
    // row below it.
    for (int y = 0; y < height; y += 2)
    {
        // The shade runs from -0.08 to 0.08. A draw of 0.75 gives 0.04 and brightens, 0.25 gives
        // -0.04 and darkens; the sign is turned because darker() takes a positive amount.
        const float shade = random.nextFloat() * 0.16f - 0.08f;
        g.setColour (shade > 0 ? base.brighter (shade) : base.darker (-shade));
        g.fillRect (0, y, width, 1 + random.nextInt (2));
    }

    return image;
}

/** The first pixel that differs, or a null point with x < 0 when none does. */
juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
{
    // A size mismatch returns a point of its own, so it cannot pass for the (-1, -1) that means
    // equal.
    if (a.getBounds() != b.getBounds())
        return { -1, -2 };

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return { x, y };

    return { -1, -1 };
}

struct SkinCase
{
    const char* skin;
    juce::uint32 base;
    bool selected, right;
};

// One fixture serves both suites through the two aliases below, which lets each suite have its own
// list of cases. JUCE is initialised anew for every case.
class CaseSkinPicture : public ::testing::TestWithParam<SkinCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

using CaseSkinGrain = CaseSkinPicture;
using CaseSkinSide = CaseSkinPicture;

std::string caseName (const ::testing::TestParamInfo<SkinCase>& info)
{
    // Test names may not hold spaces: a selected "Mahogany Wood" becomes "MahoganyWoodSelected".
    return juce::String (info.param.skin).removeCharacters (" ").toStdString() + (info.param.right ? "Right" : "")
           + (info.param.selected ? "Selected" : "");
}
}

// The background's base: the skin's colour, blended towards a warm light when selected.
TEST_P (CaseSkinGrain, BackgroundsHaveThePixelsOfOpaqueFills)
{
    const auto& c = GetParam();
    // Selection is part of the key, as in "case-back:Vinyl:s", so a selected case differs in its
    // grain as well as in its colour.
    const auto key = juce::String ("case-back:") + c.skin + (c.selected ? ":s" : "");
    auto base = juce::Colour (c.base);

    if (c.selected)
        base = base.interpolatedWith (juce::Colour (0xfff0e0a0), 0.25f);

    const auto expected = grainByFills (CaseSkinImages::backgroundWidth, CaseSkinImages::backgroundHeight, base, key.hashCode64());
    const auto image = CaseSkinImages::GetBackgroundImage (c.skin, c.selected);
    // Checked on its own because comparing colours would not tell an opaque ARGB picture from an
    // RGB one.
    ASSERT_EQ (image.getFormat(), juce::Image::RGB);
    EXPECT_EQ (firstDifference (image, expected), juce::Point<int> (-1, -1));

    // A copy and a drawing of the picture see the same pixels.
    EXPECT_EQ (firstDifference (image.createCopy(), expected), juce::Point<int> (-1, -1));
    juce::Image drawn (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    {
        // The inner block ends the Graphics before the pixels are read, so that all drawing has
        // reached the image.
        juce::Graphics g (drawn);
        g.drawImageAt (image, 0, 0);
    }
    EXPECT_EQ (firstDifference (drawn, expected), juce::Point<int> (-1, -1));
}

INSTANTIATE_TEST_SUITE_P (Skins, CaseSkinGrain,
                          ::testing::Values (SkinCase { "Mahogany Wood", 0xff6a2a1a, false, false },
                                             SkinCase { "Mahogany Wood", 0xff6a2a1a, true, false },
                                             SkinCase { "Vinyl", 0xff2a2a2a, false, false },
                                             SkinCase { "Vinyl", 0xff2a2a2a, true, false },
                                             SkinCase { "White Gloss", 0xffe4e4e4, false, false }),
                          caseName);

// A strip is the grain of the skin's darkened colour at the skin's height, under a bevel that
// lightens its inner edge.
TEST_P (CaseSkinSide, StripsHaveThePixelsOfOpaqueFillsUnderTheBevel)
{
    const auto& c = GetParam();
    // The side comes before the selection, as in "case-side:Vinyl:r:s". Left and right strips thus
    // have different grain.
    const auto key = juce::String ("case-side:") + c.skin + (c.right ? ":r" : ":l") + (c.selected ? ":s" : "");
    // Darkening comes before the blend for selection; the other way round the highlight would be
    // darkened too.
    auto base = juce::Colour (c.base).darker (0.35f);

    if (c.selected)
        base = base.interpolatedWith (juce::Colour (0xffe0c020), 0.45f);

    auto expected = grainByFills (CaseSkinImages::sideWidth, CaseSkinImages::GetSideHeight (c.skin), base, key.hashCode64());
    {
        juce::Graphics g (expected);
        // The right strip runs from light at x 0 to dark at x 15, the left strip the other way.
        // Both ends are translucent, so the grain stays visible beneath.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.25f), c.right ? 0.0f : 15.0f, 0.0f,
                                                 juce::Colours::black.withAlpha (0.35f), c.right ? 15.0f : 0.0f, 0.0f, false));
        g.fillRect (expected.getBounds());
    }

    const auto image = CaseSkinImages::GetSideImage (c.skin, c.right, c.selected);
    EXPECT_EQ (firstDifference (image, expected), juce::Point<int> (-1, -1));
}

INSTANTIATE_TEST_SUITE_P (Skins, CaseSkinSide,
                          ::testing::Values (SkinCase { "Vinyl", 0xff2a2a2a, false, false },
                                             SkinCase { "Vinyl", 0xff2a2a2a, true, true },
                                             SkinCase { "Steel", 0xff707880, false, true },
                                             SkinCase { "Splatter", 0xff305060, true, false }),
                          caseName);
