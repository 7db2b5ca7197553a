/*
 * Places two cables without jacks on the cable layer and checks that an area picks out the one it
 * crosses, first through the layer's search and then through the hide and show calls used around a
 * label editor. Hiding is judged by the cable's flag and by a painted pixel on its line. The hide
 * call must be matched by a second one with the same area to bring the cable back.
 */
#include "RackFixture.h"

#include "core/ZephrinCommonImpl.h"
#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrCableDrawer.h"

#include <gtest/gtest.h>

namespace
{
/** A rack whose cable layer holds one cable across (100..200, 100) and one far from it. */
class CablesUnderLabelEditor : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        layer = rack->cableMgr.get();
        ASSERT_NE (layer, nullptr);
        layer->setBounds (0, 0, 800, 600);
        over = addCable ({ 100.0f, 100.0f, 200.0f, 100.0f });
        away = addCable ({ 500.0f, 400.0f, 600.0f, 400.0f });
    }

    Cable* addCable (juce::Line<float> line)
    {
        auto* cable = layer->cables.add (std::make_unique<Cable> (&objects, layer, CableType::audio));
        cable->drawnPath.addLineSegment (line, 4.0f);
        return cable;
    }

    juce::Colour pixelAt (int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        {
            juce::Graphics g (image);
            layer->cableDrawer->paint (g);
        }
        return image.getPixelAt (x, y);
    }

    juce::Rectangle<int> editorOnScreen() const
    {
        // The area spans x 120 to 160 and y 90 to 110 on the layer, across the line at y = 100. It
        // is turned into screen coordinates for the hide call.
        return layer->localAreaToGlobal (juce::Rectangle<int> (120, 90, 40, 20));
    }

    CableMgr* layer = nullptr;
    Cable* over = nullptr;
    Cable* away = nullptr;
};
}

TEST_F (CablesUnderLabelEditor, OnlyCablesMeetingTheAreaAreFound)
{
    const auto found = layer->GetCablesInRect ({ 120, 90, 40, 20 });

    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0].get(), over);
    EXPECT_TRUE (layer->GetCablesInRect ({ 300, 250, 10, 10 }).isEmpty());
}

TEST_F (CablesUnderLabelEditor, AnOpenEditorHidesTheCablesOverItUntilItCloses)
{
    ZephrinCommonImpl common (&objects);
    const auto drawn = pixelAt (150, 100);
    ASSERT_GT (drawn.getAlpha(), 0) << "the cable must be drawn before it can be hidden";

    common.hideCablesOver (editorOnScreen(), true);

    EXPECT_TRUE (over->hidden);
    EXPECT_FALSE (away->hidden);
    EXPECT_EQ (pixelAt (150, 100).getAlpha(), 0) << "a hidden cable is not drawn";

    common.hideCablesOver (editorOnScreen(), false);

    EXPECT_FALSE (over->hidden);
    // The whole colour is compared, so the cable must return exactly as it was.
    EXPECT_EQ (pixelAt (150, 100), drawn);
}
