#pragma once

#include "unit/RackFixture.h"

#include "support/MessageLoop.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

// Last: the X headers define names that JUCE and gtest use. Include this header after the others.
#include "XTestDisplay.h"

// Presses go through the window's peer with their own time stamps, as the X server's would, and
// reach the controls' own mouse handlers.

enum class ControlKind
{
    knob,
    slider,
    positionSwitch,
    button,
    toggle
};

/** A rack shown in a window of its own, holding one module with one control of a kind. */
class ControlInWindow : public RackTest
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
        deleteControl();
        rack->removeFromDesktop();
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
    }

    /** The control, put on the module at (20, 20) with a size of 60 x 60. A switch has three positions. */
    juce::Component& make (ControlKind kind)
    {
        if (kind == ControlKind::knob)
            control = std::make_unique<ZephrinKnob> (&objects);
        else if (kind == ControlKind::slider)
            control = std::make_unique<ZephrinSlider> (&objects, true);
        else if (kind == ControlKind::button)
            control = std::make_unique<ZephrinButton> (&objects);
        else if (kind == ControlKind::toggle)
            control = std::make_unique<ZephrinToggle> (&objects, 0);
        else
            control = std::make_unique<ZephrinSwitch> (&objects);

        if (auto* position = dynamic_cast<ZephrinSwitch*> (control.get()))
        {
            position->numStates = 3;
            position->SetSafeRange (0.0, 2.0, 1.0);
        }

        widget = dynamic_cast<ZephrinComponent*> (control.get());
        widget->name = "control";
        widget->displayName = "Control";
        control->setBounds (20, 20, 60, 60);
        module->addAndMakeVisible (control.get());
        module->AddZephrinComponent (widget);
        return *control;
    }

    /** Takes the control off its module and deletes it, as a host message in the middle of a
        gesture may. */
    void deleteControl()
    {
        if (control == nullptr)
            return;

        module->RemoveZephrinComponent (widget);
        module->removeChildComponent (control.get());
        widget = nullptr;
        control.reset();
    }

    /** The middle of the control, in the rack's coordinates. */
    juce::Point<float> centre() const
    {
        return rack->getLocalPoint (module, juce::Point<float> (50.0f, 50.0f));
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
    ZephrinComponent* widget = nullptr;
};
