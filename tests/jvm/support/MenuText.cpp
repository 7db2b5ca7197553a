/*
 * Walks a popup menu and its sub-menus recursively into one line of text, which a test can compare
 * as a whole.
 */
#include "jvm/support/MenuText.h"

juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto text = item.text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "-");

        // A separator's text is replaced whole, marks included.
        if (item.subMenu != nullptr)
            text << "{" << describeMenu (*item.subMenu) << "}";
        else if (item.isSeparator)
            text = "---";

        entries.add (text);
    }

    return entries.joinIntoString (", ");
}
