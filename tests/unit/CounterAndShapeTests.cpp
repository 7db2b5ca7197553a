/*
 * Checks a digit counter, a line, a rectangle and an ellipse by setting their public fields or
 * calling their methods, then reading back state, computed bounds or painted pixels. Number,
 * bar-state and layout tests compare stored or calculated values, while the paint tests render a
 * component through `paintOf` and sample pixels whose positions follow from the same geometry.
 * Tables of cases share one loop, and `SCOPED_TRACE` names the failing row. Components need JUCE
 * running, so a test that builds one holds a `ScopedJuceInitialiser_GUI`, either through the
 * fixture or as its first local.
 */
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ZephrinDigitalCounter.h"
#include "widgets/ZephrinEllipse.h"
#include "widgets/ZephrinLine.h"
#include "widgets/ZephrinRectangle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace display_test;

namespace
{
class CounterTest : public ::testing::Test
{
protected:
    /** What each cell shows from left to right: "." unlit, "-" minus, else the digit. */
    static std::string cells (const ZephrinDigitalCounter& counter)
    {
        std::string shown;

        // Position 0 is the rightmost cell, so counting down yields the text in reading order.
        for (int p = counter.digitCount - 1; p >= 0; --p)
        {
            const auto content = counter.numberCellContent (p);
            // -2 and -1 are markers, and only 0 to 9 may reach the digit arithmetic. For -5 on
            // four cells the contents are -2, -2, -1, 5, giving "..-5".
            shown += content == -2 ? '.' : (content == -1 ? '-' : char ('0' + content));
        }

        return shown;
    }

    // As a fixture member this outlives the counters, which are locals of the test bodies.
    juce::ScopedJuceInitialiser_GUI gui;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
}

//==============================================================================
TEST_F (CounterTest, NumbersAreClampedAndDrawnWithUnlitLeadingCells)
{
    struct Case
    {
        const char* name;
        int digits;
        double value;
        const char* shown;
    };

    // With n cells the top is n nines and the bottom is a minus with n - 1 nines, so three cells
    // hold -99 to 999. One cell therefore has 0 as its bottom. The digit count itself is kept
    // within 1 to 9; nine nines still fit a 32-bit int, ten would not.
    const Case cases[] = {
        { "above the top",                     3, 1500.0, "999" },
        { "below the bottom",                  3, -150.0, "-99" },
        { "one digit",                         3, 7.0, "..7" },
        { "zero",                              3, 0.0, "..0" },
        { "a negative on four cells",          4, -5.0, "..-5" },
        { "one cell has no room for a minus",  1, -5.0, "0" },
        { "fractions are truncated",           3, -7.9, ".-7" },
        { "a huge value",                      4, 1.0e300, "9999" },
        { "a huge negative value",             4, -1.0e300, "-999" },
        { "infinity",                          2, infinity, "99" },
        { "zero digits are one",               0, 42.0, "9" },
        { "negative digit counts are one",     -3, 4.0, "4" },
        { "more than nine digits are nine",    12, 2147483647.0, "999999999" },
        { "nine digits at the bottom",         9, -1.0e12, "-99999999" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZephrinDigitalCounter counter (nullptr, c.digits);
        counter.SetComponentValue (c.value, true, false);
        EXPECT_EQ (cells (counter), c.shown);
        EXPECT_TRUE (counter.numberMode);
    }

    ZephrinDigitalCounter counter (nullptr, 3);
    counter.SetComponentValue (12.0, true, false);
    // The 12 stored beforehand makes an ignored NaN distinguishable from one converted to 0.
    counter.SetComponentValue (notANumber, true, false);
    EXPECT_EQ (counter.value, 12) << "NaN is ignored";
    // The second argument decides whether the value is taken at all; with false the 30 is dropped.
    counter.SetComponentValue (30.0, false, false);
    EXPECT_EQ (counter.value, 12) << "no update, no change";
}

TEST_F (CounterTest, SegmentsAreSetPerCellAndKeptAcrossModes)
{
    ZephrinDigitalCounter counter (nullptr, 4);

    counter.SetBarState (0, 0x7f);
    // An index past the end lands on the last cell, so 9 becomes 3, the leftmost of four.
    counter.SetBarState (9, 1);
    EXPECT_FALSE (counter.numberMode);
    EXPECT_EQ (counter.barStates, (std::vector<int> { 0x7f, 0, 0, 1 })) << "index 0 is the rightmost cell";

    // A negative index is ignored when setting, whereas `ClearBarState` below treats -1 as every
    // cell.
    counter.SetBarState (-1, 8);
    EXPECT_EQ (counter.barStates, (std::vector<int> { 0x7f, 0, 0, 1 }));

    counter.ClearBarState (9);
    EXPECT_EQ (counter.barStates, (std::vector<int> { 0x7f, 0, 0, 0 }));

    // Showing a number leaves the bar states untouched. The next `SetBarState` switches back to
    // segments, and cell 0 still has its 0x7f.
    counter.SetComponentValue (5.0, true, false);
    EXPECT_TRUE (counter.numberMode);
    counter.SetBarState (1, 2);
    EXPECT_EQ (counter.barStates, (std::vector<int> { 0x7f, 2, 0, 0 })) << "the old bits come back";

    counter.ClearBarState (-1);
    EXPECT_EQ (counter.barStates, (std::vector<int> { 0, 0, 0, 0 }));
}

TEST_F (CounterTest, CellsArePlacedByTheJustificationAndNeverWiderThanTheUnlitPicture)
{
    struct Case
    {
        const char* name;
        // Ordinals 14 and 13 also fix the horizontal side: their expected x values, 2 and 58,
        // match the left and right rows.
        int ordinal;
        int width, height;
        // Bounds of the leftmost cell. `cellBounds` runs left to right, the reverse of the bar
        // state index.
        juce::Rectangle<int> first;
    };

    // 4 cells; unlit picture 10 x 20, background picture 40 high: cells are half the widget's height.
    const Case cases[] = {
        { "centred",                     7, 100, 40, { 30, 10, 10, 20 } },
        { "right ends 2 pixels in",      1, 100, 40, { 58, 10, 10, 20 } },
        { "left starts 2 pixels in",     0, 100, 40, { 2, 10, 10, 20 } },
        { "bottom ends 1 pixel up",      14, 100, 40, { 2, 19, 10, 20 } },
        { "top starts 1 pixel down",     13, 100, 40, { 58, 1, 10, 20 } },
        { "narrow widgets shrink cells", 7, 24, 40, { 2, 10, 5, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZephrinDigitalCounter counter (nullptr, 4);
        // The two picture heights set the scale: 40 * 20 / 40 gives cells 20 high. Width stays at
        // the picture's 10 unless space runs out: a 24 pixel widget less 2 at each side leaves 20,
        // or 5 per cell, while the height stays 20.
        giveColour (counter.offDigitImage, juce::Colours::darkgrey, 10, 20);
        giveColour (counter.backImage, juce::Colours::black, 50, 40);
        counter.setSize (c.width, c.height);
        counter.SetJustificationOrdinal (c.ordinal);

        const auto laid = counter.cellBounds();
        ASSERT_EQ (laid.size(), 4u);
        EXPECT_EQ (laid[0], c.first);
        EXPECT_EQ (laid[3].getX(), c.first.getX() + 3 * c.first.getWidth());
    }

    ZephrinDigitalCounter bare (nullptr, 4);
    bare.setSize (100, 40);
    EXPECT_TRUE (bare.cellBounds().empty()) << "no unlit picture, no cells";
}

TEST_F (CounterTest, PaintedCellsShowDigitsMinusAndSegments)
{
    ZephrinDigitalCounter counter (nullptr, 3);
    // Three 20 pixel cells plus 2 at each side make exactly 64, so left, centred and right
    // alignment all start at x = 2.
    counter.setSize (64, 20);
    giveColour (counter.offDigitImage, juce::Colours::darkgrey, 20, 20);

    // Each digit gets its own red level, 20 * d + 30, so a pixel identifies the digit: 7 gives
    // 170.
    for (int d = 0; d < 10; ++d)
        giveColour (*counter.digitImages[(size_t) d], juce::Colour::fromRGB ((juce::uint8) (20 * d + 30), 200, 0), 20, 20);

    giveColour (*counter.segmentImages[ZephrinDigitalCounter::middleSegment], juce::Colours::red, 20, 20);

    // Repaints on each call, so it sees the counter's current state. `k` counts from the left and
    // samples the cell's centre, at x = 12, 32 or 52.
    const auto colourOfCell = [&counter] (int k)
    {
        return paintOf (counter).getPixelAt (2 + 20 * k + 10, 10);
    };

    counter.SetComponentValue (-7.0, true, false);
    EXPECT_TRUE (near (colourOfCell (0), juce::Colours::darkgrey));
    EXPECT_TRUE (near (colourOfCell (1), juce::Colours::red)) << "the minus is the middle segment";
    EXPECT_TRUE (near (colourOfCell (2), juce::Colour::fromRGB (170, 200, 0)));

    // Bar index 2 is the leftmost of three cells, hence `k` 0. Cells without bits fall back to the
    // unlit picture.
    counter.SetBarState (2, 1 << ZephrinDigitalCounter::middleSegment);
    EXPECT_TRUE (near (colourOfCell (0), juce::Colours::red));
    EXPECT_TRUE (near (colourOfCell (2), juce::Colours::darkgrey));
}

//==============================================================================
TEST (ZephrinLineBounds, EndPointsThicknessAndArrowGiveTheBounds)
{
    juce::ScopedJuceInitialiser_GUI gui;

    struct Case
    {
        const char* name;
        int sx, sy, ex, ey;
        float thickness;
        bool arrow;
        float arrowWidth, arrowLength;
        float margin;
        juce::Rectangle<int> bounds;
    };

    // The margin is half the thickness, at least 1, or half the arrow width when that is larger.
    // It is added on both sides: from 10 to 50 with margin 1 gives x = 9 and width 42. A margin of
    // 2.5 puts x at 7.5, which becomes 7. Extreme ends are limited to `maxEdge`, since their
    // distance would overflow an int.
    const Case cases[] = {
        { "a thin horizontal line",              10, 20, 50, 20, 2.0f, false, 0.0f, 0.0f, 1.0f, { 9, 19, 42, 2 } },
        { "a thick one",                         10, 20, 50, 20, 5.0f, false, 0.0f, 0.0f, 2.5f, { 7, 17, 45, 5 } },
        { "an arrow widens the margin",          0, 0, 100, 0, 2.0f, true, 10.0f, 8.0f, 5.0f, { -5, -5, 110, 10 } },
        { "an arrow without length still does", 0, 0, 100, 0, 2.0f, true, 10.0f, 0.0f, 5.0f, { -5, -5, 110, 10 } },
        { "a point",                             30, 30, 30, 30, 2.0f, false, 0.0f, 0.0f, 1.0f, { 29, 29, 2, 2 } },
        { "ends at the 32-bit limits",           std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 0,
                                                 1.0f, false, 0.0f, 0.0f, 1.0f,
                                                 { -ZephrinLine::maxEdge, -1, 2 * ZephrinLine::maxEdge, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZephrinLine line (nullptr);
        line.startX = c.sx;
        line.startY = c.sy;
        line.endX = c.ex;
        line.endY = c.ey;
        line.thickness = c.thickness;
        line.hasArrow = c.arrow;
        line.arrowWidth = c.arrowWidth;
        line.arrowLength = c.arrowLength;
        // Margin and bounds are worked out here from the fields, so all of them must be set first.
        line.UpdateSizeAndPosition();

        EXPECT_FLOAT_EQ (line.margin, c.margin);
        EXPECT_EQ (line.getBounds(), c.bounds);
    }
}

TEST (ZephrinLineBounds, SizesFromJavaAreMadeSafe)
{
    // Non-finite sizes become 0 and finite ones are limited to `maxSize` in either direction.
    // 3.0e38 is still a finite float, so it takes the limiting path.
    const std::pair<float, float> cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::infinity(), 0.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f }, { 3.0e38f, ZephrinLine::maxSize },
        { -3.0e38f, -ZephrinLine::maxSize }, { 2.5f, 2.5f },
    };

    for (const auto& [given, kept] : cases)
        EXPECT_EQ (ZephrinLine::safeSize (given), kept) << given;
}

TEST (ZephrinLinePaint, HorizontalLinesAreBarsAndArrowsEndInAHead)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component panel;
    panel.setSize (200, 100);
    ZephrinLine line (nullptr);
    panel.addAndMakeVisible (line);
    line.lineColour = 0xff000000;
    line.startX = 10;
    line.startY = 20;
    line.endX = 50;
    line.endY = 20;
    line.thickness = 2.0f;
    line.UpdateSizeAndPosition();

    auto bar = paintOf (line);
    // The bounds are 42 x 2 with margin 1, so the 40 x 2 bar leaves one white column at each end.
    EXPECT_EQ (pixelsOtherThan (bar, juce::Colours::white), 80) << "the bar (1, 0, 40, 2)";
    EXPECT_TRUE (near (bar.getPixelAt (1, 0), juce::Colours::black));
    EXPECT_TRUE (near (bar.getPixelAt (0, 0), juce::Colours::white));

    line.startX = 0;
    line.startY = 0;
    line.endX = 100;
    line.endY = 0;
    line.hasArrow = true;
    line.arrowWidth = 10.0f;
    line.arrowLength = 8.0f;
    line.UpdateSizeAndPosition();
    auto arrow = paintOf (line);
    // Margin 5 moves the line's end to local x = 105, and the 8 pixel head reaches back to about
    // 97. Row 3 lies above the shaft's rows 4 and 5, so black there can only be the head.
    EXPECT_TRUE (near (arrow.getPixelAt (99, 3), juce::Colours::black)) << "the head is wide near its end";
    EXPECT_TRUE (near (arrow.getPixelAt (50, 2), juce::Colours::white)) << "the shaft is thin";

    // The bounds need no update, because the margin comes from the arrow width and not its length.
    line.arrowLength = 0.0f;
    EXPECT_EQ (pixelsOtherThan (paintOf (line), juce::Colours::white), 200) << "no length: a plain bar (5, 4, 100, 2)";

    // Zero alpha makes the colour fully transparent, so nothing is drawn.
    line.lineColour = 0x00000000;
    EXPECT_EQ (pixelsOtherThan (paintOf (line), juce::Colours::white), 0);
}

TEST (ZephrinShapes, RectanglesAndEllipsesPaintFillBorderAndCorners)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto grey = juce::Colour (0xffa5a5a5), dark = juce::Colour (0xff232323);

    ZephrinRectangle rect (nullptr);
    rect.setSize (40, 30);
    EXPECT_FALSE (interceptsClicks (rect));
    auto plain = paintOf (rect);
    EXPECT_TRUE (near (plain.getPixelAt (0, 0), grey)) << "new shapes are light grey, without a border";
    EXPECT_EQ (pixelsOtherThan (plain, grey), 0);

    // The border grows inwards, covering columns 0 to 2. Row 15 is mid-height, clear of the top
    // and bottom borders.
    rect.borderSize = 3;
    auto bordered = paintOf (rect);
    EXPECT_TRUE (near (bordered.getPixelAt (2, 15), dark));
    EXPECT_TRUE (near (bordered.getPixelAt (3, 15), grey)) << "3 pixels inside the edge";

    rect.cornerSize = 6;
    auto rounded = paintOf (rect);
    EXPECT_TRUE (near (rounded.getPixelAt (0, 0), juce::Colours::white)) << "corners clipped";
    EXPECT_TRUE (near (rounded.getPixelAt (20, 15), grey));

    ZephrinEllipse ellipse (nullptr);
    ellipse.setSize (40, 30);
    // Red is set while the border size is still 0, so grey at (20, 1) shows that the size, not the
    // colour, turns the outline on.
    ellipse.borderColour = 0xffff0000;
    auto noBorder = paintOf (ellipse);
    EXPECT_TRUE (near (noBorder.getPixelAt (0, 0), juce::Colours::white));
    EXPECT_TRUE (near (noBorder.getPixelAt (20, 15), grey));
    EXPECT_TRUE (near (noBorder.getPixelAt (20, 1), grey)) << "border size 0 draws no outline";

    // A 4 pixel outline now covers (20, 1), just inside the top of the ellipse.
    ellipse.borderSize = 4;
    EXPECT_TRUE (near (paintOf (ellipse).getPixelAt (20, 1), juce::Colours::red));
}
