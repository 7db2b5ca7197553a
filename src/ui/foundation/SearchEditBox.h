#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A one-line search field with a hint while it is empty and a clear button while it is not.
    It searches nothing itself: the owner listens to editor and reads its text. Message thread only. */
class SearchEditBox : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener
{
public:
    SearchEditBox();
    ~SearchEditBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor& e) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextEditor editor;
    juce::Label hintLabel;
    juce::ImageButton clearButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditBox)
};
