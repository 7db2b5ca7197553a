/*
 * Turns MIDI events and key presses into moves of mapped controls, and learns new mappings from
 * them. MIDI is matched against a published copy of the mapping list; the audio thread sets
 * parameters there and leaves flags, which DeliverAudioThreadWork later turns into widget updates
 * and host gestures on the message thread. While a learn target is set, events go through a FIFO
 * to the message thread instead, stamped with a serial that ties them to that target. Mapping
 * edits run inside a Batch, so the copy is rebuilt when the outermost one ends, and the
 * controllers' edge state is carried from the old copy to the new.
 */
#include "performance/ControlMappingManager.h"

#include "core/ZephrinConstants.h"
#include "performance/ControllerMappingUndo.h"
#include "performance/MappingHost.h"
#include "widgets/ModulePanel.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinToggle.h"

#include <thread>
#include <unordered_map>
#include <utility>

namespace
{
/** Redraws a control without telling it anything: some controls take a queued repaint as news
    of a change of their mapping. */
void redraw (ZephrinComponent* control)
{
    if (control != nullptr && control->wrappedComponent != nullptr)
        control->wrappedComponent->repaint();
}

/** Gives a bound parameter a value that a mapping moved its control to; true when that changed it. */
bool moveParameter (AutoParameter& parameter, double value)
{
    // Compares what the parameter reports before and after the call, not the value passed in, so a
    // move that leaves the reported value unchanged returns false and the host is not told.
    const auto before = parameter.getValue();
    parameter.setValue ((float) value);
    // The control takes this value itself: the parameter must not move it again.
    parameter.lastAppliedValue = parameter.getValue();
    return parameter.getValue() != before;
}

/** Tells the host of a value the plug-in gave a parameter, as one gesture. Message thread. */
void tellHost (AutoParameter& parameter)
{
    parameter.beginChangeGesture();
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
    parameter.endChangeGesture();
}

bool isPlainToggle (ZephrinComponent* control)
{
    // A null control gives a null cast and so false; publishAudioMap relies on this for mappings
    // without a control.
    auto* toggle = dynamic_cast<ZephrinToggle*> (control);
    return toggle != nullptr && ! toggle->IsRadio();
}

/** Whether the control shows on: a toggle by its state, any other control by its value. */
bool isOn (ZephrinComponent* control)
{
    if (auto* toggle = dynamic_cast<ZephrinToggle*> (control))
        return toggle->getToggleState();

    return control->GetComponentNormalizedValue() >= 0.5;
}

/** The source value J that an event gives a mapping, by the kind of event (match, as
    ZephrinMapping::MatchKeyOf gives it). False when the control is left alone. lastSource is the
    mapping's edge state: the controller's previous value. */
bool sourceValue (int match, const juce::uint8* bytes, int size, bool plainToggle, bool toggleOn, double& lastSource, double& j)
{
    if (match == 0xb0)
    {
        // A controller message with no third byte counts as value 0.
        const int value = size > 2 ? (bytes[2] & 0x7f) : 0;
        const int previous = (int) lastSource;
        // Stored before any decision, also for events that leave the control alone, because the
        // next event needs it to tell which way the controller moved.
        lastSource = value;

        if (! plainToggle)
        {
            // Scales 0 to 127 onto 0 to 1: 127 gives exactly 1.0, 64 gives about 0.504.
            j = value / 127.0;
            return true;
        }

        // A toggle flips on the controller's way up through the middle.
        if (value >= 64 && previous <= 63)
        {
            // The values 10, 70, 90 flip the toggle once, at 70; at 90 the previous value is
            // already 70. The controller has to fall to 63 or below before it can flip again.
            j = toggleOn ? 0.0 : 1.0;
            return true;
        }

        return false;
    }

    if (match == 0x80)
    {
        // Note-on and note-off share this match, so the status byte tells them apart. A note-on
        // with velocity 0 counts as a release, as MIDI defines it.
        const bool noteOn = (bytes[0] & 0xf0) == 0x90 && size > 2 && bytes[2] > 0;

        if (plainToggle)
        {
            // J is written for a release too, but the false result makes the callers skip it, so a
            // toggle flips once per key stroke.
            j = toggleOn ? 0.0 : 1.0;
            return noteOn;
        }

        // Any other control follows the key: 1 while it is held, 0 once it is let go.
        j = noteOn ? 1.0 : 0.0;
        return true;
    }

    // MMC commands, start, continue and stop send the control to the mapping's min.
    j = 0.0;
    return true;
}
}

//==============================================================================
ControlMappingManager::Batch::~Batch()
{
    // Nested batches only count down. The outermost one publishes, and only if something set
    // audioDirty in the meantime.
    if (--owner.batchDepth == 0 && owner.audioDirty)
    {
        owner.audioDirty = false;
        owner.publishAudioMap();
    }
}

void ControlMappingManager::publishAudioMap()
{
    // Held until the old copy is retired. The lock is re-entrant, so retireAudioMap can take it
    // again on this thread.
    const juce::ScopedLock sl (*this);
    size_t count = 0;

    for (auto* mapping : mappingList)
    {
        int match = 0, number = 0;

        // This pass only counts, so that the copy is created at its final size. The test must stay
        // the same as in the second pass, or next would run past the last entry.
        if (mapping->data.kind == ZephrinMapping::midiKind && mapping->data.midiMessage.has_value()
            && ZephrinMapping::MatchKeyOf (mapping->data.midiMessage->getRawData(), mapping->data.midiMessage->getRawDataSize(), match, number))
            ++count;
    }

    auto map = std::make_unique<AudioMap> (count);
    size_t next = 0;

    for (auto* mapping : mappingList)
    {
        int match = 0, number = 0;
        const auto& data = mapping->data;

        if (data.kind != ZephrinMapping::midiKind || ! data.midiMessage.has_value()
            || ! ZephrinMapping::MatchKeyOf (data.midiMessage->getRawData(), data.midiMessage->getRawDataSize(), match, number))
            continue;

        auto& entry = map->entries[next++];
        auto* control = mapping->GetZephrinComponent();

        // A control on its way out is never handed to the audio thread again.
        if (control == goingControl)
            control = nullptr;

        entry.match = match;
        entry.number = number;
        entry.control = control;
        entry.parameter = control != nullptr ? control->hostParameter.get() : nullptr;
        entry.plainToggle = isPlainToggle (control);
        entry.min = data.min;
        entry.max = data.max;
        entry.curve = data.curve;
        entry.serial = mapping->serial;
        // Only a starting value: retireAudioMap overwrites it with the old copy's state when that
        // copy has an entry with the same serial.
        entry.lastSource = mapping->lastSourceValue;
        // Besides listening to the control, this puts it in the watched set, which is what makes
        // forgetControl publish again without it.
        watch (control);
    }

    // The new copy must be visible before the old one is retired: readers that start from now on
    // find the new one, so the wait in retireAudioMap covers only those already under way.
    // Ownership of the old copy passes to that call.
    retireAudioMap (audioMap.exchange (map.release()));
    updateTimer();
}

void ControlMappingManager::retireAudioMap (AudioMap* old)
{
    if (old == nullptr)
        return;

    // The audio thread reads a copy only between two counts; one event's work is short.
    while (audioReaders.load() > 0)
        std::this_thread::yield();

    // Needs the wait above, after which no reader can set another flag in this copy. Flags left in
    // it would be lost with it, since they are not carried over to the new copy.
    showDueValues (*old);

    // The edge state lives on in the mappings and in the copy that replaced this one. Looked up
    // by serial: a rack of a thousand mapped controls republishes once per control it loses.
    std::unordered_map<juce::uint32, double> lastSources;
    lastSources.reserve (old->entries.size());

    for (auto& entry : old->entries)
        lastSources[entry.serial] = entry.lastSource.load();

    const juce::ScopedLock sl (*this);
    auto* current = audioMap.load();

    for (auto* mapping : mappingList)
        if (const auto found = lastSources.find (mapping->serial); found != lastSources.end())
            mapping->lastSourceValue = found->second;

    // The new copy was filled from the mappings, which may lag behind the audio thread. If a
    // mapping still held 0 while the old copy had reached 70, a next value of 80 would look like a
    // fresh way up and flip a toggle a second time.
    if (current != nullptr)
        for (auto& fresh : current->entries)
            if (const auto found = lastSources.find (fresh.serial); found != lastSources.end())
                fresh.lastSource = found->second;

    delete old;
}

void ControlMappingManager::showDueValues (AudioMap& map)
{
    for (auto& entry : map.entries)
    {
        // The flag is cleared before the value is read. A value that arrives in between sets the
        // flag again and is shown on the next pass, so none gets stuck. Several events between two
        // passes end in one update with the latest value.
        if (entry.showDue.exchange (false) && entry.control != nullptr)
            entry.control->SetComponentNormalized (entry.shownValue, true, false, true);

        // However many events moved the parameter since the last pass, the host gets one gesture
        // carrying its current value.
        if (entry.hostDue.exchange (false) && entry.parameter != nullptr)
            tellHost (*entry.parameter);
    }
}

void ControlMappingManager::watch (ZephrinComponent* control)
{
    // The insert succeeds only the first time, so a control with several mappings gets this
    // listener once.
    if (control != nullptr && watched.insert (control).second)
        control->AddListener (this);
}

void ControlMappingManager::forgetControl (ZephrinComponent* control)
{
    // A nested call for the same control returns here, while the outer call is still cleaning up.
    if (control == nullptr || goingControl == control)
        return;

    // While this is set, publishAudioMap below stores null for the control and so does not watch
    // it again. The mappings themselves stay in the list.
    const juce::ScopedValueSetter<ZephrinComponent*> going (goingControl, control);

    // Under the lock that the host-automation round holds while it moves controls, so that no
    // round is still using the control.
    {
        const juce::ScopedLock sl (*this);

        for (auto& entry : autoParameters)
            if (auto* parameter = entry.get(); parameter != nullptr && parameter->boundControl.get() == control)
                parameter->boundControl = nullptr;
    }

    // The control must leave the set before publishing. When publishAudioMap returns, the old copy
    // is gone and the new one holds null for this control, so the audio thread can no longer reach
    // it.
    if (watched.erase (control) > 0)
    {
        control->RemoveListener (this);
        publishAudioMap();
    }

    if (learnControl.get() == control)
        learnControl = nullptr;

    if (learnMode && learnTarget.moduleID != 0 && learnTarget.componentID == control->zephrinID && learnTarget.controlName == control->name)
        endLearningForLostTarget();
}

void ControlMappingManager::endLearningForLostTarget()
{
    // Unlike SetLearnMode, this looks up and repaints no control, because the target is just going
    // away. The image reset and the change message follow in handleAsyncUpdate.
    learnTarget = {};
    learnControl = nullptr;
    // Should learning start again before a queued event is read, its old serial no longer matches
    // and learnMidi drops it.
    ++learnTargetSerial;
    learnMode = false;
    learnOnce = false;
    learnExcludedModule = 0;
    updateAudioLearnState();
    learnEndedUnseen = true;
    triggerAsyncUpdate();
}

void ControlMappingManager::updateAudioLearnState()
{
    // With a target, the audio thread queues events for learning; without one it turns them down;
    // with learning off both flags are false and events move controls.
    audioLearning = learnMode && learnTarget.moduleID != 0;
    audioLearnWithoutTarget = learnMode && learnTarget.moduleID == 0;
    updateTimer();
}

void ControlMappingManager::updateTimer()
{
    // On another thread the timer stays as it is; the next call on the message thread, such as the
    // one ending DeliverAudioThreadWork, brings it up to date.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    auto* map = audioMap.load();
    const bool needed = ! activeParameters.isEmpty() || learnMode || (map != nullptr && ! map->entries.empty());

    // Started only when stopped, since starting a running timer resets its countdown and frequent
    // calls could keep putting off the tick.
    if (needed && ! moveTimer.isTimerRunning())
        moveTimer.startTimer (20);
    else if (! needed && moveTimer.isTimerRunning())
        moveTimer.stopTimer();
}

//==============================================================================
bool ControlMappingManager::OnMIDIMessage (const juce::MidiMessage& message)
{
    return OnMIDIMessage (message.getRawData(), message.getRawDataSize());
}

bool ControlMappingManager::OnMIDIMessage (const juce::uint8* bytes, int size)
{
    int match = 0, number = 0;

    if (! ZephrinMapping::MatchKeyOf (bytes, size, match, number))
        return false;

    if (audioLearnWithoutTarget.load())
        return false;

    if (audioLearning.load())
        return handOverToLearn (bytes, size);

    // The count must go up before the pointer is read. The other way round, retireAudioMap could
    // see zero readers and delete the copy between the two steps. For the same reason it goes down
    // only after the last use of an entry.
    ++audioReaders;
    auto* map = audioMap.load();
    bool used = false;

    if (map != nullptr)
    {
        for (auto& entry : map->entries)
        {
            if (entry.match != match || entry.number != number)
                continue;

            // Set before the control is checked, so an event whose mapping has no control at
            // present is still reported as used. The loop then goes on, as several mappings may
            // share one event.
            used = true;
            auto* control = entry.control;

            if (control == nullptr)
                continue;

            // The widget may not show yet what this thread gave it last.
            const bool toggleOn = entry.showDue.load() ? entry.shownValue.load() >= 0.5 : (entry.plainToggle && isOn (control));
            double last = entry.lastSource, j = 0.0;
            const bool set = sourceValue (match, bytes, size, entry.plainToggle, toggleOn, last, j);
            // Written back even when the control is left alone: the way down changes no toggle,
            // but it has to be remembered for the next way up.
            entry.lastSource = last;

            if (! set)
                continue;

            const double value = ZephrinMapping::RangeOf (ZephrinMapping::CurveOf (j, entry.curve), entry.min, entry.max);

            // Telling the host takes the parameter's listener lock: the message thread does it.
            if (auto* parameter = entry.parameter; parameter != nullptr && moveParameter (*parameter, value))
                entry.hostDue = true;

            // The module's code hears the value now, the widget shows it from the message thread.
            control->SetComponentNormalized (value, false, true, true);
            // The value goes in before the flag, so whoever sees the flag finds the value. The
            // next event reads it too: with a range of 0 to 1, a second press before the widget
            // has caught up sees 1.0 here and switches the toggle off.
            entry.shownValue = value;
            entry.showDue = true;
        }
    }

    --audioReaders;
    return used;
}

bool ControlMappingManager::handOverToLearn (const juce::uint8* bytes, int size)
{
    // A message too long for a slot is reported as unused and is not learned.
    if (size > ZephrinMapping::maxStoredMessageBytes)
        return false;

    // Learning records undo steps and repaints: the message thread does it. The event is used
    // here either way, also when the hand-over is full.
    const auto scope = learnFifo.write (1);

    // One slot is asked for, so only the first block matters, and its size is 0 when the queue is
    // full. The slot is handed to the reader when scope ends, after it has been filled.
    if (scope.blockSize1 > 0)
    {
        auto& slot = learnSlots[(size_t) scope.startIndex1];
        std::copy (bytes, bytes + size, slot.bytes.begin());
        slot.size = size;
        // Lets learnMidi tell whether the user has changed the target since this event came in.
        slot.targetSerial = learnTargetSerial.load();
    }
    else
    {
        ++droppedLearnMessages;
    }

    return true;
}

void ControlMappingManager::DeliverAudioThreadWork()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (;;)
    {
        juce::MidiMessage message;
        juce::uint32 targetSerial = 0;

        {
            const auto scope = learnFifo.read (1);

            if (scope.blockSize1 <= 0)
                break;

            const auto& slot = learnSlots[(size_t) scope.startIndex1];
            // Copied out so that the slot is free again at the end of this block, before learnMidi
            // does its slower work.
            message = juce::MidiMessage (slot.bytes.data(), slot.size, 0.0);
            targetSerial = slot.targetSerial;
        }

        learnMidi (message, targetSerial);
    }

    // Runs after the queue is empty, so values set by events from before learning are shown here
    // as well.
    if (auto* map = audioMap.load())
        showDueValues (*map);

    showPendingMoves();
    updateTimer();
}

int ControlMappingManager::firstMappingOf (unsigned int moduleId, const juce::String& controlName)
{
    // Gives the lowest index or -1. The index holds only while the list is unchanged, so callers
    // that use it keep the lock until they are done.
    for (int i = 0; i < mappingList.size(); ++i)
        if (auto* mapping = mappingList.getUnchecked (i); mapping->ModuleID() == moduleId && mapping->data.controlName == controlName)
            return i;

    return -1;
}

ZephrinComponent* ControlMappingManager::findTargetControl (const _controlID& target)
{
    if (target.moduleID == 0 || host == nullptr)
        return nullptr;

    // The module found by UUID must also carry the target's ID. If not, the control remembered
    // when the target was picked is used, which may be null.
    if (auto* module = host->findModuleByUuid (target.moduleUuid); module != nullptr && module->zephrinID == target.moduleID)
        return host->findControl (*module, target.controlName);

    return learnControl.get();
}

void ControlMappingManager::learnForTarget (const std::function<bool (ZephrinMapping&)>& alreadyLearned,
                                            const std::function<void (ZephrinMapping::MapData&)>& setSource)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    const int first = firstMappingOf (learnTarget.moduleID, learnTarget.controlName);
    bool isNew = true;

    if (first >= 0)
    {
        auto& existing = *mappingList.getUnchecked (first);
        // If the same source is learned again, nothing is removed, added or recorded; the target
        // is only repainted.
        isNew = ! alreadyLearned (existing);

        if (isNew)
        {
            // Recorded before the removal, while the mapping's data still exists.
            recordUndo (existing.data, ControllerMappingUndo::remove);
            removeMappingAt (first);
        }
    }

    if (isNew)
    {
        auto learned = std::make_unique<ZephrinMapping> (*this);
        // Copies only the part that names the target; setSource then fills in the kind and the
        // message or key.
        static_cast<_controlID&> (learned->data) = learnTarget;
        setSource (learned->data);
        // Copied because appendMapping takes the mapping over, and the undo step still needs its
        // data.
        const auto added = learned->data;
        appendMapping (std::move (learned));
        recordUndo (added, ControllerMappingUndo::add);
    }

    if (auto* target = findTargetControl (learnTarget))
        target->thread_safe_repaint ({}, false);
}

void ControlMappingManager::applyMoves (const juce::Array<ControlMove>& moves, bool toParameters)
{
    for (const auto& move : moves)
    {
        // The moves were gathered under the lock but run after its release, so a control that
        // reads back null by now is skipped.
        if (auto* control = move.control.get())
        {
            // The parameter is set first and marked as applied, so it does not move the control
            // again; the control then takes the value itself. Key presses pass false and leave
            // this step out.
            if (auto* parameter = toParameters ? control->hostParameter.get() : nullptr)
                if (moveParameter (*parameter, move.value))
                    tellHost (*parameter);

            control->SetComponentNormalized (move.value, true, true, true);
        }
    }
}

void ControlMappingManager::learnMidi (const juce::MidiMessage& message, juce::uint32 targetSerial)
{
    // Learn mode ended while the event waited: it is an ordinary event now.
    if (! learnMode || learnTarget.moduleID == 0)
    {
        applyMidiOnMessageThread (message);
        return;
    }

    // The user picked another target while the event waited: it was meant for the one before.
    if (targetSerial != learnTargetSerial.load())
        return;

    learnForTarget ([&message] (ZephrinMapping& existing) { return existing.HasMapping (message); },
                    [&message] (ZephrinMapping::MapData& data)
                    {
                        data.kind = ZephrinMapping::midiKind;
                        data.midiMessage = message;
                    });

    if (learnOnce)
    {
        // Learning must be off before the event is applied again, so that the new mapping moves
        // its control with the very event that taught it.
        SetLearnMode (false, 0);
        applyMidiOnMessageThread (message);
    }
}

bool ControlMappingManager::applyMidiOnMessageThread (const juce::MidiMessage& message)
{
    int match = 0, number = 0;
    const auto* bytes = message.getRawData();
    const int size = message.getRawDataSize();

    if (! ZephrinMapping::MatchKeyOf (bytes, size, match, number))
        return false;

    juce::Array<ControlMove> moves;
    bool used = false;

    {
        // The lock covers only the gathering of moves. They are applied after it is released,
        // because controls hearing a new value may change the mapping list.
        const juce::ScopedLock sl (*this);

        for (auto* mapping : mappingList)
        {
            if (! mapping->HasMapping (message))
                continue;

            used = true;
            auto* control = mapping->GetZephrinComponent();

            if (control == nullptr)
                continue;

            double j = 0.0;

            if (! sourceValue (match, bytes, size, isPlainToggle (control), isOn (control), mapping->lastSourceValue, j))
                continue;

            moves.add ({ control, ZephrinMapping::RangeOf (ZephrinMapping::CurveOf (j, mapping->data.curve), mapping->data.min, mapping->data.max) });
        }
    }

    applyMoves (moves, true);
    return used;
}

//==============================================================================
bool ControlMappingManager::OnKeyboardMessage (int keyCode, bool isDown)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! learnMode)
    {
        juce::Array<ControlMove> moves;
        bool used = false;

        {
            const juce::ScopedLock sl (*this);

            for (auto* mapping : mappingList)
            {
                if (mapping->data.kind != ZephrinMapping::keyKind || mapping->data.keyCode != keyCode)
                    continue;

                used = true;
                auto* control = mapping->GetZephrinComponent();

                if (control == nullptr)
                    continue;

                double u = 0.0;

                if (isPlainToggle (control))
                {
                    // A toggle flips on the press alone; its release changes nothing, and the key
                    // is not noted as held on its account.
                    if (! isDown)
                        continue;

                    u = isOn (control) ? 0.0 : 1.0;
                }
                else if (isDown)
                {
                    // Noted so that keyStateChanged or ReleaseHeldKeys can send the release later.
                    // A key mapped to several controls is entered once.
                    heldKeys.addIfNotAlreadyThere (keyCode);
                    u = 1.0;
                }
                else
                {
                    heldKeys.removeFirstMatchingValue (keyCode);
                }

                // Here u is only 0 or 1 and goes straight to the range, without the curve that the
                // MIDI paths apply.
                moves.add ({ control, ZephrinMapping::RangeOf (u, mapping->data.min, mapping->data.max) });
            }
        }

        // Outside the lock: a control that hears its new value may change the mappings.
        applyMoves (moves, false);
        return used;
    }

    // In learn mode a release is never used, and a press only when a target has been picked.
    if (! isDown || learnTarget.moduleID == 0)
        return false;

    learnForTarget ([keyCode] (ZephrinMapping& existing) { return existing.data.kind == ZephrinMapping::keyKind && existing.data.keyCode == keyCode; },
                    [keyCode] (ZephrinMapping::MapData& data)
                    {
                        data.kind = ZephrinMapping::keyKind;
                        data.keyCode = keyCode;
                    });

    if (learnOnce)
    {
        // Clears learnMode and learnOnce, so the two calls below take the ordinary path and play
        // the learned key as a full press and release.
        SetLearnMode (false, 0);
        OnKeyboardMessage (keyCode, true);
        OnKeyboardMessage (keyCode, false);
    }

    return true;
}

bool ControlMappingManager::keyPressed (const juce::KeyPress& key, juce::Component* originator)
{
    // globalFocusChanged needs to know where the key was pressed to judge whether its release will
    // still arrive here.
    keyOriginator = originator;
    return OnKeyboardMessage (key.getKeyCode(), true);
}

bool ControlMappingManager::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (isKeyDown)
        return false;

    // A copy, because OnKeyboardMessage takes released keys out of heldKeys during the loop.
    const auto held = heldKeys;
    bool used = false;

    for (int i = held.size(); --i >= 0;)
    {
        const int key = held.getUnchecked (i);
        // For a held key 65 ('A') that no longer reads as down, 97 ('a') is asked as well; the
        // release is sent only if both are up.
        bool down = juce::KeyPress::isKeyCurrentlyDown (key);

        // A letter held with or without shift is the same key.
        if (! down && juce::CharacterFunctions::isLetter ((juce::juce_wchar) key) && key < 128)
            down = juce::KeyPress::isKeyCurrentlyDown ((int) (juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) key)
                                                                ? juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key)
                                                                : juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key)));

        // The call stands before the "or", so every released key is handled even when an earlier
        // one was already used.
        if (! down)
            used = OnKeyboardMessage (key, false) || used;
    }

    return used;
}

void ControlMappingManager::ReleaseHeldKeys()
{
    const auto held = heldKeys;

    for (int i = held.size(); --i >= 0;)
        OnKeyboardMessage (held.getUnchecked (i), false);

    // In learn mode the calls above return without touching heldKeys, so the list is emptied here
    // in any case.
    heldKeys.clear();
}

void ControlMappingManager::globalFocusChanged (juce::Component* focused)
{
    if (heldKeys.isEmpty())
        return;

    auto* window = keyOriginator.getComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    // The focus must be in the component that got the key or inside it, and its window must have
    // the system's focus. Otherwise the key's release may go elsewhere and leave the control at
    // its pressed value.
    const bool stillOurs = focused != nullptr && window != nullptr && (focused == window || window->isParentOf (focused))
                        && peer != nullptr && peer->isFocused();

    if (! stillOurs)
        ReleaseHeldKeys();
}

//==============================================================================
void ControlMappingManager::SetLearnMode (bool on, unsigned int moduleId)
{
    if (on == learnMode)
        return;

    // Looked up before the target is cleared, or the old control could not be found for its
    // repaint.
    auto* old = findTargetControl (learnTarget);
    learnMode = on;
    learnExcludedModule = moduleId;
    learnTarget = {};
    learnControl = nullptr;
    // Events queued for the previous target now carry an outdated serial.
    ++learnTargetSerial;
    learnOnce = false;
    updateAudioLearnState();
    redraw (old);

    if (host != nullptr)
        host->resetAllCachedImages();

    sendChangeMessage();
}

bool ControlMappingManager::SetLearnControl (ZephrinComponent* widget, bool armOnce)
{
    if (widget == nullptr)
        return false;

    auto* module = widget->module.get();

    // An excluded ID of 0 excludes nothing, and a widget without a module is not turned away
    // either.
    if (learnExcludedModule != 0 && module != nullptr && module->zephrinID == learnExcludedModule)
        return false;

    if (armOnce)
    {
        // Set directly, as SetLearnMode would clear learnOnce and tell listeners before there is a
        // target.
        learnMode = true;
        learnOnce = true;
    }

    auto* old = findTargetControl (learnTarget);
    learnTarget = targetOf (*widget);
    learnControl = widget;
    ++learnTargetSerial;
    // Learning ends when the target goes.
    watch (widget);
    // Comes after the new serial, so when learning starts here the audio thread queues its first
    // event with the serial of this target.
    updateAudioLearnState();
    redraw (old);
    redraw (widget);
    sendChangeMessage();
    return true;
}

void ControlMappingManager::UnlearnControl (ZephrinComponent* widget, bool undoable)
{
    if (widget == nullptr || widget->module.get() == nullptr)
        return;

    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    const int first = firstMappingOf (widget->module->zephrinID, widget->name);

    if (first < 0)
        return;

    // A copy, since removeMappingAt drops the mapping and its data is still needed below.
    const auto data = mappingList.getUnchecked (first)->data;

    if (undoable)
        recordUndo (data, ControllerMappingUndo::remove);

    redraw (widget);
    removeMappingAt (first);

    // Asked after the removal, so the mapping just removed no longer counts as a user of the
    // perform control.
    if (data.kind == ZephrinMapping::performKind && host != nullptr && ! IsPerformanceControlControllingAnything (data.performControlName))
        host->clearPerformControl (data.performControlName);

    triggerAsyncUpdate();
    sendChangeMessage();
}

void ControlMappingManager::UnlearnEveryMapping (ZephrinComponent* widget, bool undoable)
{
    if (widget == nullptr || widget->module.get() == nullptr)
        return;

    // Keeps the batch inside each UnlearnControl nested, so the audio copy is rebuilt once after
    // the last round.
    const Batch batch (*this);

    // Each round removes one mapping; the bound keeps a listener's surprise from looping.
    for (int left = GetNumMappings(); left >= 0; --left)
    {
        {
            // Checked anew each round and released before the removal. With 3 mappings in the
            // list, left runs from 3 to 0: at most four rounds, the last of which finds nothing
            // and returns.
            const juce::ScopedLock sl (*this);

            if (widget->module.get() == nullptr || firstMappingOf (widget->module->zephrinID, widget->name) < 0)
                return;
        }

        UnlearnControl (widget, undoable);
    }
}

void ControlMappingManager::RefreshAudioMap()
{
    const Batch batch (*this);
    // The batch publishes as it ends, or leaves it to an outer batch if one is open.
    audioDirty = true;
    triggerAsyncUpdate();
}

void ControlMappingManager::UnlearnAll (bool undoable)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    if (auto* undo = host != nullptr && undoable ? host->undoManager() : nullptr)
    {
        // One transaction for all the steps, so a single undo brings every mapping back.
        undo->beginNewTransaction (juce::translate (UNDO_UNLEARN_ALL));

        // Undo takes the steps back last first: recorded from the end, the list comes back in
        // its order.
        for (int i = mappingList.size(); --i >= 0;)
            recordUndo (mappingList.getUnchecked (i)->data, ControllerMappingUndo::remove);
    }

    removeMappingsWhere ([] (ZephrinMapping&) { return true; });

    // Runs over a copy, so ClearParam may change activeParameters during the loop.
    for (const int index : juce::Array<int> (activeParameters))
        ClearParam (index);
}

void ControlMappingManager::handleAsyncUpdate()
{
    // The exchange comes first in the test, so the flag is cleared even when there is no host.
    if (std::exchange (learnEndedUnseen, false) && host != nullptr)
        host->resetAllCachedImages();

    if (controllerTable != nullptr)
    {
        controllerTable->updateContent();
        controllerTable->repaint();
    }

    sendChangeMessage();
}
