#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One node of the tree that a Java module's flat list of menu texts is sorted into: an item, a
    separator or a sub-menu. Lives for one showing of a menu. */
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
};
