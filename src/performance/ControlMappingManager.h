#pragma once

#include "performance/AutoParameter.h"
#include "performance/ZephrinMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

struct ZephrinObjects;
class MappingHost;
class ModulePanel;
class ZephrinComponent;

/** The instance's mappings of MIDI, keys, perform controls and host automation onto controls.

    The manager owns one ordered list of ZephrinMapping. The list is guarded by the manager's lock
    (its CriticalSection base, recursive, with priority inheritance): every reader and writer holds
    it. The audio thread only tries it, and skips its work when the message thread has it. */
class ControlMappingManager : public juce::CriticalSection
{
public:
    explicit ControlMappingManager (ZephrinObjects* objects);
    ~ControlMappingManager();

    /** The rack as the mappings see it; null outside a rack. */
    MappingHost* GetHost() const  { return host.get(); }

    //==============================================================================
    // The mapping list. Message thread.

    int GetNumMappings() const;

    /** A copy of the data of the mapping at the index; the default data when out of range. */
    ZephrinMapping::MapData GetMappingData (int index) const;

    /** Appends a mapping with a copy of the data; a host-parameter mapping whose control is
        found binds its parameter again. */
    void AddMapping (const ZephrinMapping::MapData& data);

    /** Overwrites the data of the last mapping with the same component id, if any. */
    void UpdateMapping (const ZephrinMapping::MapData& data);

    /** Deletes the last mapping of the same kind and source, whatever its control. */
    void RemoveMapping (const ZephrinMapping::MapData& data);

    /** Deletes every mapping of the module's controls; the perform panel keeps its mappings.
        The deletions are not recorded for undo yet, whatever undoable says. */
    void UnlearnControlsForModule (ModulePanel* module, bool undoable);

    /** Moves every mapping of a control of one module to the other module's control of the same
        name; a mapping whose control has no namesake there is left as it was. */
    void MoveMappings (ModulePanel* from, ModulePanel* to);

    /** The next Load takes the module's control stored under that name to be this control, so
        that a variation given a fresh id keeps the mappings stored for its old one. */
    void RenameOnNextLoad (ModulePanel* module, const juce::String& storedName, ZephrinComponent* control);

    //==============================================================================
    // The store: one child per mapping.

    /** Appends a child "c_" and the list index for each mapping whose module is in the rack,
        except MIDI, key and perform mappings that their module keeps with the application
        settings. */
    void Save (juce::ValueTree& parent);

    /** Appends, as Save does, the mappings that Save leaves out: those their module keeps with
        the application settings (never host parameters). */
    void SaveAppMappings (juce::ValueTree& parent);

    /** Adds the mappings that the children of the tree describe (with replace, in place of every
        mapping); a mapping whose module or control is not in the rack is dropped, so the
        variations are loaded first. Host-parameter mappings bind their parameter. The tree is
        outside input: a range or curve that is not a number reads as the default, and a
        parameter index outside 0 to 127 drops its mapping. */
    void Load (juce::ValueTree& tree, bool replace);

    //==============================================================================
    // Learn mode and the control context menu's calls; message thread.

    /** Turns learn mode on or off; moduleId names a module whose controls cannot be learned (0: none). */
    void SetLearnMode (bool on, unsigned int moduleId);

    /** Makes the control the learn target unless it belongs to the excluded module; with armOnce
        learn mode is turned on for one learned message. Repaints the old and new targets. */
    bool SetLearnControl (ZephrinComponent* widget, bool armOnce);

    /** Removes every mapping of the control and unbinds its host parameter. The removal is not
        recorded for undo yet, whatever undoable says. */
    void UnlearnControl (ZephrinComponent* widget, bool undoable);

    /** Removes every mapping of every control and unbinds every host parameter. */
    void UnlearnAll();

    /** The index into performParameters of the control's perform mapping, or -1. */
    int MappedToPerformanceControlIndex (ZephrinComponent* widget);
    void UnlearnPerformanceMappings (ZephrinComponent* widget);
    void ClearPerformanceAssignments (ZephrinComponent* widget, bool undoable);
    void MapToPerformanceControl (ZephrinComponent* widget, juce::String controlName);

    /** A perform-panel control of that internal name moved to value (0 to 1): in learn mode the
        learn target is mapped to it, and learn mode armed once then ends and the value is applied;
        otherwise every control mapped to it takes the value through its mapping's curve and
        range. True when a mapping learned or used it. Message thread. */
    bool OnSoftwarePerformanceControl (const juce::String& performControlName, double value);

    /** The first perform mapping of that perform control whose control exists, or null. Message
        thread; the pointer is good until the mappings change. */
    ZephrinMapping* GetMappingForPerformanceControl (const juce::String& performControlName);

    /** The first mapping of the I/O panel's control with that component id (a variation's
        control), or null. Message thread; the pointer is good until the mappings change. */
    ZephrinMapping* GetMappingForSnapshot (unsigned int componentId);

    /** True when some mapping to a control that still exists uses that perform control. */
    bool IsPerformanceControlControllingAnything (const juce::String& performControlName);

    /** While learn mode is on, marks the learn target. */
    void PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* widget);

    bool learnMode = false;
    unsigned int learnExcludedModule = 0;
    bool learnOnce = false;
    juce::WeakReference<ZephrinComponent> learnControl;

    /** Every perform control name a mapping has used, so that a mapped control's perform control
        keeps one index for the menus. */
    juce::StringArray performParameters;

    //==============================================================================
    // Host-automation parameters.

    /** Binds parameter index (0 to 127) to the control under that name and gives the host the
        control's value; makes no mapping. Message thread. */
    void SetParam (int index, ZephrinComponent* control, juce::String name);

    /** Appends a host-parameter mapping of the control and binds the parameter. */
    void AddParam (int index, ZephrinComponent* control, juce::String name);

    /** Deletes the first host-parameter mapping of that parameter and unbinds it. */
    void RemoveParam (int index);

    /** Unbinds one parameter and tells the host that its name changed. */
    void ClearParam (int index);

    /** Unbinds every parameter, without telling the host; the mappings stay. */
    void ClearParams();

    /** Deletes the host-parameter mappings of the module with that id. */
    void ClearAutomationParamsForModule (unsigned int moduleId, bool undoable);

    /** Fills the automation submenu: "None" at firstId, then parameter i at firstId + 1 + i,
        the one bound to the control ticked. */
    void CreateMenu (ZephrinComponent* widget, juce::PopupMenu& menu, int firstId);

    /** Carries out the automation entry at index (relative to firstId): 0 unbinds the control,
        i binds parameter i - 1 and sends the control's value to the host. */
    void HandleMenuSelection (ZephrinComponent* widget, int index);

    // Audio thread: moves each bound control whose parameter the host changed through its
    // mapping's range. Allocates nothing and takes no lock while no bound parameter changed; skips
    // the round when the message thread holds the lock.
    // The module's Java side hears the value at once, the widget shows it from the message thread.
    void UpdateAutoParameters();

    ZephrinObjects* objects = nullptr;

    /** The processor that adopted the parameter pool and owns it from then on; null before. */
    juce::AudioProcessor* processor = nullptr;

    /** The instance's host-automation parameters, host parameter i at index i. */
    std::array<juce::WeakReference<AutoParameter>, 128> autoParameters;

    /** Indexes of the bound parameters, each at most once; changed under the lock. */
    juce::Array<int> activeParameters;

private:
    /** A value the audio thread gave a bound control, waiting for the message thread to show it. */
    struct PendingMove
    {
        std::atomic<double> value { 0.0 };
        std::atomic<bool> due { false };
    };

    /** Shows the pending moves every 20 ms while any parameter is bound. */
    struct MoveTimer : public juce::Timer
    {
        explicit MoveTimer (ControlMappingManager& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override  { owner.showPendingMoves(); }
        ControlMappingManager& owner;
    };

    /** A control that a stored name stands for in the next Load. */
    struct Rename
    {
        juce::WeakReference<ModulePanel> module;
        juce::String storedName;
        juce::WeakReference<ZephrinComponent> control;
    };

    _controlID targetOf (ZephrinComponent& control);
    ZephrinComponent* findStoredControl (ModulePanel& module, const juce::String& storedName);
    void appendMapping (std::unique_ptr<ZephrinMapping> mapping);
    void removeMappingAt (int index);
    void removeMappingsWhere (const std::function<bool (ZephrinMapping&)>& shouldGo);
    std::unique_ptr<ZephrinMapping> readMapping (const juce::ValueTree& child);
    void appendMappings (juce::ValueTree& parent, bool keptWithApplication);
    int parameterBoundTo (ZephrinComponent* widget) const;
    bool anyBoundParameterChanged() const;
    void applyParameterMove (int index, ZephrinComponent& control, double value);
    void showPendingMoves();
    void notifyHostOfParameterInfo();

    std::unique_ptr<MappingHost> host;
    juce::OwnedArray<ZephrinMapping> mappingList;
    juce::Array<Rename> renames;
    std::array<PendingMove, 128> pendingMoves;
    /** Which parameters are bound, for the audio thread's look without the lock. */
    std::array<std::atomic<bool>, 128> parameterBound {};
    MoveTimer moveTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
