/*
 * Checks what text the shared tooltip window gives for a component. A control added to a rack
 * module gets an empty string and is handed to the rack's tooltip manager instead; other
 * components get the answer of the JUCE base class. The last test follows the window's lifetime
 * through the interfaces that share it.
 */
#include "RackFixture.h"
#include "TestControl.h"

#include "interface/ZephrinInterface.h"
#include "rack/ModifiedTooltipWindow.h"
#include "rack/ZephrinToolTipManager.h"

#include <gtest/gtest.h>

namespace
{
/** A control with a JUCE tooltip of its own. */
struct TippedControl : public TestControl,
                       public juce::SettableTooltipClient
{
    TippedControl (ZephrinObjects* objects, const juce::String& name) : TestControl (objects, name, name)  { setTooltip ("own tip"); }
};

/** A control of a native module in a rack, and one without a module. */
class TooltipWindowTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        module = put (addCabinet(), 0, 120);
        control = std::make_unique<TippedControl> (&objects, "level");
        module->addAndMakeVisible (*control);
        module->AddZephrinComponent (control.get());
        loose = std::make_unique<TippedControl> (&objects, "loose");
    }

    // The fixture owns both controls, so they are destroyed while the module and the rack still
    // exist; a JUCE component takes itself out of its parent when deleted.
    void TearDown() override
    {
        control.reset();
        loose.reset();
        RackTest::TearDown();
    }

    TestModule* module = nullptr;
    std::unique_ptr<TippedControl> control, loose;
};

/** A JUCE component with a tooltip of its own. */
struct PlainButton : public juce::TextButton
{
    PlainButton()  { setTooltip ("JUCE tip"); }
};
}

TEST_F (TooltipWindowTest, ModuleControlsGetNoJuceTipAndArmTheHoverBubble)
{
    juce::SharedResourcePointer<ModifiedTooltipWindow> window;
    EXPECT_EQ (window->getTipFor (*control), juce::String());
    // Filled in as a side effect of the getTipFor call above, so the order of the two checks
    // matters.
    EXPECT_EQ (rack->toolTipManager->pendingComponent.get(), static_cast<ZephrinComponent*> (control.get()));
}

TEST_F (TooltipWindowTest, OtherComponentsGetJucesOwnTip)
{
    juce::SharedResourcePointer<ModifiedTooltipWindow> window;
    PlainButton button;
    // JUCE answers only while the process is in front: compare with its own answer.
    EXPECT_EQ (window->getTipFor (button), window->juce::TooltipWindow::getTipFor (button));
    // The qualified call skips the override and asks the base class directly.
    EXPECT_EQ (window->getTipFor (*loose), window->juce::TooltipWindow::getTipFor (*loose)) << "a control without a module";
    EXPECT_EQ (rack->toolTipManager->pendingComponent.get(), nullptr);
}

TEST_F (TooltipWindowTest, MainInterfacesShareOneWindowThatGoesWithTheLast)
{
    auto first = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    auto second = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    EXPECT_EQ (&first->tooltipWindow.get(), &second->tooltipWindow.get());
    // Without a parent the window is no child of the first interface, so deleting that interface
    // does not delete it as a child.
    EXPECT_EQ (first->tooltipWindow->getParentComponent(), nullptr);

    // A SafePointer watches without owning. A SharedResourcePointer here would keep the window
    // alive and defeat the last check.
    juce::Component::SafePointer<juce::Component> window (&first->tooltipWindow.get());
    first.reset();
    EXPECT_NE (window.getComponent(), nullptr);
    second.reset();
    EXPECT_EQ (window.getComponent(), nullptr);
}
