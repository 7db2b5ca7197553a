#include "ui/foundation/QuietCaret.h"

namespace
{
// The caret's timer is a private base, which only a C-style cast reaches.
juce::Timer& blinkTimerOf (juce::CaretComponent& caret)
{
    return *(juce::Timer*) &caret;
}
}

QuietCaret::QuietCaret (juce::Component* keyFocusOwner)
    : juce::CaretComponent (keyFocusOwner),
      focusOwner (keyFocusOwner)
{
}

void QuietCaret::setCaretPosition (const juce::Rectangle<int>& characterArea)
{
    juce::CaretComponent::setCaretPosition (characterArea);

    // The editor places its caret again when it gains or loses the focus, so the blink follows.
    if (focusOwner != nullptr && ! focusOwner->hasKeyboardFocus (false))
        blinkTimerOf (*this).stopTimer();
}

bool QuietCaret::IsBlinking() const
{
    return blinkTimerOf (const_cast<QuietCaret&> (*this)).isTimerRunning();
}
