#pragma once

#include "unit/RackFixture.h"

#include "performance/ControlMappingManager.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

/** A knob-like control that keeps apart what the module's code heard and what the widget shows,
    and allocates nothing when told a value. */
struct QuietControl : public juce::Component,
                      public ZephrinComponent
{
    QuietControl (ZephrinObjects* objects, const juce::String& controlName)
        : ZephrinComponent (objects, this)
    {
        name = controlName;
        displayName = controlName;
        setSize (40, 40);
    }

    void SetComponentValue (double newValue, bool updateGUI, bool notifyJava) override
    {
        if (notifyJava)
            heard = newValue;

        if (updateGUI)
            shown = newValue;
    }

    double GetComponentValue() override            { return shown; }
    double GetComponentNormalizedValue() override  { return shown; }

    std::atomic<double> heard { -1.0 };
    std::atomic<double> shown { 0.0 };
};

/** A rack with its built-in panels and a 200-wide user module, whose controls the tests map; the
    controls leave their modules before the rack goes. */
class MappedControlsTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        module = put (addCabinet(), 0, 200);
    }

    void TearDown() override
    {
        for (size_t i = 0; i < widgets.size(); ++i)
            if (auto* control = dynamic_cast<ZephrinComponent*> (widgets[i].get()))
                owners[i]->RemoveZephrinComponent (control);

        widgets.clear();
        RackTest::TearDown();
    }

    /** Lists the widget, 40 by 40, on the module (the fixture's user module unless another is
        named), under the name when one is given. */
    template <typename W>
    W* attach (std::unique_ptr<W> widget, const juce::String& name = {}, Module* owner = nullptr)
    {
        owner = owner != nullptr ? owner : module;
        auto* raw = widget.get();

        if (name.isNotEmpty())
        {
            raw->name = name;
            raw->displayName = name;
        }

        raw->setBounds (0, 0, 40, 40);
        owner->addAndMakeVisible (raw);
        owner->AddZephrinComponent (raw);
        widgets.push_back (std::move (widget));
        owners.push_back (owner);
        return raw;
    }

    /** A quiet control of that name on the module. */
    QuietControl* control (const juce::String& name, Module* owner = nullptr)
    {
        return attach (std::make_unique<QuietControl> (&objects, name), {}, owner);
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    /** A mapping's record of the control on its module, without a kind or source yet. */
    static ZephrinMapping::MapData dataOf (ZephrinComponent& control, Module& owner)
    {
        ZephrinMapping::MapData data;
        data.moduleID = owner.zephrinID;
        data.moduleUuid = owner.uuid.toString();
        data.controlName = control.name;
        data.componentID = control.zephrinID;
        return data;
    }

    ZephrinMapping::MapData dataOf (ZephrinComponent& control)  { return dataOf (control, *module); }

    /** A MIDI mapping of the control to that message, with range and curve, added as a learn
        would leave it. */
    void map (ZephrinComponent& control, const juce::MidiMessage& message, double min = 0.0, double max = 1.0, double curve = 0.0)
    {
        auto data = dataOf (control);
        data.kind = ZephrinMapping::midiKind;
        data.midiMessage = message;
        data.min = min;
        data.max = max;
        data.curve = curve;
        mappings().AddMapping (data);
    }

    /** A computer-key mapping of the control. */
    void mapKey (ZephrinComponent& control, int key)
    {
        auto data = dataOf (control);
        data.kind = ZephrinMapping::keyKind;
        data.keyCode = key;
        mappings().AddMapping (data);
    }

    TestModule* module = nullptr;
    std::vector<std::unique_ptr<juce::Component>> widgets;
    std::vector<Module*> owners;
};
