/*
 * Checks the rules that decide whether a press or release counts as a right press or opens a
 * context menu. Each of the three predicates has its own table of cases, and one parameterized
 * test passes every row to it. Two of them also weigh touch, movement and holding time, so that a
 * finger resting still can stand in for the right button.
 */
#include "support/CaseName.h"
#include "ui/foundation/KeyPredicates.h"

#include <gtest/gtest.h>

namespace
{
struct RightPressCase
{
    const char* name;
    int flags;
    bool touch;
    // Any movement spoils a touch hold: a value of 1 is already enough to refuse it.
    int moved;
    juce::int64 heldMs;
    bool rightPress;
};

void PrintTo (const RightPressCase& c, std::ostream* os)  { *os << c.name; }

class RightPressRule : public ::testing::TestWithParam<RightPressCase>
{
};

struct PopupCase
{
    const char* name;
    int flags;
    bool opensMenu;
};

void PrintTo (const PopupCase& c, std::ostream* os)  { *os << c.name; }

class ContextMenuClick : public ::testing::TestWithParam<PopupCase>
{
};
}

// The flags are passed as a plain int, with 16 for the left button, 32 for the right, 2 for ctrl
// and 1 for shift.
TEST_P (RightPressRule, DecidesFromButtonsCtrlAndTouchHold)
{
    const auto& c = GetParam();
    EXPECT_EQ (KeyPredicates::isRightPress (c.flags, c.touch, c.moved, c.heldMs), c.rightPress);
}

// Only a touch turns a long hold into a right press: 1000 ms counts, 900 ms does not, and a mouse
// held just as long stays a left press. Ctrl changes nothing for either button.
INSTANTIATE_TEST_SUITE_P (Cases, RightPressRule, ::testing::Values (
    RightPressCase { "left button", 16, false, 0, 0, false },
    RightPressCase { "right button", 32, false, 0, 0, true },
    RightPressCase { "ctrl left click", 16 | 2, false, 0, 0, false },
    RightPressCase { "ctrl right click", 32 | 2, false, 0, 0, true },
    RightPressCase { "shift left click", 16 | 1, false, 0, 0, false },
    RightPressCase { "touch held 1000 ms", 16, true, 0, 1000, true },
    RightPressCase { "touch held 900 ms", 16, true, 0, 900, false },
    RightPressCase { "touch held 1000 ms but moved", 16, true, 1, 1000, false },
    RightPressCase { "mouse held 1000 ms", 16, false, 0, 1000, false }), CaseName());

// The ctrl and left button case matters because that click opens menus by convention on macOS;
// here it must not.
TEST_P (ContextMenuClick, OnlyTheRightButtonOpensTheMenu)
{
    const auto& c = GetParam();
    EXPECT_EQ (KeyPredicates::isContextMenuClick (juce::ModifierKeys (c.flags)), c.opensMenu);
}

INSTANTIATE_TEST_SUITE_P (Cases, ContextMenuClick, ::testing::Values (
    PopupCase { "right button", juce::ModifierKeys::rightButtonModifier, true },
    PopupCase { "left button", juce::ModifierKeys::leftButtonModifier, false },
    PopupCase { "ctrl left click", juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, false }), CaseName());

namespace
{
struct MenuReleaseCase
{
    const char* name;
    int flags;
    bool touch;
    int moved;
    juce::int64 heldMs;
    bool opensMenu;
};

void PrintTo (const MenuReleaseCase& c, std::ostream* os)  { *os << c.name; }

class ContextMenuRelease : public ::testing::TestWithParam<MenuReleaseCase>
{
};
}

// Movement matters only to the touch path, so a right button released after moving by 5 still
// opens the menu.
TEST_P (ContextMenuRelease, TheRightButtonOrATouchRestingASecondOpensTheMenu)
{
    const auto& c = GetParam();
    EXPECT_EQ (KeyPredicates::isContextMenuRelease (juce::ModifierKeys (c.flags), c.touch, c.moved, c.heldMs), c.opensMenu);
}

// Touches carry the left button flag, so only the touch argument tells them from a mouse. The
// limit is inclusive: 999 ms is refused and 1000 ms accepted.
INSTANTIATE_TEST_SUITE_P (Cases, ContextMenuRelease, ::testing::Values (
    MenuReleaseCase { "right button", juce::ModifierKeys::rightButtonModifier, false, 0, 0, true },
    MenuReleaseCase { "right button after a move", juce::ModifierKeys::rightButtonModifier, false, 5, 0, true },
    MenuReleaseCase { "left button", juce::ModifierKeys::leftButtonModifier, false, 0, 0, false },
    MenuReleaseCase { "ctrl left click", juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, false, 0, 0, false },
    MenuReleaseCase { "mouse held a second", juce::ModifierKeys::leftButtonModifier, false, 0, 1000, false },
    MenuReleaseCase { "touch held 900 ms", juce::ModifierKeys::leftButtonModifier, true, 0, 900, false },
    MenuReleaseCase { "touch held 999 ms", juce::ModifierKeys::leftButtonModifier, true, 0, 999, false },
    MenuReleaseCase { "touch held a second", juce::ModifierKeys::leftButtonModifier, true, 0, 1000, true },
    MenuReleaseCase { "touch held a second but moved", juce::ModifierKeys::leftButtonModifier, true, 1, 1000, false }), CaseName());
