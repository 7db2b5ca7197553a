#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows one control centred in a table cell, optionally stretched to the cell's width. */
class CellContainer : public juce::Component
{
public:
    /** Owns the content, which may be null, and shows it. */
    CellContainer (std::unique_ptr<juce::Component> content, bool stretchWidth, int minimumWidth);
    ~CellContainer() override;

    void resized() override;

    std::unique_ptr<juce::Component> content;
    /** Make the content as wide as the cell less 4 pixels, but no narrower than minimumWidth. */
    bool stretchWidth = false;
    int minimumWidth = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellContainer)
};
