/*
 * Drives a curve widget through its Java natives and through made-up mouse events, then checks its
 * control points, the calls logged for Java and the undo history. Tests get a Java object together
 * with its component: natives are called on the first, and state is read from the second. Reading
 * the log also empties it, so a test reads it once to discard earlier reports and again to see
 * what the next action caused. Where a loop drags or randomizes, it ends by clearing the undo
 * history and removing its curve, so the next round starts without them.
 */
#include "jvm/support/CurveKeyboardTest.h"

#include "rack/CabinetMgr.h"

#include <functional>

using namespace display_test;

namespace
{
using CurveNatives = CurveKeyboardTest;

const auto left = juce::ModifierKeys::leftButtonModifier;

/** The four floats of one logged OnValueEdited line. */
std::array<float, 4> editedValues (const juce::String& line)
{
    // The values are x and y of control point 1, then x and y of control point 2. A line ending in
    // "OnValueEdited 0.625 0.25 0.75 1.5" gives those four numbers; missing ones stay 0, so a line
    // without the marker gives four zeros.
    auto parts = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("OnValueEdited ", false, false), " ", "");
    std::array<float, 4> values {};

    for (int i = 0; i < 4 && i < parts.size(); ++i)
        values[(size_t) i] = parts[i].getFloatValue();

    return values;
}

juce::Point<float> handleCentre (ZephrinCurveControl& curve, int point)
{
    // HandlePosition is the handle's top left corner, so half the handle size is added to reach
    // its centre.
    return (curve.HandlePosition (point) + juce::Point<int> (curve.handleSize / 2, curve.handleSize / 2)).toFloat();
}

// Presses at a point, moves and, unless told otherwise, releases at the last position. The moves
// are offsets from the press and not from one another: { 50, 0 } followed by { 100, 0 } ends 100
// pixels to the right, not 150. Without the release, a test can carry on with the same drag.
void drag (ZephrinCurveControl& curve, juce::Point<float> from, std::initializer_list<juce::Point<float>> moves, bool release = true)
{
    curve.mouseDown (mouseEvent (curve, from, left, from));
    auto last = from;

    for (auto by : moves)
    {
        last = from + by;
        curve.mouseDrag (mouseEvent (curve, last, left, from, 1, true));
    }

    if (release)
        curve.mouseUp (mouseEvent (curve, last, left, from, 1, true));
}

/** How a curve is set up for bend drags: its edit type, orientation, range and control point 1. */
struct Bend
{
    int editType;
    bool horizontal;
    float rangeMin, rangeMax;
    juce::Point<float> start;
};

std::pair<jobject, ZephrinCurveControl*> makeBend (CurveKeyboardTest& test, const Bend& bend)
{
    // A curve that could not be made is handed back as null, so the calling test's own assertion
    // stops it.
    auto made = test.makeCurve ("bend");

    if (made.second != nullptr)
    {
        // The range goes in before the start point because setting a range clamps the points
        // already stored. In this order the start point is kept exactly as the case gives it.
        test.call (made.first, "SetRangeNative", "(FF)V", bend.rangeMin, bend.rangeMax);
        test.call (made.first, "SetHorizontalNative", "(Z)V", (jboolean) bend.horizontal);
        test.call (made.first, "SetControlPointEditTypeNative", "(I)V", (jint) bend.editType);
        test.call (made.first, "SetControlPoint1Native", "(FF)V", bend.start.x, bend.start.y);
    }

    return made;
}
}

//==============================================================================
TEST_F (CurveNatives, ACurveIsCreatedSilentlyOnItsPanelAndNoneOnAnUnknownOne)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    EXPECT_TRUE (curve->isVisible());
    EXPECT_NE (curve->javaTwin, nullptr);
    EXPECT_NE (curve->onValueEditedId, nullptr);
    EXPECT_EQ (curve->name, "env");
    EXPECT_EQ (curve->curveType, 1);
    EXPECT_EQ (curve->controlPoint1, juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (curve->WantsSkinType(), "curveControl");
    EXPECT_EQ (takeLog(), "");

    auto n = text ("x");
    // An id 1000 past the panel's own stands for a panel that does not exist; the native answers
    // with a zero handle instead of a component.
    EXPECT_EQ (call<jlong> (twin ("Curve"), "create", "(JJLjava/lang/String;)J", address(), panelID() + 1000, n.get()), 0);
}

TEST_F (CurveNatives, SettersFollowTheirRulesWithoutReportingToJava)
{
    struct Case
    {
        // The natives are called in drive and the component is read in check, so the loop below
        // can look at the log after both.
        const char* name;
        std::function<void (CurveNatives&, jobject)> drive;
        std::function<void (ZephrinCurveControl&)> check;
    };

    const auto red = juce::Colour (0xffff0000);
    // Where a fallback could be mistaken for a value that never changed, the case moves the
    // setting away first. A new curve already has type 1, so the type is set to 0 before 2 or -1
    // is tried; likewise the edit type is set to 1 before 3 has to turn it into 0.
    const Case cases[] = {
        { "CurveType2IsQuadratic", [] (auto& t, jobject o) { t.call (o, "SetCurveTypeNative", "(I)V", (jint) 0); t.call (o, "SetCurveTypeNative", "(I)V", (jint) 2); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.curveType, 1); } },
        { "CurveTypeMinus1IsQuadratic", [] (auto& t, jobject o) { t.call (o, "SetCurveTypeNative", "(I)V", (jint) 0); t.call (o, "SetCurveTypeNative", "(I)V", (jint) -1); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.curveType, 1); } },
        { "CurveType0IsCubic", [] (auto& t, jobject o) { t.call (o, "SetCurveTypeNative", "(I)V", (jint) 0); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.curveType, 0); } },
        { "EditType2IsAlongTheCurve", [] (auto& t, jobject o) { t.call (o, "SetControlPointEditTypeNative", "(I)V", (jint) 2); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.controlPointEditType, 2); } },
        { "EditType3IsFree", [] (auto& t, jobject o) { t.call (o, "SetControlPointEditTypeNative", "(I)V", (jint) 1); t.call (o, "SetControlPointEditTypeNative", "(I)V", (jint) 3); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.controlPointEditType, 0); } },
        { "ColourState7SetsAllFour", [] (auto& t, jobject o) { t.call (o, "SetBackgroundColorNative", "(IIIII)V", (jint) 255, (jint) 0, (jint) 0, (jint) 255, (jint) 7); },
          [red] (ZephrinCurveControl& c) { for (auto colour : c.backgroundColours) EXPECT_EQ (colour, red); } },
        { "ColourState1SetsMouseOverOnly", [] (auto& t, jobject o) { t.call (o, "SetBorderColorNative", "(IIIII)V", (jint) 255, (jint) 0, (jint) 0, (jint) 255, (jint) 1); },
          [red] (ZephrinCurveControl& c)
          {
              // The last argument of the colour natives is the state. State 1 writes slot 1 and
              // leaves slots 0 and 2 at transparent 0, while 7 and negative states write all of
              // them. The other arguments run red, green, blue, alpha, so 1, 2, 3, 4 packs to
              // 0x04010203. Just the low byte of a channel counts: 128 + 256 is 384, or 0x180, and
              // leaves 0x80.
              EXPECT_EQ (c.borderColours[1], red);
              EXPECT_EQ (c.borderColours[0].getARGB(), 0u);
              EXPECT_EQ (c.borderColours[2].getARGB(), 0u);
          } },
        { "NegativeStateSetsAllFour", [] (auto& t, jobject o) { t.call (o, "SetDottedLineColorNative", "(IIIII)V", (jint) 1, (jint) 2, (jint) 3, (jint) 4, (jint) -2); },
          [] (ZephrinCurveControl& c) { for (auto colour : c.dottedLineColours) EXPECT_EQ (colour.getARGB(), 0x04010203u); } },
        { "ColourPackingTakesLowBytes", [] (auto& t, jobject o) { t.call (o, "SetCurveColorNative", "(IIIII)V", (jint) 255, (jint) 128 + 256, (jint) 0, (jint) 255, (jint) 3); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.curveColours[3].getARGB(), 0xffff8000u); } },
        { "RangeIsSwappedAndClampsThePoints", [] (auto& t, jobject o)
          {
              // The points are stored as given, even outside the range, until a range is set, so
              // the range has to come last here. Its ends 1 and 0 are swapped to 0 and 1, and then
              // 1.5 becomes 1, -0.2 becomes 0, 7 becomes 1 and the start value -3 becomes 0. The
              // 0.25 already lies inside and stays.
              t.call (o, "SetControlPoint1Native", "(FF)V", 1.5f, -0.2f);
              t.call (o, "SetControlPoint2Native", "(FF)V", 0.25f, 7.0f);
              t.call (o, "SetStartValueNative", "(F)V", -3.0f);
              t.call (o, "SetRangeNative", "(FF)V", 1.0f, 0.0f);
          },
          [] (ZephrinCurveControl& c)
          {
              EXPECT_EQ (c.rangeMin, 0.0f);
              EXPECT_EQ (c.rangeMax, 1.0f);
              EXPECT_EQ (c.controlPoint1, juce::Point<float> (1.0f, 0.0f));
              EXPECT_EQ (c.controlPoint2, juce::Point<float> (0.25f, 1.0f));
              EXPECT_EQ (c.startValue, 0.0f);
          } },
        { "StartValueIsStoredUnclamped", [] (auto& t, jobject o) { t.call (o, "SetStartValueNative", "(F)V", 2.0f); t.call (o, "SetEndValueNative", "(F)V", -1.0f); },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.startValue, 2.0f); EXPECT_EQ (c.endValue, -1.0f); } },
        { "SizesAndFlags", [] (auto& t, jobject o)
          {
              t.call (o, "SetBorderSizeNative", "(F)V", 2.0f);
              t.call (o, "SetCurveThicknessNative", "(F)V", 3.0f);
              t.call (o, "SetHorizontalNative", "(Z)V", (jboolean) false);
              t.call (o, "SetHasRoundedCornersNative", "(Z)V", (jboolean) false);
          },
          [] (ZephrinCurveControl& c)
          {
              EXPECT_EQ (c.borderSize, 2.0f);
              EXPECT_EQ (c.curveThickness, 3.0f);
              EXPECT_FALSE (c.horizontal);
              EXPECT_FALSE (c.hasRoundedCorners);
          } },
        { "NotEditableLetsClicksThrough", [] (auto& t, jobject o) { t.call (o, "SetEditableNative", "(Z)V", (jboolean) false); },
          [] (ZephrinCurveControl& c)
          {
              EXPECT_FALSE (c.editable);
              EXPECT_FALSE (c.NeedsMouseEvents());
              EXPECT_FALSE (interceptsClicks (c));
          } },
        { "RangeFromAJavaThreadArrivesInOrder", [] (auto& t, jobject o)
          {
              // The range is sent from a Java thread, so messages are pumped before check reads
              // it. The ends 2 and -1 arrive swapped, as they do in the call made directly.
              t.call (o, "rangeOnJavaThread", "(FF)V", 2.0f, -1.0f);
              pumpMessages (50);
          },
          [] (ZephrinCurveControl& c) { EXPECT_EQ (c.rangeMin, -1.0f); EXPECT_EQ (c.rangeMax, 2.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new curve per case keeps one case's settings out of the next. The curves stay on the
        // panel, told apart by the case names.
        auto [object, curve] = makeCurve (c.name);
        ASSERT_NE (curve, nullptr);
        c.drive (*this, object);
        c.check (*curve);
        EXPECT_EQ (takeLog(), "") << "setters report nothing to Java";
    }
}

TEST_F (CurveNatives, AClickOnACurveThatIsNotEditableReachesThePanel)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    const juce::Point<int> inside (60, 40);

    // getComponentAt gives the front component that accepts the point. A curve that lets clicks
    // through is passed over, and the panel behind it is found instead; switching editing back on
    // has to reverse that.
    EXPECT_EQ (panel->getComponentAt (inside), curve);
    call (object, "SetEditableNative", "(Z)V", (jboolean) false);
    EXPECT_EQ (panel->getComponentAt (inside), panel);
    call (object, "SetEditableNative", "(Z)V", (jboolean) true);
    EXPECT_EQ (panel->getComponentAt (inside), curve);
}

//==============================================================================
TEST_F (CurveNatives, AHandleDragMovesItsPointAndStopsReportingAtTheClamp)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    // Both control points start at (0.5, 0.5), so the hit type is checked first to be sure that
    // this press takes hold of point 1.
    const auto from = handleCentre (*curve, 1);
    ASSERT_EQ (curve->GetHitType (from), ZephrinCurveControl::hitControlPoint1);

    // The button stays down, because the test goes on with this drag further below. The 100 pixel
    // move takes x from 0.5 to the upper limit of 1.
    drag (*curve, from, { { 50, 0 }, { 100, 0 } }, false);
    EXPECT_FLOAT_EQ (curve->controlPoint1.x, 1.0f);
    EXPECT_FLOAT_EQ (curve->controlPoint1.y, 0.5f);
    auto lines = juce::StringArray::fromLines (takeLog());
    // Both moves changed the point, so there is one line for each; the second carries the final
    // position, with control point 2 untouched.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("|");
    EXPECT_EQ (editedValues (lines[1]), (std::array<float, 4> { 1.0f, 0.5f, 0.5f, 0.5f }));

    // Still the same drag, measured from the same press: 160 pixels is further out than the 100
    // that already reached the limit.
    curve->mouseDrag (mouseEvent (*curve, from + juce::Point<float> (160, 0), left, from, 1, true));
    curve->mouseUp (mouseEvent (*curve, from + juce::Point<float> (160, 0), left, from, 1, true));
    EXPECT_FLOAT_EQ (curve->controlPoint1.x, 1.0f);
    EXPECT_EQ (takeLog(), "") << "past the clamp nothing changes, so Java hears nothing";
    EXPECT_FALSE (rack->undoManager.canUndo()) << "a handle drag records no undo step";
}

TEST_F (CurveNatives, BendDragsFollowTheirEditType)
{
    struct Case
    {
        const char* name;
        Bend bend;
        juce::Point<float> by;
        juce::Point<float> expected;
        juce::MouseCursor::StandardCursorType cursor;
    };

    const juce::Point<float> middle (0.5f, 0.5f);
    // A pixel is worth 0.005 in these cases, whatever the range. For Type1HorizontalUp40, 40
    // pixels up add 0.2 to y, giving 0.7, and x becomes 0 + 1 - 0.7 = 0.3. With the range -1 to 1
    // the two coordinates add up to 0: 60 pixels left take x from 0.5 to 0.2, so y is -0.2. 400
    // pixels left would reach -1.5, which is clamped to -1 and puts y at 1. Turning the curve from
    // horizontal to vertical swaps the mouse axis that is followed, and the cursor with it.
    const Case cases[] = {
        { "Type1HorizontalUp40", { 1, true, 0.0f, 1.0f, middle }, { 0, -40 }, { 0.3f, 0.7f }, juce::MouseCursor::UpDownResizeCursor },
        { "Type1VerticalRight40", { 1, false, 0.0f, 1.0f, middle }, { 40, 0 }, { 0.3f, 0.7f }, juce::MouseCursor::LeftRightResizeCursor },
        { "Type2HorizontalRight40", { 2, true, 0.0f, 1.0f, middle }, { 40, 0 }, { 0.7f, 0.3f }, juce::MouseCursor::LeftRightResizeCursor },
        { "Type2VerticalDown40", { 2, false, 0.0f, 1.0f, middle }, { 0, 40 }, { 0.7f, 0.3f }, juce::MouseCursor::UpDownResizeCursor },
        { "Type2RangeMinus1To1", { 2, true, -1.0f, 1.0f, middle }, { -60, 0 }, { 0.2f, -0.2f }, juce::MouseCursor::LeftRightResizeCursor },
        { "Type2RangeMinus1To1ClampsAtMinus1", { 2, true, -1.0f, 1.0f, middle }, { -400, 0 }, { -1.0f, 1.0f }, juce::MouseCursor::LeftRightResizeCursor },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [object, curve] = makeBend (*this, c.bend);
        ASSERT_NE (curve, nullptr);

        // The press is near the top left corner, away from the handle. With edit types 1 and 2 the
        // curve bends by the distance moved from the press, wherever that was.
        const juce::Point<float> from (3, 3);
        // The half-way move checks that offsets do not add up: the point must end where the full
        // offset alone would take it, not at one and a half times that.
        drag (*curve, from, { c.by * 0.5f, c.by });
        EXPECT_NEAR (curve->controlPoint1.x, c.expected.x, 1e-5);
        EXPECT_NEAR (curve->controlPoint1.y, c.expected.y, 1e-5);
        EXPECT_NEAR (curve->controlPoint1.x + curve->controlPoint1.y, c.bend.rangeMin + c.bend.rangeMax, 1e-6) << "the point stays on the diagonal";
        EXPECT_EQ (curve->getMouseCursor(), juce::MouseCursor (c.cursor));

        const auto lines = juce::StringArray::fromLines (takeLog());
        ASSERT_FALSE (lines.isEmpty());
        // Earlier lines may belong to the half-way move, so the last one is the line that has to
        // match the final point.
        const auto last = editedValues (lines[lines.size() - 1]);
        EXPECT_NEAR (last[0], c.expected.x, 1e-5);
        EXPECT_NEAR (last[1], c.expected.y, 1e-5);
        // The history is cleared before the curve is removed, so that no undo step for a curve
        // outlives it.
        rack->undoManager.clearUndoHistory();
        panel->RemoveZephrinComponent (curve);
    }
}

TEST_F (CurveNatives, UndoAndRedoOfABendRestoreThePointAndTellJava)
{
    for (int editType : { 1, 2 })
    {
        SCOPED_TRACE (editType);
        auto [object, curve] = makeCurve ("env");
        ASSERT_NE (curve, nullptr);
        call (object, "SetControlPointEditTypeNative", "(I)V", (jint) editType);
        call (object, "SetControlPoint1Native", "(FF)V", 0.5f, 0.5f);
        const juce::Point<float> from (3, 3);
        // Each edit type gets a move along the axis it follows on a horizontal curve: up for type
        // 1, to the right for type 2.
        drag (*curve, from, editType == 1 ? std::initializer_list<juce::Point<float>> { { 0, -40 } }
                                          : std::initializer_list<juce::Point<float>> { { 40, 0 } });
        const auto after = curve->controlPoint1;
        // Without a real change here, the undo checks below would pass even if undo did nothing.
        EXPECT_NE (after, juce::Point<float> (0.5f, 0.5f));
        // Drops the lines logged by the drag, so that the next reading holds what the undo
        // reported.
        takeLog();

        // The description is "Set " followed by the name the curve was made with.
        EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set env");
        rack->undoManager.undo();
        EXPECT_EQ (curve->controlPoint1, juce::Point<float> (0.5f, 0.5f));
        EXPECT_EQ (editedValues (takeLog()), (std::array<float, 4> { 0.5f, 0.5f, 0.5f, 0.5f }));

        rack->undoManager.redo();
        // The redone point is compared with a small tolerance here, while the undone one must
        // match exactly.
        EXPECT_NEAR (curve->controlPoint1.x, after.x, 1e-6);
        EXPECT_NEAR (curve->controlPoint1.y, after.y, 1e-6);
        const auto redone = editedValues (takeLog());
        EXPECT_NEAR (redone[0], after.x, 1e-6);
        EXPECT_NEAR (redone[1], after.y, 1e-6);

        rack->undoManager.clearUndoHistory();
        panel->RemoveZephrinComponent (curve);
    }
}

TEST_F (CurveNatives, UndoAndRedoOfABendFromOffTheDiagonalRestoreBothCoordinates)
{
    struct Case
    {
        const char* name;
        Bend bend;
        juce::Point<float> by;
    };

    // None of these start points lies on the diagonal where x + y equals the range's two ends
    // added together; (0.2, 0.3), for example, adds up to 0.5 and not 1. A bend moves the point
    // onto the diagonal, so undo cannot work out one coordinate from the other: y = 0.3 alone
    // would put the point back at (0.7, 0.3). Both coordinates have to be remembered.
    const Case cases[] = {
        { "Type1FromBelow", { 1, true, 0.0f, 1.0f, { 0.2f, 0.3f } }, { 0, -40 } },
        { "Type1StraightUpFromTheLowerLeft", { 1, true, 0.0f, 1.0f, { 0.3f, 0.3f } }, { 0, -80 } },
        { "Type1Vertical", { 1, false, 0.0f, 1.0f, { 0.9f, 0.8f } }, { 40, 0 } },
        { "Type2Horizontal", { 2, true, 0.0f, 1.0f, { 0.1f, 0.1f } }, { 40, 0 } },
        { "Type2Vertical", { 2, false, 0.0f, 1.0f, { 0.6f, 0.9f } }, { 0, 40 } },
        { "Type1RangeMinus1To1", { 1, true, -1.0f, 1.0f, { 0.5f, 0.5f } }, { 0, -60 } },
        { "Type2RangeMinus1To1", { 2, true, -1.0f, 1.0f, { -0.5f, -0.75f } }, { -60, 0 } },
        { "Type2RangeMinus1To1Vertical", { 2, false, -1.0f, 1.0f, { 0.25f, 0.9f } }, { 0, -100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto [object, curve] = makeBend (*this, c.bend);
        ASSERT_NE (curve, nullptr);
        ASSERT_EQ (curve->controlPoint1, c.bend.start);
        // Emptied after the setup, so the step found below is the one made by the drag.
        rack->undoManager.clearUndoHistory();

        drag (*curve, { 3, 3 }, { c.by });
        const auto after = curve->controlPoint1;
        // An assertion rather than an expectation, as undo and redo prove nothing if the drag left
        // the point where it was.
        ASSERT_NE (after, c.bend.start);
        takeLog();

        EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set bend");
        // A single undo has to take back the whole drag, from press to release.
        rack->undoManager.undo();
        EXPECT_EQ (curve->controlPoint1, c.bend.start);
        const auto undone = editedValues (takeLog());
        // Just the first two numbers are compared, since a bend moves control point 1.
        EXPECT_EQ (juce::Point<float> (undone[0], undone[1]), c.bend.start) << "Java hears the point put back";

        rack->undoManager.redo();
        EXPECT_EQ (curve->controlPoint1, after);
        const auto redone = editedValues (takeLog());
        EXPECT_EQ (juce::Point<float> (redone[0], redone[1]), after);

        rack->undoManager.clearUndoHistory();
        panel->RemoveZephrinComponent (curve);
    }
}

TEST_F (CurveNatives, ARandomizeAndItsUndoReplayTheCoordinateThatIsTheValue)
{
    // The coordinate that serves as the component's value depends on the edit type: y for type 0,
    // x for type 2. The start points of types 1 and 2 are off the diagonal, so a stored point and
    // the point drawn for it can differ.
    const Bend cases[] = {
        { 0, true, 0.0f, 1.0f, { 0.2f, 0.3f } },
        { 0, true, -1.0f, 1.0f, { -0.5f, 0.75f } },
        { 1, true, 0.0f, 1.0f, { 0.2f, 0.3f } },
        { 1, false, -1.0f, 1.0f, { 0.9f, -0.25f } },
        { 2, true, 0.0f, 1.0f, { 0.6f, 0.9f } },
        { 2, false, -1.0f, 1.0f, { -0.5f, -0.75f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("edit type " + juce::String (c.editType) + " from " + c.start.toString());
        auto [object, curve] = makeBend (*this, c);
        ASSERT_NE (curve, nullptr);
        rack->undoManager.clearUndoHistory();
        const auto value = curve->GetComponentValue();
        // The drawn point is remembered next to the value because a randomize and its undo carry a
        // single number. For edit types 1 and 2 the promise is that the curve looks the same
        // again, not that both stored coordinates return.
        const auto drawn = curve->DrawnControlPoint1();

        panel->RandomizeModule();
        const auto randomized = curve->DrawnControlPoint1();
        // If the random value happened to equal the old one, the undo below would have nothing to
        // show.
        ASSERT_NE (curve->GetComponentValue(), value);

        ASSERT_TRUE (rack->undoManager.undo());
        EXPECT_EQ (curve->GetComponentValue(), value);
        EXPECT_EQ (curve->DrawnControlPoint1(), drawn) << "the point is drawn where it was";

        // A free point keeps the x it had, as the randomize and the undo write y alone; so here
        // the stored pair can be compared too.
        if (c.editType == 0)
            EXPECT_EQ (curve->controlPoint1, c.start) << "x is no part of the value";

        ASSERT_TRUE (rack->undoManager.redo());
        EXPECT_EQ (curve->DrawnControlPoint1(), randomized);

        rack->undoManager.clearUndoHistory();
        // RandomizeModule works on the whole panel, so a curve left behind would be randomized
        // along with the next case's.
        panel->RemoveZephrinComponent (curve);
    }
}

TEST_F (CurveNatives, AResetDoubleClickIsSilentToJava)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    // Curve type 0 is the cubic one, and both points are moved off the centre first, so that the
    // reset of each can be seen.
    call (object, "SetCurveTypeNative", "(I)V", (jint) 0);
    call (object, "SetControlPoint1Native", "(FF)V", 0.1f, 0.9f);
    call (object, "SetControlPoint2Native", "(FF)V", 0.8f, 0.2f);
    const juce::Point<float> at (30, 30);

    curve->mouseDoubleClick (mouseEvent (*curve, at, left, at, 2));
    EXPECT_EQ (curve->controlPoint1, juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (curve->controlPoint2, juce::Point<float> (0.5f, 0.5f));
    EXPECT_EQ (takeLog(), "");
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (CurveNatives, TheWheelReachesThePanelAndNotJava)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    // Notifications are switched on so that the silence after the wheel says something about the
    // wheel itself. The double click at the end logs a line and so proves that they were on; in
    // the reset test above, which does not set the flag, a double click logs nothing.
    curve->wantsMouseNotifications = true;
    const juce::Point<float> at (30, 30);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };

    curve->mouseWheelMove (mouseEvent (*curve, at, {}, at), wheel);
    EXPECT_EQ (panel->wheelEvents, 1);
    EXPECT_EQ (takeLog(), "");

    curve->mouseDoubleClick (mouseEvent (*curve, at, left, at, 2));
    EXPECT_EQ (takeLog(), "env OnLeftButtonDoubleClick") << "a real double click still reaches Java";
}

//==============================================================================
TEST_F (CurveNatives, PresetsCarryTheFourCoordinatesAndTellJavaOnce)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    // The coordinates are sums of powers of two, so they pass from float to double without
    // rounding and can be compared exactly. The 1.5 shows that a point set outside 0 to 1 is saved
    // as it is.
    call (object, "SetCurveTypeNative", "(I)V", (jint) 0);
    call (object, "SetControlPoint1Native", "(FF)V", 0.125f, 0.25f);
    call (object, "SetControlPoint2Native", "(FF)V", 0.75f, 1.5f);
    call (object, "SetStartValueNative", "(F)V", 0.0f);

    juce::ValueTree saved ("module");
    curve->SaveToPresetTree (saved);
    // The start value set above is not among the saved properties; the four are the coordinates
    // alone.
    EXPECT_EQ (saved.getNumProperties(), 4);
    EXPECT_EQ ((double) saved.getProperty ("env.ctrl1.x"), 0.125);
    EXPECT_EQ ((double) saved.getProperty ("env.ctrl1.y"), 0.25);
    EXPECT_EQ ((double) saved.getProperty ("env.ctrl2.x"), 0.75);
    EXPECT_EQ ((double) saved.getProperty ("env.ctrl2.y"), 1.5);
    EXPECT_EQ (takeLog(), "");

    // A tree with a single property: the three coordinates it lacks must keep their present values
    // instead of falling back to a default.
    juce::ValueTree partial ("module");
    partial.setProperty ("env.ctrl1.x", 0.625, nullptr);
    curve->LoadFromPresetTree (partial);
    EXPECT_EQ (curve->controlPoint1, juce::Point<float> (0.625f, 0.25f));
    EXPECT_EQ (curve->controlPoint2, juce::Point<float> (0.75f, 1.5f));
    auto lines = juce::StringArray::fromLines (takeLog());
    ASSERT_EQ (lines.size(), 2) << "one for the property, one at the end of the load";
    EXPECT_EQ (editedValues (lines[1]), (std::array<float, 4> { 0.625f, 0.25f, 0.75f, 1.5f }));

    // Setting one coordinate by its property name changes that one, yet Java is told all four. The
    // report comes even though both flags are false.
    curve->SetDoublePropertyValue (0.25, "env.ctrl2.y", false, false);
    EXPECT_EQ (curve->controlPoint2.y, 0.25f);
    EXPECT_EQ (editedValues (takeLog()), (std::array<float, 4> { 0.625f, 0.25f, 0.75f, 0.25f }));
    // Neither an unknown point number nor a name in the wrong case may match. Both flags are true
    // here, so the empty log is not due to them.
    curve->SetDoublePropertyValue (0.9, "env.ctrl3.x", true, true);
    curve->SetDoublePropertyValue (0.9, "ENV.ctrl1.x", true, true);
    EXPECT_EQ (takeLog(), "") << "names are matched exactly";
    EXPECT_EQ (curve->controlPoint1.x, 0.625f);
}

TEST_F (CurveNatives, ValuesAreControlPoint1AndNeverReachJava)
{
    auto [object, curve] = makeCurve ("env");
    ASSERT_NE (curve, nullptr);
    // The component's value is y of control point 1 as long as the edit type has not been changed;
    // both setters write it without clamping.
    curve->SetComponentValue (1.75, true, true);
    EXPECT_EQ (curve->controlPoint1.y, 1.75f) << "unclamped";
    EXPECT_EQ (curve->GetComponentValue(), 1.75);
    curve->SetComponentNormalized (-0.5, true, true, true);
    EXPECT_EQ (curve->controlPoint1.y, -0.5f);
    call (object, "SetControlPointEditTypeNative", "(I)V", (jint) 2);
    // The 0.5 is the x that neither setter touched; y is -0.5 at this point, so reading the wrong
    // coordinate would show.
    EXPECT_EQ (curve->GetComponentValue(), 0.5) << "edit type 2 reads x";
    EXPECT_EQ (takeLog(), "");
}
