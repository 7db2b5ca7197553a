#pragma once

#include "performance/AutoParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct ZephrinObjects;
class Module;
class ModulePanel;
class ZephrinComponent;
class ZephrinPluginAudioProcessor;

/** The instance's mappings of MIDI, keys, perform controls and host automation onto controls. */
class ControlMappingManager
{
public:
    /** One control driven by a perform control, which it names by index into performParameters. */
    struct PerformMapping
    {
        juce::WeakReference<ZephrinComponent> control;
        int parameter = -1;
    };

    explicit ControlMappingManager (ZephrinObjects* objects);
    ~ControlMappingManager();

    /** Removes every mapping of the module's controls. */
    void UnlearnControlsForModule (Module* module, bool undoable);

    /** Rebinds every mapping of a control of one module to the other module's control of the
        same name; a mapping whose control has no namesake there is left as it was. */
    void MoveMappings (ModulePanel* from, ModulePanel* to);

    //==============================================================================
    // Learn mode and the control context menu's calls; message thread.

    /** Turns learn mode on or off; moduleId names a module whose controls cannot be learned (0: none). */
    void SetLearnMode (bool on, unsigned int moduleId);

    /** Makes the control the learn target unless it belongs to the excluded module; with armOnce
        learn mode is turned on for one learned message. Repaints the old and new targets. */
    bool SetLearnControl (ZephrinComponent* widget, bool armOnce);

    /** Removes every mapping of the control: its host parameter and its perform mapping. */
    void UnlearnControl (ZephrinComponent* widget, bool undoable);

    /** Removes every mapping of every control. */
    void UnlearnAll();

    /** The index into performParameters of the control's perform mapping, or -1. */
    int MappedToPerformanceControlIndex (ZephrinComponent* widget);
    void UnlearnPerformanceMappings (ZephrinComponent* widget);
    void ClearPerformanceAssignments (ZephrinComponent* widget, bool undoable);
    void MapToPerformanceControl (ZephrinComponent* widget, juce::String controlName);

    /** A perform-panel control of that internal name moved to value (0 to 1): in learn mode the
        learn target is mapped to it, and learn mode armed once then ends and the value is applied;
        otherwise every control mapped to it takes the value. True when a mapping learned or used
        it. Message thread. */
    bool OnSoftwarePerformanceControl (const juce::String& performControlName, double value);

    /** The mapping that uses the perform control of that internal name, or null. Message thread;
        the pointer is good until the mappings change. */
    PerformMapping* GetMappingForPerformanceControl (const juce::String& performControlName);

    /** The first mapping of the control with that component id (a variation's control), or null.
        Message thread; the pointer is good until the mappings change. */
    PerformMapping* GetMappingForSnapshot (unsigned int componentId);

    /** The mapping's kind as the mapping tables show it. */
    juce::String GetTypeString (const PerformMapping& mapping) const;

    /** What the mapping listens to: the internal name of its perform control. */
    juce::String GetDataDisplayString (const PerformMapping& mapping, bool shortForm) const;

    /** True when some mapping to a control that still exists uses that perform control. */
    bool IsPerformanceControlControllingAnything (const juce::String& performControlName);

    /** Unbinds the host-automation parameters of every control of the module with that id. */
    void ClearAutomationParamsForModule (unsigned int moduleId, bool undoable);

    /** Fills the automation submenu: "None" at firstId, then parameter i at firstId + 1 + i,
        the one bound to the control ticked. */
    void CreateMenu (ZephrinComponent* widget, juce::PopupMenu& menu, int firstId);

    /** Carries out the automation entry at index (relative to firstId): 0 unbinds the control,
        i binds parameter i - 1 both ways and sends the control's value to the host. */
    void HandleMenuSelection (ZephrinComponent* widget, int index);

    /** While learn mode is on, marks the learn target. */
    void PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* widget);

    bool learnMode = false;
    unsigned int learnExcludedModule = 0;
    bool learnOnce = false;
    juce::WeakReference<ZephrinComponent> learnControl;

    /** The perform controls that controls are mapped to, by internal name; a mapping refers to its
        entry by index. */
    juce::StringArray performParameters;

    juce::Array<PerformMapping> performMappings;

    // Audio thread: moves bound controls to the host's new values.
    void UpdateAutoParameters();

    ZephrinObjects* objects = nullptr;

    /** The processor that adopted the parameter pool and owns it from then on; null before. */
    ZephrinPluginAudioProcessor* processor = nullptr;

    /** The instance's host-automation parameters, host parameter i at index i. */
    std::array<juce::WeakReference<AutoParameter>, 128> autoParameters;

    /** Indexes of the bound parameters, each at most once. */
    juce::Array<int> activeParameters;

private:
    void unbindHostParameter (ZephrinComponent* widget);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
