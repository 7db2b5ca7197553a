#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

class ControlMappingManager;
class ModulePanel;
class ZephrinComponent;

/** Names a control as the target of a mapping, with the range and curve a new mapping starts with. */
struct _controlID
{
    unsigned int moduleID = 0;
    juce::String controlName;
    /** Component ids start at 100, so 0 means that no control was found. */
    unsigned int componentID = 0;
    juce::String moduleUuid;
    /** The control's normalised value for a source value of 0 and for a full one. */
    double min = 0.0;
    double max = 1.0;
    /** -1 to 1; 0 passes the source value on unchanged. */
    double curve = 0.0;
};

/** One source bound to one control of a module: a MIDI message, a computer key, a perform-panel
    control or a host-automation parameter. It names its control by module Uuid and control name
    and holds no pointer to it: the module is found again whenever it is needed. */
class ZephrinMapping
{
public:
    enum Kind
    {
        midiKind = 1,
        keyKind = 2,
        performKind = 3,
        parameterKind = 4
    };

    /** The mapping's data: its source and, as a _controlID, its control with the range and
        curve. Copied by value (the MIDI message with it) into undo records. */
    struct MapData : public _controlID
    {
        int kind = 0;
        std::optional<juce::MidiMessage> midiMessage;
        int keyCode = 0;
        juce::String performControlName;
        int parameterIndex = -1;
        juce::String parameterName;

        /** The same source, control (by module Uuid and control name), range and curve; the ids,
            which a re-created module or control changes, are not compared. */
        bool SameRecord (const MapData& other) const;
    };

    /** The longest MIDI message a mapping keeps: an MMC command is a few bytes long. */
    static constexpr int maxStoredMessageBytes = 64;

    /** What a MIDI message is matched by, whatever its channel: note on and off by note number
        (match 0x80), controllers by number (0xb0), MMC commands by command byte (0xf0), start,
        continue and stop by their status. False for any other message. */
    static bool MatchKeyOf (const juce::uint8* bytes, int size, int& match, int& number);

    /** One complete message of a kind that can be mapped, with nothing more or less: what a
        stored mapping may hold. */
    static bool IsCompleteMappableMessage (const juce::uint8* bytes, int size);

    /** The source value j (0 to 1) bent by a curve (-1 to 1): j^(1/(c+1)) above 0, j^(1-c) below. */
    static double CurveOf (double j, double curve);

    /** The source value j (0 to 1) within the range min to max. */
    static double RangeOf (double j, double min, double max)  { return min > max ? min - j * (min - max) : min + j * (max - min); }

    /** A mapping of no kind, with the default data. */
    explicit ZephrinMapping (ControlMappingManager& owner);

    /** A mapping with a copy of the data. */
    ZephrinMapping (ControlMappingManager& owner, const MapData& data);

    /** A perform mapping of the target to the perform-panel control of that name. */
    ZephrinMapping (ControlMappingManager& owner, const juce::String& perfControlName, const _controlID& target);

    virtual ~ZephrinMapping();

    /** The id of the module of the mapped control, found again by its Uuid when the module it
        knew has gone; 0 when it is not in the rack. */
    unsigned int ModuleID();

    /** The module of the mapped control, found as ModuleID finds it, or null. */
    ModulePanel* GetModule();

    /** The mapped control, or null. */
    ZephrinComponent* GetZephrinComponent();

    /** Whether the mapping drives this control: same module id and control name. */
    bool IsMappingOf (ZephrinComponent& control);

    /** Whether this is a MIDI mapping whose message matches m, whatever their channels: notes by
        note number (note on and note off alike), controllers by number, MMC commands by command,
        start, continue and stop by status. */
    bool HasMapping (const juce::MidiMessage& m) const;

    /** Points the mapping at the module, which it then reports without a search. */
    void SetModule (ModulePanel* newModule);

    /** Writes the mapping's properties into t; nothing when its module is not in the rack. */
    void Save (juce::ValueTree& t);

    /** The kind's label, for a MIDI mapping followed by the kind of message. */
    juce::String GetTypeString() const;

    /** The source in readable form. */
    juce::String GetDataDisplayString (bool shortForm) const;

    /** The source value j (0 to 1) bent by the curve. */
    double ApplyCurve (double j) const;

    /** The source value j (0 to 1) as a value within the mapping's range. */
    double ApplyRange (double j) const;

    MapData data;

    /** The previous source value, -1 before the first; toggles flip on its edges. */
    double lastSourceValue = -1.0;

    /** Tells apart the mappings of one manager: the audio thread's copy carries a mapping's edge
        state over by it. */
    juce::uint32 serial = 0;

private:
    ModulePanel* resolveModule (bool forgetWhenGone);

    ControlMappingManager& manager;
    juce::WeakReference<ModulePanel> module;
    juce::WeakReference<ZephrinComponent> foundControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinMapping)
};
