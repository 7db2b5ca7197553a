/*
 * Answers questions about modifiers, buttons and touches through static functions. The overloads
 * that take a mouse event only gather its flags, touch state, distance and duration, and hand them
 * to the overloads on plain values, which hold the rules. Two static function hooks, when set,
 * replace the answers about touch and held buttons.
 */
#include "ui/foundation/KeyPredicates.h"

juce::ModifierKeys KeyPredicates::currentModifiers()
{
    // JUCE asks the platform when it can, and falls back to the last modifiers it saw.
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

int KeyPredicates::moduleKeyStates (const juce::ModifierKeys& modifiers)
{
    int flags = 0;

    // The bits add up: shift with the left button gives 1 + 16 = 17.
    if (modifiers.isShiftDown())               flags |= 1;
    if (modifiers.isAltDown())                 flags |= 4;
    if (modifiers.isCommandDown())             flags |= 8;
    if (modifiers.isLeftButtonDown())          flags |= 16;
    if (modifiers.isRightButtonDown())         flags |= 32;
    if (modifiers.isMiddleButtonDown())        flags |= 64;

    return flags;
}

bool KeyPredicates::isRightPress (int flags, bool fromTouch, int movedDistance, juce::int64 heldMs)
{
    // Ctrl is the command key here: a ctrl-click stays a left press that carries the ctrl flag.
    if ((flags & rightButtonFlag) != 0)
        return true;

    // An unmoved touch counts from 1000 ms on: 999 is not enough, and one pixel of movement rules
    // it out however long it lasts.
    return fromTouch && movedDistance == 0 && heldMs >= touchHoldMs;
}

bool KeyPredicates::isRightPress (const juce::MouseEvent& event)
{
    const bool touch = isTouch (event);
    // Rounding lets a finger drift by less than half a pixel and still count as unmoved.
    const int moved = juce::roundToInt (event.position.getDistanceFrom (event.mouseDownPosition));
    return isRightPress (event.mods.getRawFlags(), touch, moved, event.getLengthOfMousePress());
}

bool KeyPredicates::isContextMenuRelease (const juce::ModifierKeys& mods, bool fromTouch, int movedDistance, juce::int64 heldMs)
{
    if (isContextMenuClick (mods))
        return true;

    return fromTouch && movedDistance == 0 && heldMs >= touchHoldMs;
}

bool KeyPredicates::isContextMenuRelease (const juce::MouseEvent& event)
{
    // JUCE gives a release event the buttons as they were just before it, so the right button is
    // still in mods.
    return isContextMenuRelease (event.mods, isTouch (event), juce::roundToInt (event.getDistanceFromDragStart()),
                                 event.getLengthOfMousePress());
}

bool KeyPredicates::movedSincePress (const juce::MouseEvent& event)
{
    return event.mouseWasDraggedSinceMouseDown() && event.getDistanceFromDragStart() > 0;
}

std::function<bool()> KeyPredicates::touchAnswer;

bool KeyPredicates::isTouch (const juce::MouseEvent& event)
{
    return touchAnswer ? touchAnswer() : event.source.isTouch();
}

std::function<bool()> KeyPredicates::mouseButtonDownAnswer;

bool KeyPredicates::anyMouseButtonDown()
{
    if (mouseButtonDownAnswer)
        return mouseButtonDownAnswer();

    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            return true;

    return false;
}
