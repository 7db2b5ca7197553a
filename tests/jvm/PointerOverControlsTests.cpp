/*
 * Lays out four modules in a rack window, moves the pointer over their controls and checks how the
 * cable layer responds. SetUp places the modules and gives the controls known bounds before the
 * window opens, so each test can aim at a control's centre. One test waits on the module id the
 * cable layer keeps, the other on the avoiding flag of a single cable.
 */
#include "jvm/support/RackWindowTest.h"

#include "rack/Module.h"
#include "support/MessageLoop.h"

#include <optional>

// The screen's pointer moved from control to control of module panels in a real window: the
// cable layer follows it as it follows it over panels and cabinets.

namespace
{
class PointerOverControls : public RackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RackWindowTest::SetUp());

        // A skip in the base SetUp only returns from that function, so without this check the
        // loads below would still run.
        if (IsSkipped())
            return;

        source = load ("SourceModule");
        controls = load ("ControlModule");
        others = load ("ControlModule");
        gain = load ("GainModule");
        ASSERT_TRUE (source != nullptr && controls != nullptr && others != nullptr && gain != nullptr);
        // Running animations are ended first: one still under way could move a component after its
        // position is set below.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);

        Cabinet::MoveModuleToPosition (source, 0);
        Cabinet::MoveModuleToPosition (controls, 160);
        Cabinet::MoveModuleToPosition (others, 400);
        Cabinet::MoveModuleToPosition (gain, 640);
        cabinet->UpdateOriginalLocations();

        for (auto* module : { controls, others })
        {
            control (module, "cutoff")->setBounds (10, 40, 40, 40);
            control (module, "mix")->setBounds (10, 100, 30, 80);
            control (module, "power")->setBounds (10, 200, 30, 30);
        }

        ASSERT_NO_FATAL_FAILURE (showRack (1000, 800));
    }

    // Gives null for a name the module does not have, so the names SetUp uses must exist in the
    // loaded module.
    static juce::Component* control (Module* module, const char* name)
    {
        auto* widget = module->GetZephrinComponentByName (name);
        return widget != nullptr ? widget->wrappedComponent : nullptr;
    }

    JavaModule* source = nullptr;
    JavaModule* controls = nullptr;
    JavaModule* others = nullptr;
    JavaModule* gain = nullptr;
};
}

TEST_F (PointerOverControls, MovingFromControlToControlTracksTheModuleUnderThePointer)
{
    // Knobs and sliders share one mouse path, buttons and toggles another.
    for (auto* name : { "cutoff", "mix", "power" })
    {
        SCOPED_TRACE (name);

        // Ends on the module it began on, so the id must also change back. For the second and
        // third names the first step stays within that module.
        for (auto* module : { controls, others, controls })
        {
            EXPECT_TRUE (pointAtCentreUntil (control (module, name), [&] { return cables->moduleUnderMouseId == module->zephrinID; }))
                << "under the pointer: " << (int) cables->moduleUnderMouseId << ", wanted " << (int) module->zephrinID;
        }
    }
}

TEST_F (PointerOverControls, ACableNearTheControlUnderThePointerStepsAside)
{
    auto* cable = connect (subJack (source, "Out"), subJack (gain, "In"));
    ASSERT_NE (cable, nullptr);
    cables->localCableSettings.CablesMoveAway = true;

    for (int i = 0; i < 200; ++i)
        cable->UpdateAnimation (true);

    // The cable crosses the panel between its ends: the knob is put on it there.
    auto* knob = control (others, "cutoff");
    // The knob is 40 wide, so a centre at least 25 inside the panel leaves about 5 to spare at the
    // edges.
    const auto panel = cables->getLocalArea (others, others->getLocalBounds().reduced (25));
    std::optional<juce::Point<float>> onCable;

    for (float d = 0.0f; d < cable->pathLength && ! onCable.has_value(); d += 1.0f)
        if (const auto p = Cable::pointAlongPath (cable->drawnPath, d); panel.contains (p.toInt()))
            onCable = p;

    ASSERT_TRUE (onCable.has_value()) << "the cable crosses the panel " << panel.toString() << "; its path spans " << cable->drawnPath.getBounds().toString();
    knob->setCentrePosition (knob->getParentComponent()->getLocalPoint (cables, onCable->toInt()));

    // From a control far from the cable to the knob on it.
    auto* far = control (controls, "power");
    ASSERT_TRUE (pointAtCentreUntil (far, [far] { return far->isMouseOver(); }));
    // Cleared once the pointer rests far away, so that a true flag below comes from the move onto
    // the knob.
    cable->avoiding = false;

    EXPECT_TRUE (pointAtCentreUntil (knob, [&] { return cable->avoiding; })) << "the cable did not step aside";
}
