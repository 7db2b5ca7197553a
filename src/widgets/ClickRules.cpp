/*
 * Decides what counts as a right press; the event overload reduces a JUCE event to plain values
 * and leaves the decision to the other.
 */
#include "widgets/ClickRules.h"

bool ClickRules::isRightPress (int flags, bool fromTouch, int movedDistance, juce::int64 heldMs)
{
    if ((flags & (rightButtonFlag | ctrlFlag)) != 0)
        return true;

    return fromTouch && movedDistance == 0 && heldMs >= touchHoldMs;
}

bool ClickRules::isRightPress (const juce::MouseEvent& event)
{
    const bool touch = event.source.isTouch();
    // Rounding to whole pixels lets a touch drift by less than half a pixel and still count as
    // unmoved.
    const int moved = juce::roundToInt (event.position.getDistanceFrom (event.mouseDownPosition));
    return isRightPress (event.mods.getRawFlags(), touch, moved, event.getLengthOfMousePress());
}
