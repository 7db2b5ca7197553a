/*
 * Paints curve controls and on-screen keyboards into images and checks them by counting pixels of
 * a colour in a chosen area or by comparing two images. Tests set the widgets' fields directly and
 * then call paintOf, so a change shows only in an image painted after it. The first fixture builds
 * the widgets over one shared objects member. The second derives from it and adds a sheet with a
 * layout cursor; its test draws the looks as captioned cells, with a few checks on the way, and
 * writes the sheet as a PNG at the end.
 */
#include "core/ZephrinObjects.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinCurveControl.h"
#include "widgets/ZephrinKeyboard.h"

using namespace display_test;

namespace
{
// The two reds differ by 0x37 = 55 in green and blue, far more than the default tolerance of 2, so
// curve pixels are never counted as handle pixels or the other way round.
const juce::Colour curveRed (0xffff0000);
const juce::Colour handleRed (0xffff3737);

/** Curves and keyboards painted into images, without a rack or a window. */
class CurveKeyboardPaint : public TempFoldersTest
{
protected:
    // The control gets the address of the fixture's objects. Tests hold the returned pointer in a
    // local, so the control is gone before the fixture's members are. Bounds are set here because
    // the expected pixel positions are worked out from the size.
    std::unique_ptr<ZephrinCurveControl> curve (int w = 100, int h = 60)
    {
        auto c = std::make_unique<ZephrinCurveControl> (&objects);
        c->setBounds (0, 0, w, h);
        return c;
    }

    // Takes a plain int and lets OrientationOf turn it into the enum, so that a test can also pass
    // a number such as 7, which the contact sheet captions as horizontal.
    std::unique_ptr<ZephrinKeyboard> keyboard (int orientation = 0, int w = 400, int h = 60)
    {
        auto k = std::make_unique<ZephrinKeyboard> (&objects, ZephrinKeyboard::OrientationOf (orientation));
        k->setBounds (0, 0, w, h);
        return k;
    }

    // Right and bottom edges are exclusive: a 3 x 3 area at (1, 57) covers x 1 to 3 and y 57 to
    // 59. An area may reach past the image, since JUCE returns transparent black for a pixel
    // outside it.
    static int pixelsOf (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area, int tolerance = 2)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near (image.getPixelAt (x, y), colour, tolerance))
                    ++count;

        return count;
    }

    // Walks over the size of a, so both images should be equally large. An image a without pixels
    // counts as the same as anything.
    static bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    // Shared by every widget a test makes, and it outlives them because they are locals of the
    // test body.
    ZephrinObjects objects;
};
}

//==============================================================================
TEST_F (CurveKeyboardPaint, ANewCurvePaintsNothingAndAStateColourShowsOnlyInItsState)
{
    auto c = curve();
    c->startValue = 0.0f;
    c->endValue = 1.0f;
    // The start and end values already describe a line here, so the blank picture comes from the
    // transparent default colours. Setting colour 0 below makes the same line show.
    EXPECT_EQ (pixelsOtherThan (paintOf (*c), juce::Colours::white), 0);

    c->curveColours[0] = curveRed;
    EXPECT_GT (pixelsOtherThan (paintOf (*c), juce::Colours::white), 50);

    // Not editable, so that no handle squares show while the mouse is over it.
    c->editable = false;
    // State 1 takes its colour from another entry than the idle state. Only entry 0 was set, so
    // the line vanishes again.
    c->mouseState = 1;
    EXPECT_EQ (pixelsOtherThan (paintOf (*c), juce::Colours::white), 0) << "the mouse-over colour is still transparent";
}

TEST_F (CurveKeyboardPaint, TheCurveRunsBetweenTheInnerCornersOfTheBox)
{
    // The corners follow from an inset of one thickness on each side. A rising horizontal curve
    // starts at x = 2 + 0 * 96 = 2 and y = 2 + (1 - 0) * 56 = 58, as larger values lie higher. In
    // a vertical curve progress runs down and the value runs right, so it starts at (2, 2). A
    // start of 2.0 is limited to 1 and lands at the top, y = 2.
    struct Case { const char* name; bool horizontal; float start, end; juce::Point<int> first, last; };

    // 100 x 60 with thickness 2: W = 96, H = 56.
    for (const auto& c : { Case { "HorizontalRising", true, 0.0f, 1.0f, { 2, 58 }, { 98, 2 } },
                           Case { "VerticalToTheRight", false, 0.0f, 1.0f, { 2, 2 }, { 98, 58 } },
                           Case { "StartAboveTheRangeIsAtTheTop", true, 2.0f, 0.0f, { 2, 2 }, { 98, 58 } } })
    {
        SCOPED_TRACE (c.name);
        auto w = curve();
        w->curveThickness = 2.0f;
        // Every state gets the same red, so the result doesn't hang on which state the control is
        // in.
        w->curveColours.fill (curveRed);
        w->startValue = c.start;
        w->endValue = c.end;
        w->horizontal = c.horizontal;
        // Norm brings a value into 0 to 1 and Place turns progress and that height into pixels. No
        // range is set in this test, so the expected corners also hold the default range to 0 to
        // 1.
        EXPECT_EQ (w->Place (0.0f, w->Norm (c.start)).toInt(), c.first);
        EXPECT_EQ (w->Place (1.0f, w->Norm (c.end)).toInt(), c.last);

        const auto image = paintOf (*w);
        // One matching pixel in the 3 x 3 square around the corner is enough, because the end of
        // an antialiased line need not fill the exact corner pixel.
        EXPECT_GT (pixelsOf (image, curveRed, juce::Rectangle<int> (3, 3).withCentre (c.first)), 0);
        EXPECT_GT (pixelsOf (image, curveRed, juce::Rectangle<int> (3, 3).withCentre (c.last)), 0);
    }
}

TEST_F (CurveKeyboardPaint, APointNearTheMiddleDrawsAStraightLineWhateverThePointTwo)
{
    // Paints a cubic curve (type 0) in which nothing but the two control points varies, so any
    // difference between two results comes from the points.
    auto make = [this] (juce::Point<float> p1, juce::Point<float> p2)
    {
        auto c = curve (120, 80);
        c->curveType = 0;
        c->curveColours.fill (curveRed);
        c->startValue = 0.1f;
        c->endValue = 0.9f;
        c->controlPoint1 = p1;
        c->controlPoint2 = p2;
        return paintOf (*c);
    };

    // The reference picture has both points in the middle, where the curve is a straight line by
    // itself.
    const auto straight = make ({ 0.5f, 0.5f }, { 0.5f, 0.5f });
    EXPECT_TRUE (sameImages (make ({ 0.5f, 0.5f }, { 0.9f, 0.05f }), straight)) << "point two is ignored";
    // Here point one is 0.005 off the middle in both directions and still counts as the middle.
    // The next check moves it by 0.015 in one direction only, and that is enough to bring the
    // Bezier and point two back.
    EXPECT_TRUE (sameImages (make ({ 0.505f, 0.495f }, { 0.9f, 0.05f }), straight)) << "inside the tolerance";
    EXPECT_FALSE (sameImages (make ({ 0.5f, 0.515f }, { 0.9f, 0.05f }), straight)) << "the Bezier is drawn";
}

TEST_F (CurveKeyboardPaint, AnEmptyRangeUsesTheValueItself)
{
    auto c = curve();
    c->curveThickness = 2.0f;
    // Minimum and maximum are equal, so the usual division by the width of the range would be a
    // division by zero. Norm gives 0.25 even for an input of 7.
    c->SetRange (0.25f, 0.25f);
    EXPECT_EQ (c->Norm (7.0f), 0.25f);
    // With a height of 0.25 and an inner height of 56 the point lies at y = 2 + (1 - 0.25) * 56 =
    // 44.
    EXPECT_EQ (c->Place (0.0f, c->Norm (c->startValue)).toInt(), juce::Point<int> (2, 44));
}

TEST_F (CurveKeyboardPaint, HandlesShowOnlyWhileHoveredOrPressedOnAnEditableCurve)
{
    // State 0 is idle, 1 hovered and 2 pressed. Edit type 1 is the bend mode and hides the handles
    // even on a hovered, editable curve, while edit type 2 keeps them.
    struct Case { const char* name; int state; bool editable; int curveType, editType; bool shown; };

    for (const auto& c : { Case { "Idle", 0, true, 1, 0, false },
                           Case { "Hovered", 1, true, 1, 0, true },
                           Case { "Pressed", 2, true, 1, 0, true },
                           Case { "NotEditable", 1, false, 1, 0, false },
                           Case { "BendMode", 1, true, 1, 1, false },
                           Case { "CubicWithEditType2", 2, true, 0, 2, true } })
    {
        SCOPED_TRACE (c.name);
        auto w = curve (120, 80);
        w->mouseState = c.state;
        w->editable = c.editable;
        w->curveType = c.curveType;
        w->controlPointEditType = c.editType;
        w->controlPoint1 = { 0.25f, 0.75f };
        const auto image = paintOf (*w);
        // A handle is an 8 x 8 square and HandlePosition gives its top left corner, not its
        // centre.
        const auto handle = juce::Rectangle<int> (8, 8).withPosition (w->HandlePosition (1));
        EXPECT_EQ (pixelsOf (image, handleRed, handle) > 0, c.shown);
        // The search over the whole image matters for the hidden cases: it shows that no handle
        // was drawn at some other place either. The curve colours are left transparent, so they
        // add no red.
        EXPECT_EQ (pixelsOf (image, handleRed, image.getBounds()) > 0, c.shown);
    }
}

TEST_F (CurveKeyboardPaint, HandlesSitOnThePointsAsDrawnForAnyRange)
{
    // The corner is the normalised point times 100 and 60. In the unit range (0.25, 0.75) gives x
    // = 25 and y = (1 - 0.75) * 60 = 15. A vertical curve swaps the axes, giving x = 0.75 * 100 =
    // 75 and y = 0.25 * 60 = 15. In the range 0 to 4 the point (1, 3) normalises to the same 0.25
    // and 0.75, hence the same corner.
    struct Case { const char* name; float rangeMin, rangeMax; juce::Point<float> point; bool horizontal; juce::Point<int> corner; };

    // 108 x 68: the handle's corner moves over 100 x 60 pixels.
    for (const auto& c : { Case { "UnitRange", 0.0f, 1.0f, { 0.25f, 0.75f }, true, { 25, 15 } },
                           Case { "MinusOneToOneMiddle", -1.0f, 1.0f, { 0.0f, 0.0f }, true, { 50, 30 } },
                           Case { "MinusOneToOneCorner", -1.0f, 1.0f, { 1.0f, -1.0f }, true, { 100, 60 } },
                           Case { "VerticalUnitRange", 0.0f, 1.0f, { 0.25f, 0.75f }, false, { 75, 15 } },
                           Case { "VerticalWideRange", 0.0f, 4.0f, { 1.0f, 3.0f }, false, { 75, 15 } } })
    {
        SCOPED_TRACE (c.name);
        auto w = curve (108, 68);
        w->SetRange (c.rangeMin, c.rangeMax);
        w->horizontal = c.horizontal;
        w->controlPoint1 = c.point;
        EXPECT_EQ (w->HandlePosition (1), c.corner);
        // An offset of 4 is the middle of the 8-pixel square. The offset of 9 in the next check
        // lies just past its far corner and must hit nothing, so drawing and hit testing agree on
        // the same place.
        EXPECT_EQ (w->GetHitType ((c.corner + juce::Point<int> (4, 4)).toFloat()), ZephrinCurveControl::hitControlPoint1);
        EXPECT_EQ (w->GetHitType ((c.corner + juce::Point<int> (9, 9)).toFloat()), ZephrinCurveControl::hitNothing);
    }
}

//==============================================================================
TEST_F (CurveKeyboardPaint, HeldNotesAndTextsAreDrawnOnTheirKeys)
{
    auto k = keyboard();
    // The colours go by position. Opaque blue occurs once in the list and is the one that held
    // keys are painted with, so counting blue pixels tells whether a key is lit.
    k->SetColors ({ juce::Colours::white, juce::Colours::black, juce::Colours::grey, juce::Colour (0x4000ff00),
                    juce::Colour (0xff0000ff), juce::Colours::black, juce::Colours::white, juce::Colours::grey,
                    juce::Colours::grey, juce::Colours::transparentBlack });
    // Shrinking by 3 pixels keeps the key's edges out of the count. A white key's rectangle also
    // holds the part covered by its black neighbour, so the checks ask for a minimum and not for a
    // full area.
    const auto keyArea = [&k] (int note) { return k->keyboard->getRectangleForKey (note).toNearestInt().reduced (3); };

    auto image = paintOf (*k);
    EXPECT_EQ (pixelsOf (image, juce::Colour (0xff0000ff), keyArea (60)), 0);

    // The two notes arrive by different routes: 60 is played through the Java call and 61 is put
    // straight into the sounding notes. Both must light their key.
    k->PlayNoteFromJava (1, 60, 1.0f);
    k->keyboard->soundingNotes.add (juce::MidiMessage::noteOn (1, 61, 1.0f));
    image = paintOf (*k);
    EXPECT_GT (pixelsOf (image, juce::Colour (0xff0000ff), keyArea (60)), 20) << "held white key";
    const auto black = k->keyboard->getRectangleForKey (61).toNearestInt().reduced (2);
    EXPECT_GT (pixelsOf (image, juce::Colour (0xff0000ff), black), 5) << "held black key";

    // Both sources of held notes have to be emptied, or key 61 would stay blue beneath its text.
    // Channel 0 means all channels to JUCE's keyboard state.
    k->keyboard->soundingNotes.clear();
    k->keyboardState.allNotesOff (0);
    k->keyboard->noteTexts.set (61, "X");
    const auto beforeColour = paintOf (*k);
    // The wide tolerance of 40 allows for antialiased letters, whose thin strokes rarely reach the
    // full text colour.
    EXPECT_GT (pixelsOf (beforeColour, juce::Colours::white, black, 40), 0) << "black-key texts are white by default";
    k->keyboard->blackNoteTextColour = juce::Colour (0xffff00ff);
    EXPECT_GT (pixelsOf (paintOf (*k), juce::Colour (0xffff00ff), black, 40), 0);
}

TEST_F (CurveKeyboardPaint, ComputerKeyLabelsStartAtTheBaseOctave)
{
    auto k = keyboard();
    k->keyboard->setLowestVisibleKey (60);
    k->AddDefaultKeyMapping();
    // Maps z one octave below the base. Labels count from note 72, so this mapping would belong to
    // 72 - 12 = 60, which has to stay without a label although the key is in view.
    k->keyboard->SetKeyPressForNote ('z', -12);
    const auto keyArea = [&k] (int note) { return k->keyboard->getRectangleForKey (note).toNearestInt(); };
    // Must be painted before the labels are switched on, as it is the picture that the labelled
    // one is compared with.
    const auto without = paintOf (*k);

    k->keyboard->showKeyPressMappings = true;
    const auto with = paintOf (*k);
    // Compares one key's rectangle in both pictures; since the flag is all that changed between
    // them, a difference means that a label was drawn there.
    const auto changed = [&] (int note)
    {
        const auto r = keyArea (note);
        return ! sameImages (without.getClippedImage (r), with.getClippedImage (r));
    };

    EXPECT_TRUE (changed (72)) << "a at offset 0";
    EXPECT_TRUE (changed (87)) << "p at offset 15";
    EXPECT_FALSE (changed (60)) << "nothing below the base octave";
    EXPECT_FALSE (changed (89)) << "no mapping";
}

TEST_F (CurveKeyboardPaint, ScrollButtonsAreGreyYellowWhenHoveredAndFilledWhenPressed)
{
    auto k = keyboard();
    k->keyboard->setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, juce::Colours::black);
    const juce::Colour grey (0xff828182), yellow (0xfffedc18);

    // Hovering recolours only the outline, while pressing recolours the fill as well.
    struct Case { const char* name; bool over, down; juce::Colour fill, outline; };

    for (const auto& c : { Case { "Idle", false, false, grey, grey },
                           Case { "Hovered", true, false, grey, yellow },
                           Case { "Pressed", true, true, yellow, yellow } })
    {
        SCOPED_TRACE (c.name);

        for (bool up : { true, false })
        {
            juce::Image image (juce::Image::ARGB, 30, 60, true);
            juce::Graphics g (image);
            k->keyboard->drawUpDownButton (g, 30, 60, c.over, c.down, up);
            // The corner pixel lies outside the arrow and shows the background, and the centre
            // pixel lies inside it and shows the fill.
            EXPECT_TRUE (near (image.getPixelAt (1, 1), juce::Colours::black));
            EXPECT_TRUE (near (image.getPixelAt (15, 30), c.fill)) << (up ? "up" : "down");
            // The arrows mirror each other, so the outline is probed at x = 6 for up and at 29 - 6
            // = 23 for down in the 30-pixel width.
            EXPECT_TRUE (near (image.getPixelAt (up ? 6 : 23, 30), c.outline)) << (up ? "up" : "down");
        }
    }
}

TEST_F (CurveKeyboardPaint, TheWheelOverAJavaKeyboardDoesNothing)
{
    auto k = keyboard();
    const auto first = k->keyboard->getLowestVisibleKey();
    const juce::Point<float> at (50, 30);
    // JUCE's own keyboard would scroll its keys on this wheel move. Here the lowest visible key
    // has to stay.
    k->keyboard->mouseWheelMove (mouseEvent (*k->keyboard, at, {}, at), { 0.5f, 0.5f, false, false, false });
    EXPECT_EQ (k->keyboard->getLowestVisibleKey(), first);

    struct Target : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++count; }
        int count = 0;
    } target;

    // With a target set the event is passed on exactly once, and the keyboard still doesn't
    // scroll.
    k->keyboard->wheelTarget = &target;
    k->keyboard->mouseWheelMove (mouseEvent (*k->keyboard, at, {}, at), { 0.5f, 0.5f, false, false, false });
    EXPECT_EQ (target.count, 1);
    EXPECT_EQ (k->keyboard->getLowestVisibleKey(), first);
}

//==============================================================================
namespace
{
/** One sheet of every curve and keyboard look, each cell under its caption. */
class CurveKeyboardSheet : public CurveKeyboardPaint
{
protected:
    // Wraps before drawing, so a cell is never cut off at the right edge. Cells 120 wide advance
    // by 132 from x = 8: the seventh starts at 800 and fits, the eighth would start at 932 and end
    // at 1052, past 1000, and opens a new row.
    void cell (const juce::Image& picture, const juce::String& caption, int width)
    {
        if (x + width > sheet.getWidth())
            nextRow();

        juce::Graphics g (sheet);
        g.setColour (juce::Colours::white);
        g.setFont (11.0f);
        g.drawText (caption, x, y, width, 14, juce::Justification::centredLeft);
        g.drawImageAt (picture, x, y + 16);
        x += width + 12;
        // The tallest picture sets the row's height. The 24 extra pixels are the 16 from caption
        // to picture and a gap of 8 below.
        rowHeight = juce::jmax (rowHeight, picture.getHeight() + 24);
    }

    void cell (juce::Component& c, const juce::String& caption)
    {
        // Narrow components still get 90 pixels, so that the caption has room.
        cell (paintOf (c, juce::Colour (0xff30343a)), caption, juce::jmax (c.getWidth(), 90));
    }

    // In a row without cells the height is 0, so y stays where it is.
    void nextRow()
    {
        x = 8;
        y += rowHeight;
        rowHeight = 0;
    }

    void title (const juce::String& text)
    {
        // An x beyond 8 means that cells stand in the current row, and the heading has to go below
        // them.
        if (x > 8)
            nextRow();

        juce::Graphics g (sheet);
        g.setColour (juce::Colours::lightgrey);
        g.setFont (13.0f);
        g.drawText (text, 8, y, sheet.getWidth() - 16, 16, juce::Justification::centredLeft);
        y += 20;
    }

    std::unique_ptr<ZephrinCurveControl> styledCurve()
    {
        auto c = curve (120, 70);
        c->backgroundColours.fill (juce::Colour (0xff15181c));
        c->curveColours.fill (juce::Colour (0xff4fc3f7));
        // Must come after the fill, which would otherwise overwrite the separate colour for the
        // hovered state.
        c->curveColours[1] = juce::Colour (0xffffd54f);
        c->dottedLineColours.fill (juce::Colour (0xff707070));
        c->curveThickness = 2.0f;
        c->startValue = 0.0f;
        c->endValue = 1.0f;
        c->controlPoint1 = { 0.2f, 0.85f };
        c->controlPoint2 = { 0.8f, 0.1f };
        return c;
    }

    juce::Image sheet { juce::Image::ARGB, 1000, 1000, true };
    int x = 8, y = 8, rowHeight = 0;
};
}

TEST_F (CurveKeyboardSheet, EveryCurveAndKeyboardLookIsDrawn)
{
    juce::Graphics (sheet).fillAll (juce::Colour (0xff1c1f24));

    title ("Curves: quadratic, cubic, straight, edit types 1 and 2, vertical, range -1..1, border, square corners");
    {
        // One control goes through all the looks and keeps what was set before, so each step must
        // also undo whatever the next picture should not show.
        auto c = styledCurve();
        cell (*c, "quadratic");
        c->curveType = 0;
        cell (*c, "cubic");
        c->controlPoint1 = { 0.5f, 0.5f };
        cell (*c, "straight (cubic)");
        c->curveType = 1;
        c->controlPointEditType = 1;
        c->controlPoint1 = { 0.2f, 0.8f };
        cell (*c, "edit type 1");
        c->controlPointEditType = 2;
        c->controlPoint1 = { 0.8f, 0.2f };
        cell (*c, "edit type 2");
        c->controlPointEditType = 0;
        c->horizontal = false;
        c->controlPoint1 = { 0.2f, 0.85f };
        cell (*c, "vertical");
        c->horizontal = true;
        c->SetRange (-1.0f, 1.0f);
        // The ends have to move with the range; left at 0, the start would normalise to 0.5 and
        // the curve would begin at half height.
        c->startValue = -1.0f;
        c->endValue = 1.0f;
        // In this range (-0.6, 0.7) normalises to (0.2, 0.85), the same spot as in the first
        // picture, so the two curves can be compared by eye.
        c->controlPoint1 = { -0.6f, 0.7f };
        cell (*c, "range -1..1");
    }
    {
        auto c = styledCurve();
        c->borderSize = 2.0f;
        c->borderColours.fill (juce::Colours::orange);
        cell (*c, "border, rounded");
        c->hasRoundedCorners = false;
        cell (*c, "border, square");
    }

    title ("Handles: idle, hovered, pressed, not editable, cubic hovered, bend mode hovered, range -1..1 hovered");
    {
        auto c = styledCurve();
        for (int state : { 0, 1, 2 })
        {
            c->mouseState = state;
            // Painted once and used twice, so the picture that is checked is the one that ends up
            // on the sheet.
            const auto image = paintOf (*c, juce::Colour (0xff30343a));
            EXPECT_EQ (pixelsOf (image, handleRed, image.getBounds()) > 0, state != 0) << state;
            cell (image, state == 0 ? "idle" : state == 1 ? "hovered" : "pressed", 120);
        }

        c->editable = false;
        cell (*c, "not editable");
        c->editable = true;
        c->curveType = 0;
        c->mouseState = 1;
        cell (*c, "cubic hovered");
        c->curveType = 1;
        c->controlPointEditType = 1;
        cell (*c, "bend mode hovered");
        c->controlPointEditType = 0;
        c->curveType = 0;
        c->SetRange (-1.0f, 1.0f);
        c->controlPoint1 = { -0.6f, 0.7f };
        c->controlPoint2 = { 0.6f, -0.7f };
        const auto image = paintOf (*c, juce::Colour (0xff30343a));
        const auto p1 = c->Place (c->Norm (-0.6f), c->Norm (0.7f)).toInt();
        // Worked out for 120 x 70 with thickness 2, the point lies at (25, 11). The handle's
        // corner is at (22, 9) and the square reaches to (29, 16), so the 14 x 14 search area from
        // (18, 4) to (31, 17) covers it whole.
        EXPECT_GT (pixelsOf (image, handleRed, juce::Rectangle<int> (14, 14).withCentre (p1)), 0) << "the handle sits on the point";
        cell (image, "range -1..1 hovered", 120);
    }

    title ("Keyboards: texts on white and black keys, held notes (60, 63 from Java; 67 sounding), labels from 72 up");
    {
        auto k = keyboard (0, 460, 70);
        k->keyboard->setLowestVisibleKey (55);
        for (auto [note, text] : { std::pair<int, const char*> { 60, "C4" }, { 62, "D" }, { 61, "C#" }, { 66, "F#" } })
            k->keyboard->noteTexts.set (note, text);

        k->PlayNoteFromJava (1, 60, 1.0f);
        k->PlayNoteFromJava (1, 63, 1.0f);
        k->keyboard->soundingNotes.add (juce::MidiMessage::noteOn (1, 67, 1.0f));
        cell (*k, "horizontal, texts, held notes");

        // Releases the notes from both sources, so that the label pictures show no lit keys.
        k->keyboardState.allNotesOff (0);
        k->keyboard->soundingNotes.clear();
        k->AddDefaultKeyMapping();
        k->keyboard->showKeyPressMappings = true;
        k->keyboard->setLowestVisibleKey (67);
        cell (*k, "computer-key labels (a = 72 ... p = 87)");

        k->keyboard->blackNoteTextColour = juce::Colours::orange;
        // The view now starts at note 67, which leaves the earlier texts on 60, 61, 62 and 66 out
        // of sight; a black key inside the view needs a text of its own.
        k->keyboard->noteTexts.set (73, "C#5");
        cell (*k, "black-key text colour orange");
    }
    {
        auto left = keyboard (1, 70, 240);
        left->keyboard->noteTexts.set (60, "C4");
        left->PlayNoteFromJava (1, 62, 1.0f);
        cell (*left, "facing left");
        auto right = keyboard (2, 70, 240);
        right->keyboard->noteTexts.set (60, "C4");
        right->PlayNoteFromJava (1, 64, 1.0f);
        cell (*right, "facing right");
        auto odd = keyboard (7, 200, 50);
        cell (*odd, "orientation 7: horizontal");
    }

    title ("Scroll buttons: idle, hovered, pressed (up and down)");
    {
        auto k = keyboard();
        k->keyboard->setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, juce::Colour (0xff202428));

        for (auto [over, down, caption] : { std::tuple<bool, bool, const char*> { false, false, "idle" }, { true, false, "hovered" }, { true, true, "pressed" } })
        {
            // Two buttons of 24 pixels with a gap of 8 make 56, so the up button starts at x = 32.
            juce::Image pair (juce::Image::ARGB, 56, 60, true);
            for (bool up : { false, true })
            {
                juce::Image button (juce::Image::ARGB, 24, 60, true);
                juce::Graphics g (button);
                k->keyboard->drawUpDownButton (g, 24, 60, over, down, up);
                juce::Graphics (pair).drawImageAt (button, up ? 32 : 0, 0);
            }

            cell (pair, caption, 90);
        }
    }

    auto file = testArtefactsFolder().getChildFile ("curve-keyboard-contact-sheet.png");
    file.getParentDirectory().createDirectory();
    // A JUCE file stream appends to a file that exists, so an old sheet has to go first or the new
    // picture would be written behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // Cuts the sheet below the last row, y + rowHeight + 8, but never asks for more than the image
    // holds.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet.getClippedImage ({ 0, 0, sheet.getWidth(), juce::jmin (sheet.getHeight(), y + rowHeight + 8) }), out));
}
