#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class ModulePanel;
class ZephrinComponent;
struct ZephrinObjects;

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

    /** Makes the host of an instance's rack; installed by the rack, null before any rack exists. */
    inline static std::function<std::unique_ptr<MappingHost> (ZephrinObjects&)> forInstance;
};
