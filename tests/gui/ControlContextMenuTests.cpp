/*
 * Drives one control at a time with made-up presses sent through the rack window's peer, and
 * counts the menus that reach a scripted presenter instead of the screen. The first suite varies
 * button, hold time and movement. The second lets the open menu delete its own control, then lets
 * the rest of the release run. Hold times exist only in the time stamps, so no test waits for
 * them. The presenter has to be in place before the first press is sent.
 */
#include "support/CaseName.h"
#include "support/ScriptedMenu.h"

#include <malloc.h>

#include "ControlWindowFixture.h"

// A right press opens a control's context menu at its release however long it was held, unless
// it moved. (JUCE on Linux makes no touch sources, so touches reach no control this way.)

namespace
{
using Kind = ControlKind;

// heldMs is the stamped time from press to release, moved is a downward shift in pixels and menus
// is the count expected at the end.
struct ReleaseCase
{
    const char* name;
    Kind kind;
    juce::ModifierKeys::Flags button;
    int heldMs;
    float moved;
    int menus;
};

// Found by gtest through the argument's namespace, so that a failure shows the case's name and not
// the bytes of the struct.
void PrintTo (const ReleaseCase& c, std::ostream* os)  { *os << c.name; }

class ControlContextMenu : public ControlInWindow, public ::testing::WithParamInterface<ReleaseCase>
{
};
}

TEST_P (ControlContextMenu, ARightReleaseOpensTheMenuHoweverLongThePressUnlessItMoved)
{
    const auto& c = GetParam();
    make (c.kind);
    ScriptedMenu menus;
    ScopedMenuPresenter scripted (menus);

    const auto at = centre();
    const auto end = at.translated (0.0f, c.moved);
    const auto start = juce::Time::currentTimeMillis();
    const juce::ModifierKeys held (c.button);

    send (at, held, start);

    // The move is sent with the button still down, so it arrives as a drag before the release. Its
    // stamp of 10 ms must stay below heldMs, whose smallest value here is 100.
    if (c.moved != 0.0f)
        send (end, held, start + 10);

    // Empty modifiers mean that no button is down, which makes this the release. In
    // KnobRightHeldASecondButMoved it comes 10 pixels below the press at 1000 ms, and no menu may
    // open.
    send (end, {}, start + c.heldMs);
    pumpMessages (20);

    EXPECT_EQ (menus.menusShown, c.menus);
}

INSTANTIATE_TEST_SUITE_P (Cases, ControlContextMenu, ::testing::Values (
    ReleaseCase { "KnobRightClick", Kind::knob, juce::ModifierKeys::rightButtonModifier, 100, 0.0f, 1 },
    ReleaseCase { "KnobRightHeldASecond", Kind::knob, juce::ModifierKeys::rightButtonModifier, 1000, 0.0f, 1 },
    ReleaseCase { "KnobRightHeldASecondButMoved", Kind::knob, juce::ModifierKeys::rightButtonModifier, 1000, 10.0f, 0 },
    ReleaseCase { "KnobLeftHeldASecond", Kind::knob, juce::ModifierKeys::leftButtonModifier, 1000, 0.0f, 0 },
    ReleaseCase { "SliderRightHeldASecond", Kind::slider, juce::ModifierKeys::rightButtonModifier, 1000, 0.0f, 1 },
    ReleaseCase { "SliderRightHeldASecondButMoved", Kind::slider, juce::ModifierKeys::rightButtonModifier, 1000, 10.0f, 0 },
    ReleaseCase { "SwitchRightClick", Kind::positionSwitch, juce::ModifierKeys::rightButtonModifier, 100, 0.0f, 1 },
    ReleaseCase { "SwitchRightHeldASecond", Kind::positionSwitch, juce::ModifierKeys::rightButtonModifier, 1000, 0.0f, 1 },
    ReleaseCase { "ButtonRightClick", Kind::button, juce::ModifierKeys::rightButtonModifier, 100, 0.0f, 1 },
    ReleaseCase { "ButtonRightHeldASecond", Kind::button, juce::ModifierKeys::rightButtonModifier, 1000, 0.0f, 1 },
    ReleaseCase { "ButtonRightHeldASecondButMoved", Kind::button, juce::ModifierKeys::rightButtonModifier, 1000, 10.0f, 0 },
    ReleaseCase { "ButtonLeftHeldASecond", Kind::button, juce::ModifierKeys::leftButtonModifier, 1000, 0.0f, 0 },
    ReleaseCase { "ToggleRightClick", Kind::toggle, juce::ModifierKeys::rightButtonModifier, 100, 0.0f, 1 },
    ReleaseCase { "ToggleRightHeldASecond", Kind::toggle, juce::ModifierKeys::rightButtonModifier, 1000, 0.0f, 1 },
    ReleaseCase { "ToggleRightHeldASecondButMoved", Kind::toggle, juce::ModifierKeys::rightButtonModifier, 1000, 10.0f, 0 },
    ReleaseCase { "ToggleLeftHeldASecond", Kind::toggle, juce::ModifierKeys::leftButtonModifier, 1000, 0.0f, 0 }), CaseName());

//==============================================================================
namespace
{
/** While it lives, freed memory is filled with a pattern, so that a control touched after its
    deletion reads garbage at once instead of its stale fields. */
struct FreedMemoryIsFilled
{
    // The setting belongs to the whole process, so the destructor has to put it back to 0 for the
    // tests that follow.
    FreedMemoryIsFilled()   { mallopt (M_PERTURB, 0xa5); }
    ~FreedMemoryIsFilled()  { mallopt (M_PERTURB, 0); }
};

class ControlDeletedByItsMenu : public ControlInWindow, public ::testing::WithParamInterface<Kind>
{
};

// Indexed by the enum's value, so the names must keep the order of ControlKind: toggle is 4 and
// gives "Toggle".
const char* kindName (Kind kind)
{
    const char* names[] { "Knob", "Slider", "Switch", "Button", "Toggle" };
    return names[(int) kind];
}
}

TEST_P (ControlDeletedByItsMenu, TheReleaseEndsWithoutTouchingTheControl)
{
    make (GetParam());
    widget->wantsMouseNotifications = true;
    ScriptedMenu menus;
    // The deletion happens while the control's own mouse handling is still on the call stack, so
    // whatever runs after the menu returns runs without the control.
    menus.whileMenuOpen = [this] { deleteControl(); };
    ScopedMenuPresenter scripted (menus);
    FreedMemoryIsFilled filled;

    const auto start = juce::Time::currentTimeMillis();
    send (centre(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), start);
    send (centre(), {}, start + 100);
    // One more move, with no button down, over the place where the control was: input handling
    // that still remembered the control would reach for it here. centre() asks only the rack and
    // the module, so it still works.
    send (centre().translated (5.0f, 5.0f), {}, start + 150);
    pumpMessages (20);

    // Shows that the menu did open; without it the deletion would not have run and the test would
    // prove nothing.
    EXPECT_EQ (menus.menusShown, 1);
    EXPECT_EQ (control, nullptr);
}

INSTANTIATE_TEST_SUITE_P (Kinds, ControlDeletedByItsMenu,
                          ::testing::Values (Kind::knob, Kind::slider, Kind::positionSwitch, Kind::button, Kind::toggle),
                          [] (const ::testing::TestParamInfo<Kind>& info) { return std::string (kindName (info.param)); });
