#pragma once

#include "widgets/ModulePanel.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A control with a value, a default and a value entry that records whether Java was told. */
struct TestControl : public juce::Component,
                     public ZephrinComponent
{
    TestControl (ZephrinObjects* objects, const juce::String& internalName, const juce::String& shownName, const juce::String& type = "knob")
        : ZephrinComponent (objects, this), skinType (type)
    {
        name = internalName;
        displayName = shownName;
        hasDefault = true;
        defaultValue = 0.5;
        canBeAutomated = true;
        setSize (40, 40);
    }

    void SetComponentValue (double newValue, bool, bool notifyJava) override
    {
        value = newValue;
        javaHeard.push_back (notifyJava);
    }

    double GetComponentValue() override             { return value; }
    double GetComponentNormalizedValue() override   { return value; }
    bool CanEditValueDirectly() override            { return true; }
    juce::String WantsSkinType() override           { return skinType; }

    double value = 0.5;
    std::vector<bool> javaHeard;
    juce::String skinType;
};

/** A control whose value bubble shows its value with two decimals. */
struct TipControl : public TestControl
{
    using TestControl::TestControl;
    bool WantsToShowToolTips() override        { return true; }
    juce::String GetTooltipText() override     { return juce::String (value, 2); }
};

/** A test control made, shown and listed on a module panel; the array owns it. */
inline TestControl* addTestControl (juce::OwnedArray<TestControl>& controls, ModulePanel& owner, ZephrinObjects* objects,
                                    const juce::String& internalName, const juce::String& shownName, const juce::String& type = "knob")
{
    auto* added = controls.add (std::make_unique<TestControl> (objects, internalName, shownName, type).release());
    owner.addAndMakeVisible (added);
    owner.AddZephrinComponent (added);
    return added;
}
