#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of the toolbar's items: a content area inset by a border, painted by the item itself
    instead of the look and feel's toolbar-button painting, and no keys taken. */
class MyBorderToolbarItem : public juce::ToolbarItemComponent
{
public:
    MyBorderToolbarItem (int itemId, const juce::String& label);

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;

    int borderSize = 0;
    juce::Rectangle<int> itemContentArea;
    bool drawButtonBackground = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyBorderToolbarItem)
};
