#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The modifier-key and click questions of the whole system, answered in one place. The command
    key of menus and shortcuts is JUCE's command modifier: Ctrl on Linux. */
class KeyPredicates
{
public:
    /** The modifiers held now: the platform's real-time answer when it has one, else JUCE's last known. */
    static juce::ModifierKeys currentModifiers();

    /** The key flags that Java modules read: shift 1, control 2, option 4, command 8, left button 16,
        right button 32, middle button 64. Ctrl counts as the command key only, so it never sets 2. */
    static int moduleKeyStates (const juce::ModifierKeys& modifiers);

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

    /** A right press for Java: the right button, or a touch that has not moved and has lasted
        at least touchHoldMs. Ctrl alone never makes one. */
    static bool isRightPress (int flags, bool fromTouch, int movedDistance, juce::int64 heldMs);

    /** The same test on a JUCE event. */
    static bool isRightPress (const juce::MouseEvent& event);

    /** The click that opens a control's context menu: the right button alone. Ctrl-click on
        this platform is a left press carrying the ctrl flag. */
    static bool isContextMenuClick (const juce::ModifierKeys& mods)   { return mods.isPopupMenu(); }

    /** The release that opens a control's context menu: one of the right button alone, or the end
        of a touch that rested unmoved for at least touchHoldMs. */
    static bool isContextMenuRelease (const juce::ModifierKeys& mods, bool fromTouch, int movedDistance, juce::int64 heldMs);

    /** The same test on a JUCE release event. */
    static bool isContextMenuRelease (const juce::MouseEvent& event);

    /** The pointer moved during the press: JUCE says dragged (as it does of any press held longer
        than 300 ms) and the pointer is away from where it went down. */
    static bool movedSincePress (const juce::MouseEvent& event);

    /** The event comes from a finger, not a mouse; answered by touchAnswer when set. JUCE makes no
        touch sources on this platform, so tests script a finger with it. */
    static bool isTouch (const juce::MouseEvent& event);

    /** Tests script a finger with it; empty in production. */
    static std::function<bool()> touchAnswer;

    /** Some mouse source of the desktop has a button down; answered by mouseButtonDownAnswer when set. */
    static bool anyMouseButtonDown();

    /** Tests script the pressed state with it; empty in production. */
    static std::function<bool()> mouseButtonDownAnswer;
};
