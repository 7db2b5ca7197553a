#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One node of the tree that a Java module's flat list of menu texts is sorted into: an item, a
    separator or a sub-menu. Lives for one showing of a menu. A text names its sub-menus with
    leading "{{name}}" segments. */
struct TSubMenuStuff : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<TSubMenuStuff>;

    juce::String menuText;
    /** The menu of a sub-menu node and of the root; null for items and separators. */
    std::unique_ptr<juce::PopupMenu> subMenu;
    bool bTicked = false;
    bool bItemEnabled = true;
    bool bItemTicked = false;
    bool bIsSubMenu = false;
    bool bIsSeparator = false;
    int itemID = 0;
    juce::ReferenceCountedArray<TSubMenuStuff> children;

    /** Consumes the leading "{{name}}" segments of itemText, finds or makes the sub-menus they
        name below parent, stores the rest in label and returns the node the item belongs to. */
    static TSubMenuStuff* FindOrCreateMenu (juce::String& itemText, TSubMenuStuff* parent, juce::String& label, bool ticked);

    /** Fills node's menu, and every menu below it first, from the tree. */
    static void AppendSubMenus (TSubMenuStuff* node);
};
