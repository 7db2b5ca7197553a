/*
 * Turns drags, wheel steps and typed text into one bounded integer. Drags and wheel steps compute
 * a 64-bit candidate and pass it to storeIfChanged, which clamps it and calls the owner back only
 * on a real change. Typed text goes through ParseNumberText instead. BeginNumberDrag must come
 * before DragNumberTo, which measures from the value and position saved there.
 */
#include "widgets/CNumberEditor.h"

#include <cstdlib>
#include <limits>

CNumberEditor::CNumberEditor (juce::Component* ownerComponent)
    : owner (ownerComponent)
{
}

CNumberEditor::~CNumberEditor() = default;

int CNumberEditor::clampToBounds (int64_t candidate) const noexcept
{
    return static_cast<int> (juce::jlimit<int64_t> (LowerBound(), UpperBound(), candidate));
}

bool CNumberEditor::storeIfChanged (int64_t candidate)
{
    const auto clamped = clampToBounds (candidate);

    if (clamped == value)
        return false;

    value = clamped;
    OnNumberEditorValueChanged (value);
    return true;
}

bool CNumberEditor::ParseNumberText (const juce::String& text, int64_t& result)
{
    // The last test rejects a minus sign anywhere but in front, so "5-3" and "--5" fail.
    if (text.isEmpty() || ! text.containsOnly ("-0123456789") || text.lastIndexOfChar ('-') > 0)
        return false;

    const bool negative = text[0] == '-';
    uint64_t magnitude = 0;
    // The negative side reaches one further than the positive, as in two's complement.
    const uint64_t limit = negative ? uint64_t (std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t (std::numeric_limits<int64_t>::max());

    for (int i = negative ? 1 : 0; i < text.length(); ++i)
    {
        const auto digit = uint64_t (text[i] - '0');

        // Tested before multiplying, so `magnitude` never passes `limit`.
        if (magnitude > (limit - digit) / 10)
            return false;

        magnitude = magnitude * 10 + digit;
    }

    // The smallest 64-bit number has no positive counterpart, so it is returned directly instead
    // of being negated.
    result = negative ? (magnitude == limit ? std::numeric_limits<int64_t>::min() : -int64_t (magnitude))
                      : int64_t (magnitude);
    return true;
}

void CNumberEditor::SetNumberEditorValue (const juce::String& text)
{
    int64_t number = 0;

    if (ParseNumberText (text, number) && number >= LowerBound() && number <= UpperBound())
    {
        // An accepted number is stored without the callback; only a rejected text reports, even
        // when the clamp leaves the value as it was.
        value = static_cast<int> (number);
        return;
    }

    value = clampToBounds (value);
    OnNumberEditorValueChanged (value);
}

void CNumberEditor::SetNumberEditorRange (int first, int second)
{
    minimum = first;
    maximum = second;

    if (value < minimum || value > maximum)
    {
        value = clampToBounds (value);
        OnNumberEditorValueChanged (value);
    }
}

void CNumberEditor::SetNumberEditorInterval (int newInterval)
{
    if (newInterval > 0)
        interval = newInterval;
}

void CNumberEditor::BeginNumberDrag (juce::Point<float> position, bool fine)
{
    dragging = true;
    dragStartValue = value;
    fineDrag = fine ? 1 : 0;
    mouseDownX = juce::roundToInt (position.x);
    mouseDownY = juce::roundToInt (position.y);
}

bool CNumberEditor::DragNumberTo (juce::Point<float> position)
{
    if (! dragging || minimum == maximum || (owner != nullptr && ! owner->isEnabled()))
        return false;

    const int64_t span = dragSpans[fineDrag];
    // Pixel distances beyond a billion move no further than the clamp does anyway.
    const auto d = juce::jlimit<int64_t> (-1000000000, 1000000000, int64_t (mouseDownY) - int64_t (juce::roundToInt (position.y)));
    // Taken in 64 bits because the distance between two int bounds may not fit in an int.
    const auto range = std::llabs (int64_t (maximum) - int64_t (minimum));
    // The step counts from the start of the drag, not from the last event, so rounding does not
    // add up. With bounds 0 and 100, a span of 200 and 50 pixels upward, it is 100 * 50 / 200 =
    // 25.
    auto step = range * d / span;

    // Cuts the step to whole intervals, toward zero: 25 with an interval of 10 becomes 20.
    if (interval >= 2 && d < span)
        step = (d < 0 ? -1 : 1) * std::llabs (step / interval) * interval;

    // With reversed bounds, dragging up still moves toward `maximum`, which is then the smaller
    // number.
    if (maximum < minimum)
        step = -step;

    return storeIfChanged (int64_t (dragStartValue) + step);
}

bool CNumberEditor::StepNumberByWheel (float deltaY, bool reversed)
{
    if (deltaY == 0.0f)
        return false;

    const bool up = deltaY > 0.0f && ! reversed;
    return storeIfChanged (int64_t (value) + (up ? int64_t (interval) : -int64_t (interval)));
}

juce::String CNumberEditor::AllowedCharacters() const
{
    return (minimum < 0 || maximum < 0) ? "0123456789-" : "0123456789";
}
