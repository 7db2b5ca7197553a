/*
 * Decides what Return does in the bubble's editor: a dragging mouse source inside the editor moves
 * the caret, otherwise juce::Label's own handling runs.
 */
#include "rack/ZTooltipLabel.h"

void ZTooltipLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto& desktop = juce::Desktop::getInstance();
    const float scale = desktop.getGlobalScaleFactor();

    for (auto& source : desktop.getMouseSources())
    {
        // isDragging is true while a button is held, even without movement.
        if (! source.isDragging())
            continue;

        auto position = source.getScreenPosition();

        if (scale != 1.0f)
            position = position * scale;

        const auto local = editor.getLocalPoint (nullptr, position);

        if (editor.getLocalBounds().toFloat().contains (local))
        {
            editor.setCaretPosition (editor.getTextIndexAt (local.roundToInt()));
            return;
        }
    }

    juce::Label::textEditorReturnKeyPressed (editor);
}
