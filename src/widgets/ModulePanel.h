#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZephrinJack;

/** What widgets need of the module panel that holds them: a component that takes widgets in,
    names their resources, gives their tooltips and passes typed values on to the module's code.
    The rack's modules are module panels. */
class ModulePanel : public juce::Component,
                    public ZephrinComponent
{
public:
    explicit ModulePanel (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}

    /** Lists the widget as one of the panel's and links it to the panel. */
    virtual void AddZephrinComponent (ZephrinComponent* widget) = 0;

    /** Lists the widget and takes it over: the panel's destruction deletes it, once. Every widget
        made for a panel (by its create native, or by the panel itself) comes in this way. */
    void AdoptZephrinComponent (ZephrinComponent* widget)
    {
        if (widget == nullptr)
            return;

        widget->ownedByPanel = true;
        AddZephrinComponent (widget);
    }

    /** The panel's listed widgets that still exist, in list order; panels without a list have none. */
    virtual juce::Array<ZephrinComponent*> ListedWidgets()  { return {}; }

    /** Takes the widget off the panel's list; panels without a list ignore it. */
    virtual void RemoveZephrinComponent (ZephrinComponent*) {}

    /** Lists a jack of the panel with the instance's cables; panels without cables ignore it. */
    virtual void RegisterJack (ZephrinJack*) {}
    virtual void UnregisterJack (ZephrinJack*) {}

    /** The id that the panel's lookup table gives the named resource under that kind (any kind
        when empty); the null Uuid when it has none. */
    virtual juce::Uuid GetRezID (juce::String name, juce::String kind) = 0;

    virtual juce::String GetTooltipText (ZephrinComponent* widget) = 0;

    /** True while the panel loads a module preset; widgets then leave their rack-wide state alone. */
    virtual bool IsLoadingModulePreset() const  { return false; }

    /** Asks the module's code to apply a value the user typed into the widget; panels without
        code ignore it. */
    virtual void EditWidgetValue (ZephrinComponent&, double, const juce::String&) {}

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulePanel)
};
