#pragma once

#include "ui/foundation/PopupColorPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** The cable items that the jack and multi-jack menus share: the colour picker, as "Set Cable
    Color" for the given cables or "Set Global Cable Color" for new ones, and a disconnect item.
    Message thread. */
class JackMenu
{
public:
    enum ItemIds
    {
        colourItem = 1,
        disconnectItem = 2
    };

    /** Collects the ids of the cables; keep it for the result, the picker lives with it. */
    JackMenu (ZephrinObjects* objects, juce::Array<unsigned int> cableIds);

    /** Appends the colour sub-menu and the disconnect item under that text. */
    void addCableItems (juce::PopupMenu& menu, const juce::String& disconnectText);

    /** Shows the menu at a point of near, inside the main interface when there is one. */
    int show (const juce::PopupMenu& menu, juce::Component& near, juce::Point<int> position);

    /** Carries out the colour and disconnect results; false for any other result. */
    bool apply (int result, const juce::String& disconnectStep);

    ZephrinObjects* objects = nullptr;
    juce::Array<unsigned int> cables;
    juce::ReferenceCountedObjectPtr<PopupColorPicker> picker;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackMenu)
};
