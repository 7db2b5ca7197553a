/*
 * Saves a cabinet holding one control module into a preset tree, loads that tree through
 * PresetManager and compares the control values before and after. The module that comes out of the
 * load is a new object, so it is found again through the rack's registered modules rather than
 * through the old pointer. The module log and the undo history are emptied between the edits and
 * the load, so that what they hold afterwards can only come from the load.
 */
#include "jvm/support/PatchTest.h"

#include "presets/PresetManager.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinToggle.h"

// A patch saved with its modules' control values and loaded again: the values come back and
// Java hears them, and the load is not an undoable step.

namespace
{
class ControlPresets : public PatchTest
{
protected:
    /** The control modules registered with the rack. */
    juce::Array<JavaModule*> controlModules()
    {
        juce::Array<JavaModule*> found;

        // The class name may be spelled with dots or slashes, so it is brought to slashes before
        // it is compared; modules that are not JavaModules drop out at the cast.
        for (auto* module : rack->registeredModules)
            if (auto* java = dynamic_cast<JavaModule*> (module); java != nullptr && java->GetClassName().replaceCharacter ('.', '/') == "zephrintest/ControlModule")
                found.add (java);

        return found;
    }

    template <typename W>
    static W* control (Module* module, const char* name)
    {
        // Null comes back for a null module and also for a component of another widget type, so
        // one null check in the test covers both.
        return module != nullptr ? dynamic_cast<W*> (module->GetZephrinComponentByName (name)) : nullptr;
    }

    static juce::StringArray sortedLines (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text);
        lines.removeEmptyStrings();
        // The test does not fix the order in which a load reports its values, so both sides are
        // compared sorted, with case taken into account.
        lines.sort (false);
        return lines;
    }
};
}

TEST_F (ControlPresets, APatchLoadBringsBackEveryControlValueTellsJavaAndRecordsNoUndo)
{
    auto* saved = load ("ControlModule");
    ASSERT_NE (saved, nullptr);
    auto* cutoff = control<ZephrinKnob> (saved, "cutoff");
    auto* mix = control<ZephrinSlider> (saved, "mix");
    auto* power = control<ZephrinToggle> (saved, "power");
    auto* modeA = control<ZephrinToggle> (saved, "modeA");
    auto* modeB = control<ZephrinToggle> (saved, "modeB");
    ASSERT_TRUE (cutoff != nullptr && mix != nullptr && power != nullptr && modeA != nullptr && modeB != nullptr);
    EXPECT_EQ (takeModuleLog (saved), "") << "no value reported for the initial values";

    cutoff->SetComponentValue (7.5, true, false);
    mix->SetComponentValue (0.25, true, false);
    power->SetComponentValue (1.0, true, false);
    modeB->SetComponentValue (1.0, true, false);
    pumpMessages (20);
    ASSERT_FALSE (modeA->getToggleState()) << "the radio group switched the first member off";

    juce::ValueTree cabinetNode ("cabinet_0");
    // The cabinet's own node has to sit inside "cabinets" inside "presetInfo", the shape handed to
    // LoadPreset below.
    cabinet->SaveToPresetTree (cabinetNode);
    juce::ValueTree cabinets ("cabinets");
    cabinets.appendChild (cabinetNode, nullptr);
    juce::ValueTree preset ("presetInfo");
    preset.appendChild (cabinets, nullptr);
    rack->undoManager.clearUndoHistory();
    takeModuleLog (saved);

    PresetManager presets (&objects);
    ASSERT_TRUE (presets.LoadPreset (preset, false));
    pumpMessages (50);

    const auto modules = controlModules();
    ASSERT_EQ (modules.size(), 1) << "the saved module went with the old patch";
    auto* loaded = modules.getFirst();
    ASSERT_NE (control<ZephrinKnob> (loaded, "cutoff"), nullptr);
    EXPECT_EQ (control<ZephrinKnob> (loaded, "cutoff")->getValue(), 7.5);
    EXPECT_EQ (control<ZephrinSlider> (loaded, "mix")->getValue(), 0.25);
    EXPECT_TRUE (control<ZephrinToggle> (loaded, "power")->getToggleState());
    EXPECT_FALSE (control<ZephrinToggle> (loaded, "modeA")->getToggleState());
    EXPECT_TRUE (control<ZephrinToggle> (loaded, "modeB")->getToggleState());

    EXPECT_EQ (sortedLines (takeModuleLog (loaded)),
               juce::StringArray ("cutoff 7.5", "mix 0.25", "modeA 0.0", "modeB 1.0", "power 1.0"))
        << "Java hears each restored value once";
    EXPECT_FALSE (rack->undoManager.canUndo()) << "loading a patch records no undo step";
}
