#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The platform's reading of clicks, kept in one place: which press is a right press for the
    mouse notifications, and which click opens a context menu. */
class ClickRules
{
public:
    /** JUCE modifier flags as Java receives them. */
    enum Flags
    {
        shiftFlag = 1,
        ctrlFlag = 2,
        altFlag = 4,
        commandFlag = 8,
        leftButtonFlag = 16,
        rightButtonFlag = 32,
        middleButtonFlag = 64
    };

    /** How long a touch must rest unmoved to count as a right press. */
    static constexpr juce::int64 touchHoldMs = 1000;

    /** A right press for Java: the right button or ctrl held, or a touch that has not moved and
        has lasted at least touchHoldMs. */
    static bool isRightPress (int flags, bool fromTouch, int movedDistance, juce::int64 heldMs);

    /** The same test on a JUCE event. */
    static bool isRightPress (const juce::MouseEvent& event);

    /** The click that opens a control's context menu: the right button alone. Ctrl-click on
        this platform is a left press carrying the ctrl flag. */
    static bool isContextMenuClick (const juce::ModifierKeys& mods)   { return mods.isPopupMenu(); }
};
