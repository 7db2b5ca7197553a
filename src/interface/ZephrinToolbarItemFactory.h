#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;

/** The main toolbar's item ids; JUCE's own -1, -2 and -3 are the separator and the spacers. */
enum TToolbarItemId
{
    TB_NEW_PRESET = 3,
    TB_LOAD_PRESET = 4,
    TB_LOAD_MODULE = 5,
    TB_SAVE_PRESET = 6,
    TB_PRESET_DISPLAY = 7,
    TB_PREVIOUS_PRESET = 8,
    TB_NEXT_PRESET = 9,
    TB_UNDO = 10,
    TB_REDO = 11,
    TB_ZOOM = 12,
    TB_SETTINGS = 13,
    TB_TRANSPARENCY = 14,
    TB_CABLE_COLOR = 15,
    TB_SHOW_CABLES = 16,
    TB_SHOW_LIBRARY = 17,
    TB_SHOW_PERFORMER = 18,
    TB_TEMPO = 19,
    TB_QWERTY_KEYBOARD = 20,
    TB_SHOW_CART = 21,
    TB_HELP = 22,
    TB_LOGO = 23
};

/** Makes the main toolbar's items by id. The toolbar always holds the default set; the cart
    button is inserted and removed by the interface. */
class ZephrinToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    explicit ZephrinToolbarItemFactory (ZephrinObjects* objects);

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    /** A new item of the id, owned by the caller; null for an unknown id. */
    juce::ToolbarItemComponent* createItem (int itemId) override;

    ZephrinObjects* objects = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinToolbarItemFactory)
};
