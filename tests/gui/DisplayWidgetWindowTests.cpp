/*
 * Checks how the bar and needle meters move, repaint and paint, and draws display widgets in
 * several states onto one PNG sheet. The meter tests share a fixture that owns a real X window: a
 * test hands its meter to show(), sets a value, then runs the ticks itself and compares the level
 * and the last repainted area with worked-out numbers. The sheet test opens no window; it paints
 * each widget straight into a cell of an image. It compares no pixels, so how the widgets look has
 * to be judged by eye from the written file.
 */
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ZephrinAnalogVUMeter.h"
#include "widgets/ZephrinDigitalCounter.h"
#include "widgets/ZephrinEllipse.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinLine.h"
#include "widgets/ZephrinRectangle.h"
#include "widgets/ZephrinVUMeter.h"

#include <gtest/gtest.h>

#include <limits>

#include <X11/Xlib.h>

using namespace display_test;

namespace
{
/** Meters in a window on the screen, so that they are showing; their ticks are run by hand. */
class MeterWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a window manager some window hints name missing atoms; Xlib's default handler
        // would make that fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        window.setBounds (100, 100, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        // A failure here skips the test body, but TearDown still runs, so TearDown must cope with
        // a window that never showed.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing(); }));
    }

    void TearDown() override
    {
        // This only detaches children and deletes none: the meters are locals of the test bodies,
        // which own them.
        window.removeAllChildren();
        window.removeFromDesktop();
    }

    // Puts a meter in the window with its own timer stopped, so that its level moves only on the
    // ticks a test calls and the count of ticks is exact. The meter stays the caller's.
    template <typename Meter>
    void show (Meter& meter, juce::Rectangle<int> bounds)
    {
        meter.stopTimer();
        meter.setBounds (bounds);
        window.addAndMakeVisible (meter);
    }

    // Declared before the window, so that JUCE is running before the component is made and until
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
}

TEST_F (MeterWindow, BarMeterRisesAtOnceFallsOverThreeTicksAndRepaintsOnlyTheStrip)
{
    // One move of the bar from a settled level to another. levels and strips run in parallel, with
    // one entry for each tick after the new value is set.
    struct Case
    {
        const char* name;
        bool reversed;
        float from, to;
        std::vector<float> levels;
        // Each strip spans the rows between the old and new edge plus one row at the upper level's
        // end. From 0.25 to 0.75 of 64 rows the edge goes from row 48 to 16, so the strip starts
        // at 15 and is 33 high. Reversed, the edge goes from 16 to 48, and the strip starts at 16
        // with the extra row at the bottom.
        std::vector<juce::Rectangle<int>> strips;
    };

    // 64 pixels high, 20 wide; levels exact in binary so that rows are exact.
    const Case cases[] = {
        { "a rise is drawn on the next tick", false, 0.25f, 0.75f, { 0.75f }, { { 0, 15, 20, 33 } } },
        { "a fall ramps over three ticks", false, 0.75f, 0.375f, { 0.625f, 0.5f, 0.375f },
          { { 0, 15, 20, 9 }, { 0, 23, 20, 9 }, { 0, 31, 20, 9 } } },
        { "reversed, a rise grows downward", true, 0.25f, 0.75f, { 0.75f }, { { 0, 16, 20, 33 } } },
        { "reversed, a fall shrinks upward", true, 0.75f, 0.375f, { 0.625f, 0.5f, 0.375f },
          { { 0, 40, 20, 9 }, { 0, 32, 20, 9 }, { 0, 24, 20, 9 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZephrinVUMeter meter (nullptr);
        show (meter, { 0, 0, 20, 64 });
        meter.signalReversed = c.reversed;
        // The start level is reached through ticks instead of by writing level, so the state
        // behind smoothing and repainting moves with it. The assertion below stops a case that did
        // not settle, since its strips would mean nothing.
        meter.SetComponentValue (c.from, true, false);
        meter.timerCallback();
        meter.timerCallback();
        ASSERT_EQ (meter.level, c.from);

        meter.SetComponentValue (c.to, true, false);

        // A rise has one entry because it lands at once. The fall from 0.75 to 0.375 is split into
        // three equal steps of 0.125.
        for (size_t i = 0; i < c.levels.size(); ++i)
        {
            meter.timerCallback();
            EXPECT_EQ (meter.level, c.levels[i]) << "tick " << i;
            EXPECT_EQ (meter.lastRepaintArea, c.strips[i]) << "tick " << i;
        }

        // One tick beyond the target must clear the repaint area, not leave the last strip in it.
        meter.timerCallback();
        EXPECT_TRUE (meter.lastRepaintArea.isEmpty()) << "settled";
        window.removeChildComponent (&meter);
    }
}

TEST_F (MeterWindow, BarMeterFollowsThePartsLevelsAndIgnoresWhatIsNotALevel)
{
    ZephrinVUMeter meter (nullptr);
    show (meter, { 0, 0, 20, 100 });

    meter.SetComponentValue (0.8, true, false);
    meter.timerCallback();
    meter.SetComponentValue (0.2, true, false);

    // The fall of 0.6 is shared over three ticks, 0.2 each. These values are not exact in binary,
    // hence the tolerance.
    for (const auto expected : { 0.6f, 0.4f, 0.2f })
    {
        meter.timerCallback();
        EXPECT_NEAR (meter.level, expected, 1.0e-6f);
    }

    meter.SetComponentValue (0.5, true, false);
    meter.timerCallback();
    // On 100 rows, 0.5 and 0.504 both fall on row 50 once fractions are dropped, so nothing needs
    // repainting. The new level must still be recorded as the painted one.
    meter.SetComponentValue (0.504, true, false);
    meter.timerCallback();
    EXPECT_TRUE (meter.lastRepaintArea.isEmpty()) << "no pixel row moved";
    EXPECT_FLOAT_EQ (meter.lastPaintedLevel, 0.504f);

    // The order matters: NaN and the infinities must leave the target at the 0.504 set above, so
    // they come before the huge finite values, which replace it. Those do count as levels, but are
    // limited to maxLevel on either side.
    const std::pair<double, float> extremes[] = { { notANumber, 0.504f }, { infinity, 0.504f }, { -infinity, 0.504f },
                                                   { 1.0e300, (float) MeterLevel::maxLevel }, { -1.0e300, -(float) MeterLevel::maxLevel } };

    for (const auto& [given, target] : extremes)
    {
        meter.SetComponentValue (given, true, false);
        EXPECT_EQ (meter.smoothing.target, target) << given;

        // Three ticks complete even a fall, so the painting below happens at the extreme level
        // itself.
        for (int i = 0; i < 3; ++i)
            meter.timerCallback();

        // The picture is not examined; the call exercises painting at levels far outside 0 to 1.
        paintOf (meter);
    }

    meter.SetComponentValue (0.3, false, false);
    EXPECT_NE (meter.smoothing.target, 0.3f) << "no update, no change";
}

TEST_F (MeterWindow, BarMeterPaintsTheSignalClippedToTheLevel)
{
    ZephrinVUMeter meter (nullptr);
    show (meter, { 0, 0, 20, 100 });
    giveColour (meter.baseImage, juce::Colours::black);
    giveColour (meter.signalImage, juce::Colours::lime);

    // litTop and litBottom are the first and last lit rows, both included. The pair -1, -1 matches
    // no row from 0 to 99, which stands for a bar that is wholly dark.
    struct Case { float level; bool reversed; int litTop, litBottom; };
    const Case cases[] = { { 0.5f, false, 50, 99 }, { 0.5f, true, 0, 49 }, { 1.5f, false, 0, 99 }, { -0.5f, false, -1, -1 } };

    for (const auto& c : cases)
    {
        // Written directly, past the smoothing, so that painting is tested apart from ticks. Level
        // 0.5 lights rows 50 to 99, or 0 to 49 when reversed; 1.5 fills the bar and goes no
        // further.
        meter.level = c.level;
        meter.signalReversed = c.reversed;
        const auto image = paintOf (meter);

        for (int y = 0; y < 100; ++y)
        {
            const bool lit = y >= c.litTop && y <= c.litBottom;
            ASSERT_TRUE (near (image.getPixelAt (10, y), lit ? juce::Colours::lime : juce::Colours::black))
                << c.level << (c.reversed ? " reversed" : "") << " row " << y;
        }
    }
}

TEST_F (MeterWindow, NeedleSwingsInTwoTicksBothWaysAndRepaintsItsBoxes)
{
    ZephrinAnalogVUMeter meter (nullptr);
    show (meter, { 0, 0, 100, 50 });
    meter.SetAnglesFromDegrees (-45, 45);
    meter.recalculateNeedle (true);
    // The tips fit a needle 50 long turning about (50, 60), below the meter's bottom edge, with
    // fractions dropped. At -45 degrees it reaches 50 * 0.707 = 35.36 to the left and up, giving
    // (14.64, 24.64) and so (14, 24).
    EXPECT_EQ (meter.needleTip, juce::Point<float> (14.0f, 24.0f));

    meter.SetComponentValue (1.0, true, false);
    meter.recalculateNeedle (false);
    EXPECT_EQ (meter.level, 0.5f);
    EXPECT_EQ (meter.needleTip, juce::Point<float> (50.0f, 10.0f)) << "half-way points straight up, length h";
    // The box runs from the tip to the centre line with 2 pixels to spare: x from 14 - 2 to 50 +
    // 2, y from 24 - 2 down to the meter's bottom at 50.
    EXPECT_EQ (meter.lastRepaintArea, juce::Rectangle<int> (12, 22, 40, 28)) << "the old box; the upright needle's has no width";

    meter.recalculateNeedle (false);
    EXPECT_EQ (meter.level, 1.0f);
    EXPECT_EQ (meter.needleTip, juce::Point<float> (85.0f, 24.0f));
    // Now only the new needle's box counts, as the upright one adds nothing: x from 50 - 2 to 85 +
    // 2, y from 22 to 50.
    EXPECT_EQ (meter.lastRepaintArea, juce::Rectangle<int> (48, 22, 39, 28));

    meter.recalculateNeedle (false);
    EXPECT_TRUE (meter.lastRepaintArea.isEmpty());

    meter.SetComponentValue (0.0, true, false);
    meter.recalculateNeedle (false);
    EXPECT_EQ (meter.level, 0.5f);
    meter.recalculateNeedle (false);
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_EQ (meter.needleTip, juce::Point<float> (14.0f, 24.0f));

    // A level above 1 is not held at the end angle: 1.2 gives -45 + 1.2 * 90 = 63 degrees, which
    // puts the tip near x = 94.
    meter.SetComponentValue (1.2, true, false);
    meter.recalculateNeedle (false);
    meter.recalculateNeedle (false);
    EXPECT_GT (meter.needleTip.x, 85.0f) << "past the end angle";

    meter.SetComponentValue (1.0e300, true, false);
    meter.recalculateNeedle (false);
    meter.recalculateNeedle (false);
    paintOf (meter);
}

//==============================================================================
TEST (DisplayWidgetSheet, EveryWidgetInItsStates)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto* lnf = ZephrinLookAndFeel::Init();
    const int cell = 110;
    // Eight columns by three rows, 24 cells in all; the count at the end of the test relies on
    // this.
    juce::Image sheet (juce::Image::ARGB, cell * 8, cell * 3, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xffd8d4cc));
    int slot = 0;

    // Paints a component into the next free cell and writes a caption under it. Cells fill row by
    // row: slot 10 lands in column 2 of row 1, at (220, 110). Painting happens at once, so the
    // caller may change or destroy the component afterwards.
    const auto place = [&] (juce::Component& c, const juce::String& caption)
    {
        const auto x = (slot % 8) * cell, y = (slot / 8) * cell;
        ++slot;
        {
            // The saved state is restored at the closing brace, so the caption below is placed in
            // sheet coordinates and not cut by the widget's clip region.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x + 5, y + 5);
            // At most 100 by 85 pixels are drawn, ending at row 90 of the cell, so a large widget
            // cannot run into the caption at row 92.
            g.reduceClipRegion (0, 0, juce::jmin (cell - 10, c.getWidth()), juce::jmin (cell - 25, c.getHeight()));
            c.paintEntireComponent (g, true);
        }
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (lnf->getTypefaceForFont (juce::Font (11.0f))).withHeight (11.0f));
        g.drawText (caption, x, y + cell - 18, cell, 14, juce::Justification::centred);
    };

    const auto makeLabel = [] (const juce::String& text, const juce::String& face, bool bold)
    {
        auto label = std::make_unique<ZephrinLabel> (nullptr);
        label->setSize (100, 40);
        label->setColour (juce::Label::textColourId, juce::Colours::black);
        label->SetZeFont (face, 15, bold, false);
        label->SetZeText (text, true);
        return label;
    };

    // The last entry names a font that should not exist, to show what the label falls back to.
    for (const auto& [text, face, bold, caption] : { std::tuple { "Cutoff", "Arial", false, "label Arial" },
                                                     std::tuple { "Resonance", "trebuchet ms", false, "Trebuchet MS" },
                                                     std::tuple { "HEAVY", "Arial Black", true, "Arial Black" },
                                                     std::tuple { "Unknown", "No Such Face", false, "unknown face" } })
    {
        auto label = makeLabel (text, face, bold);
        label->setLookAndFeel (lnf);
        place (*label, caption);
        // The look-and-feel is deleted at the end of the test, and no component may still be using
        // it then.
        label->setLookAndFeel (nullptr);
    }

    {
        auto number = makeLabel ("42", "Arial", false);
        number->setLookAndFeel (lnf);
        number->setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020));
        number->setColour (juce::Label::textColourId, juce::Colour (0xff30ff60));
        number->SetBorderPixels (3);
        number->setColour (juce::Label::outlineColourId, juce::Colours::orange);
        number->SetJustificationOrdinal (7);
        place (*number, "number editor");

        auto wrapped = makeLabel ("a long text that wraps over lines", "Arial", false);
        wrapped->SetZeMultiline (true);
        wrapped->SetHorizScale (0.8);
        wrapped->setLookAndFeel (lnf);
        place (*wrapped, "multi-line 0.8");
        wrapped->setLookAndFeel (nullptr);
        number->setLookAndFeel (nullptr);
    }

    for (const auto& [level, reversed, caption] : { std::tuple { 0.0f, false, "bar 0" }, std::tuple { 0.5f, false, "bar 0.5" },
                                                    std::tuple { 1.0f, false, "bar 1" }, std::tuple { 0.5f, true, "bar 0.5 reversed" } })
    {
        ZephrinVUMeter meter (nullptr);
        meter.stopTimer();
        meter.setSize (24, 80);
        giveColour (meter.baseImage, juce::Colour (0xff303030));
        giveColour (meter.signalImage, juce::Colour (0xff40e040));
        // Set directly, so the picture shows exactly this level without any ticks.
        meter.level = level;
        meter.signalReversed = reversed;
        place (meter, caption);
    }

    for (const auto& [level, caption] : { std::pair { 0.0f, "needle 0" }, std::pair { 0.5f, "needle 0.5" }, std::pair { 1.0f, "needle 1" } })
    {
        ZephrinAnalogVUMeter meter (nullptr);
        meter.stopTimer();
        meter.setSize (100, 60);
        giveColour (meter.backgroundImage, juce::Colour (0xfff0e8c8));
        meter.SetAnglesFromDegrees (-45, 45);
        meter.needleColour = 0xffc01010;
        meter.needleThickness = 2;
        // Jumping skips the two-step swing, so a single recalculation puts the needle at the level
        // to be drawn.
        meter.smoothing.jumpTo (level);
        meter.recalculateNeedle (true);
        place (meter, caption);
    }

    for (const auto& [value, levels, caption] : { std::tuple { 0.0, 0, "LED off" }, std::tuple { 0.25, 0, "LED 0.25 fade" },
                                                  std::tuple { 1.0, 0, "LED on" }, std::tuple { 0.3, 3, "LED led_1" },
                                                  std::tuple { 0.7, 3, "LED led_3" } })
    {
        ZephrinLED led (nullptr);
        led.setSize (40, 40);
        giveColour (led.offImage, juce::Colour (0xff401010), 40, 40);
        giveColour (led.onImage, juce::Colour (0xffff3030), 40, 40);

        // With levels at 0 the LED has only its off and on pictures. With 3, the added pictures
        // are coloured a quarter, half and three quarters of the way from off to on, so the sheet
        // shows which one was picked.
        for (int k = 0; k < levels; ++k)
        {
            led.levelImages.push_back (std::make_unique<StateImage> (&led, juce::String()));
            giveColour (*led.levelImages.back(), juce::Colour (0xff401010).interpolatedWith (juce::Colour (0xffff3030), (float) (k + 1) / 4.0f), 40, 40);
        }

        led.SetComponentValue (value, true, false);
        place (led, caption);
    }

    // Makes a counter whose pictures are drawn here instead of loaded, each digit and bar in a 20
    // by 30 cell.
    const auto counterWith = [] (int digits)
    {
        auto counter = std::make_unique<ZephrinDigitalCounter> (nullptr, digits);
        counter->setSize (100, 40);
        giveColour (counter->backImage, juce::Colour (0xff101010), 100, 40);
        giveColour (counter->offDigitImage, juce::Colour (0xff302020), 20, 30);

        for (int d = 0; d < 10; ++d)
        {
            juce::Image digit (juce::Image::ARGB, 20, 30, true);
            juce::Graphics dg (digit);
            dg.fillAll (juce::Colour (0xff302020));
            dg.setColour (juce::Colour (0xffff4020));
            dg.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 26.0f, juce::Font::bold));
            dg.drawText (juce::String (d), 0, 0, 20, 30, juce::Justification::centred);
            givePicture (*counter->digitImages[(size_t) d], digit);
        }

        // The bars in index order: top, upper left, upper right, middle, lower left, lower right,
        // bottom. The masks given to SetBarState below are written against this order.
        const juce::Rectangle<int> bars[7] { { 4, 1, 12, 3 }, { 2, 3, 3, 11 }, { 15, 3, 3, 11 }, { 4, 13, 12, 3 },
                                             { 2, 16, 3, 11 }, { 15, 16, 3, 11 }, { 4, 26, 12, 3 } };

        for (int s = 0; s < 7; ++s)
        {
            // The image starts transparent and only the bar is filled, so several bars can be laid
            // over one digit cell without hiding each other.
            juce::Image bar (juce::Image::ARGB, 20, 30, true);
            juce::Graphics bg (bar);
            bg.setColour (juce::Colour (0xffff4020));
            bg.fillRect (bars[s]);
            givePicture (*counter->segmentImages[(size_t) s], bar);
        }

        return counter;
    };

    {
        auto counter = counterWith (4);
        counter->SetComponentValue (7.0, true, false);
        place (*counter, "counter 7");
        // The same counter can be reused, since the cell placed before already holds its finished
        // picture.
        counter->SetComponentValue (-5.0, true, false);
        place (*counter, "counter -5");
        // Taking bit s as bar s of the table, the masks form 8, A, L and E for positions 3 down to
        // 0. The A, for one, is bars 0 to 5, everything but the bottom.
        counter->SetBarState (3, 0x7f);
        counter->SetBarState (2, 1 | 2 | 4 | 8 | 16 | 32);
        counter->SetBarState (1, 2 | 16 | 64);
        counter->SetBarState (0, 1 | 2 | 8 | 16 | 64);
        counter->SetJustificationOrdinal (9);
        place (*counter, "segments right");
    }

    {
        // The lines take their end points in their parent's coordinates, so both share a panel,
        // and the panel is what gets placed.
        juce::Component panel;
        panel.setSize (100, 80);
        ZephrinLine plain (nullptr), arrow (nullptr);
        panel.addAndMakeVisible (plain);
        panel.addAndMakeVisible (arrow);
        plain.lineColour = 0xff2040a0;
        plain.thickness = 3.0f;
        plain.startX = 10;
        plain.startY = 10;
        plain.endX = 90;
        plain.endY = 60;
        // Must follow the end points and thickness, as the line's bounds are worked out from its
        // fields here and not when they are assigned.
        plain.UpdateSizeAndPosition();
        arrow.lineColour = 0xffa02040;
        arrow.thickness = 2.0f;
        arrow.hasArrow = true;
        arrow.arrowWidth = 10.0f;
        arrow.arrowLength = 8.0f;
        arrow.startX = 10;
        arrow.startY = 70;
        arrow.endX = 90;
        arrow.endY = 70;
        arrow.UpdateSizeAndPosition();
        place (panel, "lines");

        ZephrinRectangle rect (nullptr);
        rect.setSize (90, 60);
        rect.borderSize = 3;
        rect.cornerSize = 8;
        place (rect, "rectangle");

        ZephrinEllipse ellipse (nullptr);
        ellipse.setSize (90, 60);
        ellipse.fillColour = 0xff60a0e0;
        ellipse.borderSize = 2;
        place (ellipse, "ellipse");
    }

    const auto file = testArtefactsFolder().getChildFile ("display-widgets.png");
    // FileOutputStream appends to an existing file, so an old sheet left in place would keep its
    // bytes ahead of the new ones.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    // Guards the layout: a 25th widget would be drawn below the image's last row and silently be
    // missing from the sheet.
    EXPECT_EQ (slot, 24);

    // The shared objects go while gui still keeps JUCE running, and after the widgets that used
    // them have left their scopes.
    ZephrinLookAndFeel::deleteInstance();
    delete SVNCache::svnc;
}
