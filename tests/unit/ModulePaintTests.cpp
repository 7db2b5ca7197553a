/*
 * Snapshots a module panel in several states and with several skins, compares chosen pixels with
 * expected colours, and draws the snapshots side by side on one sheet that is saved as a PNG. The
 * skins are value trees built in memory by skinOf, and their image items point to a red picture
 * that the test inserts under a known id. A second test paints nothing and checks only how edge
 * items reach the panel's art fields. Panels are made from the objects of the RackTest fixture,
 * and a panel must have its state or skin set before its snapshot is taken.
 */
#include "FoundationTestSupport.h"
#include "RackFixture.h"

#include "support/CaseName.h"
#include "ui/foundation/SkinObj.h"
#include "ui/foundation/ZephResource.h"

#include <functional>

// What a module panel paints: its skin background and its overlays, gathered into one contact
// sheet under test-artefacts.

using namespace foundation_test;

namespace
{
class ModulePainting : public RackTest
{
protected:
    void TearDown() override
    {
        // The two singletons are deleted before the base fixture takes down what it set up, so the
        // next test starts with new instances.
        ResourceManager::deleteInstance();
        SVNCache::deleteInstance();
        RackTest::TearDown();
    }

    /** A skin whose "background" section holds the items, each {item, type, data or resource, mode}. */
    struct Item
    {
        const char* name;
        int type;
        juce::String data;
        juce::String mode;
        juce::Uuid resource;
    };

    // Builds the tree that OnLoadSkin reads. Empty fields of an Item are left off the tree, so the
    // loader meets a missing property rather than an empty one.
    static std::unique_ptr<SkinObj> skinOf (std::initializer_list<Item> items)
    {
        auto skin = std::make_unique<SkinObj>();
        juce::ValueTree section ("background");

        for (const auto& item : items)
        {
            juce::ValueTree tree (item.name);
            tree.setProperty ("Type", item.type, nullptr);

            if (item.data.isNotEmpty())
                tree.setProperty ("Data", item.data, nullptr);

            if (! item.resource.isNull())
                tree.setProperty ("ID", item.resource.toDashedString(), nullptr);

            if (item.mode.isNotEmpty())
                tree.setProperty ("Mode", item.mode, nullptr);

            section.appendChild (tree, nullptr);
        }

        // The root is set in either case, but the section is attached only when there are items.
        // skinOf ({}) therefore gives a skin with no "background" child at all, which the
        // NoBackgroundSection case needs.
        skin->sectionsTree = juce::ValueTree ("Sections");

        if (items.size() > 0)
            skin->sectionsTree.appendChild (section, nullptr);

        return skin;
    }

    static juce::Image snapshot (Module& module)
    {
        // A scale of 1 makes image pixels and panel coordinates the same, so the positions in the
        // tables can be read as panel positions.
        return module.createComponentSnapshot (module.getLocalBounds(), false, 1.0f);
    }
};

struct PaintCase
{
    const char* name;
    // Sets the panel's state after construction and before the snapshot.
    std::function<void (Module&)> arrange;
    // Positions in the panel, each with the ARGB value expected there.
    std::vector<std::pair<juce::Point<int>, juce::uint32>> pixels;
};

void PrintTo (const PaintCase& c, std::ostream* os)  { *os << c.name; }

// Blends with JUCE's own rule, so a table can name the overlay instead of the result. For example,
// black at alpha 0x82 (130) over dimGrey turns each channel from 105 into about 51.
juce::uint32 over (juce::uint32 base, juce::uint32 overlay)
{
    return juce::Colour (base).overlaidWith (juce::Colour (overlay)).getARGB();
}

const juce::uint32 dimGrey = 0xff696969;

const std::vector<PaintCase>& paintCases()
{
    // Built once, so the returned reference stays valid and both the cell count and the loop use
    // the same list. The drag strip is probed at y 10 and 24, where the highlight must show, and
    // at y 30, where it must have ended.
    static const std::vector<PaintCase> cases {
        { "Plain", [] (Module&) {}, { { { 100, 100 }, dimGrey } } },
        { "BypassedAndSelected",
          [] (Module& m) { m.bypassed = true; m.selected = true; },
          { { { 100, 100 }, over (dimGrey, 0x82000000) }, { { 0, 100 }, 0xffffff00 }, { { 2, 100 }, 0xff808080 } } },
        { "FilesOver", [] (Module& m) { m.filesOver = true; }, { { { 100, 100 }, over (dimGrey, 0x33000000) } } },
        { "DragStripHighlighted",
          [] (Module& m) { m.mouseZone = 1; },
          { { { 100, 10 }, over (dimGrey, 0x32323232) }, { { 100, 24 }, over (dimGrey, 0x32323232) }, { { 100, 30 }, dimGrey } } },
    };

    return cases;
}

TEST_F (ModulePainting, OverlaysAndSkinBackgroundsGoIntoTheContactSheet)
{
    const auto red = idOf (0x51);
    // The skin items below refer to the picture by this same id. Its size of 40 by 30 decides
    // which pixels can be probed.
    insertResource (red, ZephResource::typeFileData, makePng (juce::Colours::red, 40, 30));

    struct SkinCase
    {
        const char* name;
        std::unique_ptr<SkinObj> skin;
        int backType;
        std::vector<std::pair<juce::Point<int>, juce::uint32>> pixels;
    };

    // SkinCase holds a unique_ptr and cannot be copied, so the cases are pushed one by one; an
    // initializer list would need copies.
    std::vector<SkinCase> skins;
    skins.push_back ({ "NoBackgroundSection", skinOf ({}), 2, { { { 100, 100 }, dimGrey } } });
    skins.push_back ({ "ColourBack", skinOf ({ { "back", 2, "ff102030", {}, {} } }), 2, { { { 100, 100 }, 0xff102030 } } });
    skins.push_back ({ "ImageBackNotStretched", skinOf ({ { "back", 1, {}, {}, red } }), 1, { { { 5, 5 }, 0xffff0000 } } });
    // The probed pixel is the last one of the first tile. It would be red for an untiled picture
    // as well, so the expected backType of 0 is what tells the mode apart from the case above.
    skins.push_back ({ "TiledModeIsRead", skinOf ({ { "back", 1, {}, "Tiled", red } }), 0, { { { 39, 29 }, 0xffff0000 } } });
    skins.push_back ({ "HiResOverridesBack",
                       skinOf ({ { "back", 1, {}, {}, red }, { "back hi-res", 2, "ff00ff00", {}, {} } }), 2, { { { 5, 5 }, 0xff00ff00 } } });

    const int cellW = 220, cellH = 380;
    const int count = (int) (paintCases().size() + skins.size());
    // One cell per case: 4 paint cases and 5 skins make 9 cells, 1980 pixels in all.
    juce::Image sheet (juce::Image::ARGB, cellW * count, cellH, true);
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colours::white);
    int column = 0;

    auto check = [] (const juce::Image& image, const std::vector<std::pair<juce::Point<int>, juce::uint32>>& pixels, const char* name)
    {
        for (auto& [p, argb] : pixels)
        {
            const auto got = image.getPixelAt (p.x, p.y).getARGB();
            // Each colour channel may differ by 2, which leaves room for rounding in the blend;
            // alpha is not compared. Failures here do not end the test, so the sheet is still
            // written and can be looked at.
            EXPECT_NEAR ((int) (got & 0xff), (int) (argb & 0xff), 2) << name << " at " << p.x << "," << p.y;
            EXPECT_NEAR ((int) ((got >> 8) & 0xff), (int) ((argb >> 8) & 0xff), 2) << name << " at " << p.x << "," << p.y;
            EXPECT_NEAR ((int) ((got >> 16) & 0xff), (int) ((argb >> 16) & 0xff), 2) << name << " at " << p.x << "," << p.y;
        }
    };

    auto place = [&] (const juce::Image& image, const char* name)
    {
        sheetGraphics.drawImageAt (image, column * cellW + 10, 0);
        sheetGraphics.setColour (juce::Colours::black);
        sheetGraphics.setFont (12.0f);
        sheetGraphics.drawText (name, column * cellW + 10, 362, cellW - 20, 16, juce::Justification::centredLeft);
        ++column;
    };

    for (const auto& c : paintCases())
    {
        // A new panel for each case keeps the flags of one case out of the next.
        TestModule module (&objects, 200);
        c.arrange (module);
        const auto image = snapshot (module);
        check (image, c.pixels, c.name);
        place (image, c.name);
    }

    for (auto& c : skins)
    {
        TestModule module (&objects, 200);
        module.OnLoadSkin (*c.skin);
        EXPECT_EQ (module.art.backType, c.backType) << c.name;
        const auto image = snapshot (module);
        check (image, c.pixels, c.name);
        place (image, c.name);
    }

    auto file = testArtefactsFolder().getChildFile ("module-overlays-and-skins.png");
    file.getParentDirectory().createDirectory();
    // A JUCE FileOutputStream appends to an existing file, so an old sheet has to go first or the
    // new picture would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

TEST_F (ModulePainting, EdgeItemsAreReadIntoTheArt)
{
    TestModule module (&objects, 200);
    auto skin = skinOf ({ { "left", 2, "ff112233", {}, {} }, { "right", 1, {}, "tiled", idOf (0x52) } });
    // A ValueTree is a reference to shared data, so properties set through this handle reach the
    // skin itself. skinOf has no fields for them.
    auto section = skin->sectionsTree.getChild (0);
    section.getChildWithName ("left").setProperty ("Opacity", "0.5", nullptr);
    section.getChildWithName ("left").setProperty ("Width", "7", nullptr);
    section.getChildWithName ("right").setProperty ("Overlaps", true, nullptr);

    module.OnLoadSkin (*skin);

    EXPECT_EQ (module.art.edgeType[0], 2);
    EXPECT_EQ (module.art.edgeColour[0], juce::Colour (0xff112233));
    EXPECT_FLOAT_EQ (module.art.edgeOpacity[0], 0.5f);
    EXPECT_EQ (module.art.edgeWidth[0], 7);
    EXPECT_FALSE (module.art.edgeOverlaps[0]);
    // No resource was inserted under the id 0x52. The lower-case "tiled" still gives 0, as "Tiled"
    // does for the background.
    EXPECT_EQ (module.art.edgeType[1], 0) << "a missing resource still takes its mode";
    EXPECT_TRUE (module.art.edgeOverlaps[1]);
    EXPECT_EQ (module.art.edgeWidth[1], 0);

    module.OnLoadSkin (*std::make_unique<SkinObj>());
    EXPECT_EQ (module.art.edgeType[0], 1) << "a skin without the items resets the art, then reads the missing items as images";
    EXPECT_EQ (module.art.edgeColour[0], juce::Colour (0xff555555));
    EXPECT_EQ (module.art.backType, 2);
}
}
