/*
 * Sorts menu texts into a tree of sub-menu nodes, then turns that tree into JUCE popup menus. The
 * tree must be complete before AppendSubMenus runs, and it runs once per tree, because it appends
 * to menus without clearing them.
 */
#include "ui/foundation/TSubMenuStuff.h"

TSubMenuStuff* TSubMenuStuff::FindOrCreateMenu (juce::String& itemText, TSubMenuStuff* parent, juce::String& label, bool ticked)
{
    for (;;)
    {
        juce::String name;
        const auto start = itemText.indexOf ("{{");

        if (start >= 0)
        {
            const auto end = itemText.indexOf ("}}");

            if (end >= 0)
            {
                // "{{Osc}}{{Saw}}Detune" gives name "Osc" and leaves "{{Saw}}Detune"; the next
                // pass gives "Saw" below "Osc" and leaves "Detune" as the label.
                name = itemText.substring (start + 2, end);
                itemText = itemText.substring (end + 2);
            }
            else
            {
                itemText = itemText.substring (1);
            }
        }
        else
        {
            name = itemText;
        }

        TSubMenuStuff* node = nullptr;

        for (auto* child : parent->children)
        {
            if (child->bIsSubMenu && child->menuText == name)
            {
                node = child;
                break;
            }
        }

        if (node == nullptr)
        {
            node = new TSubMenuStuff();
            node->menuText = name;
            node->subMenu = std::make_unique<juce::PopupMenu>();
            node->bIsSubMenu = true;
            parent->children.add (node);
        }

        // Ticks every sub-menu along the path; a later unticked item leaves the tick in place.
        if (ticked)
            node->bTicked = true;

        if (! itemText.contains ("{{"))
        {
            label = itemText;
            return node;
        }

        parent = node;
    }
}

void TSubMenuStuff::AppendSubMenus (TSubMenuStuff* node)
{
    if (node == nullptr || node->subMenu == nullptr)
        return;

    for (auto* child : node->children)
    {
        // The child's menu must be filled first: addSubMenu takes a copy, so entries added to it
        // afterwards would not show.
        if (! child->children.isEmpty())
            AppendSubMenus (child);

        if (child->bIsSubMenu)
            node->subMenu->addSubMenu (child->menuText,
                                       child->subMenu != nullptr ? *child->subMenu : juce::PopupMenu(),
                                       true, std::unique_ptr<juce::Drawable>(), child->bTicked, 0);
        else if (child->bIsSeparator)
            node->subMenu->addSeparator();
        else
            node->subMenu->addItem (child->itemID, child->menuText, child->bItemEnabled, child->bItemTicked);
    }
}
