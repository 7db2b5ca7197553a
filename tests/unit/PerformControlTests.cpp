/*
 * Checks how a knob on the perform panel drives the controls mapped to it through the rack's
 * ControlMappingManager. The fixture builds a module with two controls and a perform knob whose
 * internal name, PerformKnob1, is the key the mappings use. The tests map controls by learning or
 * by a direct call, then send a value under that name or type one into the knob's tip. In the
 * first two tests the second control is the witness that must stay at 0.5.
 */
#include "RackFixture.h"
#include "TestControl.h"

#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "rack/ZephrinToolTip.h"
#include "rack/ZephrinToolTipManager.h"
#include "routing/PerformPanel.h"

#include <gtest/gtest.h>

namespace
{
/** A rack with its built-in panels, a user module with two controls and a knob on the perform
    panel. */
class PerformControls : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        auto* module = put (addCabinet(), 0, 200);
        level = addControl (*module, "level", "Level");
        other = addControl (*module, "other", "Other");
        auto* panel = rack->performModule.get();
        ASSERT_NE (panel, nullptr);
        performKnob = addControl (*panel, "PerformKnob1", "Knob 1");
        performKnob->performPanelFlag = true;
    }

    void TearDown() override
    {
        // Tips go first, because one may still be open on a control that the next line frees.
        // Controls and interface then go before the base class starts its own teardown.
        rack->toolTipManager->RemoveAll();
        controls.clear();
        mainInterface.reset();
        RackTest::TearDown();
    }

    TestControl* addControl (Module& owner, const juce::String& internalName, const juce::String& shownName)
    {
        return addTestControl (controls, owner, &objects, internalName, shownName);
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    juce::OwnedArray<TestControl> controls;
    std::unique_ptr<ZephrinInterface> mainInterface;
    TestControl* level = nullptr;
    TestControl* other = nullptr;
    TestControl* performKnob = nullptr;
};
}

TEST_F (PerformControls, LearnModeMapsTheTargetAndALearnArmedOnceEndsAndApplies)
{
    mappings().SetLearnMode (true, 0);
    ASSERT_TRUE (mappings().SetLearnControl (level, true));

    // This single call has to end the learn, store the mapping and apply the value, so level is
    // already at 0.3 when it returns.
    EXPECT_TRUE (mappings().OnSoftwarePerformanceControl ("PerformKnob1", 0.3));
    EXPECT_GE (mappings().MappedToPerformanceControlIndex (level), 0);
    EXPECT_FALSE (mappings().learnMode);
    EXPECT_EQ (level->value, 0.3);
    EXPECT_EQ (other->value, 0.5);
}

TEST_F (PerformControls, OnlyControlsMappedToThatPerformControlFollowIt)
{
    mappings().MapToPerformanceControl (level, "PerformKnob1");
    mappings().MapToPerformanceControl (other, "PerformKnob2");

    EXPECT_TRUE (mappings().OnSoftwarePerformanceControl ("PerformKnob1", 0.8));
    EXPECT_EQ (level->value, 0.8);
    EXPECT_EQ (other->value, 0.5);
    EXPECT_EQ (level->javaHeard.back(), true) << "the module's code hears it";

    EXPECT_FALSE (mappings().OnSoftwarePerformanceControl ("PerformKnob3", 0.1)) << "nothing mapped";
    EXPECT_FALSE (mappings().OnSoftwarePerformanceControl ("", 0.1));
    EXPECT_EQ (level->value, 0.8);
}

TEST_F (PerformControls, ATypedValueOnAPerformKnobDrivesItsControlsOnlyWithAMainInterface)
{
    mappings().MapToPerformanceControl (level, "PerformKnob1");
    performKnob->value = 0.9;

    // The pass without an interface has to come first: it must find level still at its starting
    // 0.5, and the second pass then moves it to 0.9.
    for (const bool withInterface : { false, true })
    {
        if (withInterface)
            mainInterface = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());

        rack->toolTipManager->EditTip (performKnob);
        auto* tip = rack->toolTipManager->tips.isEmpty() ? nullptr : rack->toolTipManager->tips.getFirst();
        ASSERT_NE (tip, nullptr);
        auto* editor = tip->editLabel->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText ("0.9 typed");
        // Passing false keeps the typed text, so closing the editor commits it instead of
        // discarding it.
        tip->editLabel->hideEditor (false);

        EXPECT_EQ (level->value, withInterface ? 0.9 : 0.5) << (withInterface ? "main interface" : "none");
    }
}
