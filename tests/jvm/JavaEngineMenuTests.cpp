#include "jvm/support/MenuText.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/TSubMenuStuff.h"

#include <gtest/gtest.h>

namespace
{
struct MenuCase
{
    const char* name;
    std::vector<const char*> texts;
    int tickedIndex;
    const char* menu;
};

void PrintTo (const MenuCase& c, std::ostream* os)  { *os << c.name; }

/** Sorts the texts into a tree as the module's menu service does, with ids from 1. */
juce::PopupMenu buildMenu (const MenuCase& c, int choice, int& chosen)
{
    TSubMenuStuff root;
    root.subMenu = std::make_unique<juce::PopupMenu>();

    for (int i = 0; i < (int) c.texts.size(); ++i)
    {
        juce::String text (c.texts[(size_t) i]);
        const bool ticked = i == c.tickedIndex;
        auto* node = &root;

        if (text.contains ("{{"))
            node = TSubMenuStuff::FindOrCreateMenu (text, &root, text, ticked);

        auto* item = new TSubMenuStuff();
        item->menuText = text;
        item->itemID = i + 1;
        item->bItemTicked = ticked;
        node->children.add (item);
    }

    TSubMenuStuff::AppendSubMenus (&root);

    ScriptedMenu presenter (choice);
    ScopedMenuPresenter scoped (presenter);
    chosen = MenuPresenter::get().showMenu (*root.subMenu, {});
    EXPECT_EQ (presenter.menusShown, 1);
    return presenter.shown;
}

class JavaEngineMenu : public ::testing::TestWithParam<MenuCase>
{
};
}

TEST_P (JavaEngineMenu, ItemTextsBuildNestedMenus)
{
    const auto& c = GetParam();
    int chosen = 0;
    const auto menu = buildMenu (c, 2, chosen);

    EXPECT_EQ (describeMenu (menu), c.menu);
    EXPECT_EQ (chosen, 2);
}

INSTANTIATE_TEST_SUITE_P (Cases, JavaEngineMenu, ::testing::Values (
    // Each sub-menu is listed once, where its first item is.
    MenuCase { "SubMenusListedOnceWhereFirstUsed", { "{{A}}one", "{{A}}{{B}}two", "{{A}}three", "four" }, -1,
               "A{one, B{two}, three}, four" },
    // A ticked item ticks every sub-menu on its path, also those made by earlier items.
    MenuCase { "TickedItemTicksItsPath", { "{{A}}one", "{{A}}{{B}}two" }, 1,
               "A*{one, B*{two*}}" },
    // Only sub-menus are matched by name.
    MenuCase { "ItemNamedLikeASubMenuStaysAnItem", { "{{A}}B", "{{A}}{{B}}c" }, -1,
               "A{B, B{c}}" },
    // Levels holding only sub-menus are filled from the deepest upward.
    MenuCase { "DeepMenusAreFilledAtEveryLevel", { "{{A}}{{B}}{{C}}x", "{{A}}{{B}}{{D}}y" }, -1,
               "A{B{C{x}, D{y}}}" },
    // Without a closing "}}" the item lands in a nameless sub-menu and loses one character.
    MenuCase { "UnclosedMarkupGoesToANamelessSubMenu", { "{{broken" }, -1,
               "{{broken}" },
    MenuCase { "TextBeforeTheMarkupIsDropped", { "lost{{A}}kept" }, -1,
               "A{kept}" }),
    [] (const ::testing::TestParamInfo<MenuCase>& info) { return std::string (info.param.name); });
