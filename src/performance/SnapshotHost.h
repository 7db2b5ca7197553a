#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ControlMappingManager;
class ModulePanel;
struct ZephrinObjects;

/** What the variations manager needs of its rack: a performance class may not include the rack,
    so the rack implements this for it. Message thread only. */
class SnapshotHost
{
public:
    virtual ~SnapshotHost() = default;

    /** Every module of the rack, counted as the rack's module index counts them. */
    virtual int numModules() = 0;

    /** Writes the module at that index into the child and adds its "module-id"; false when the
        module is missing or does not save itself. */
    virtual bool saveModule (int index, juce::ValueTree& child) = 0;

    /** Hands the child to the live module whose id text its "module-id" names, if any. */
    virtual void loadModule (const juce::ValueTree& child) = 0;

    /** Tells every Java-backed module that the variations changed or one was recalled. */
    virtual void notifyModules() = 0;

    /** Opens a new transaction of the rack's undo manager under that name. */
    virtual void beginTransaction (const juce::String& name) = 0;

    /** Performs the step into the rack's undo manager, which keeps it. */
    virtual void performUndoable (std::unique_ptr<juce::UndoableAction> step) = 0;

    /** The component the variations' dialogs are shown over; null when there is none. */
    virtual juce::Component* dialogParent()  { return nullptr; }

    /** The instance the variations' controls belong to; null outside an instance. */
    virtual ZephrinObjects* instanceObjects()  { return nullptr; }

    /** The instance's mapping manager, which learns and shows the variations' mappings; null when none. */
    virtual ControlMappingManager* mappings()  { return nullptr; }

    /** The module whose widget list holds the variations' controls, so that mappings find them
        as its controls; null when the rack has none. */
    virtual ModulePanel* ioPanel()  { return nullptr; }

    /** Holds back new value bubbles while a variation is handed to the modules; on release the
        bubbles' housekeeping runs again. */
    virtual void suppressValueTips (bool suppress)  { juce::ignoreUnused (suppress); }

    /** Whether a module of the rack, or a widget listed on one, has that component id. */
    virtual bool idInUse (unsigned int)  { return false; }
};
