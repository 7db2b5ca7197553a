/*
 * Builds a one-line search field from three children stacked in one box: the editor at the bottom,
 * the hint over it and the clear button on top. The constructor sets the empty state by hand; from
 * then on textEditorTextChanged alone switches between hint and button, always from the editor's
 * present content. Pressing the button only empties the editor and leaves the rest to that same
 * notification.
 */
#include "ui/foundation/SearchEditBox.h"

#include "core/ZephrinConstants.h"
#include "ui/foundation/EmbeddedPicture.h"

#include "LookAndFeelData.h"

namespace
{
constexpr int boxWidth = 150;
constexpr int boxHeight = 24;
constexpr int clearSize = 15;
}

SearchEditBox::SearchEditBox()
    : editor (SEARCH_EDITOR_NAME),
      hintLabel (SEARCH_HINT_NAME),
      clearButton (SEARCH_CLEAR_NAME)
{
    addAndMakeVisible (editor);
    editor.setMultiLine (false, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (false);
    editor.setScrollbarsShown (true);
    editor.setCaretVisible (true);
    editor.setPopupMenuEnabled (true);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffbcbcbc));
    editor.setText ({}, true);
    editor.setBounds (0, 0, boxWidth, boxHeight);

    hintLabel.setText (juce::translate (SEARCH_HINT_TEXT), juce::dontSendNotification);
    addAndMakeVisible (hintLabel);
    hintLabel.setFont (juce::Font (15.0f, juce::Font::italic));
    hintLabel.setJustificationType (juce::Justification::centredLeft);
    hintLabel.setEditable (false, false, false);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (0xff7a7a7a));
    hintLabel.setBounds (0, 0, boxWidth, boxHeight);

    using namespace LookAndFeelData;
    clearButton.setButtonText ({});
    clearButton.addListener (this);
    // The images keep their proportions, so the square picture is not stretched when resized makes
    // the button as tall as the box.
    clearButton.setImages (false, true, true,
                           EmbeddedPicture::fromSvg (searchclearnormal_svg, searchclearnormal_svgSize, clearSize, clearSize), 1.0f, juce::Colours::transparentBlack,
                           EmbeddedPicture::fromSvg (searchclearover_svg, searchclearover_svgSize, clearSize, clearSize), 1.0f, juce::Colours::transparentBlack,
                           EmbeddedPicture::fromSvg (searchcleardown_svg, searchcleardown_svgSize, clearSize, clearSize), 1.0f, juce::Colours::transparentBlack);
    clearButton.setBounds (130, 4, clearSize, clearSize);
    clearButton.setTooltip (juce::translate (SEARCH_CLEAR_TOOLTIP));
    addChildComponent (clearButton);

    // This runs resized, whose layout replaces the bounds given to the children above.
    setSize (boxWidth, boxHeight);
    hintLabel.setVisible (true);
    clearButton.setVisible (false);

    editor.addListener (this);
    editor.setMouseCursor (juce::MouseCursor::IBeamCursor);
    editor.setWantsKeyboardFocus (true);
    editor.setSelectAllWhenFocused (true);
    // Clicks on the hint reach the field below it.
    hintLabel.setInterceptsMouseClicks (false, false);
}

SearchEditBox::~SearchEditBox()
{
    editor.removeListener (this);
}

void SearchEditBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void SearchEditBox::resized()
{
    const auto w = getWidth(), h = getHeight();
    editor.setBounds (0, 0, w, h);
    hintLabel.setBounds (0, 0, w, h);

    // Keeps 4 pixels free on the right. A width of 150 gives b = 146 and a button from 131 to 146;
    // a width of 10 gives a 6 pixel button at 0, so it never starts left of the box.
    const auto b = juce::jmax (w - 4, 0);
    const auto bw = juce::jmin (b, clearSize);
    clearButton.setBounds (b - bw, 0, bw, h);
}

void SearchEditBox::textEditorTextChanged (juce::TextEditor&)
{
    const auto empty = editor.isEmpty();
    hintLabel.setVisible (empty);
    clearButton.setVisible (! empty);
}

void SearchEditBox::buttonClicked (juce::Button* button)
{
    // Passing true asks for the change notification, without which the hint would stay hidden and
    // the button visible.
    if (button == &clearButton)
        editor.setText ({}, true);
}
