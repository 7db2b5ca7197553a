/*
 * Paints a rack of three cabinets into an image and checks its size and a handful of pixels. The
 * modules have a known panel colour and are put at known positions, so the colour expected at a
 * pixel follows from the layout. The snapshot is also written out as a PNG, but the checks read
 * the image in memory.
 */
#include "core/ZephrinObjects.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "store/ZephrinWeb.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class ColouredModule : public Module
{
public:
    ColouredModule (ZephrinObjects* objects, int width, juce::Colour colour) : Module (objects, width, 360)
    {
        art.backColour = colour;
    }

    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

class RackPainting : public TempFoldersTest
{
protected:
    void TearDown() override
    {
        rack.reset();
        ZephrinWeb::deleteInstance();
        TempFoldersTest::TearDown();
    }

    ColouredModule* put (Cabinet* cabinet, int x, int width, juce::uint32 argb)
    {
        // After release() the test holds a bare pointer, which it uses for the module's ID and
        // never deletes.
        auto* module = std::make_unique<ColouredModule> (&objects, width, juce::Colour (argb)).release();
        cabinet->Add (module, { x, 0 }, true);
        return module;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
};

TEST_F (RackPainting, ThreeCabinetsWithModulesAreDrawnWithRailsCasesAndSelection)
{
    rack = std::make_unique<CabinetMgr> (&objects, false);
    rack->SetCaseSkin ("Mahogany Wood");

    auto* top = rack->Add (-1, false);
    auto* middle = rack->Add (-1, false);
    auto* bottom = rack->Add (-1, false);

    put (top, 0, 180, 0xff3060a0);
    auto* selectedModule = put (top, 181, 120, 0xffa04030);
    put (middle, 100, 240, 0xff40a050);
    put (bottom, 0, 90, 0xff808020);
    put (bottom, 300, 200, 0xff602080);
    rack->SelectModule (selectedModule->zephrinID, true, true);
    rack->SelectCabinet (middle->zephrinID, true, false, false);

    const auto image = rack->createComponentSnapshot (rack->getLocalBounds(), true, 1.0f);
    const auto png = testArtefactsFolder().getChildFile ("rack-three-cabinets.png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to go
    // first.
    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    ASSERT_EQ (image.getWidth(), 600);
    ASSERT_EQ (image.getHeight(), 3 * 362 + 2 * 23);

    // A module's panel colour, in rack coordinates: rail + cabinet y + cabinet rail, side strip + x.
    auto at = [&image] (int x, int y) { return image.getPixelAt (x, y).withAlpha (1.0f); };
    const int railHeight = rack->railHeight;
    // Each sample is the middle of its module: 15 + 90 is the centre column of the one 180 wide at
    // x 0, and 180 is half of the 360 height.
    EXPECT_EQ (at (15 + 90, railHeight + 1 + 180), juce::Colour (0xff3060a0));
    EXPECT_EQ (at (15 + 100 + 120, railHeight + 362 + 1 + 180), juce::Colour (0xff40a050));
    EXPECT_EQ (at (15 + 400, railHeight + 2 * 362 + 1 + 180), juce::Colour (0xff602080));

    // The selected module starts at x 181, so 15 + 181 is its first column and 15 + 183 its third.
    EXPECT_EQ (at (15 + 181, railHeight + 1 + 180), juce::Colour (0xffffff00)) << "the selected module's yellow outline";
    EXPECT_EQ (at (15 + 183, railHeight + 1 + 180), juce::Colour (0xff808080)) << "and its grey inner outline";

    EXPECT_EQ (at (300, railHeight), juce::Colours::whitesmoke) << "a cabinet's top rail";
    // Column 5 lies within the 15-pixel side strip; the same depth in the top cabinet, which was
    // not selected, is the reference.
    EXPECT_NE (at (5, railHeight + 362 + 100), at (5, railHeight + 100)) << "the selected cabinet's side strip differs";
    EXPECT_EQ (at (300, 3), rack->topRailImage.getPixelAt (300 % 755, 3).withAlpha (1.0f)) << "the top rail image";
}
}
