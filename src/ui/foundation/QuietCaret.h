#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text caret, blinking only while its editor has the keyboard focus. The toolkit's caret
    keeps its 380 ms blink timer running in every editor that ever placed it, focused or not,
    shown or hidden, which wakes an idle program several times a second. */
class QuietCaret : public juce::CaretComponent
{
public:
    explicit QuietCaret (juce::Component* keyFocusOwner);

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override;

    /** Whether the blink timer runs; for tests. */
    bool IsBlinking() const;

private:
    juce::Component* const focusOwner;

    JUCE_DECLARE_NON_COPYABLE (QuietCaret)
};
