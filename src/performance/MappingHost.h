#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class ControlMappingManager;
class ModulePanel;
class ZephrinComponent;
struct ZephrinObjects;

namespace juce { class Component; class UndoManager; }

/** What the mapping manager needs of its rack: a performance class may not include the rack, so
    the rack implements this for it. Message thread only. */
class MappingHost
{
public:
    virtual ~MappingHost() = default;

    /** The first module of the rack's registry whose Uuid text equals the text, or null. */
    virtual ModulePanel* findModuleByUuid (const juce::String& uuidText) = 0;

    /** The module's Uuid as text; empty for a panel that is not one of the rack's modules. */
    virtual juce::String uuidOf (ModulePanel& module) = 0;

    /** The module's control of that component name, or null. */
    virtual ZephrinComponent* findControl (ModulePanel& module, const juce::String& controlName) = 0;

    /** The built-in panels; null when the rack has none. */
    virtual ModulePanel* ioPanel() = 0;
    virtual ModulePanel* performPanel() = 0;

    /** Whether the module keeps the mappings of that control with the application settings
        rather than with the preset. */
    virtual bool savedWithAppPreferences (ModulePanel& module, ZephrinComponent* control) = 0;

    /** The rack's undo manager, which records the changes of the mapping list; null without one. */
    virtual juce::UndoManager* undoManager()  { return nullptr; }

    /** Drops and redraws the cached images of every control, so that learn mode shows or goes. */
    virtual void resetAllCachedImages() {}

    /** The name the perform panel shows for its control of that own name; empty when the panel
        has no such control, or there is no perform panel. */
    virtual juce::String performControlShownName (const juce::String& controlName)  { juce::ignoreUnused (controlName); return {}; }

    /** Where a module stands, for a table's tooltip: its class without the package, then
        " [Cabinet c Module m]" with both counted from 1; empty when it is not a Java module of
        a cabinet. */
    virtual juce::String moduleLocation (ModulePanel& module)  { juce::ignoreUnused (module); return {}; }

    /** Gives the perform control of that own name its default name back. */
    virtual void clearPerformControl (const juce::String& controlName)  { juce::ignoreUnused (controlName); }

    /** The component the mapping manager's dialogs show in; null: they show nowhere. */
    virtual juce::Component* dialogParent()  { return nullptr; }

    /** The module's class name without its package path; empty for a panel without one. */
    virtual juce::String moduleClassName (ModulePanel& module)  { juce::ignoreUnused (module); return {}; }

    /** Makes the host of an instance's rack; installed by the rack, null before any rack exists. */
    inline static std::function<std::unique_ptr<MappingHost> (ZephrinObjects&)> forInstance;

    /** The mapping manager of an instance's rack, or null; installed by the rack. Undo records
        find their manager through it each time, so they hold no pointer of their own. */
    inline static std::function<ControlMappingManager* (ZephrinObjects&)> managerOf;

    /** Whether the instance's preset manager is loading a preset; installed by the preset manager. */
    inline static std::function<bool (ZephrinObjects&)> presetLoadingOf;

    /** Marks the instance's patch as changed (unsaved, and the next change of the undo history
        counts again); installed by the main interface, does nothing without one. */
    inline static std::function<void (ZephrinObjects&)> patchChangedOf;

    /** Calls patchChangedOf when the instance has one installed. */
    static void MarkPatchChanged (ZephrinObjects* objects)
    {
        if (objects != nullptr && patchChangedOf != nullptr)
            patchChangedOf (*objects);
    }

    /** True while the instance's preset manager loads a preset. */
    static bool IsPresetLoading (ZephrinObjects* objects)
    {
        return objects != nullptr && presetLoadingOf != nullptr && presetLoadingOf (*objects);
    }
};
