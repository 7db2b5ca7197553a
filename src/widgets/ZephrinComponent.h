#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

struct ZephrinObjects;
class Module;

/** The mix-in of every module-panel widget, of the module panel itself, of cabinets and of cables:
    it gives the object its component id and ties it to its instance and its module. */
class ZephrinComponent
{
public:
    /** Takes the next id from the counter and writes it as the wrapped component's id;
        a cable passes null for the wrapped component. */
    ZephrinComponent (ZephrinObjects* objects, juce::Component* wrapped);
    virtual ~ZephrinComponent();

    /** Gives the object this id; with raiseCounter later objects get higher ids. */
    void SetID (unsigned int id, bool raiseCounter);

    virtual bool ShouldSaveToPresetTree()                      { return false; }
    virtual void LoadFromPresetTree (const juce::ValueTree&)   {}
    virtual void SaveToPresetTree (juce::ValueTree&)           {}
    virtual void Destroy()                                     {}
    virtual juce::String WantsSkinType()                       { return {}; }
    virtual void SetName (juce::String newName)                { name = newName; }
    virtual void SetDisplayName (juce::String newName)         { displayName = newName; }
    virtual void SetComponentValue (double, bool, bool)        {}
    virtual double GetComponentValue()                         { return 0.0; }

    /** The next id to hand out; one counter per bundle, first id 100, ids never reused. */
    static std::atomic<unsigned int> idGenerator;

    ZephrinObjects* zephrinObjects = nullptr;
    unsigned int zephrinID = 0;
    juce::Component* wrappedComponent = nullptr;
    juce::String name;
    juce::String displayName;

    /** The module that holds the widget; set and cleared by the module. */
    juce::WeakReference<Module> module;

    /** Widgets with this set are repainted when the rack resets its cached images. */
    bool usesImageCache = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinComponent)

private:
    JUCE_DECLARE_NON_COPYABLE (ZephrinComponent)
};
