/*
 * Tests the number editor without a window, calling its text, drag, wheel and setter methods
 * directly. A small subclass collects the values reported by the change callback, so the tests
 * check both the resulting value and whether it was announced. Several tests run a table of cases,
 * with a fresh editor for each, including reversed ranges and the limits of int. A drag needs a
 * begin before its moves and ends with an explicit call.
 */
#include "widgets/CNumberEditor.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
/** A number editor that records what it reports. */
struct RecordingEditor : public CNumberEditor
{
    RecordingEditor() : CNumberEditor (nullptr)  { isNumberEditor = true; }

    // Keeps the reports in order, so a test can also tell a missing or repeated report from a
    // correct one.
    void OnNumberEditorValueChanged (int newValue) override  { reported.push_back (newValue); }

    std::vector<int> reported;
};

// The distance between these bounds, 1999999998, still fits in an int, but multiplying it by even
// 2 pixels does not, which one of the drag cases relies on.
constexpr int defaultMin = -999999999, defaultMax = 999999999;
}

TEST (NumberEditor, TypedTextsAreValidatedAgainstTheBounds)
{
    // The before field is the value held when the text arrives, and reported tells whether the
    // callback must fire.
    struct Case
    {
        const char* name;
        int minimum, maximum, before;
        const char* text;
        int after;
        bool reported;
    };

    // Accepted text changes the value silently; refused text reports the value that is kept, so
    // the display can be put back. That kept value is first clamped: with 0 to 100 and a previous
    // 500, typing "x" gives 100.
    const Case cases[] = {
        { "a number in range is taken silently",            0, 100, 50, "42", 42, false },
        { "letters keep the value and put it back",         0, 100, 50, "4a2", 50, true },
        { "the empty text is invalid",                      0, 100, 50, "", 50, true },
        { "above the range keeps the value",                0, 100, 50, "150", 50, true },
        { "a lone minus is zero",                           -5, 5, 3, "-", 0, false },
        { "a minus after a digit is invalid",               -5, 5, 3, "3-", 3, true },
        { "two minus signs are invalid",                    -5, 5, 3, "--3", 3, true },
        { "a reversed range takes values between",          10, 0, 2, "7", 7, false },
        { "a previous value outside is clamped",            0, 100, 500, "x", 100, true },
        { "a 25-digit text is out of range",                defaultMin, defaultMax, 7, "1234567890123456789012345", 7, true },
        { "two to the 63 does not wrap to a negative",      INT_MIN, INT_MAX, 7, "9223372036854775808", 7, true },
        { "the smallest 64-bit number is out of range",     INT_MIN, INT_MAX, 7, "-9223372036854775808", 7, true },
        { "the 32-bit limits themselves are in range",      INT_MIN, INT_MAX, 7, "-2147483648", INT_MIN, false },
    };

    for (const auto& c : cases)
    {
        // Adds the case name to any failure inside the loop, which would otherwise show only the
        // shared line.
        SCOPED_TRACE (c.name);
        RecordingEditor editor;
        editor.minimum = c.minimum;
        editor.maximum = c.maximum;
        editor.value = c.before;
        editor.SetNumberEditorValue (c.text);

        EXPECT_EQ (editor.value, c.after);
        // A refusal must report exactly once and with the final value; an accepted text must
        // report nothing.
        EXPECT_EQ (editor.reported, c.reported ? std::vector<int> { c.after } : std::vector<int>());
    }
}

TEST (NumberEditor, DraggingMovesTheValueByTheRangeOverTheSpan)
{
    struct Case
    {
        const char* name;
        int minimum, maximum, interval, start;
        bool fine;
        int pixelsUp;
        int after;
    };

    // A normal drag spreads the range over 200 pixels and a fine one over 1000, so 100 pixels on 0
    // to 100 give 50 or 10. The step is cut towards zero to a multiple of the interval: with 20,
    // 50 becomes 40 and -50 becomes -40, taking 80 to 40. For 10 to 0 the range is -10, so the
    // same drag gives -5. With the default bounds 2 pixels give 19999999.98, cut to 19999999.
    const Case cases[] = {
        { "100 pixels up is half the range",                 0, 100, 1, 0, false, 100, 50 },
        { "the fine drag spreads the range over 1000",       0, 100, 1, 0, true, 100, 10 },
        { "an interval rounds the step down to it",          0, 100, 20, 0, false, 100, 40 },
        { "downward lowers the value",                       0, 100, 1, 80, false, -100, 30 },
        { "an interval keeps the sign of a downward drag",   0, 100, 20, 80, false, -100, 40 },
        { "past the span the value clamps",                  0, 100, 1, 0, false, 1000, 100 },
        { "a reversed range lowers the value upward",        10, 0, 1, 5, false, 100, 0 },
        { "the default range at 2 pixels does not overflow", defaultMin, defaultMax, 1, 0, false, 2, 19999999 },
        { "the widest range clamps instead of wrapping",     INT_MIN, INT_MAX, 1, INT_MAX - 5, false, 400, INT_MAX },
        { "the widest range downward clamps too",            INT_MIN, INT_MAX, 1, INT_MIN + 5, false, -400, INT_MIN },
        { "a range of one value does not move",              7, 7, 1, 7, false, 100, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingEditor editor;
        editor.minimum = c.minimum;
        editor.maximum = c.maximum;
        editor.interval = c.interval;
        editor.value = c.start;
        editor.BeginNumberDrag ({ 10.0f, 300.0f }, c.fine);
        // Screen y grows downward, so moving up means subtracting.
        editor.DragNumberTo ({ 10.0f, 300.0f - (float) c.pixelsUp });

        EXPECT_EQ (editor.value, c.after);
        // A drag that leaves the value where it was must not report.
        EXPECT_EQ (editor.reported.empty(), c.after == c.start);
    }
}

TEST (NumberEditor, DragsNeedAPressAndEndAtRelease)
{
    RecordingEditor editor;
    // A new editor starts at -1, so setting this range also lifts the value to 0.
    editor.SetNumberEditorRange (0, 100);
    editor.DragNumberTo ({ 0.0f, -100.0f });
    EXPECT_EQ (editor.value, 0) << "no drag without a press";

    editor.BeginNumberDrag ({ 0.0f, 0.0f }, false);
    editor.DragNumberTo ({ 0.0f, -20.0f });
    EXPECT_EQ (editor.value, 10);
    // 40 pixels from the press are a fifth of the 200 pixel span, hence 20. Adding up the moves
    // would have given 10 + 20 = 30.
    editor.DragNumberTo ({ 0.0f, -40.0f });
    EXPECT_EQ (editor.value, 20) << "each drag is measured from the press";

    editor.EndNumberDrag();
    // Without the release this move would give 50, so an unchanged 20 shows that the drag has
    // ended.
    editor.DragNumberTo ({ 0.0f, -100.0f });
    EXPECT_EQ (editor.value, 20);
}

TEST (NumberEditor, WheelStepsByTheIntervalAndAZeroDeltaChangesNothing)
{
    struct Case
    {
        const char* name;
        float deltaY;
        bool reversed;
        int after;
    };

    // The size of the delta does not scale the step: a small fraction still moves the value by one
    // whole interval of 5.
    const Case cases[] = {
        { "up adds the interval",                 50.0f / 256.0f, false, 55 },
        { "down takes it away",                   -50.0f / 256.0f, false, 45 },
        { "reversed up takes it away",            50.0f / 256.0f, true, 45 },
        { "reversed down still takes it away",    -50.0f / 256.0f, true, 45 },
        { "a horizontal scroll changes nothing",  0.0f, false, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingEditor editor;
        editor.minimum = 0;
        editor.maximum = 100;
        editor.value = 50;
        editor.interval = 5;

        // The return value tells whether the value changed, not merely whether the wheel was
        // turned.
        EXPECT_EQ (editor.StepNumberByWheel (c.deltaY, c.reversed), c.after != 50);
        EXPECT_EQ (editor.value, c.after);
    }

    // Adding the interval to the value would overflow an int here, so the sum has to be limited
    // before it is stored.
    RecordingEditor edge;
    edge.minimum = INT_MIN;
    edge.maximum = INT_MAX;
    edge.value = INT_MAX;
    edge.interval = INT_MAX;
    EXPECT_FALSE (edge.StepNumberByWheel (1.0f, false)) << "the top of the range does not wrap";
    EXPECT_EQ (edge.value, INT_MAX);
}

TEST (NumberEditor, RangeAndIntervalSetters)
{
    RecordingEditor editor;
    EXPECT_EQ (editor.value, -1);

    editor.SetNumberEditorRange (0, 100);
    EXPECT_EQ (editor.value, 0);
    EXPECT_EQ (editor.reported, std::vector<int> { 0 });

    editor.SetNumberEditorRange (-10, 100);
    // The value is still 0, so the list keeps the single report from the first call.
    EXPECT_EQ (editor.reported.size(), 1u) << "a value already inside is left alone";

    editor.SetNumberEditorRange (10, 0);
    EXPECT_EQ (editor.minimum, 10) << "the bounds are stored as given";
    EXPECT_EQ (editor.value, 0) << "compared unordered: 0 is below the first bound, clamped to 0..10";

    // Zero and negative intervals are replaced by 1, so the stored interval stays positive.
    for (const auto interval : { 0, -3 })
    {
        editor.SetNumberEditorInterval (interval);
        EXPECT_EQ (editor.interval, 1) << interval;
    }

    editor.SetNumberEditorInterval (4);
    EXPECT_EQ (editor.interval, 4);
}

// The bounds are written straight to the fields, so the allowed characters must be worked out from
// them at the time of the call.
TEST (NumberEditor, TheEditorAcceptsAMinusOnlyForNegativeBounds)
{
    RecordingEditor editor;
    editor.minimum = 0;
    editor.maximum = 100;
    EXPECT_EQ (editor.AllowedCharacters(), "0123456789");

    // Only the maximum is negative now, which is enough to allow the minus even though the minimum
    // is still 0.
    editor.maximum = -1;
    EXPECT_EQ (editor.AllowedCharacters(), "0123456789-");
    // The longest int, -2147483648, takes 11 characters, so it fits within this limit.
    EXPECT_EQ (CNumberEditor::maxTypedCharacters, 12);
}
