#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The modifier-key questions of the whole system, answered in one place. The command key of
    menus and shortcuts is JUCE's command modifier: Ctrl on Linux. */
class KeyPredicates
{
public:
    /** The modifiers held now: the platform's real-time answer when it has one, else JUCE's last known. */
    static juce::ModifierKeys currentModifiers();

    /** The key flags that Java modules read: shift 1, control 2, option 4, command 8, left button 16,
        right button 32, middle button 64. Ctrl counts as the command key only, so it never sets 2. */
    static int moduleKeyStates (const juce::ModifierKeys& modifiers);
};
