#include "unit/RackFixture.h"

#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

// Last: the X headers define names that JUCE and gtest use.
#include "XTestDisplay.h"

// Presses go through the window's peer with their own time stamps, as the X server's would: a
// right press opens a control's context menu at its release however long it was held, unless it
// moved. (JUCE on Linux makes no touch sources, so touches reach no control this way.)

namespace
{
/** Counts the menus shown and dismisses each. */
class CountingMenus : public MenuPresenter
{
public:
    int showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&) override
    {
        ++shown;
        return 0;
    }

    void showAlert (juce::MessageBoxIconType, const juce::String&, const juce::String&) override {}

    int shown = 0;
};

enum class Kind
{
    knob,
    slider,
    positionSwitch,
    button,
    toggle
};

struct ReleaseCase
{
    const char* name;
    Kind kind;
    juce::ModifierKeys::Flags button;
    int heldMs;
    float moved;
    int menus;
};

void PrintTo (const ReleaseCase& c, std::ostream* os)  { *os << c.name; }

/** A rack shown in a window of its own, holding one module with the control under test. */
class ControlContextMenu : public RackTest, public ::testing::WithParamInterface<ReleaseCase>
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        objects.cabinetMgr = rack.get();
        module = put (addCabinet(), 0, 300);
        rack->setBounds (100, 100, 700, 420);
        rack->addToDesktop (0);
        rack->setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return rack->isShowing(); }));
    }

    void TearDown() override
    {
        if (control != nullptr)
        {
            module->RemoveZephrinComponent (dynamic_cast<ZephrinComponent*> (control.get()));
            module->removeChildComponent (control.get());
        }

        control.reset();
        rack->removeFromDesktop();
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
    }

    juce::Component& make (Kind kind)
    {
        ZephrinComponent* widget = nullptr;

        if (kind == Kind::knob)
        {
            auto knob = std::make_unique<ZephrinKnob> (&objects);
            widget = knob.get();
            control = std::move (knob);
        }
        else if (kind == Kind::slider)
        {
            auto slider = std::make_unique<ZephrinSlider> (&objects, true);
            widget = slider.get();
            control = std::move (slider);
        }
        else if (kind == Kind::button)
        {
            auto button = std::make_unique<ZephrinButton> (&objects);
            widget = button.get();
            control = std::move (button);
        }
        else if (kind == Kind::toggle)
        {
            auto toggle = std::make_unique<ZephrinToggle> (&objects, 0);
            widget = toggle.get();
            control = std::move (toggle);
        }
        else
        {
            auto position = std::make_unique<ZephrinSwitch> (&objects);
            position->numStates = 3;
            position->SetSafeRange (0.0, 2.0, 1.0);
            widget = position.get();
            control = std::move (position);
        }

        widget->name = "control";
        widget->displayName = "Control";
        control->setBounds (20, 20, 60, 60);
        module->addAndMakeVisible (control.get());
        module->AddZephrinComponent (widget);
        return *control;
    }

    void send (juce::Point<float> at, juce::ModifierKeys mods, juce::int64 time)
    {
        auto* peer = rack->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    }

    // Sets the error handler that keeps a window without a window manager from being fatal.
    XTestDisplay x;
    Module* module = nullptr;
    std::unique_ptr<juce::Component> control;
};
}

TEST_P (ControlContextMenu, ARightReleaseOpensTheMenuHoweverLongThePressUnlessItMoved)
{
    const auto& c = GetParam();
    auto& target = make (c.kind);
    CountingMenus menus;
    ScopedMenuPresenter scripted (menus);

    const auto at = rack->getLocalPoint (&target, juce::Point<float> (30.0f, 30.0f));
    const auto end = at.translated (0.0f, c.moved);
    const auto start = juce::Time::currentTimeMillis();
    const juce::ModifierKeys held (c.button);

    send (at, held, start);

    if (c.moved != 0.0f)
        send (end, held, start + 10);

    send (end, {}, start + c.heldMs);
    pumpMessages (20);

    EXPECT_EQ (menus.shown, c.menus);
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
