#pragma once

#include "performance/AutoParameter.h"
#include "performance/ZephrinMapping.h"
#include "ui/foundation/SafeDialogListener.h"
#include "widgets/ZephrinComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

struct ZephrinObjects;
class MappingHost;
class ModulePanel;
class SafeMsgDialog;
class ZephrinComponent;

/** The instance's mappings of MIDI, keys, perform controls and host automation onto controls.

    The manager owns one ordered list of ZephrinMapping. The list is guarded by the manager's lock
    (its CriticalSection base, recursive, with priority inheritance): every message-thread reader
    and writer holds it. The audio thread never waits for it: MIDI is matched against a copy of
    the MIDI mappings that the message thread publishes after every change, and host automation
    only tries the lock and skips its round when the message thread has it. */
class ControlMappingManager : public juce::TableListBoxModel,
                              public juce::KeyListener,
                              public juce::AsyncUpdater,
                              public juce::ChangeBroadcaster,
                              public juce::ChangeListener,
                              public juce::Timer,
                              public juce::CriticalSection,
                              public SafeDialogListener,
                              public juce::Slider::Listener,
                              private ZephrinComponentListener,
                              private juce::FocusChangeListener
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

    /** Overwrites with to the data of the last mapping whose whole record equals from, if any. */
    void UpdateMapping (const ZephrinMapping::MapData& from, const ZephrinMapping::MapData& to);

    /** Deletes the last mapping whose whole record equals the data (its source, control, range
        and curve), if any. */
    void RemoveMapping (const ZephrinMapping::MapData& data);

    /** Deletes every mapping of the module's controls, each removal an undo step when undoable;
        the perform panel keeps its mappings. */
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
        variations are loaded first. Host-parameter mappings bind their parameter, telling the
        host only of values that the binding changed. The tree is
        outside input: a range or curve that is not a number reads as the default, and a
        parameter index outside 0 to 127 drops its mapping. */
    void Load (juce::ValueTree& tree, bool replace);

    //==============================================================================
    // Learn mode and the control context menu's calls; message thread.

    /** Turns learn mode on or off, clearing the target; moduleId names a module whose controls
        cannot be learned (0: none). Every control redraws with or without the overlay. */
    void SetLearnMode (bool on, unsigned int moduleId);

    /** Makes the control the learn target unless it belongs to the excluded module; with armOnce
        learn mode is turned on for one learned source. Repaints the old and new targets. */
    bool SetLearnControl (ZephrinComponent* widget, bool armOnce);

    /** Removes the control's first mapping in list order, an undo step when undoable; its other
        mappings stay. */
    void UnlearnControl (ZephrinComponent* widget, bool undoable);

    /** Removes every mapping of the control, each an undo step when undoable. */
    void UnlearnEveryMapping (ZephrinComponent* widget, bool undoable);

    /** Hands the audio thread a fresh copy of the MIDI mappings, for controls that came back into
        their module's widget list after their mappings did. */
    void RefreshAudioMap();

    /** Removes every mapping, each an undo step when undoable, and unbinds every host parameter. */
    void UnlearnAll (bool undoable = false);

    //==============================================================================
    // Sources: MIDI, keys.

    /** Audio thread (any thread): one MIDI event of the host. Notes, controllers, MMC commands
        and start, continue and stop are matched against the published MIDI mappings, whose
        controls move through curve and range (the module's code hears it at once, the widget
        from the message thread); in learn mode with a target the event is handed to the message
        thread to be learned. True when a mapping used or learned it: the event goes no further.
        Allocates nothing and takes no lock. */
    bool OnMIDIMessage (const juce::uint8* bytes, int size);
    bool OnMIDIMessage (const juce::MidiMessage& message);

    /** A computer key went down or up. In learn mode a key press is learned for the target;
        otherwise mapped controls go to max while the key is held and back to min, plain
        toggles flip on each press. True when a mapping used or learned it. Message thread. */
    bool OnKeyboardMessage (int keyCode, bool isDown);

    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originator) override;

    /** Releases every held mapped key: the window system sends no key-up once focus has left. */
    void ReleaseHeldKeys();

    /** Key codes that are down and hold a mapped control at its max. */
    juce::Array<int> heldKeys;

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

    /** The learn overlay of a mappable control, painted at the end of its own painting while
        learn mode is on: a tint (purple on the learn target, which also gets a white frame, blue
        on the others) and a label box with the short source text of the control's first
        mapping. Does not look at learn mode itself. */
    void PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* widget);

    /** Where a control of that size shows its mapping's label in learn mode. */
    static juce::Rectangle<int> LearnLabelBox (int width, int height);

    enum ControlMapTableColumns
    {
        nameColumn = 1,
        typeColumn = 2,
        valueColumn = 3,
        minColumn = 4,
        maxColumn = 5,
        curveColumn = 6
    };

    /** The text of a mapping in a column of the controller table: the control's display name,
        the type and the source; empty for the other columns. */
    juce::String getCellText (ZephrinMapping* mapping, int column);

    //==============================================================================
    // The controller table, whose model the manager is. Message thread.

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    /** The Min and Max knobs and the Curve editor of a row. Each remembers its row's mapping by
        its serial, so that it edits that mapping even when the control has others. */
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;

    /** A context click opens the control's table menu; any other click flashes the control.
        A touch is left to its release (ClickRow): the table hands on an unselected row's press
        at once, and a selected row's only after a short press. */
    void cellClicked (int row, int column, const juce::MouseEvent& e) override;

    /** The click on a row, decided from its event: a context click (right button, or a touch
        that rested unmoved for a second) opens the control's table menu, any other flashes it. */
    void ClickRow (int row, const juce::MouseEvent& e);

    /** Sorts the mapping list itself, stably: the Curve column by curve (forwards smaller first),
        the others by text ignoring case (forwards greater first). */
    void sortOrderChanged (int column, bool forwards) override;

    /** For the first three columns: the module's class and where it stands. */
    juce::String getCellTooltip (int row, int column) override;

    /** Live Min and Max edits: the knob's row's mapping takes the value, without an undo step. */
    void sliderValueChanged (juce::Slider* knob) override;

    /** The end of a Min or Max drag that changed the value is one undo step. */
    void sliderDragEnded (juce::Slider* knob) override;

    /** The Curve editors' edits: the row's mapping takes the curve, and a finished edit that
        changed it is one undo step. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Every 20 ms while the side panel shows: each row's value bar moves in 35 steps; only the
        rows whose step changed are repainted. */
    void timerCallback() override;

    /** The shown value step of each row; one per mapping after a timer pass. */
    const std::vector<int>& GetValueSteps() const noexcept  { return valueSteps; }

    /** The mapping whose serial a cell component carries, or null. Under the lock. */
    ZephrinMapping* MappingOfCell (juce::Component& cellControl);

    /** The controller table when its tab exists; the tab sets and clears it. */
    juce::TableListBox* controllerTable = nullptr;

    int sortColumnId = 0;
    bool sortForwards = true;

    /** Steps of a value bar; its pixel height at most. */
    static constexpr int valueStepCount = 35;

    bool learnMode = false;
    unsigned int learnExcludedModule = 0;
    bool learnOnce = false;
    juce::WeakReference<ZephrinComponent> learnControl;
    /** The learn target by module id and control name; module id 0 while there is none. */
    _controlID learnTarget;

    /** Every perform control name a mapping has used, so that a mapped control's perform control
        keeps one index for the menus. */
    juce::StringArray performParameters;

    //==============================================================================
    // Host-automation parameters.

    /** Binds parameter index (0 to 127) to the control under that name and gives the host the
        control's value; makes no mapping. Without tellUnchanged the host hears of the value only
        when the binding changed it. Message thread. */
    void SetParam (int index, ZephrinComponent* control, juce::String name, bool tellUnchanged = true);

    /** Appends a host-parameter mapping of the control and binds the parameter. */
    void AddParam (int index, ZephrinComponent* control, juce::String name);

    /** Deletes the first host-parameter mapping of that parameter and unbinds it. */
    void RemoveParam (int index);

    /** Unbinds one parameter and tells the host that its name changed; its value stays. */
    void ClearParam (int index);

    /** Unbinds every parameter, without telling the host; the mappings and the values stay. */
    void ClearParams();

    /** The values of the 128 parameters, as a tree of type "hostParameters" with the properties
        "p1" to "p128"; what a host state keeps of parameters no control drives. */
    juce::ValueTree SaveParameterValues() const;

    /** Gives every parameter the value the tree saved for it at once, without moving a control or
        telling the host: a host that sets a state reads its values back before the patch is
        rebuilt. Any thread; a tree without values changes nothing. */
    void TakeSavedParameterValues (const juce::ValueTree& saved);

    /** After a patch was rebuilt: every parameter no control drives takes the value the tree saved
        for it, and the host is told of each whose value changed. Message thread. */
    void RestoreUnboundParameterValues (const juce::ValueTree& saved);

    /** Deletes the host-parameter mappings of the module with that id. */
    void ClearAutomationParamsForModule (unsigned int moduleId, bool undoable);

    /** Fills the automation submenu: "None" at firstId, then parameter i at firstId + 1 + i,
        the one bound to the control ticked. */
    void CreateMenu (ZephrinComponent* widget, juce::PopupMenu& menu, int firstId);

    /** Carries out the automation entry at index (relative to firstId): 0 unbinds the control,
        i binds parameter i - 1 under its number, sends the control's value to the host and asks
        for a name for the parameter. */
    void HandleMenuSelection (ZephrinComponent* widget, int index);

    /** The naming question's answer: OK binds the parameter the menu chose to the menu's control
        again under the name typed, in the same undo step as the binding; nothing once that
        control is gone. Cancel keeps the binding under the parameter's number. */
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;
    bool OnDialogClose (juce::String dialogId) override;

    /** The dialog that asks for a bound parameter's name; null before the first question. */
    SafeMsgDialog* GetNameDialog() const noexcept  { return nameDialog.get(); }

    // Audio thread: moves each bound control whose parameter the host changed through its
    // mapping's range. Allocates nothing and takes no lock while no bound parameter changed; skips
    // the round when the message thread holds the lock.
    // The module's Java side hears the value at once, the widget shows it from the message thread.
    void UpdateAutoParameters();

    ZephrinObjects* objects = nullptr;

    /** The number of MIDI events learned while the message thread was behind and dropped. */
    int GetNumDroppedLearnMessages() const noexcept  { return droppedLearnMessages.load(); }

    /** Applies on the message thread what the audio thread left for it: widget values of moved
        controls and events to learn. Runs by itself every 20 ms while there is any; public so
        that a test can run it at once. */
    void DeliverAudioThreadWork();

    /** The processor that adopted the parameter pool and owns it from then on; null before. */
    juce::AudioProcessor* processor = nullptr;

    /** The instance's host-automation parameters, host parameter i at index i. */
    std::array<juce::WeakReference<AutoParameter>, 128> autoParameters;

    /** Indexes of the bound parameters, each at most once; changed under the lock. */
    juce::Array<int> activeParameters;

private:
    //==============================================================================
    /** One MIDI mapping as the audio thread sees it: made on the message thread, read-only
        afterwards but for the edge state and the value waiting for the widget. */
    struct AudioEntry
    {
        int match = 0;              // the status class: 0x80 note, 0xb0 controller, 0xf0 MMC, or a real-time status
        int number = 0;             // note or controller number, or MMC command
        ZephrinComponent* control = nullptr;
        AutoParameter* parameter = nullptr;
        bool plainToggle = false;
        double min = 0.0, max = 1.0, curve = 0.0;
        juce::uint32 serial = 0;
        std::atomic<double> lastSource { -1.0 };
        std::atomic<double> shownValue { 0.0 };
        std::atomic<bool> showDue { false };
        /** The parameter's value changed: the message thread tells the host. */
        std::atomic<bool> hostDue { false };
    };

    struct AudioMap
    {
        explicit AudioMap (size_t size) : entries (size) {}
        std::vector<AudioEntry> entries;
    };

    /** An event the audio thread hands over to be learned, with the learn target of its time. */
    struct LearnSlot
    {
        std::array<juce::uint8, ZephrinMapping::maxStoredMessageBytes> bytes {};
        int size = 0;
        juce::uint32 targetSerial = 0;
    };

    /** Rebuilds the audio thread's copy of the MIDI mappings and their controls, and retires the
        old copy once the audio thread has left it. Message thread. */
    void publishAudioMap();
    void retireAudioMap (AudioMap* old);
    void showDueValues (AudioMap& map);
    bool matchOnAudioThread (const juce::uint8* bytes, int size);
    bool handOverToLearn (const juce::uint8* bytes, int size);
    void learnMidi (const juce::MidiMessage& message, juce::uint32 targetSerial);
    /** Ends learn mode when its target goes; the overlay and the listeners hear of it from the
        asynchronous update, as the target may be half destroyed. */
    void endLearningForLostTarget();
    bool applyMidiOnMessageThread (const juce::MidiMessage& message);
    /** Maps the learn target to a source, unless its first mapping already uses that source;
        the first mapping it had goes. Both changes are undo steps. */
    void learnForTarget (const std::function<bool (ZephrinMapping&)>& alreadyLearned,
                         const std::function<void (ZephrinMapping::MapData&)>& setSource);

    /** A value for a control, found under the lock and given outside it. */
    struct ControlMove
    {
        juce::WeakReference<ZephrinComponent> control;
        double value;
    };

    /** Gives each live control its value, and with toParameters its bound host parameter too. */
    static void applyMoves (const juce::Array<ControlMove>& moves, bool toParameters);
    void updateAudioLearnState();
    void watch (ZephrinComponent* control);
    void forgetControl (ZephrinComponent* control);
    void OnGoing (ZephrinComponent* control) override  { forgetControl (control); }
    void OnDelete (ZephrinComponent* control) override  { forgetControl (control); }
    void globalFocusChanged (juce::Component* focused) override;
    void handleAsyncUpdate() override;

    /** Changes of the list within its life publish the audio thread's copy once, at its end. */
    struct Batch
    {
        explicit Batch (ControlMappingManager& ownerToUse) : owner (ownerToUse)  { ++owner.batchDepth; }
        ~Batch();
        ControlMappingManager& owner;
    };

    int batchDepth = 0;
    bool audioDirty = false;

    /** Records a change of the list with the rack's undo manager, when it has one. */
    void recordUndo (const ZephrinMapping::MapData& data, int type);
    ZephrinComponent* findTargetControl (const _controlID& target);
    int firstMappingOf (unsigned int moduleId, const juce::String& controlName);
    juce::uint32 nextSerial = 1;

    std::atomic<AudioMap*> audioMap { nullptr };
    std::atomic<int> audioReaders { 0 };
    std::atomic<bool> audioLearning { false };
    std::atomic<bool> audioLearnWithoutTarget { false };
    /** Counts the changes of the learn target, so that an event is learned only for the target it
        came to. */
    std::atomic<juce::uint32> learnTargetSerial { 0 };
    /** Learn mode ended with its target: the controls drop their overlay at the next update. */
    bool learnEndedUnseen = false;
    ZephrinComponent* goingControl = nullptr;
    std::atomic<int> droppedLearnMessages { 0 };
    juce::AbstractFifo learnFifo { 64 };
    std::array<LearnSlot, 64> learnSlots;
    std::unordered_set<ZephrinComponent*> watched;
    juce::Component::SafePointer<juce::Component> keyOriginator;

    /** A value the audio thread gave a bound control, waiting for the message thread to show it. */
    struct PendingMove
    {
        std::atomic<double> value { 0.0 };
        std::atomic<bool> due { false };
    };

    /** Every 20 ms, while any parameter is bound, any MIDI mapping exists or learn mode is on,
        shows what the audio thread moved and learns what it handed over. */
    struct MoveTimer : public juce::Timer
    {
        explicit MoveTimer (ControlMappingManager& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override  { owner.DeliverAudioThreadWork(); }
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
    void updateTimer();
    void notifyHostOfParameterInfo();
    void askForParameterName (int index, const juce::String& proposedName);

    std::unique_ptr<MappingHost> host;
    juce::OwnedArray<ZephrinMapping> mappingList;
    std::unique_ptr<SafeMsgDialog> nameDialog;
    /** The control of the last automation menu, which the naming answer binds. */
    juce::WeakReference<ZephrinComponent> menuControl;
    std::vector<int> valueSteps;

    /** Finds the mapping by serial; index -1 when none. */
    int indexOfSerial (juce::uint32 serial) const;
    void recordRangeOrCurve (const ZephrinMapping::MapData& before, const ZephrinMapping::MapData& after);
    juce::Array<Rename> renames;
    std::array<PendingMove, 128> pendingMoves;
    /** Which parameters are bound, for the audio thread's look without the lock. */
    std::array<std::atomic<bool>, 128> parameterBound {};
    MoveTimer moveTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
