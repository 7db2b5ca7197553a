/*
 * Draws a row of digit cells from skin pictures, either as an integer or as individually lit
 * segments. The constructor fixes the digit count and derives the value limits from it, and
 * OnLoadSkin fills the pictures. Setting a value switches to number mode, while setting or
 * clearing bars switches to segment mode; paint follows whichever came last. Both modes share the
 * layout from cellBounds and count cells from the right, so cell 0 is the rightmost.
 */
#include "widgets/ZephrinDigitalCounter.h"

#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>

namespace
{
// The position in this table is the bit number in a cell's bar state, so the order must not
// change: 8 (bit 3) lights bar-middle, and 119 lights all but the middle, which looks like a 0.
const char* const segmentSections[7] { "bar-top", "bar-top-left", "bar-top-right", "bar-middle",
                                       "bar-bottom-left", "bar-bottom-right", "bar-bottom" };

// Integer arithmetic keeps the result exact. Exponents stay at 9 or below because of the digit
// clamp; 10 would overflow an int.
int powerOfTen (int exponent)
{
    int result = 1;

    for (int i = 0; i < exponent; ++i)
        result *= 10;

    return result;
}

bool hasPicture (const StateImage& image)
{
    return image.mainSlots[StateImage::normal].present;
}
}

ZephrinDigitalCounter::ZephrinDigitalCounter (ZephrinObjects* objects, int numberOfDigits)
    : ZephrinComponent (objects, this),
      backImage (this, {}),
      offDigitImage (this, {}),
      digitCount (juce::jlimit (minDigits, maxDigits, numberOfDigits))
{
    maxValue = powerOfTen (digitCount) - 1;
    // A negative number gives up one cell to the minus sign: three digits allow -99 to 999, and a
    // single digit allows no negatives.
    minValue = digitCount > 1 ? 1 - powerOfTen (digitCount - 1) : 0;
    backImage.widget = offDigitImage.widget = this;

    for (auto& image : digitImages)
    {
        image = std::make_unique<StateImage> (this, juce::String());
        image->widget = this;
    }

    for (auto& image : segmentImages)
    {
        image = std::make_unique<StateImage> (this, juce::String());
        image->widget = this;
    }

    barStates.assign ((size_t) digitCount, 0);
}

ZephrinDigitalCounter::~ZephrinDigitalCounter()
{
    // Weak references are cut first, while the members they could reach still exist.
    masterReference.clear();
}

void ZephrinDigitalCounter::OnLoadSkin (SkinObj& skinToLoad)
{
    backImage.Load (skinToLoad, "back", false);
    offDigitImage.Load (skinToLoad, "numoff", false);

    for (int d = 0; d < 10; ++d)
        digitImages[(size_t) d]->Load (skinToLoad, "num" + juce::String (d), false);

    for (int s = 0; s < 7; ++s)
    {
        auto& image = *segmentImages[(size_t) s];
        // Clearing first keeps a segment from the previous skin from lingering when the new skin
        // has no such section.
        image.ClearState (&image.mainSlots[StateImage::normal]);

        if (skinToLoad.GetSectionIndex (segmentSections[s]) >= 0)
            image.Load (skinToLoad, segmentSections[s], false);
    }
}

void ZephrinDigitalCounter::SetComponentValue (double newValue, bool update, bool)
{
    if (! update || std::isnan (newValue))
        return;

    numberMode = true;
    // Limiting comes before the cast, so the double always fits an int. The fraction is dropped
    // towards zero: -3.7 shows as -3.
    value = (int) std::trunc (juce::jlimit ((double) minValue, (double) maxValue, newValue));
    thread_safe_repaint ({}, false);
}

void ZephrinDigitalCounter::SetBarState (int cell, int bits)
{
    numberMode = false;

    if (cell < 0)
        return;

    // An index past the row lands on the leftmost cell.
    barStates[(size_t) clampCell (cell)] = bits;
    thread_safe_repaint ({}, false);
}

void ZephrinDigitalCounter::ClearBarState (int cell)
{
    numberMode = false;

    if (cell < 0)
        std::fill (barStates.begin(), barStates.end(), 0);
    else
        barStates[(size_t) clampCell (cell)] = 0;

    thread_safe_repaint ({}, false);
}

void ZephrinDigitalCounter::SetJustificationOrdinal (int ordinal)
{
    justification = WidgetNativeArgs::justificationFlags (ordinal);
    repaint();
}

std::vector<juce::Rectangle<int>> ZephrinDigitalCounter::cellBounds() const
{
    std::vector<juce::Rectangle<int>> cells;

    if (! hasPicture (offDigitImage))
        return cells;

    const auto w = getWidth(), h = getHeight();
    const auto iw = offDigitImage.mainBounds.getWidth(), ih = offDigitImage.mainBounds.getHeight();
    const auto backHeight = backImage.mainBounds.getHeight();
    // The cell height keeps the proportion of numoff to the back picture: 20 against 40 pixels in
    // a widget 60 high gives 30. Without a back picture, cells take the full height.
    const double ratio = (hasPicture (backImage) && backHeight > 0) ? (double) ih / (double) backHeight : 1.0;
    const auto cw = juce::jmin ((w - 4) / digitCount, iw);
    const auto ch = (int) (h * ratio);
    const auto row = digitCount * cw;

    // Bits 1 and 2 mean left and right, 8 and 16 top and bottom; with neither of a pair set, the
    // row is centred, as with the default 36.
    const auto x = (justification & 1) != 0 ? 2 : ((justification & 2) != 0 ? w - row - 2 : w / 2 - row / 2);
    const auto y = (justification & 8) != 0 ? 1 : ((justification & 16) != 0 ? h - ch - 1 : h / 2 - ch / 2);

    for (int k = 0; k < digitCount; ++k)
        cells.emplace_back (x + k * cw, y, cw, ch);

    return cells;
}

int ZephrinDigitalCounter::numberCellContent (int p) const
{
    const auto a = std::abs ((long long) value);
    // The minus goes just left of the leading digit: for -42, log10 is about 1.62, plus 1
    // truncates to 2, so cell 2 holds it.
    const int minusAt = value >= 0 ? -1 : (int) std::trunc (std::log10 ((double) a) + 1.0);

    if (p == minusAt)
        return -1;

    bool started = false;

    // Scanning from the left tells leading zeros from inner ones: in three cells, 42 leaves cell 2
    // unlit, while 105 keeps its middle 0. Cell 0 shows its digit even for the value 0.
    for (int q = digitCount - 1; q >= p; --q)
    {
        const auto digit = (int) ((a / powerOfTen (q)) % 10);

        if (digit != 0)
            started = true;

        if (q == p)
            return (digit != 0 || p == 0 || started) ? digit : -2;
    }

    return -2;
}

void ZephrinDigitalCounter::paint (juce::Graphics& g)
{
    if (hasPicture (backImage))
        backImage.Paint (g, StateImage::normal);

    auto cells = cellBounds();

    for (int k = 0; k < (int) cells.size(); ++k)
    {
        auto& cell = cells[(size_t) k];
        const auto p = digitCount - 1 - k;

        if (! numberMode)
        {
            offDigitImage.Paint (g, StateImage::normal, false, 0.0f, &cell);

            for (int s = 0; s < 7; ++s)
                if ((barStates[(size_t) p] & (1 << s)) != 0)
                    segmentImages[(size_t) s]->Paint (g, StateImage::normal, false, 0.0f, &cell);

            continue;
        }

        const auto content = numberCellContent (p);

        // When the skin has no bar-middle, the minus falls through to the last branch and its cell
        // looks unlit.
        if (content == -1 && hasPicture (*segmentImages[middleSegment]))
        {
            offDigitImage.Paint (g, StateImage::normal, false, 0.0f, &cell);
            segmentImages[middleSegment]->Paint (g, StateImage::normal, false, 0.0f, &cell);
        }
        else if (content >= 0)
        {
            digitImages[(size_t) content]->Paint (g, StateImage::normal, false, 0.0f, &cell);
        }
        else
        {
            offDigitImage.Paint (g, StateImage::normal, false, 0.0f, &cell);
        }
    }
}

//==============================================================================
jlong ZephrinDigitalCounter::CreateDigitalCounterGUIObject (JNIEnv* env, jobject object, jlong moduleID, jint numberOfDigits)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    return WidgetNativeFrame::create (env, object, objects, moduleID, [objects, numberOfDigits]
    {
        return std::make_unique<ZephrinDigitalCounter> (objects, numberOfDigits);
    });
}

void ZephrinDigitalCounter::SetDigitsBars (JNIEnv* env, jobject object, jint cellIndex, jint segmentBits)
{
    WidgetNativeFrame::applyOrPost<ZephrinDigitalCounter> (env, object, [cellIndex, segmentBits] (ZephrinDigitalCounter& c)
    {
        c.SetBarState (cellIndex, segmentBits);
    });
}

void ZephrinDigitalCounter::ClearDigitsBars (JNIEnv* env, jobject object, jint cellIndex)
{
    WidgetNativeFrame::applyOrPost<ZephrinDigitalCounter> (env, object, [cellIndex] (ZephrinDigitalCounter& c)
    {
        c.ClearBarState (cellIndex);
    });
}

void ZephrinDigitalCounter::SetJustificationFlags (JNIEnv* env, jobject object, jobject justification)
{
    // The ordinal is read in the capture, during the native call, because env and the local
    // reference are not valid beyond it or on another thread.
    WidgetNativeFrame::applyOrPost<ZephrinDigitalCounter> (env, object, [o = WidgetNativeArgs::ordinal (env, justification)] (ZephrinDigitalCounter& c)
    {
        c.SetJustificationOrdinal (o);
    });
}
