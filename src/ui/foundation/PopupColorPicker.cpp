/*
 * Wraps a colour picker as a pop-up menu item, whose height is 125 with the random button and 100
 * without.
 */
#include "ui/foundation/PopupColorPicker.h"

PopupColorPicker::PopupColorPicker (bool offerRandomButton)
    : juce::PopupMenu::CustomComponent (true),
      offerRandom (offerRandomButton)
{
    picker.setSize (picker.getWidth(), pickerHeight());
    addAndMakeVisible (picker);
}

void PopupColorPicker::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = picker.getWidth();
    idealHeight = pickerHeight();
}
