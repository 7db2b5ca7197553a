#pragma once

#include "ui/foundation/ColorPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A colour picker as an item of a pop-up menu; choosing in it triggers the item. Keep a
    reference to read the pick once the menu has returned. */
class PopupColorPicker : public juce::PopupMenu::CustomComponent
{
public:
    explicit PopupColorPicker (bool offerRandom);

    void getIdealSize (int& idealWidth, int& idealHeight) override;

    ColorPicker picker;
    bool offerRandom;

private:
    /** Without the button the picker ends above the row that holds it. */
    int pickerHeight() const noexcept  { return offerRandom ? 125 : 100; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupColorPicker)
};
