/*
 * Replaces just the scrollbar parts of JUCE's V2 look, leaving everything else a component asks of
 * it to the base class. JUCE takes no ownership of a look-and-feel, so an instance must outlive
 * the scrollbar using it or be unset first.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keyboard window's scrollbar: a yellow thumb in a black groove, no buttons. */
class MTKScrollbarLF : public juce::LookAndFeel_V2
{
public:
    MTKScrollbarLF() = default;

    void drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getScrollbarButtonSize (juce::ScrollBar& bar) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTKScrollbarLF)
};
