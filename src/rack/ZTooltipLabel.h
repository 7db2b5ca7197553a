#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The edit field inside a value bubble. Return while a button is held over the field only moves
    the caret there, so a click inside the field never applies the text. */
class ZTooltipLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
};
