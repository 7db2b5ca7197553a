/*
 * Connects real cables between jacks on one test module, paints the cable drawer into an
 * off-screen image and reads the alpha half-way along a cable to decide whether it was drawn and
 * how strongly. The contact sheet runs three cables through a table of looks, checks those pixels
 * and saves the rows as one PNG. The opacity suite sets up a single cable per case and compares
 * its alpha with the expected level. The intensity test paints nothing: it feeds values to the
 * cable manager and reads the resulting settings back. Settings, hover ids and visibility have to
 * be in place before a paint, because the drawer is called directly and its result is read at
 * once.
 */
#include "unit/RackFixture.h"

#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrCableDrawer.h"
#include "routing/CableMgrSignalDrawer.h"
#include "support/CaseName.h"
#include "widgets/ZephrinJack.h"

// Cables as the cable layer paints them: a contact sheet of the kinds and looks, and the opacity
// rules of the emphasis settings checked on pixels.

namespace
{
// Borrows the cable manager from the rack and owns the jacks itself. The jacks sit on one shared
// module, so a hover on that module concerns the cables made here.
class CableDrawing : public RackTest
{
protected:
    // The base set-up comes first because the rack is used right after it. Random colours are
    // turned off, and the layer needs bounds because the test image takes its size from them.
    void SetUp() override
    {
        RackTest::SetUp();
        cables = rack->cableMgr.get();
        cables->randomCableColor = false;
        rack->setSize (900, 500);
        cables->setBounds (0, 0, 900, 500);
        cabinet = rack->Add (-1, false);
        module = new TestModule (&objects, 800);
        cabinet->Add (module, { 0, 0 }, true);
    }

    // Cables go while their jacks still exist, and the jacks go before the base tears down the
    // rack that holds their parent module.
    void TearDown() override
    {
        cables->DeleteAll();
        jacks.clear();
        RackTest::TearDown();
    }

    ZephrinJack* jackAt (int type, int x, int y, int size = 24)
    {
        auto jack = std::make_unique<ZephrinJack> (module, type);
        jack->setBounds (x, y, size, size);
        module->addAndMakeVisible (*jack);
        // The vector owns the jack, since a JUCE parent does not own its child components. The
        // returned pointer stays valid when the vector grows, as only the unique_ptr moves.
        jacks.push_back (std::move (jack));
        return jacks.back().get();
    }

    /** An output and an input of the kind, 200 px apart; the cable between them. */
    Cable* cableOfKind (int outputType, int x, int y, juce::Colour colour, int jackSize = 24)
    {
        auto* out = jackAt (outputType, x, y, jackSize);
        // The input's type number is one below the output's: type 3 at x = 280 gets an input of
        // type 2 at x = 480.
        auto* in = jackAt (outputType - 1, x + 200, y, jackSize);
        return cables->AddAndConnectCable (out->zephrinID, in->zephrinID, false, &colour);
    }

    // The image starts clear, so alpha in it comes from the cable drawer. Calling paint directly
    // bypasses a cached component image, so changed settings show without a repaint.
    juce::Image paintLayer()
    {
        juce::Image image (juce::Image::ARGB, cables->getWidth(), cables->getHeight(), true);
        juce::Graphics g (image);
        cables->cableDrawer->paint (g);
        return image;
    }

    /** The alpha at the lowest point of a cable's sag, away from its plugs. */
    static float alphaAtMiddle (const juce::Image& image, Cable& cable)
    {
        // Half the path's length is the lowest point when both ends are level, as with these
        // jacks. The path must match the one that was painted.
        const auto middle = cable.drawnPath.getPointAlongPath (cable.drawnPath.getLength() * 0.5f).roundToInt();
        return image.getPixelAt (middle.x, middle.y).getFloatAlpha();
    }

    CableMgr* cables = nullptr;
    Cabinet* cabinet = nullptr;
    Module* module = nullptr;
    std::vector<std::unique_ptr<ZephrinJack>> jacks;
};

TEST_F (CableDrawing, TheContactSheetShowsTheKindsWithAndWithoutDepthAndShadows)
{
    const juce::Colour colours[] = { juce::Colour (0xffffb300), juce::Colour (0xff3fa9f5), juce::Colour (0xff7ac943) };
    juce::Array<Cable*> drawn;

    // Types 1, 3 and 5 give the three kinds. The last pair starts at x = 540 and its 48 px input
    // ends at 788, inside the 900 px layer.
    for (int kind = 0; kind < 3; ++kind)
        drawn.add (cableOfKind (2 * kind + 1, 20 + kind * 260, 40, colours[kind], 48));

    for (auto* cable : drawn)
        ASSERT_NE (cable, nullptr);

    EXPECT_EQ (drawn[0]->kind, CableType::audio);
    EXPECT_EQ (drawn[1]->kind, CableType::midi);
    EXPECT_EQ (drawn[2]->kind, CableType::poly);

    // Three dots along each cable, on the signal layer.
    for (auto* cable : drawn)
        for (auto part : { 0.25f, 0.5f, 0.75f })
        {
            auto ant = std::make_unique<Cable::TAntOnALog>();
            // Distance and position are both set by hand, as no signal step runs here to derive
            // one from the other. A 240 px path gets dots at 60, 120 and 180.
            ant->distance = cable->pathLength * part;
            ant->position = Cable::pointAlongPath (cable->drawnPath, ant->distance);
            cable->ants.add (std::move (ant));
        }

    constexpr int rowHeight = 200;

    // One row of the sheet: the settings to apply and the caption. The emphasis flag hovers the
    // first cable's jack; hideMiddle hides the second cable.
    struct Look
    {
        const char* label;
        bool depth, shadows, shown;
        float level;
        bool emphasis, hideMiddle;
    };

    const Look looks[] = { { "3D and shadows", true, true, true, 1.0f, false, false },
                           { "flat with shadows", false, true, true, 1.0f, false, false },
                           { "3D without shadows", true, false, true, 1.0f, false, false },
                           { "flat without shadows", false, false, true, 1.0f, false, false },
                           { "cables hidden", true, true, false, 1.0f, false, false },
                           { "at 30 percent, the first jack hovered", true, true, true, 0.3f, true, false },
                           { "the middle cable under a label editor", true, true, true, 1.0f, false, true } };

    juce::Image sheet (juce::Image::ARGB, 900, (int) std::size (looks) * rowHeight, true);
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colour (0xff505050));

    for (int row = 0; row < (int) std::size (looks); ++row)
    {
        const auto& look = looks[row];
        // Each row sets the full group of switches again, so nothing carries over from the row
        // before. A hover id of 0 stands for no jack.
        cables->localCableSettings.b3DCables = look.depth;
        cables->localCableSettings.CableShadows = look.shadows;
        cables->cablesShown = look.shown;
        cables->transparencyLevel = look.level;
        cables->hoverJackId = look.emphasis ? drawn[0]->jack1Id : 0;
        drawn[1]->hidden = look.hideMiddle;

        for (auto* cable : drawn)
            cable->UpdatePath (false);

        auto image = paintLayer();
        {
            // The plugs the jacks draw, and the dots.
            juce::Graphics g (image);

            for (auto* cable : drawn)
                cable->paintPlugEnds (g, true, true, false);

            cables->signalDrawer->paint (g);
        }

        // The layer is 500 px high but the cables lie near its top, so 200 px of it are kept.
        // Seven rows make a sheet 1400 px high.
        sheetGraphics.drawImageAt (image.getClippedImage ({ 0, 0, 900, rowHeight }), 0, row * rowHeight);
        sheetGraphics.setColour (juce::Colours::white);
        sheetGraphics.drawText (look.label, 10, row * rowHeight + rowHeight - 24, 880, 20, juce::Justification::centredLeft);

        for (int i = 0; i < drawn.size(); ++i)
        {
            // A new paint is sampled instead of the sheet's image, because that one has a dot at
            // exactly the half-way point, which could make a hidden cable look drawn.
            const auto bodyAlpha = alphaAtMiddle (paintLayer(), *drawn[i]);
            const auto visible = look.shown && ! (look.hideMiddle && i == 1);
            // The limit of 0.25 lies below the 30 percent row, so dimmed cables still count as
            // visible there, while the check on 0.9 singles out the hovered one.
            EXPECT_EQ (bodyAlpha > 0.25f, visible) << look.label << ", cable " << i;

            if (look.emphasis)
                EXPECT_EQ (bodyAlpha > 0.9f, i == 0) << look.label << ", cable " << i;
            else if (visible)
                EXPECT_GT (bodyAlpha, 0.9f) << look.label << ", cable " << i;
        }
    }

    drawn[1]->hidden = false;
    auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("cables.png");
    file.getParentDirectory().createDirectory();
    // A JUCE file stream appends to an existing file, so an old sheet has to go first or the new
    // PNG would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

struct OpacityCase
{
    const char* description;
    bool jackEmphasis, moduleEmphasis, shown;
    // The level is what the manager currently applies; the setting is the stored preference. They
    // are separate because a zero setting can hide cables while the level is still 0.3.
    float level, setting;
    bool hover;
    float expected;
};

void PrintTo (const OpacityCase& c, std::ostream* os)  { *os << c.description; }

class CableOpacity : public CableDrawing,
                     public ::testing::WithParamInterface<OpacityCase>
{
};

TEST_P (CableOpacity, FollowsTheEmphasisRules)
{
    const auto& c = GetParam();
    auto* cable = cableOfKind (1, 40, 40, juce::Colours::white);
    ASSERT_NE (cable, nullptr);
    // Depth and shadows are off so that the sampled pixel holds the flat body's alpha alone.
    cables->localCableSettings.b3DCables = false;
    cables->localCableSettings.CableShadows = false;
    cables->localCableSettings.TransButCurJack = c.jackEmphasis;
    cables->localCableSettings.TransButCurModule = c.moduleEmphasis;
    cables->localCableSettings.TransparencyLevel = c.setting;
    cables->transparencyLevel = c.level;
    cables->cablesShown = c.shown;
    // Hovering sets an id just for the emphasis that is switched on, so a case with neither
    // emphasis leaves both ids at 0.
    cables->hoverJackId = c.hover && c.jackEmphasis ? cable->jack1Id : 0;
    cables->moduleUnderMouseId = c.hover && c.moduleEmphasis ? module->zephrinID : 0;

    // The tolerance covers rounding to 8-bit alpha: 0.3 becomes 76 or 77 of 255, about 0.298 or
    // 0.302.
    EXPECT_NEAR (alphaAtMiddle (paintLayer(), *cable), c.expected, 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Cases, CableOpacity, ::testing::Values (
    OpacityCase { "default settings draw every cable at 30 percent", true, false, true, 0.3f, 0.3f, false, 0.3f },
    OpacityCase { "the hovered jack's cable at full opacity", true, false, true, 0.3f, 0.3f, true, 1.0f },
    OpacityCase { "hidden cables are not drawn", true, false, false, 0.3f, 0.3f, false, 0.0f },
    OpacityCase { "hidden cables still show at the hovered jack", true, false, false, 0.3f, 0.3f, true, 1.0f },
    OpacityCase { "module emphasis shows the module's cables", false, true, false, 0.3f, 0.3f, true, 1.0f },
    OpacityCase { "a zero setting without emphasis hides every cable", false, false, true, 0.3f, 0.0f, false, 0.0f },
    OpacityCase { "without emphasis every cable at the level", false, false, true, 0.5f, 0.3f, false, 0.5f },
    OpacityCase { "a zero setting keeps the cables of the module under the mouse", false, true, true, 0.3f, 0.0f, true, 1.0f },
    OpacityCase { "a zero setting hides the cables of other modules", false, true, true, 0.3f, 0.0f, false, 0.0f },
    OpacityCase { "module emphasis draws the others at the level", false, true, true, 0.3f, 0.3f, false, 0.3f },
    OpacityCase { "the jack emphasis ignores a zero setting", true, false, true, 0.3f, 0.0f, false, 0.3f }), CaseName());
} // namespace

namespace
{
TEST_F (CableDrawing, IntensitySetsTheDotIntervalAndSpeed)
{
    struct Case
    {
        double intensity;
        bool running;
        int intervalMs;
        float speed;
    };

    // Below 0.01 the dots stop and keep the last interval and speed.
    for (const auto c : { Case { 1.0, true, 489, 244.0f }, Case { 7.0, true, 489, 244.0f }, Case { 0.5, true, 1290, 152.0f },
                          Case { 0.005, false, 1290, 152.0f } })
    {
        // The order of the cases matters: 0.005 expects the 1290 ms and 152 px left by the 0.5
        // before it. The value 7.0 acts like 1.0.
        cables->UpdateAntensity (c.intensity, true);
        const auto settings = cables->GetCableSettings();
        EXPECT_EQ (settings.bSignalAnimationOn, c.running) << c.intensity;
        EXPECT_EQ (settings.signalSpawnIntervalMs, c.intervalMs) << c.intensity;
        EXPECT_NEAR (settings.signalDotSpeed, c.speed, 1.0e-3f) << c.intensity;
        // The expected value passes through float so that the exact comparison holds: 0.005
        // changes slightly on the way, 0.5 does not.
        EXPECT_EQ (settings.Antensity, juce::jlimit (0.0, 1.0, (double) (float) c.intensity)) << c.intensity;
    }
}
} // namespace
