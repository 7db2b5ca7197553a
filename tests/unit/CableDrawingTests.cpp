#include "unit/RackFixture.h"

#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrCableDrawer.h"
#include "support/CaseName.h"
#include "widgets/ZephrinJack.h"

// Cables as the cable layer paints them: a contact sheet of the kinds and looks, and the opacity
// rules of the emphasis settings checked on pixels.

namespace
{
class CableDrawing : public RackTest
{
protected:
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

    void TearDown() override
    {
        cables->DeleteAll();
        jacks.clear();
        RackTest::TearDown();
    }

    ZephrinJack* jackAt (int type, int x, int y)
    {
        auto jack = std::make_unique<ZephrinJack> (module, type);
        jack->setBounds (x, y, 24, 24);
        module->addAndMakeVisible (*jack);
        jacks.push_back (std::move (jack));
        return jacks.back().get();
    }

    /** An output and an input of the kind, 200 px apart; the cable between them. */
    Cable* cableOfKind (int outputType, int x, int y, juce::Colour colour)
    {
        auto* out = jackAt (outputType, x, y);
        auto* in = jackAt (outputType - 1, x + 200, y);
        return cables->AddAndConnectCable (out->zephrinID, in->zephrinID, false, &colour);
    }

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

    for (int kind = 0; kind < 3; ++kind)
        drawn.add (cableOfKind (2 * kind + 1, 20 + kind * 270, 40, colours[kind]));

    for (auto* cable : drawn)
        ASSERT_NE (cable, nullptr);

    EXPECT_EQ (drawn[0]->kind, CableType::audio);
    EXPECT_EQ (drawn[1]->kind, CableType::midi);
    EXPECT_EQ (drawn[2]->kind, CableType::poly);

    juce::Image sheet (juce::Image::ARGB, 900, 5 * 260, true);
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colour (0xff505050));
    cables->transparencyLevel = 1.0f;

    struct Look
    {
        bool depth, shadows, shown;
    };

    const Look looks[] = { { true, true, true }, { false, true, true }, { true, false, true }, { false, false, true }, { true, true, false } };

    for (int row = 0; row < 5; ++row)
    {
        cables->localCableSettings.b3DCables = looks[row].depth;
        cables->localCableSettings.CableShadows = looks[row].shadows;
        cables->cablesShown = looks[row].shown;
        const auto image = paintLayer();
        sheetGraphics.drawImageAt (image.getClippedImage ({ 0, 0, 900, 260 }), 0, row * 260);

        for (auto* cable : drawn)
            EXPECT_EQ (alphaAtMiddle (image, *cable) > 0.9f, looks[row].shown) << "row " << row;
    }

    auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("cables.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

struct OpacityCase
{
    const char* description;
    bool jackEmphasis, moduleEmphasis, shown;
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
    cables->localCableSettings.b3DCables = false;
    cables->localCableSettings.CableShadows = false;
    cables->localCableSettings.TransButCurJack = c.jackEmphasis;
    cables->localCableSettings.TransButCurModule = c.moduleEmphasis;
    cables->localCableSettings.TransparencyLevel = c.setting;
    cables->transparencyLevel = c.level;
    cables->cablesShown = c.shown;
    cables->hoverJackId = c.hover && c.jackEmphasis ? cable->jack1Id : 0;
    cables->moduleUnderMouseId = c.hover && c.moduleEmphasis ? module->zephrinID : 0;

    EXPECT_NEAR (alphaAtMiddle (paintLayer(), *cable), c.expected, 0.02f);
}

INSTANTIATE_TEST_SUITE_P (Cases, CableOpacity, ::testing::Values (
    OpacityCase { "default settings draw every cable at 30 percent", true, false, true, 0.3f, 0.3f, false, 0.3f },
    OpacityCase { "the hovered jack's cable at full opacity", true, false, true, 0.3f, 0.3f, true, 1.0f },
    OpacityCase { "hidden cables are not drawn", true, false, false, 0.3f, 0.3f, false, 0.0f },
    OpacityCase { "hidden cables still show at the hovered jack", true, false, false, 0.3f, 0.3f, true, 1.0f },
    OpacityCase { "module emphasis shows the module's cables", false, true, false, 0.3f, 0.3f, true, 1.0f },
    OpacityCase { "a zero setting without emphasis hides every cable", false, false, true, 0.3f, 0.0f, false, 0.0f },
    OpacityCase { "without emphasis every cable at the level", false, false, true, 0.5f, 0.3f, false, 0.5f }), CaseName());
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
        cables->UpdateAntensity (c.intensity, true);
        const auto settings = cables->GetCableSettings();
        EXPECT_EQ (settings.bSignalAnimationOn, c.running) << c.intensity;
        EXPECT_EQ (settings.signalSpawnIntervalMs, c.intervalMs) << c.intensity;
        EXPECT_NEAR (settings.signalDotSpeed, c.speed, 1.0e-3f) << c.intensity;
        EXPECT_EQ (settings.Antensity, juce::jlimit (0.0, 1.0, (double) (float) c.intensity)) << c.intensity;
    }
}
} // namespace
