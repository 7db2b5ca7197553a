/*
 * Checks a freshly built SearchEditBox and then its layout at five widths. The parameterised test
 * resizes a box to the width of a WidthCase and compares the clear button with the rectangle
 * written in that case, while the editor must go on filling the whole box, under the button too.
 */
#include "support/CaseName.h"
#include "ui/foundation/SearchEditBox.h"

#include <gtest/gtest.h>

namespace
{
struct WidthCase
{
    const char* name;
    int width;
    juce::Rectangle<int> clear;
};

void PrintTo (const WidthCase& c, std::ostream* os)  { *os << c.name; }

class SearchEditBoxWidth : public ::testing::TestWithParam<WidthCase>
{
};
}

TEST (SearchEditBox, BuildsItsChildrenAsNamed)
{
    SearchEditBox box;
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 150, 24));
    EXPECT_EQ (box.editor.getName(), juce::String ("Search Box"));
    EXPECT_EQ (box.hintLabel.getName(), juce::String ("Search Label"));
    EXPECT_EQ (box.clearButton.getName(), juce::String ("Stop Search"));
    EXPECT_EQ (box.hintLabel.getText(), juce::String ("Search..."));
    EXPECT_EQ (box.clearButton.getTooltip(), juce::String ("Clear Search"));
    EXPECT_TRUE (box.hintLabel.isVisible());
    EXPECT_FALSE (box.clearButton.isVisible());
    EXPECT_FALSE (box.editor.isMultiLine());
    EXPECT_EQ (box.editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xffbcbcbc));
}

TEST_P (SearchEditBoxWidth, PlacesTheClearButtonFourPixelsFromTheRight)
{
    const auto& c = GetParam();
    SearchEditBox box;
    box.setSize (c.width, 24);
    EXPECT_EQ (box.clearButton.getBounds(), c.clear);
    EXPECT_EQ (box.editor.getBounds(), juce::Rectangle<int> (0, 0, c.width, 24));
}

// The button's left edge is the width less 19, but not below 0: 150 gives 131. It is 15 wide down
// to a box of 19, then the width less 4: 18 gives 14, 5 gives 1, 4 gives 0.
INSTANTIATE_TEST_SUITE_P (Widths, SearchEditBoxWidth, ::testing::Values (
    WidthCase { "150 wide", 150, { 131, 0, 15, 24 } },
    WidthCase { "19 wide", 19, { 0, 0, 15, 24 } },
    WidthCase { "18 wide narrows it", 18, { 0, 0, 14, 24 } },
    WidthCase { "5 wide", 5, { 0, 0, 1, 24 } },
    WidthCase { "4 wide has none", 4, { 0, 0, 0, 24 } }), CaseName());
