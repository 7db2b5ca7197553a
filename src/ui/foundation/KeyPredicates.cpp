#include "ui/foundation/KeyPredicates.h"

juce::ModifierKeys KeyPredicates::currentModifiers()
{
    // JUCE asks the platform when it can, and falls back to the last modifiers it saw.
    return juce::ModifierKeys::getCurrentModifiersRealtime();
}

int KeyPredicates::moduleKeyStates (const juce::ModifierKeys& modifiers)
{
    int flags = 0;

    if (modifiers.isShiftDown())               flags |= 1;
    if (modifiers.isAltDown())                 flags |= 4;
    if (modifiers.isCommandDown())             flags |= 8;
    if (modifiers.isLeftButtonDown())          flags |= 16;
    if (modifiers.isRightButtonDown())         flags |= 32;
    if (modifiers.isMiddleButtonDown())        flags |= 64;

    return flags;
}
