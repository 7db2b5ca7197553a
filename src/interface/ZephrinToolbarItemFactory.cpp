/*
 * Tells JUCE's toolbar which item ids it may hold, which it starts with, and how to build the
 * component for each. The toolbar takes ids from the two lists and passes them to createItem,
 * except for the separator and spacer ids, which JUCE builds itself. An id added to a list
 * therefore needs a case in createItem as well.
 */
#include "interface/ZephrinToolbarItemFactory.h"

#include "interface/CustomToolbarButton.h"
#include "interface/CustomToolbarColorPicker.h"
#include "interface/CustomToolbarImage.h"
#include "interface/CustomToolbarToggle.h"
#include "interface/CustomTransparencyButton.h"
#include "interface/ShoppingCartButton.h"
#include "interface/ToolbarPresetDisplay.h"
#include "interface/ToolbarTempoControl.h"

ZephrinToolbarItemFactory::ZephrinToolbarItemFactory (ZephrinObjects* context)
    : objects (context)
{
}

// TB_LOAD_PRESET, TB_LOAD_MODULE and TB_TEMPO are not listed, although createItem can build them.
void ZephrinToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    // The list type is spelled out because the ids come from two different enums, from which a
    // bare braced list could not deduce one element type.
    for (int id : std::initializer_list<int> { TB_NEW_PRESET, TB_SAVE_PRESET, TB_PRESET_DISPLAY, TB_PREVIOUS_PRESET, TB_NEXT_PRESET,
                                           TB_UNDO, TB_REDO, TB_ZOOM, TB_SETTINGS, TB_TRANSPARENCY, TB_CABLE_COLOR, TB_SHOW_CABLES,
                                           TB_SHOW_LIBRARY, TB_SHOW_PERFORMER, TB_QWERTY_KEYBOARD, TB_SHOW_CART, TB_HELP, TB_LOGO,
                                           separatorBarId, spacerId, flexibleSpacerId })
        ids.add (id);
}

void ZephrinToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    // The order here is the order on the bar. The flexible spacer takes up the spare width and so
    // pushes the logo to the far end. TB_SHOW_CART is left out, as the interface inserts it when
    // needed.
    for (int id : std::initializer_list<int> { TB_NEW_PRESET, TB_SAVE_PRESET, TB_PRESET_DISPLAY, TB_PREVIOUS_PRESET, TB_NEXT_PRESET,
                                           TB_UNDO, TB_REDO, TB_ZOOM, TB_SETTINGS, TB_TRANSPARENCY, TB_CABLE_COLOR, TB_SHOW_CABLES,
                                           TB_SHOW_LIBRARY, TB_SHOW_PERFORMER, TB_QWERTY_KEYBOARD, TB_HELP, flexibleSpacerId, TB_LOGO })
        ids.add (id);
}

juce::ToolbarItemComponent* ZephrinToolbarItemFactory::createItem (int itemId)
{
    // Both helpers capture the id, so the component carries the same id the toolbar asked for; the
    // label is translated on creation.
    auto button = [itemId] (const char* label) { return new CustomToolbarButton (itemId, juce::translate (label)); };
    auto toggle = [itemId] (const char* label) { return new CustomToolbarToggle (itemId, juce::translate (label)); };

    switch (itemId)
    {
        case TB_NEW_PRESET:       return button ("New Preset");
        case TB_LOAD_PRESET:      return button ("Load Preset");
        case TB_LOAD_MODULE:      return button ("Load Module");
        case TB_SAVE_PRESET:      return button ("Save Preset");
        // The one item that is handed the shared objects.
        case TB_PRESET_DISPLAY:   return new ToolbarPresetDisplay (objects);
        case TB_PREVIOUS_PRESET:  return button ("Previous Preset");
        case TB_NEXT_PRESET:      return button ("Next Preset");
        case TB_UNDO:             return button ("Undo");
        case TB_REDO:             return button ("Redo");
        case TB_ZOOM:             return button ("Zoom");
        case TB_SETTINGS:         return button ("Settings");
        case TB_TRANSPARENCY:     return new CustomTransparencyButton (juce::translate ("Transparency"));
        case TB_CABLE_COLOR:      return new CustomToolbarColorPicker (juce::translate ("Cable Color"));
        case TB_SHOW_CABLES:      return toggle ("Show/Hide Cables");
        case TB_SHOW_LIBRARY:     return toggle ("Show/Hide Library");
        case TB_SHOW_PERFORMER:   return toggle ("Show/Hide Performer");
        case TB_TEMPO:            return new ToolbarTempoControl (juce::translate ("TempoControl"));
        case TB_QWERTY_KEYBOARD:  return button ("QWERTY Keyboard");
        case TB_SHOW_CART:        return new ShoppingCartButton (juce::translate ("Show Cart"));
        case TB_HELP:             return button ("Help");
        case TB_LOGO:             return new CustomToolbarImage();
        default:                  return nullptr;
    }
}
