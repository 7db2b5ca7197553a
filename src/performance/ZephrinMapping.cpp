/*
 * Ties one source, such as a MIDI message or a computer key, to a control named by module Uuid and
 * control name. Lookups go through the manager's host: the module is kept as a weak reference and
 * searched for again once that is empty, and the control lookup builds on the module. Raw MIDI
 * bytes are reduced to a match and number pair, so that an incoming message and the stored one can
 * be compared without their channels. The remaining methods save the data, describe it as text and
 * shape source values.
 */
#include "performance/ZephrinMapping.h"

#include "core/ZephrinConstants.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/MappingHost.h"
#include "widgets/ModulePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>

namespace
{
/** The untranslated label of a kind 1 to 4. */
juce::String kindLabel (int kind)
{
    switch (kind)
    {
        case ZephrinMapping::midiKind:       return "MIDI";
        case ZephrinMapping::keyKind:        return "Keyboard";
        case ZephrinMapping::performKind:    return MAPPING_TYPE_PERFORM;
        case ZephrinMapping::parameterKind:  return "Param";
        // Kind 0, which a new mapping starts with, ends here; GetTypeString then returns an empty
        // text too.
        default:                             return {};
    }
}

// The range 0x80 to 0x9f spans note off and note on over all 16 channels. The size is tested
// first, so the bytes are read only when they exist.
bool isNote (const juce::uint8* bytes, int size)        { return size >= 2 && bytes[0] >= 0x80 && bytes[0] <= 0x9f; }
bool isController (const juce::uint8* bytes, int size)  { return size >= 2 && bytes[0] >= 0xb0 && bytes[0] <= 0xbf; }

bool isMmcCommand (const juce::uint8* bytes, int size)
{
    // The shortest form is six bytes: F0 7F, device id, 06, command, F7. The device id in bytes[2]
    // is not looked at, so a command matches whichever device it addresses.
    return size >= 6 && bytes[0] == 0xf0 && bytes[1] == 0x7f && bytes[3] == 0x06;
}
}

ZephrinMapping::ZephrinMapping (ControlMappingManager& owner)
    : manager (owner)
{
}

ZephrinMapping::ZephrinMapping (ControlMappingManager& owner, const MapData& source)
    : data (source), manager (owner)
{
}

ZephrinMapping::ZephrinMapping (ControlMappingManager& owner, const juce::String& perfControlName, const _controlID& target)
    : manager (owner)
{
    // The cast copies the target part alone; without it the assignment would not fit the larger
    // MapData. The source fields keep their defaults until set below.
    static_cast<_controlID&> (data) = target;
    data.kind = performKind;
    data.performControlName = perfControlName;
}

ZephrinMapping::~ZephrinMapping() = default;

// Answers from the weak reference while the module lives, else searches by Uuid and remembers the
// hit with its present id, as a re-created module can carry another. When the search fails,
// forgetWhenGone decides whether the stored id is zeroed or left as it was.
ModulePanel* ZephrinMapping::resolveModule (bool forgetWhenGone)
{
    if (auto* known = module.get())
        return known;

    auto* host = manager.GetHost();
    auto* found = host != nullptr && data.moduleUuid.isNotEmpty() ? host->findModuleByUuid (data.moduleUuid) : nullptr;

    if (found != nullptr)
    {
        module = found;
        data.moduleID = found->zephrinID;
    }
    else if (forgetWhenGone)
    {
        data.moduleID = 0;
    }

    return found;
}

unsigned int ZephrinMapping::ModuleID()
{
    // Passing true makes the id 0 after a failed search, so the id of a module that has gone is
    // not reported.
    resolveModule (true);
    return data.moduleID;
}

ModulePanel* ZephrinMapping::GetModule()
{
    return resolveModule (false);
}

ZephrinComponent* ZephrinMapping::GetZephrinComponent()
{
    auto* owner = resolveModule (false);
    auto* host = manager.GetHost();

    if (owner == nullptr || host == nullptr)
        return nullptr;

    // The control found last time while it is still listed on the module under the name: a
    // module leaving the list clears its module. The table asks for every row every 20 ms.
    if (auto* known = foundControl.get(); known != nullptr && known->module.get() == owner && known->name == data.controlName)
        return known;

    auto* found = host->findControl (*owner, data.controlName);
    // A miss is stored as null, so the next call searches again and finds a control that has
    // appeared since.
    foundControl = found;
    return found;
}

bool ZephrinMapping::IsMappingOf (ZephrinComponent& control)
{
    auto* owner = control.module.get();
    // The name is compared first, which spares the module lookup for controls of another name.
    return data.controlName == control.name && ModuleID() == (owner != nullptr ? owner->zephrinID : 0u);
}

void ZephrinMapping::SetModule (ModulePanel* newModule)
{
    // The Uuid in data stays as it is, and it is what a later search goes by once this module has
    // gone.
    module = newModule;
    data.moduleID = newModule != nullptr ? newModule->zephrinID : 0u;
}

bool ZephrinMapping::MatchKeyOf (const juce::uint8* bytes, int size, int& match, int& number)
{
    if (bytes == nullptr || size <= 0)
        return false;

    if (isNote (bytes, size) || isController (bytes, size))
    {
        // The mask drops the channel and 0x90 folds into 0x80: the bytes 93 3c and 80 3c both give
        // match 0x80 and number 60.
        match = bytes[0] & 0xf0;
        match = match == 0x90 ? 0x80 : match;
        number = bytes[1];
        return true;
    }

    if (isMmcCommand (bytes, size))
    {
        match = 0xf0;
        number = bytes[4];
        return true;
    }

    if (bytes[0] == 0xfa || bytes[0] == 0xfb || bytes[0] == 0xfc)
    {
        // These messages have no data byte to tell them apart, so the status itself is the match
        // and the number is fixed at 0.
        match = bytes[0];
        number = 0;
        return true;
    }

    return false;
}

// Stricter than MatchKeyOf, which looks at the leading bytes only: here the length and every data
// byte must fit as well.
bool ZephrinMapping::IsCompleteMappableMessage (const juce::uint8* bytes, int size)
{
    if (bytes == nullptr || size <= 0 || size > maxStoredMessageBytes)
        return false;

    const auto dataBytesBelow = [bytes] (int from, int to)
    {
        // The end index is exclusive. A byte with its top bit set is a status byte and cannot be
        // data.
        for (int i = from; i < to; ++i)
            if (bytes[i] >= 0x80)
                return false;

        return true;
    };

    if (isNote (bytes, size) || isController (bytes, size))
        return size == 3 && dataBytesBelow (1, 3);

    // The closing F7 lies outside the checked range because its own top bit is set. An F7 any
    // earlier fails, which rules out two messages run together.
    if (isMmcCommand (bytes, size))
        return bytes[size - 1] == 0xf7 && dataBytesBelow (1, size - 1);

    return size == 1 && (bytes[0] == 0xfa || bytes[0] == 0xfb || bytes[0] == 0xfc);
}

double ZephrinMapping::CurveOf (double j, double curve)
{
    // Both cases would come out of the power unchanged, so they skip it.
    if (j == 0.0 || curve == 0.0)
        return j;

    // The ends 0 and 1 stay put and only the path between them bends: j 0.25 becomes 0.5 with
    // curve 1 (exponent 0.5) and 0.0625 with curve -1 (exponent 2).
    return std::pow (j, curve > 0.0 ? 1.0 / (curve + 1.0) : 1.0 - curve);
}

bool ZephrinMapping::MapData::SameRecord (const MapData& other) const
{
    const auto sameMessage = [this, &other]
    {
        if (midiMessage.has_value() != other.midiMessage.has_value())
            return false;

        if (! midiMessage.has_value())
            return true;

        const int size = midiMessage->getRawDataSize();
        // The sizes must agree before memcmp runs, or it could read past the shorter message.
        return size == other.midiMessage->getRawDataSize() && std::memcmp (midiMessage->getRawData(), other.midiMessage->getRawData(), (size_t) size) == 0;
    };

    return kind == other.kind && sameMessage() && keyCode == other.keyCode && performControlName == other.performControlName
        && parameterIndex == other.parameterIndex && parameterName == other.parameterName && controlName == other.controlName
        && moduleUuid == other.moduleUuid && min == other.min && max == other.max && curve == other.curve;
}

bool ZephrinMapping::HasMapping (const juce::MidiMessage& m) const
{
    if (data.kind != midiKind || ! data.midiMessage.has_value())
        return false;

    int matchA = 0, numberA = 0, matchB = 0, numberB = 0;
    // A message that MatchKeyOf rejects, on either side, ends the comparison as no match.
    return MatchKeyOf (m.getRawData(), m.getRawDataSize(), matchA, numberA)
        && MatchKeyOf (data.midiMessage->getRawData(), data.midiMessage->getRawDataSize(), matchB, numberB)
        && matchA == matchB && numberA == numberB;
}

void ZephrinMapping::Save (juce::ValueTree& t)
{
    auto* owner = GetModule();
    auto* host = manager.GetHost();

    if (owner == nullptr || host == nullptr)
        return;

    // The Uuid is asked from the host for the module found, not copied from data.
    t.setProperty ("moduleUUID", host->uuidOf (*owner), nullptr);
    t.setProperty ("controlName", data.controlName, nullptr);
    t.setProperty ("controller_min", data.min, nullptr);
    t.setProperty ("controller_max", data.max, nullptr);
    t.setProperty ("controlType", data.kind, nullptr);
    t.setProperty ("curve", data.curve, nullptr);

    // Only the source fields of the mapping's own kind are written, so a reader has to look at
    // controlType first.
    switch (data.kind)
    {
        case midiKind:
            if (data.midiMessage.has_value())
                t.setProperty ("data", juce::MemoryBlock (data.midiMessage->getRawData(), (size_t) data.midiMessage->getRawDataSize()), nullptr);
            break;

        case keyKind:
            t.setProperty ("keycode", data.keyCode, nullptr);
            break;

        case performKind:
            t.setProperty ("perfControllerName", data.performControlName, nullptr);
            break;

        case parameterKind:
            t.setProperty ("autoParamIndex", data.parameterIndex, nullptr);
            t.setProperty ("autoParamName", data.parameterName, nullptr);
            break;

        default:
            break;
    }
}

juce::String ZephrinMapping::GetTypeString() const
{
    const auto label = kindLabel (data.kind);

    if (label.isEmpty())
        return {};

    auto text = juce::translate (label);

    if (data.kind != midiKind || ! data.midiMessage.has_value())
        return text;

    const auto* bytes = data.midiMessage->getRawData();
    const int size = data.midiMessage->getRawDataSize();

    if (isNote (bytes, size))
        return text + " " + juce::translate ("Note");

    if (isController (bytes, size))
        return text + " " + juce::translate ("CC");

    if (isMmcCommand (bytes, size))
        return text + " " + juce::translate ("MMC");

    // Start, continue and stop carry the bare kind label.
    return text;
}

juce::String ZephrinMapping::GetDataDisplayString (bool shortForm) const
{
    switch (data.kind)
    {
        case midiKind:
        {
            if (! data.midiMessage.has_value())
                return {};

            const auto& m = *data.midiMessage;
            const auto* bytes = m.getRawData();
            const int size = m.getRawDataSize();

            // The 4 sets the octave of middle C, so note 60 shows as C4 and note 61 as C#4.
            if (isNote (bytes, size))
                return juce::MidiMessage::getMidiNoteName (bytes[1], true, true, 4);

            if (isController (bytes, size))
            {
                const juce::String number (bytes[1]);
                const auto* standardName = juce::MidiMessage::getControllerName (bytes[1]);

                // The plain number also serves for controllers that JUCE has no name for.
                if (shortForm || standardName == nullptr || *standardName == 0)
                    return number;

                return number + " (" + juce::String (standardName) + ")";
            }

            return m.getDescription();
        }

        case keyKind:
            return juce::KeyPress (data.keyCode).getTextDescription();

        case performKind:
        {
            auto* host = manager.GetHost();
            const auto shown = host != nullptr ? host->performControlShownName (data.performControlName) : juce::String();
            // The shown name comes first with the stored one in brackets; without a host or a
            // shown name the stored one stands alone.
            return shown.isNotEmpty() ? shown + " (" + data.performControlName + ")" : data.performControlName;
        }

        case parameterKind:
            // The default index of -1 and an index past the list both fall through to the empty
            // text.
            if (juce::isPositiveAndBelow (data.parameterIndex, (int) manager.autoParameters.size()))
                if (auto* parameter = manager.autoParameters[(size_t) data.parameterIndex].get())
                    return parameter->getName (512);

            return {};

        default:
            return {};
    }
}

double ZephrinMapping::ApplyCurve (double j) const
{
    return CurveOf (j, data.curve);
}

double ZephrinMapping::ApplyRange (double j) const
{
    // A min above max inverts the control: with min 0.8 and max 0.2, j 0.25 gives 0.8 - 0.25 * 0.6
    // = 0.65.
    return RangeOf (j, data.min, data.max);
}
