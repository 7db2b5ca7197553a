/*
 * Keeps the mappings that tie widgets to MIDI messages, keys, perform controls and host
 * parameters, and the pool of those parameters. Adding, removing, updating and moving mappings
 * happens under the manager's own lock and sets audioDirty. A host binding is a pair of pointers,
 * one in the parameter and one in the control, kept in step with activeParameters and
 * parameterBound. Host values come in through UpdateAutoParameters, which moves the bound controls
 * and, off the message thread, leaves the widgets to showPendingMoves. Modules, undo and dialogs
 * are reached through a host object that may be absent.
 */
#include "performance/ControlMappingManager.h"

#include "core/ZephrinConstants.h"
#include "performance/ControllerMappingUndo.h"
#include "performance/MappingHost.h"
#include "performance/StoredNumbers.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "widgets/ModulePanel.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinComponent.h"

namespace
{
// Valid indices are 0 to 127. The number must not exceed the length of autoParameters, which is
// subscripted with indices checked against it.
constexpr int numParameters = 128;

bool isParameterIndex (int index)  { return juce::isPositiveAndBelow (index, numParameters); }

// The question that names a host parameter just bound to a control.
const juce::String parameterNameDialogId ("getName");
const juce::String parameterNameTitle ("Assign Name For Automated Parameter");
const juce::String parameterNameMessage ("Choose a name for automation parameter ");

void repaintControl (ZephrinComponent* widget)
{
    if (widget != nullptr && widget->wrappedComponent != nullptr)
        widget->wrappedComponent->repaint();
}

/** The stored range and curve, read as the defaults when missing or not a finite number; a min
    or max above 1 is read as 0 or 1. */
void readResponse (const juce::ValueTree& child, ZephrinMapping::MapData& data)
{
    // A stored pair of 0 and 127 becomes 0 and 1, while 0.25 and 0.75 are kept.
    const auto min = StoredNumbers::toDouble (child["controller_min"], 0.0);
    const auto max = StoredNumbers::toDouble (child["controller_max"], 1.0);
    data.min = min > 1.0 ? 0.0 : min;
    data.max = max > 1.0 ? 1.0 : max;
    data.curve = StoredNumbers::toDouble (child["curve"], 0.0);
}
}

ControlMappingManager::ControlMappingManager (ZephrinObjects* context)
    : objects (context)
{
    // The hook may be unset, so the other methods test host before they use it.
    if (objects != nullptr && MappingHost::forInstance != nullptr)
        host = MappingHost::forInstance (*objects);

    // The pool does not own these objects: the destructor deletes them unless a processor has
    // adopted them by then.
    for (int i = 0; i < (int) autoParameters.size(); ++i)
        autoParameters[(size_t) i] = new AutoParameter (i);

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ControlMappingManager::~ControlMappingManager()
{
    // An open naming question answers nobody once the manager goes.
    SafeDialogListener::masterReference.clear();
    nameDialog.reset();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Timers, table model and pending update are cut off before the lists go, so no callback meets
    // half-cleared state.
    moveTimer.stopTimer();
    stopTimer();

    if (controllerTable != nullptr)
        controllerTable->setModel (nullptr);

    cancelPendingUpdate();

    // A control can outlive the manager and would otherwise go on calling a dead listener.
    for (auto* control : watched)
        control->RemoveListener (this);

    watched.clear();
    // Null goes in before the old map is retired, so nobody can pick that map up any more.
    retireAudioMap (audioMap.exchange (nullptr));

    {
        const juce::ScopedLock sl (*this);

        // The bindings end with the mappings; the host is not told while the instance goes.
        for (auto& entry : autoParameters)
        {
            if (auto* parameter = entry.get())
            {
                // The control may point at another parameter by now; just a link back to this one
                // is cleared.
                if (auto* control = parameter->boundControl.get(); control != nullptr && control->hostParameter.get() == parameter)
                    control->hostParameter = nullptr;

                parameter->boundControl = nullptr;
            }
        }

        mappingList.clear();
        activeParameters.clear();
    }

    // Once a processor has adopted the pool it owns the parameters.
    if (processor == nullptr)
        for (auto& parameter : autoParameters)
            delete parameter.get();
}

//==============================================================================
int ControlMappingManager::GetNumMappings() const
{
    const juce::ScopedLock sl (*this);
    return mappingList.size();
}

// Returns a copy, so the caller holds nothing that a later removal could delete. An index outside
// the list gives default data.
ZephrinMapping::MapData ControlMappingManager::GetMappingData (int index) const
{
    const juce::ScopedLock sl (*this);

    if (auto* mapping = mappingList[index])
        return mapping->data;

    return {};
}

// A control without a module gets module id 0 and an empty uuid; appendMappings does not save a
// mapping whose module id is 0.
_controlID ControlMappingManager::targetOf (ZephrinComponent& control)
{
    _controlID target;
    auto* owner = control.module.get();
    target.moduleID = owner != nullptr ? owner->zephrinID : 0u;
    target.controlName = control.name;
    target.componentID = control.zephrinID;
    target.moduleUuid = owner != nullptr && host != nullptr ? host->uuidOf (*owner) : juce::String();
    return target;
}

// Takes ownership. AddMapping, AddParam, MapToPerformanceControl and Load all bring their mappings
// into the list through here.
void ControlMappingManager::appendMapping (std::unique_ptr<ZephrinMapping> mapping)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    // Each name is kept once, in the order of first use; MappedToPerformanceControlIndex returns
    // the position in this list.
    if (mapping->data.kind == ZephrinMapping::performKind)
        performParameters.addIfNotAlreadyThere (mapping->data.performControlName);

    mapping->serial = nextSerial++;
    mappingList.add (mapping.release());
    audioDirty = true;
    triggerAsyncUpdate();
}

// The undo manager takes ownership of the action. Without a host or an undo manager the change
// goes ahead unrecorded.
void ControlMappingManager::recordUndo (const ZephrinMapping::MapData& data, int type)
{
    if (auto* undo = host != nullptr ? host->undoManager() : nullptr)
        undo->perform (new ControllerMappingUndo (objects, data, type));
}

void ControlMappingManager::removeMappingAt (int index)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    auto* mapping = mappingList[index];

    if (mapping == nullptr)
        return;

    // Copied out now, because remove() deletes the mapping together with its data.
    const bool boundParameter = mapping->data.kind == ZephrinMapping::parameterKind && isParameterIndex (mapping->data.parameterIndex);
    const int parameterIndex = mapping->data.parameterIndex;
    // The entry leaves the list before ClearParam tells the host, so a call back from the host
    // already finds it gone.
    mappingList.remove (index);
    audioDirty = true;
    triggerAsyncUpdate();

    // A host-parameter mapping takes its binding with it.
    if (boundParameter)
        ClearParam (parameterIndex);
}

// The predicate may do more than decide: callers also record undo or repaint in it, while the
// mapping still exists. Going backwards keeps the indices still to be visited valid when entry i
// goes, and the null test covers a list that has become shorter meanwhile.
void ControlMappingManager::removeMappingsWhere (const std::function<bool (ZephrinMapping&)>& shouldGo)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    // Unbinding tells the host, which may call back: the list is read afresh at every step.
    for (int i = mappingList.size(); --i >= 0;)
        if (auto* mapping = mappingList[i]; mapping != nullptr && shouldGo (*mapping))
            removeMappingAt (i);
}

void ControlMappingManager::AddMapping (const ZephrinMapping::MapData& data)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    // Built first, since the mapping finds its control from the ids in data. If no control is
    // found, the mapping is still stored, but no parameter is bound.
    auto mapping = std::make_unique<ZephrinMapping> (*this, data);

    if (data.kind == ZephrinMapping::parameterKind && isParameterIndex (data.parameterIndex))
        if (auto* control = mapping->GetZephrinComponent())
            SetParam (data.parameterIndex, control, data.parameterName);

    appendMapping (std::move (mapping));
}

// Replaces the data of one mapping, found by componentID. The search starts at the end, so among
// several for the same control the latest in the list is changed; without a match nothing happens.
void ControlMappingManager::UpdateMapping (const ZephrinMapping::MapData& data)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    for (int i = mappingList.size(); --i >= 0;)
    {
        if (mappingList.getUnchecked (i)->data.componentID == data.componentID)
        {
            mappingList.getUnchecked (i)->data = data;
            audioDirty = true;
            triggerAsyncUpdate();
            return;
        }
    }
}

// Finds the mapping by its record instead of its componentID, which can tell several mappings of
// one control apart. Just the data is replaced: serial and place in the list stay.
void ControlMappingManager::UpdateMapping (const ZephrinMapping::MapData& from, const ZephrinMapping::MapData& to)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    for (int i = mappingList.size(); --i >= 0;)
    {
        auto& mapping = *mappingList.getUnchecked (i);

        if (mapping.data.SameRecord (from))
        {
            mapping.data = to;
            audioDirty = true;
            triggerAsyncUpdate();
            return;
        }
    }
}

void ControlMappingManager::RemoveMapping (const ZephrinMapping::MapData& data)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    for (int i = mappingList.size(); --i >= 0;)
    {
        if (mappingList.getUnchecked (i)->data.SameRecord (data))
        {
            removeMappingAt (i);
            break;
        }
    }

    triggerAsyncUpdate();
}

void ControlMappingManager::UnlearnControlsForModule (ModulePanel* module, bool undoable)
{
    // The perform panel keeps its mappings: a call for it returns before anything is touched.
    if (module == nullptr || (host != nullptr && module == host->performPanel()))
        return;

    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    const auto moduleID = module->zephrinID;

    removeMappingsWhere ([this, moduleID, undoable] (ZephrinMapping& mapping)
    {
        if (mapping.ModuleID() != moduleID)
            return false;

        // Recorded while the mapping still exists, since it is deleted as soon as this returns
        // true.
        if (undoable)
            recordUndo (mapping.data, ControllerMappingUndo::remove);

        if (auto* control = mapping.GetZephrinComponent())
            control->thread_safe_repaint ({}, false);

        return true;
    });

    triggerAsyncUpdate();

    // The change message is left out on other threads, where the async update requested above has
    // to do.
    if (juce::MessageManager::existsAndIsCurrentThread())
        sendChangeMessage();
}

void ControlMappingManager::MoveMappings (ModulePanel* from, ModulePanel* to)
{
    if (from == nullptr || to == nullptr || from == to || host == nullptr)
        return;

    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    audioDirty = true;

    for (auto* mapping : mappingList)
    {
        if (mapping->GetModule() != from)
            continue;

        // A mapping moves if the new module has a control of the same name; otherwise it stays
        // with the old module.
        auto* namesake = host->findControl (*to, mapping->data.controlName);

        if (namesake == nullptr)
            continue;

        // Fetched before the module and componentID change, as the lookup would no longer lead to
        // the old control afterwards.
        auto* old = mapping->GetZephrinComponent();
        mapping->SetModule (to);
        mapping->data.moduleUuid = host->uuidOf (*to);
        mapping->data.componentID = namesake->zephrinID;

        if (mapping->data.kind != ZephrinMapping::parameterKind || ! isParameterIndex (mapping->data.parameterIndex))
            continue;

        // Both sides of a host binding move: the control's menu and gestures go by its own pointer.
        if (auto* parameter = autoParameters[(size_t) mapping->data.parameterIndex].get(); parameter != nullptr && parameter->boundControl.get() == old)
        {
            // Without this the old control would still show and use a parameter that now drives
            // its namesake.
            if (old != nullptr)
                old->hostParameter = nullptr;

            parameter->boundControl = namesake;
            namesake->hostParameter = parameter;
        }
    }
}

// Lets the next Load find a control under a name it no longer has. The entry goes to
// findStoredControl and is dropped when that Load ends.
void ControlMappingManager::RenameOnNextLoad (ModulePanel* module, const juce::String& storedName, ZephrinComponent* control)
{
    const juce::ScopedLock sl (*this);

    if (module != nullptr && control != nullptr)
        renames.add ({ module, storedName, control });
}

ZephrinComponent* ControlMappingManager::findStoredControl (ModulePanel& module, const juce::String& storedName)
{
    // Latest first, so a later rename of the same stored name wins. A rename whose control is gone
    // is passed over, and the host's lookup by name has the last word.
    for (int i = renames.size(); --i >= 0;)
    {
        const auto& rename = renames.getReference (i);

        if (rename.module.get() == &module && rename.storedName == storedName)
            if (auto* control = rename.control.get())
                return control;
    }

    return host != nullptr ? host->findControl (module, storedName) : nullptr;
}

//==============================================================================
void ControlMappingManager::Save (juce::ValueTree& parent)
{
    appendMappings (parent, false);
}

void ControlMappingManager::SaveAppMappings (juce::ValueTree& parent)
{
    appendMappings (parent, true);
}

// One walk serves both stores: keptWithApplication picks the half to write, so a mapping that can
// be saved goes to one of them and not to both.
void ControlMappingManager::appendMappings (juce::ValueTree& parent, bool keptWithApplication)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (*this);

    for (int i = 0; i < mappingList.size(); ++i)
    {
        auto& mapping = *mappingList.getUnchecked (i);
        const int kind = mapping.data.kind;
        auto* module = mapping.ModuleID() != 0 ? mapping.GetModule() : nullptr;

        // readMapping starts from the module, so a mapping without one could not be restored and
        // is not written.
        if (module == nullptr || host == nullptr || kind < ZephrinMapping::midiKind || kind > ZephrinMapping::parameterKind)
            continue;

        // The built-in panels keep their own sources with the installation; host parameters
        // belong to the preset wherever they are bound.
        const bool application = kind != ZephrinMapping::parameterKind
                                  && host->savedWithAppPreferences (*module, mapping.GetZephrinComponent());

        if (application != keptWithApplication)
            continue;

        // The name carries the list index and may leave gaps, such as c_0 followed by c_2. Load
        // goes through the children in order and does not read their names.
        juce::ValueTree child ("c_" + juce::String (i));
        mapping.Save (child);
        parent.appendChild (child, nullptr);
    }
}

void ControlMappingManager::Load (juce::ValueTree& tree, bool replace)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    // The old mappings go before any new one is read, and take their host bindings with them.
    // Without replace the loaded ones are added to those present.
    if (replace)
        removeMappingsWhere ([] (ZephrinMapping&) { return true; });

    for (const auto& child : tree)
    {
        // An entry that cannot be restored is skipped, and the rest still load.
        auto mapping = readMapping (child);

        if (mapping == nullptr)
            continue;

        // A host restoring its state has the values it gave: it hears only of those that changed.
        if (mapping->data.kind == ZephrinMapping::parameterKind)
            if (auto* control = mapping->GetZephrinComponent())
                SetParam (mapping->data.parameterIndex, control, mapping->data.parameterName, false);

        appendMapping (std::move (mapping));
    }

    // The renames hold for one load; a later tree is read by its own names.
    renames.clear();
}

// Builds a mapping from stored properties without adding or binding it, which Load does. Null
// means that the module, the control, the MIDI message or the parameter index could not be
// restored.
std::unique_ptr<ZephrinMapping> ControlMappingManager::readMapping (const juce::ValueTree& child)
{
    auto* module = host != nullptr ? host->findModuleByUuid (child["moduleUUID"].toString()) : nullptr;

    if (module == nullptr)
        return nullptr;

    auto* control = findStoredControl (*module, child["controlName"].toString());

    if (control == nullptr)
        return nullptr;

    auto mapping = std::make_unique<ZephrinMapping> (*this);
    auto& data = mapping->data;
    mapping->SetModule (module);
    data.moduleUuid = host->uuidOf (*module);
    // Name and id come from the control that was found, not from the tree, so a renamed control is
    // saved under its present name next time.
    data.controlName = control->name;
    data.componentID = control->zephrinID;
    readResponse (child, data);
    data.kind = StoredNumbers::toInt (child["controlType"], 0);

    switch (data.kind)
    {
        case ZephrinMapping::midiKind:
        {
            // The stored bytes are outside input: only one whole message of a mappable kind
            // becomes the learned message.
            auto* bytes = child["data"].getBinaryData();
            const auto* raw = bytes != nullptr ? static_cast<const juce::uint8*> (bytes->getData()) : nullptr;
            const auto size = bytes != nullptr ? bytes->getSize() : 0;

            // Missing data counts as size 0 and ends the test there, before the null pointer is
            // used. The upper limit is tested before the size is cast to int.
            if (size == 0 || size > (size_t) ZephrinMapping::maxStoredMessageBytes || ! ZephrinMapping::IsCompleteMappableMessage (raw, (int) size))
            {
                juce::Logger::writeToLog ("Mapping of " + data.controlName + " dropped: its MIDI message is not one whole note, controller, MMC, start, continue or stop message ("
                                          + juce::String ((juce::int64) size) + " bytes)");
                return nullptr;
            }

            data.midiMessage = juce::MidiMessage (raw, (int) size, 0.0);
            break;
        }

        case ZephrinMapping::keyKind:
            data.keyCode = StoredNumbers::toInt (child["keycode"], 0);
            break;

        case ZephrinMapping::performKind:
            data.performControlName = child["perfControllerName"].toString();
            break;

        case ZephrinMapping::parameterKind:
            // A missing property means index 0, whereas one that is present falls back to -1 and
            // fails the range test below.
            data.parameterIndex = child.hasProperty ("autoParamIndex") ? StoredNumbers::toInt (child["autoParamIndex"], -1) : 0;
            data.parameterName = child["autoParamName"].toString();

            if (! isParameterIndex (data.parameterIndex))
            {
                juce::Logger::writeToLog ("Mapping of " + data.controlName + " dropped: host parameter "
                                          + child["autoParamIndex"].toString() + " is not one of 1 to 128");
                return nullptr;
            }
            break;

        default:
            break;
    }

    return mapping;
}

//==============================================================================
int ControlMappingManager::MappedToPerformanceControlIndex (ZephrinComponent* widget)
{
    if (widget == nullptr)
        return -1;

    const juce::ScopedLock sl (*this);

    // The first perform mapping of the widget decides. Its name is turned into a position in
    // performParameters, and -1 means that no perform control drives the widget.
    for (auto* mapping : mappingList)
        if (mapping->data.kind == ZephrinMapping::performKind && mapping->IsMappingOf (*widget))
            return performParameters.indexOf (mapping->data.performControlName);

    return -1;
}

// Here the widget is the driven side: the perform mappings that target it go, whichever perform
// control they name. The undo record is made in every case.
void ControlMappingManager::UnlearnPerformanceMappings (ZephrinComponent* widget)
{
    if (widget == nullptr)
        return;

    removeMappingsWhere ([this, widget] (ZephrinMapping& mapping)
    {
        if (mapping.data.kind != ZephrinMapping::performKind || ! mapping.IsMappingOf (*widget))
            return false;

        recordUndo (mapping.data, ControllerMappingUndo::remove);
        return true;
    });
}

// The other direction: here the widget is the perform control itself, and the mappings that name
// it as their source go, whatever they drive.
void ControlMappingManager::ClearPerformanceAssignments (ZephrinComponent* widget, bool undoable)
{
    if (widget == nullptr)
        return;

    const auto performName = widget->name;

    removeMappingsWhere ([this, &performName, undoable] (ZephrinMapping& mapping)
    {
        if (mapping.data.kind != ZephrinMapping::performKind || mapping.data.performControlName != performName)
            return false;

        if (undoable)
            recordUndo (mapping.data, ControllerMappingUndo::remove);

        return true;
    });
}

void ControlMappingManager::MapToPerformanceControl (ZephrinComponent* widget, juce::String controlName)
{
    if (widget == nullptr)
        return;

    // The old perform mapping goes first, so this method replaces instead of adding a second one.
    // An empty name therefore just removes.
    UnlearnPerformanceMappings (widget);

    if (controlName.isEmpty())
        return;

    auto mapping = std::make_unique<ZephrinMapping> (*this, controlName, targetOf (*widget));
    mapping->SetModule (widget->module.get());
    // Copied before appendMapping takes the mapping away; the undo record needs the data after
    // that.
    const auto added = mapping->data;
    appendMapping (std::move (mapping));
    recordUndo (added, ControllerMappingUndo::add);
}

bool ControlMappingManager::OnSoftwarePerformanceControl (const juce::String& performControlName, double value)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (performControlName.isEmpty())
        return false;

    // While a preset loads, a moving perform control neither drives other controls nor is learned.
    if (objects != nullptr && MappingHost::presetLoadingOf != nullptr && MappingHost::presetLoadingOf (*objects))
        return false;

    if (learnMode)
    {
        auto* target = learnControl.get();

        // A perform control is never learned for itself or for the perform panel: refused
        // before the target's mapping is touched.
        if (target == nullptr || target->name == performControlName
            || (host != nullptr && target->module.get() != nullptr && target->module.get() == host->performPanel()))
            return false;

        MapToPerformanceControl (target, performControlName);
        // The learned control's repaint is how it and those listening to it hear of the new mapping.
        target->thread_safe_repaint ({}, false);

        // Learn mode must be off before the repeated call. That call then skips this branch and
        // brings the newly mapped control to the present value.
        if (learnOnce)
        {
            SetLearnMode (false, 0);
            OnSoftwarePerformanceControl (performControlName, value);
        }

        return true;
    }

    // The entries refer to their controls in a way that can turn null, and are tested again before
    // use: one move may lead to the deletion of a control further on.
    juce::Array<ControlMove> moves;
    bool used = false;

    {
        const juce::ScopedLock sl (*this);

        for (auto* mapping : mappingList)
        {
            if (mapping->data.kind != ZephrinMapping::performKind || mapping->data.performControlName != performControlName)
                continue;

            // Set even when the mapping's control cannot be found, so true means that a mapping
            // exists and not that something moved.
            used = true;

            // The curve shapes the value first, then its result is fitted to the mapping's range.
            if (auto* control = mapping->GetZephrinComponent())
                moves.add ({ control, mapping->ApplyRange (mapping->ApplyCurve (value)) });
        }
    }

    // Outside the lock: a control that hears its new value may change the mappings.
    for (const auto& move : moves)
        if (auto* control = move.control.get())
            control->SetComponentNormalized (move.value, true, true, false);

    return used;
}

// Returns the first mapping of this name whose control can be found. It still belongs to the list
// and the lock is released on return, so the pointer is good until the list changes.
ZephrinMapping* ControlMappingManager::GetMappingForPerformanceControl (const juce::String& performControlName)
{
    const juce::ScopedLock sl (*this);

    for (auto* mapping : mappingList)
        if (mapping->data.kind == ZephrinMapping::performKind && mapping->data.performControlName == performControlName
            && mapping->GetZephrinComponent() != nullptr)
            return mapping;

    return nullptr;
}

ZephrinMapping* ControlMappingManager::GetMappingForSnapshot (unsigned int componentId)
{
    auto* io = host != nullptr ? host->ioPanel() : nullptr;

    if (io == nullptr)
        return nullptr;

    const juce::ScopedLock sl (*this);

    // The component id alone is not enough here: the mapping must also belong to the module that
    // ioPanel() gave. The pointer returned stays the list's own.
    for (auto* mapping : mappingList)
        if (mapping->data.componentID == componentId && mapping->ModuleID() == io->zephrinID)
            return mapping;

    return nullptr;
}

bool ControlMappingManager::IsPerformanceControlControllingAnything (const juce::String& performControlName)
{
    return GetMappingForPerformanceControl (performControlName) != nullptr;
}

//==============================================================================
int ControlMappingManager::parameterBoundTo (ZephrinComponent* widget) const
{
    // Goes by the parameter's link and not by the widget's own. A null widget ends the loop at
    // once and gives -1.
    for (int i = 0; widget != nullptr && i < (int) autoParameters.size(); ++i)
        if (auto* parameter = autoParameters[(size_t) i].get(); parameter != nullptr && parameter->boundControl.get() == widget)
            return i;

    return -1;
}

void ControlMappingManager::notifyHostOfParameterInfo()
{
    if (processor != nullptr)
        processor->updateHostDisplay();
}

void ControlMappingManager::SetParam (int index, ZephrinComponent* control, juce::String name, bool tellUnchanged)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* parameter = isParameterIndex (index) ? autoParameters[(size_t) index].get() : nullptr;

    if (control == nullptr || parameter == nullptr)
        return;

    // The control leads when a binding is made: its present value becomes the parameter's, so the
    // control does not jump.
    const auto value = (float) control->GetComponentNormalizedValue();
    const Batch batch (*this);
    watch (control);

    {
        const juce::ScopedLock sl (*this);
        audioDirty = true;
        // Decided before setValue() below, which snaps a switch: a button at 0.7 gives 1.
        parameter->isSwitch = dynamic_cast<ZephrinButton*> (control) != nullptr;

        // A parameter drives one control and a control hears one parameter: old links go.
        if (auto* previous = parameter->boundControl.get(); previous != nullptr && previous != control && previous->hostParameter.get() == parameter)
            previous->hostParameter = nullptr;

        if (auto* other = control->hostParameter.get(); other != nullptr && other != parameter && other->boundControl.get() == control)
            other->boundControl = nullptr;

        control->hostParameter = parameter;
        parameter->boundControl = control;
        activeParameters.addIfNotAlreadyThere (index);
        // The same fact as in activeParameters, kept per index so that anyBoundParameterChanged
        // can read it without the lock.
        parameterBound[(size_t) index] = true;
        // A move still waiting was meant for the former control and must not reach the new one.
        pendingMoves[(size_t) index].due = false;
    }

    // The host is asked to read the parameter's details again only if the name really changes.
    if (parameter->displayName != name)
    {
        parameter->SetDisplayName (name, false);
        notifyHostOfParameterInfo();
    }

    // Kept to tell a real change from a repeat: with tellUnchanged false, as in Load, the host
    // hears of the value only if it differs. The new value is read back from the parameter, so a
    // snapped switch is compared as stored.
    const auto before = parameter->getValue();
    parameter->setValue (value);
    // The control already shows this value: the parameter must not move it again.
    parameter->lastAppliedValue = parameter->getValue();

    if (tellUnchanged || parameter->getValue() != before)
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    updateTimer();
}

// The full step for a new binding: a mapping, its undo record and then the link itself. SetParam
// alone makes just the link, for callers that bring their own mapping.
void ControlMappingManager::AddParam (int index, ZephrinComponent* control, juce::String name)
{
    if (! isParameterIndex (index) || control == nullptr)
        return;

    ZephrinMapping::MapData data;
    // Fills just the inherited target part of the record; kind, index and name follow, and the
    // rest keeps its defaults.
    static_cast<_controlID&> (data) = targetOf (*control);
    data.kind = ZephrinMapping::parameterKind;
    data.parameterIndex = index;
    data.parameterName = name;

    const Batch batch (*this);
    auto mapping = std::make_unique<ZephrinMapping> (*this, data);
    mapping->SetModule (control->module.get());
    appendMapping (std::move (mapping));
    recordUndo (data, ControllerMappingUndo::add);
    // Comes after the mapping is in the list. UpdateAutoParameters counts a value as applied even
    // when it finds no mapping, so a move arriving in between would be lost to the control.
    SetParam (index, control, name);
}

void ControlMappingManager::RemoveParam (int index)
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);

    if (! isParameterIndex (index) || ! activeParameters.contains (index))
        return;

    for (int i = 0; i < mappingList.size(); ++i)
    {
        const auto& data = mappingList.getUnchecked (i)->data;

        if (data.kind == ZephrinMapping::parameterKind && data.parameterIndex == index)
        {
            // data refers into the mapping, so it is recorded before removeMappingAt deletes it.
            // That call also clears the parameter, which leaves nothing to do but return.
            recordUndo (data, ControllerMappingUndo::remove);
            removeMappingAt (i);
            return;
        }
    }

    // Bound without a mapping: unbinding is all there is to do.
    ClearParam (index);
}

// Undoes the binding alone. A mapping for this index stays in the list; RemoveParam and
// removeMappingAt take both away.
void ControlMappingManager::ClearParam (int index)
{
    auto* parameter = isParameterIndex (index) ? autoParameters[(size_t) index].get() : nullptr;

    if (parameter == nullptr)
        return;

    const Batch batch (*this);

    {
        const juce::ScopedLock sl (*this);
        audioDirty = true;
        parameter->Clear();
        // Clear() empties the number text too, and an unbound parameter still needs it as its
        // name: index 4 gets "5" back.
        parameter->numberText = juce::String (index + 1);
        activeParameters.removeFirstMatchingValue (index);
        parameterBound[(size_t) index] = false;
        pendingMoves[(size_t) index].due = false;
    }

    notifyHostOfParameterInfo();
}

// Unbinds the whole pool in one go. Unlike ClearParam it does not tell the host, and the mappings
// stay in the list.
void ControlMappingManager::ClearParams()
{
    const Batch batch (*this);
    const juce::ScopedLock sl (*this);
    audioDirty = true;
    activeParameters.clear();

    for (int i = 0; i < (int) autoParameters.size(); ++i)
    {
        if (auto* parameter = autoParameters[(size_t) i].get())
        {
            parameter->Clear();
            parameter->numberText = juce::String (i + 1);
        }

        parameterBound[(size_t) i] = false;
        pendingMoves[(size_t) i].due = false;
    }
}

// Removal through removeMappingsWhere also clears each parameter, so no control of the module is
// left bound by these mappings.
void ControlMappingManager::ClearAutomationParamsForModule (unsigned int moduleId, bool undoable)
{
    removeMappingsWhere ([this, moduleId, undoable] (ZephrinMapping& mapping)
    {
        if (mapping.data.kind != ZephrinMapping::parameterKind || mapping.ModuleID() != moduleId)
            return false;

        if (undoable)
            recordUndo (mapping.data, ControllerMappingUndo::remove);

        return true;
    });
}

// firstId stands for no parameter and firstId + 1 + i for parameter i: with firstId 100, the items
// run from 101 to 228. HandleMenuSelection expects the offset from firstId, so 0 means none. The
// item of the present binding is ticked.
void ControlMappingManager::CreateMenu (ZephrinComponent* widget, juce::PopupMenu& menu, int firstId)
{
    auto* bound = widget != nullptr ? widget->hostParameter.get() : nullptr;
    menu.addItem (firstId, juce::translate (CONTROL_MENU_NONE), true, bound == nullptr);

    for (int i = 0; i < (int) autoParameters.size(); ++i)
        if (auto* parameter = autoParameters[(size_t) i].get())
            menu.addItem (firstId + 1 + i, parameter->getName (512), true, parameter == bound);
}

void ControlMappingManager::HandleMenuSelection (ZephrinComponent* widget, int index)
{
    if (widget == nullptr || index < 0 || index > (int) autoParameters.size())
        return;

    const int current = parameterBoundTo (widget);
    auto* undo = host != nullptr ? host->undoManager() : nullptr;

    if (index == 0)
    {
        // Nothing is bound, so no empty undo step is begun.
        if (current < 0)
            return;

        if (undo != nullptr)
            undo->beginNewTransaction (juce::translate (UNDO_REMOVE_ASSIGNED_PARAMETER));

        RemoveParam (current);
        return;
    }

    const int chosen = index - 1;
    auto* parameter = autoParameters[(size_t) chosen].get();

    if (parameter == nullptr || chosen == current)
        return;

    // Kept for OnSafeMsgButtonClicked, which answers after this call has returned. It reads as
    // null if the control is deleted meanwhile.
    menuControl = widget;
    // Taken now, because removing the old binding below empties the display name.
    auto proposedName = parameter->displayName;

    if (proposedName.isEmpty())
    {
        auto* owner = widget->module.get();
        const auto className = owner != nullptr && host != nullptr ? host->moduleClassName (*owner) : juce::String();
        proposedName = className + ":" + widget->name;
    }

    // Opens one undo step for the removals and the new binding together.
    if (undo != nullptr)
        undo->beginNewTransaction (juce::translate (UNDO_SET_ASSIGNED_PARAMETER));

    if (current >= 0)
        RemoveParam (current);

    // A parameter drives one control: its former control lets go of it, and its mapping goes in
    // the same step, so no preset keeps it.
    if (parameter->boundControl.get() != nullptr)
        RemoveParam (chosen);

    // Catches mappings that RemoveParam leaves behind: it does nothing for an index that is not
    // active and stops at the first match.
    removeMappingsWhere ([this, chosen] (ZephrinMapping& mapping)
    {
        if (mapping.data.kind != ZephrinMapping::parameterKind || mapping.data.parameterIndex != chosen)
            return false;

        recordUndo (mapping.data, ControllerMappingUndo::remove);
        return true;
    });

    // A binding made by the user is one gesture of the host around the value it sends, so the
    // host records that value.
    if (processor != nullptr)
        parameter->beginChangeGesture();

    // Bound at once, with the number as its name. If the question is cancelled or cannot be shown,
    // the binding stands and the host sees the plain number.
    AddParam (chosen, widget, parameter->numberText);

    if (processor != nullptr)
        parameter->endChangeGesture();

    askForParameterName (chosen, proposedName);
}

void ControlMappingManager::askForParameterName (int index, const juce::String& proposedName)
{
    auto* parent = host != nullptr ? host->dialogParent() : nullptr;
    auto* parameter = autoParameters[(size_t) index].get();

    if (parent == nullptr || parameter == nullptr)
        return;

    // Made on first use and kept for later questions.
    if (nameDialog == nullptr)
        nameDialog = std::make_unique<SafeMsgDialog> (this, parent);

    // The index goes along with the question, and the answer reads it back from userData, so the
    // parameter need not be remembered here.
    nameDialog->showGetTextBox (parameterNameDialogId, SafeMsgDialog::NoIcon, juce::translate (parameterNameTitle),
                                juce::translate (parameterNameMessage) + parameter->numberText,
                                proposedName, index, {});
}

bool ControlMappingManager::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    auto* control = menuControl.get();

    // Another dialog's answer, any button but OK, or a control deleted while the question was open
    // leaves the binding as it is.
    if (dialogId != parameterNameDialogId || button != SafeMsgDialog::OKButton || control == nullptr || nameDialog == nullptr)
        return true;

    const int index = nameDialog->userData.isInt() ? (int) nameDialog->userData : -1;
    auto* parameter = isParameterIndex (index) ? autoParameters[(size_t) index].get() : nullptr;

    if (parameter == nullptr)
        return true;

    const auto name = nameDialog->GetTextResult();

    // Joins the binding's undo step: one undo takes the binding and its name back.
    if (const int current = parameterBoundTo (control); current >= 0)
        RemoveParam (current);

    if (parameter->boundControl.get() != nullptr)
        RemoveParam (index);

    if (processor != nullptr)
        parameter->beginChangeGesture();

    // The binding is made anew instead of just renamed, so the mapping, the undo record and the
    // display name all carry the chosen name.
    AddParam (index, control, name);

    if (processor != nullptr)
        parameter->endChangeGesture();

    triggerAsyncUpdate();
    return true;
}

bool ControlMappingManager::OnDialogClose (juce::String)
{
    return true;
}

//==============================================================================
void ControlMappingManager::UpdateAutoParameters()
{
    // The scan needs no lock, so a round in which no bound parameter moved ends without trying for
    // it.
    if (processor == nullptr || ! anyBoundParameterChanged())
        return;

    // The message thread holds the lock only while it changes the list: this round is skipped and
    // the change is applied by the next, since the last applied value stays behind.
    const juce::ScopedTryLock tryLock (*this);

    if (! tryLock.isLocked())
        return;

    for (int i = 0; i < activeParameters.size(); ++i)
    {
        const int index = activeParameters[i];
        auto* parameter = isParameterIndex (index) ? autoParameters[(size_t) index].get() : nullptr;
        auto* control = parameter != nullptr ? parameter->boundControl.get() : nullptr;

        if (control == nullptr)
            continue;

        const float value = parameter->getValue();

        if (value == parameter->lastAppliedValue)
            continue;

        // Stores the value read above instead of reading it again. If the host writes a newer one
        // meanwhile, it still differs and the next round applies it.
        parameter->lastAppliedValue = value;
        const ZephrinMapping* mapping = nullptr;

        // The first parameter mapping with this index supplies the range. Without one the control
        // is not moved.
        for (int m = 0; m < mappingList.size() && mapping == nullptr; ++m)
            if (mappingList.getUnchecked (m)->data.kind == ZephrinMapping::parameterKind && mappingList.getUnchecked (m)->data.parameterIndex == index)
                mapping = mappingList.getUnchecked (m);

        if (mapping != nullptr)
            applyParameterMove (index, *control, mapping->ApplyRange (value));
    }
}

bool ControlMappingManager::anyBoundParameterChanged() const
{
    // Reads parameterBound and not activeParameters, because no lock is held and that array may be
    // changing at this moment.
    for (size_t i = 0; i < autoParameters.size(); ++i)
        if (parameterBound[i])
            if (auto* parameter = autoParameters[i].get(); parameter != nullptr && parameter->getValue() != parameter->lastAppliedValue)
                return true;

    return false;
}

void ControlMappingManager::applyParameterMove (int index, ZephrinComponent& control, double value)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        control.SetComponentNormalized (value, true, true, false);

        // A perform control passes its new value on to the controls mapped to it, which is
        // possible here as this is the message thread.
        if (control.performPanelFlag)
            OnSoftwarePerformanceControl (control.name, value);

        return;
    }

    // The module's code hears the value now; the widget, and the controls a perform control
    // drives, follow on the message thread, without an allocation here.
    control.SetComponentNormalized (value, false, true, false);
    // One slot per parameter: a newer value overwrites one not shown yet, so fast moves collapse
    // into the latest. The value is written before due, since showPendingMoves reads it after it
    // has seen the flag.
    auto& pending = pendingMoves[(size_t) index];
    pending.value = value;
    pending.due = true;
}

void ControlMappingManager::showPendingMoves()
{
    for (int i = 0; i < (int) pendingMoves.size(); ++i)
    {
        auto& pending = pendingMoves[(size_t) i];

        // The flag is cleared before the value is read. A move that arrives in between raises it
        // again and is shown by the next call, so at worst one value is shown twice.
        if (! pending.due.exchange (false))
            continue;

        const double value = pending.value;
        auto* parameter = autoParameters[(size_t) i].get();

        // The control bound now is used. SetParam and ClearParam drop waiting moves, which keeps
        // an old value from reaching a newly bound control.
        if (auto* control = parameter != nullptr ? parameter->boundControl.get() : nullptr)
        {
            // The counterpart of the call in applyParameterMove: here the widget follows, and the
            // module's code, which has heard the value already, is not told again.
            control->SetComponentNormalized (value, true, false, false);

            if (control->performPanelFlag)
                OnSoftwarePerformanceControl (control->name, value);
        }
    }

}
