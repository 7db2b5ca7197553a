#include "performance/ControlMappingManager.h"

#include "core/ZephrinConstants.h"
#include "widgets/ModulePanel.h"
#include "widgets/ZephrinComponent.h"

ControlMappingManager::ControlMappingManager (ZephrinObjects* context)
    : objects (context)
{
    for (int i = 0; i < (int) autoParameters.size(); ++i)
        autoParameters[(size_t) i] = new AutoParameter (i);
}

ControlMappingManager::~ControlMappingManager()
{
    // Once a processor has adopted the pool it owns the parameters.
    if (processor == nullptr)
        for (auto& parameter : autoParameters)
            delete parameter.get();
}

void ControlMappingManager::UpdateAutoParameters()
{
    if (processor == nullptr)
        return;

    for (const int index : activeParameters)
    {
        auto* parameter = autoParameters[(size_t) index].get();

        if (parameter == nullptr || parameter->boundControl == nullptr)
            continue;

        const float value = parameter->getValue();

        if (value == parameter->lastAppliedValue)
            continue;

        // The control follows through the parameter's mapping, which the mapping list carries.
        parameter->lastAppliedValue = value;
    }
}

// Mappings are made only by the mapping code itself; until it joins there are none to remove.
void ControlMappingManager::UnlearnControlsForModule (Module*, bool)
{
}

void ControlMappingManager::MoveMappings (ModulePanel* from, ModulePanel* to)
{
    if (from == nullptr || to == nullptr || from == to)
        return;

    const auto targets = to->ListedWidgets();

    auto counterpart = [from, &targets] (ZephrinComponent* widget) -> ZephrinComponent*
    {
        if (widget == nullptr || widget->module.get() != from)
            return nullptr;

        for (auto* target : targets)
            if (target != nullptr && target->name == widget->name)
                return target;

        return nullptr;
    };

    for (auto& mapping : performMappings)
        if (auto* moved = counterpart (mapping.control.get()))
            mapping.control = moved;

    // Both sides of a host binding move: the control's menu and gestures go by its own pointer.
    for (auto& parameter : autoParameters)
        if (auto* p = parameter.get())
            if (auto* moved = counterpart (p->boundControl.get()))
            {
                p->boundControl->hostParameter = nullptr;
                p->boundControl = moved;
                moved->hostParameter = p;
            }
}

namespace
{
void repaintControl (ZephrinComponent* widget)
{
    if (widget != nullptr && widget->wrappedComponent != nullptr)
        widget->wrappedComponent->repaint();
}
}

void ControlMappingManager::SetLearnMode (bool on, unsigned int moduleId)
{
    learnMode = on;
    learnExcludedModule = on ? moduleId : 0;

    if (! on)
    {
        learnOnce = false;
        auto* old = learnControl.get();
        learnControl = nullptr;
        repaintControl (old);
    }
}

bool ControlMappingManager::SetLearnControl (ZephrinComponent* widget, bool armOnce)
{
    if (widget == nullptr)
        return false;

    if (learnExcludedModule != 0 && widget->module != nullptr && widget->module->zephrinID == learnExcludedModule)
        return false;

    auto* old = learnControl.get();
    learnControl = widget;

    if (armOnce)
    {
        learnMode = true;
        learnOnce = true;
    }

    repaintControl (old);
    repaintControl (widget);
    return true;
}

void ControlMappingManager::unbindHostParameter (ZephrinComponent* widget)
{
    if (auto* parameter = widget->hostParameter.get())
    {
        if (parameter->boundControl.get() == widget)
            parameter->boundControl = nullptr;

        for (int i = 0; i < (int) autoParameters.size(); ++i)
            if (autoParameters[(size_t) i].get() == parameter)
                activeParameters.removeFirstMatchingValue (i);
    }

    widget->hostParameter = nullptr;
}

void ControlMappingManager::UnlearnControl (ZephrinComponent* widget, bool)
{
    if (widget == nullptr)
        return;

    unbindHostParameter (widget);
    UnlearnPerformanceMappings (widget);
}

void ControlMappingManager::UnlearnAll()
{
    for (auto& entry : autoParameters)
        if (auto* parameter = entry.get())
            if (auto* control = parameter->boundControl.get())
                unbindHostParameter (control);

    activeParameters.clear();
    performMappings.clear();
}

int ControlMappingManager::MappedToPerformanceControlIndex (ZephrinComponent* widget)
{
    for (const auto& mapping : performMappings)
        if (widget != nullptr && mapping.control.get() == widget)
            return mapping.parameter;

    return -1;
}

void ControlMappingManager::UnlearnPerformanceMappings (ZephrinComponent* widget)
{
    for (int i = performMappings.size(); --i >= 0;)
        if (performMappings.getReference (i).control.get() == nullptr || performMappings.getReference (i).control.get() == widget)
            performMappings.remove (i);
}

void ControlMappingManager::ClearPerformanceAssignments (ZephrinComponent* widget, bool)
{
    if (widget == nullptr)
        return;

    const int index = performParameters.indexOf (widget->name);

    for (int i = performMappings.size(); --i >= 0;)
        if (index >= 0 && performMappings.getReference (i).parameter == index)
            performMappings.remove (i);
}

void ControlMappingManager::MapToPerformanceControl (ZephrinComponent* widget, juce::String controlName)
{
    if (widget == nullptr)
        return;

    UnlearnPerformanceMappings (widget);

    if (controlName.isEmpty())
        return;

    performParameters.addIfNotAlreadyThere (controlName);
    performMappings.add ({ widget, performParameters.indexOf (controlName) });
}

bool ControlMappingManager::OnSoftwarePerformanceControl (const juce::String& performControlName, double value)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (performControlName.isEmpty())
        return false;

    if (learnMode)
    {
        auto* target = learnControl.get();

        if (target == nullptr)
            return false;

        MapToPerformanceControl (target, performControlName);
        // The learned control's repaint is how it and those listening to it hear of the new mapping.
        target->thread_safe_repaint ({}, false);

        if (learnOnce)
        {
            SetLearnMode (false, 0);
            OnSoftwarePerformanceControl (performControlName, value);
        }

        return true;
    }

    const int index = performParameters.indexOf (performControlName);

    if (index < 0)
        return false;

    bool used = false;

    // A copy: a control that hears its new value may change the mappings.
    for (const auto& mapping : juce::Array<PerformMapping> (performMappings))
    {
        if (mapping.parameter != index)
            continue;

        if (auto* control = mapping.control.get())
        {
            control->SetComponentNormalized (value, true, true, false);
            used = true;
        }
    }

    return used;
}

ControlMappingManager::PerformMapping* ControlMappingManager::GetMappingForPerformanceControl (const juce::String& performControlName)
{
    const int index = performParameters.indexOf (performControlName);

    if (index < 0)
        return nullptr;

    for (auto& mapping : performMappings)
        if (mapping.parameter == index && mapping.control.get() != nullptr)
            return &mapping;

    return nullptr;
}

ControlMappingManager::PerformMapping* ControlMappingManager::GetMappingForSnapshot (unsigned int componentId)
{
    for (auto& mapping : performMappings)
        if (auto* control = mapping.control.get(); control != nullptr && control->zephrinID == componentId)
            return &mapping;

    return nullptr;
}

juce::String ControlMappingManager::GetTypeString (const PerformMapping&) const
{
    return juce::translate (MAPPING_TYPE_PERFORM);
}

juce::String ControlMappingManager::GetDataDisplayString (const PerformMapping& mapping, bool) const
{
    return performParameters[mapping.parameter];
}

bool ControlMappingManager::IsPerformanceControlControllingAnything (const juce::String& performControlName)
{
    return GetMappingForPerformanceControl (performControlName) != nullptr;
}

// Unbinding is not recorded as a step yet: the automation menu's own binding records none either.
void ControlMappingManager::ClearAutomationParamsForModule (unsigned int moduleId, bool)
{
    for (auto& entry : autoParameters)
        if (auto* parameter = entry.get())
            if (auto* control = parameter->boundControl.get())
                if (control->module != nullptr && control->module->zephrinID == moduleId)
                    unbindHostParameter (control);
}

void ControlMappingManager::CreateMenu (ZephrinComponent* widget, juce::PopupMenu& menu, int firstId)
{
    auto* bound = widget != nullptr ? widget->hostParameter.get() : nullptr;
    menu.addItem (firstId, juce::translate (CONTROL_MENU_NONE), true, bound == nullptr);

    for (int i = 0; i < (int) autoParameters.size(); ++i)
        if (auto* parameter = autoParameters[(size_t) i].get())
            menu.addItem (firstId + 1 + i, parameter->getName (128), true, parameter == bound);
}

void ControlMappingManager::HandleMenuSelection (ZephrinComponent* widget, int index)
{
    if (widget == nullptr || index < 0 || index > (int) autoParameters.size())
        return;

    auto* chosen = index > 0 ? autoParameters[(size_t) index - 1].get() : nullptr;

    if (chosen != nullptr && widget->hostParameter.get() == chosen)
        return;

    unbindHostParameter (widget);

    if (chosen == nullptr)
        return;

    if (auto* previous = chosen->boundControl.get())
        unbindHostParameter (previous);

    chosen->boundControl = widget;
    widget->hostParameter = chosen;
    activeParameters.addIfNotAlreadyThere (index - 1);

    const auto value = (float) widget->GetComponentNormalizedValue();
    // Gestures need a processor that has adopted the parameter; listeners hear the value either way.
    if (processor != nullptr)
        chosen->beginChangeGesture();

    chosen->setValueNotifyingHost (value);

    if (processor != nullptr)
        chosen->endChangeGesture();
    chosen->lastAppliedValue = chosen->getValue();
}

void ControlMappingManager::PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* widget)
{
    if (! learnMode || widget == nullptr || widget->wrappedComponent == nullptr)
        return;

    const auto bounds = widget->wrappedComponent->getLocalBounds().toFloat();
    const bool target = learnControl.get() == widget;
    g.setColour ((target ? juce::Colours::red : juce::Colours::yellow).withAlpha (0.5f));
    g.fillRect (bounds);

    if (target)
    {
        g.setColour (juce::Colours::red);
        g.drawRect (bounds, 2.0f);
    }
}
