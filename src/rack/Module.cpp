#include "rack/Module.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "rack/CabinetMgr.h"
#include "rack/ModuleNoteTape.h"
#include "rack/ModuleTapeUndo.h"
#include "rack/ZephrinComponentUndo.h"
#include "routing/CableMgr.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinMultiJack.h"

#include <cstring>

namespace
{
CabinetMgr* rackOf (ZephrinObjects* objects)
{
    return objects != nullptr ? objects->cabinetMgr : nullptr;
}

/** The look and feel places word-wrapped module labels by their module's API level. */
int apiLevelOfLabelModule (juce::Label& label)
{
    if (auto* widget = dynamic_cast<ZephrinLabel*> (&label))
        if (auto* module = dynamic_cast<Module*> (widget->module.get()))
            return module->apiLevel;

    return -1;
}
}

Module::Module (ZephrinObjects* objects, int width, int height)
    : ModulePanel (objects)
{
    initialise();
    setBounds (getX(), getY(), width, height);
}

Module::Module (Module* source)
    : ModulePanel (source->zephrinObjects)
{
    initialise();
    setBounds (getX(), getY(), source->getWidth(), source->getHeight());

    for (auto& kind : source->resourceNames)
        resourceNames[kind.first] = kind.second;

    for (auto& kind : source->resourceIDs)
        resourceIDs[kind.first] = kind.second;
}

void Module::initialise()
{
    ZephrinLookAndFeel::labelOwnerApiLevel = &apiLevelOfLabelModule;

    if (auto* rack = rackOf (zephrinObjects))
        rack->RegisterModule (this);

    setOpaque (true);
    setWantsKeyboardFocus (true);
}

Module::~Module()
{
    auto* rack = rackOf (zephrinObjects);

    if (rack != nullptr && rack->controlMappingManager != nullptr)
        rack->controlMappingManager->UnlearnControlsForModule (this, false);

    for (int i = components.size(); --i >= 0;)
    {
        if (auto* widget = components.getReference (i).get())
        {
            if (widget->wrappedComponent != nullptr)
                widget->wrappedComponent->removeMouseListener (this);

            widget->Destroy();
        }
    }

    components.clear();
    noteTapes.clear();

    if (rack != nullptr)
        rack->UnregisterModule (this);

    masterReference.clear();
    ModulePanel::masterReference.clear();
}

void Module::CopyExtraStuff (Module*, bool)
{
}

void Module::RandomizeModule()
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr)
        return;

    rack->undoManager.beginNewTransaction (juce::translate ("Randomize Module Controls"));

    for (int i = 0; i < components.size(); ++i)
    {
        auto* widget = components.getReference (i).get();

        if (widget == nullptr || ! widget->CanRandomizeValue())
            continue;

        const auto before = widget->GetComponentValue();
        const auto after = widget->ConvertComponentNormalizedValue (juce::Random::getSystemRandom().nextDouble());
        rack->PerformUndoable (std::make_unique<ZephrinComponentUndo> (zephrinObjects, widget, before, after, false));
    }
}

void Module::ResetModule()
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr)
        return;

    rack->undoManager.beginNewTransaction (juce::translate ("Reset Module Controls"));

    for (int i = 0; i < components.size(); ++i)
    {
        auto* widget = components.getReference (i).get();

        if (widget == nullptr || ! widget->hasDefault || widget->GetComponentValue() == widget->defaultValue)
            continue;

        rack->PerformUndoable (std::make_unique<ZephrinComponentUndo> (zephrinObjects, widget, widget->GetComponentValue(),
                                                                       widget->defaultValue, false));
    }
}

void Module::LoadFromPresetTree (const juce::ValueTree& node)
{
    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->ShouldSaveToPresetTree())
                widget->LoadFromPresetTree (node);

    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || ! rack->snapshotManager->bRecalling)
    {
        restoreModuleNotes (node.getChildWithName (MODULE_NOTES_NODE));

        if (IsAllowedToSaveLoadVariations())
            variationsAffectThisModule = node.getProperty ("bVariationsAffectThisModule", true);
    }

    Bypass (node.getProperty ("bypassed", false), false);
}

void Module::SaveToPresetTree (juce::ValueTree& node)
{
    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->ShouldSaveToPresetTree())
                widget->SaveToPresetTree (node);

    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || ! rack->snapshotManager->bSaving)
    {
        saveModuleNotes (node);
        node.setProperty ("bVariationsAffectThisModule", variationsAffectThisModule, nullptr);
    }

    node.setProperty ("bypassed", bypassed, nullptr);
}

void Module::saveModuleNotes (juce::ValueTree& node)
{
    if (noteTapes.isEmpty())
        return;

    juce::ValueTree notes (MODULE_NOTES_NODE);

    for (int i = 0; i < noteTapes.size(); ++i)
    {
        juce::ValueTree note ("note" + juce::String (i));
        noteTapes.getUnchecked (i)->SaveToPresetTree (note);
        notes.appendChild (note, nullptr);
    }

    node.appendChild (notes, nullptr);
}

void Module::restoreModuleNotes (const juce::ValueTree& notes)
{
    juce::Array<ModuleNoteTape*> kept;

    for (int i = 0; i < notes.getNumChildren(); ++i)
    {
        auto child = notes.getChild (i);
        auto probe = std::make_unique<ModuleNoteTape> (this, juce::String());
        probe->LoadFromPresetTree (child);
        const auto stored = probe->GetTapeStuff();
        ModuleNoteTape* match = nullptr;

        for (auto* tape : noteTapes)
        {
            if (! kept.contains (tape) && tape->GetTapeStuff() == stored)
            {
                match = tape;
                break;
            }
        }

        if (match == nullptr)
        {
            match = probe.get();
            addAndMakeVisible (*probe);
            noteTapes.add (probe.release());
        }

        kept.add (match);
    }

    for (int i = noteTapes.size(); --i >= 0;)
        if (! kept.contains (noteTapes.getUnchecked (i)))
            noteTapes.remove (i);

    // The stored order is the saved order.
    for (int i = 0; i < kept.size(); ++i)
        noteTapes.move (noteTapes.indexOf (kept.getUnchecked (i)), i);
}

ModuleNoteTape* Module::AddModuleNote (juce::String text, juce::Point<int> position, bool withUndo, bool showEditor)
{
    auto tape = std::make_unique<ModuleNoteTape> (this, text);
    addAndMakeVisible (*tape);

    const int w = juce::jmin (tape->getWidth(), getWidth());
    const int h = juce::jmin (tape->getHeight(), getHeight());
    const int x = juce::jlimit (0, juce::jmax (getWidth() - w, 0), position.x);
    const int y = juce::jlimit (0, juce::jmax (getHeight() - h, 0), position.y);
    tape->setBounds (x, y, w, h);

    auto* added = noteTapes.add (tape.release());

    if (withUndo)
    {
        auto* rack = rackOf (zephrinObjects);

        if (rack != nullptr)
        {
            added->SetStyle (rack->moduleNoteStyle, false);
            const auto state = added->GetTapeStuff();
            rack->undoManager.beginNewTransaction (NOTE_UNDO_ADD);
            rack->PerformUndoable (std::make_unique<ModuleTapeUndo> (zephrinObjects, true, ModuleTapeUndo::kAdd,
                                                                     uuid.toString(), added->tapeID, state, state));
        }

        if (showEditor)
            added->ShowEditor();
    }

    return added;
}

void Module::recordTapeRemoval (ModuleNoteTape& tape)
{
    if (auto* rack = rackOf (zephrinObjects))
    {
        const auto state = tape.GetTapeStuff();
        rack->PerformUndoable (std::make_unique<ModuleTapeUndo> (zephrinObjects, true, ModuleTapeUndo::kRemove,
                                                                 uuid.toString(), tape.tapeID, state, state));
    }
}

void Module::RemoveModuleNote (ModuleNoteTape* tape, bool withUndo)
{
    if (tape == nullptr || ! noteTapes.contains (tape))
        return;

    if (withUndo)
    {
        if (auto* rack = rackOf (zephrinObjects))
            rack->undoManager.beginNewTransaction (NOTE_UNDO_REMOVE);

        recordTapeRemoval (*tape);
    }

    noteTapes.removeObject (tape);
}

void Module::RemoveAllModuleNotes (bool withUndo)
{
    if (withUndo && ! noteTapes.isEmpty())
    {
        if (auto* rack = rackOf (zephrinObjects))
            rack->undoManager.beginNewTransaction (NOTE_UNDO_REMOVE_ALL);

        for (auto* tape : noteTapes)
            recordTapeRemoval (*tape);
    }

    for (int i = noteTapes.size(); --i >= 0;)
        noteTapes.remove (i);
}

ModuleNoteTape* Module::FindModuleNote (int tapeID) const
{
    for (auto* tape : noteTapes)
        if (tape->tapeID == tapeID)
            return tape;

    return nullptr;
}

void Module::DeleteModuleNote (int tapeID)
{
    if (auto* tape = FindModuleNote (tapeID))
        noteTapes.removeObject (tape);
}

void Module::RegisterFileTypes (juce::String types)
{
    fileTypes = types;
}

bool Module::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (fileTypes.isEmpty() || files.isEmpty())
        return false;

    for (auto& path : files)
        if (juce::File (path).hasFileExtension (fileTypes))
            return true;

    return false;
}

void Module::filesDropped (const juce::StringArray&, int, int)
{
    filesOver = false;
    repaint();
}

void Module::fileDragExit (const juce::StringArray&)
{
    filesOver = false;
    repaint();
}

void Module::fileDragEnter (const juce::StringArray&, int, int)
{
    filesOver = true;
    repaint();
}

void Module::paint (juce::Graphics& g)
{
    if (art.backType == 2)
        g.fillAll (art.backColour);
}

void Module::paintOverChildren (juce::Graphics& g)
{
    if (bypassed)
        g.fillAll (juce::Colour (0x82000000));

    if (filesOver)
        g.fillAll (juce::Colour (0x33000000));

    if (CanBeMoved() && selected)
    {
        g.setColour (juce::Colour (0xffffff00));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()), 2.0f);
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (juce::Rectangle<float> (2.0f, 2.0f,
                                            (float) juce::jmax (0, getWidth() - 4),
                                            (float) juce::jmax (0, getHeight() - 4)), 1.0f);
    }

    if (mouseZone == 1)
    {
        g.setColour (juce::Colour (0x32323232));
        g.fillRect (0, 0, getWidth(), dragAreaHeight);
    }
}

void Module::moved()
{
    UpdateCablesAfterMove (true);
}

void Module::AddZephrinComponent (ZephrinComponent* widget)
{
    if (widget == nullptr)
        return;

    widget->module = this;

    bool listed = false;

    for (auto& ref : components)
        if (ref.get() == widget)
            listed = true;

    if (! listed)
        components.add (widget);

    if (auto* multiJack = dynamic_cast<ZephrinMultiJack*> (widget))
        multiJacks.addIfNotAlreadyThere (multiJack);

    if (widget->wrappedComponent != nullptr && widget->wrappedComponent != this)
        widget->wrappedComponent->addMouseListener (this, true);
}

void Module::RemoveZephrinComponent (ZephrinComponent* widget)
{
    if (widget == nullptr)
        return;

    if (widget->wrappedComponent != nullptr)
        widget->wrappedComponent->removeMouseListener (this);

    widget->module = nullptr;
    multiJacks.removeFirstMatchingValue (dynamic_cast<ZephrinMultiJack*> (widget));

    for (int i = components.size(); --i >= 0;)
        if (components.getReference (i).get() == widget)
            components.remove (i);
}

ZephrinComponent* Module::GetZephrinComponentByName (juce::String text)
{
    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->name == text)
                return widget;

    return nullptr;
}

ZephrinComponent* Module::GetZephrinComponentByDisplayName (juce::String text)
{
    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->displayName == text)
                return widget;

    return nullptr;
}

void Module::RegisterJack (ZephrinJack* jack)
{
    jacks.addIfNotAlreadyThere (jack);

    if (auto* rack = rackOf (zephrinObjects))
        if (rack->cableMgr != nullptr)
            rack->cableMgr->RegisterJack (jack);
}

void Module::UnregisterJack (ZephrinJack* jack)
{
    jacks.removeFirstMatchingValue (jack);

    if (auto* rack = rackOf (zephrinObjects))
        if (rack->cableMgr != nullptr)
            rack->cableMgr->UnregisterJack (jack);
}

void Module::SetCursor (juce::MouseCursor& newCursor)
{
    cursor = newCursor;
    setMouseCursor (cursor);

    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->wrappedComponent != nullptr)
                widget->wrappedComponent->setMouseCursor (cursor);
}

Cabinet* Module::GetCabinet()
{
    if (dragging && dragCabinet != nullptr)
        return dragCabinet;

    return cabinet;
}

void Module::UpdateCablesAfterMove (bool)
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || rack->cableMgr == nullptr)
        return;

    for (auto* jack : jacks)
        if (jack->cableId != 0)
            rack->cableMgr->refreshCable (jack->cableId);
}

void Module::SetOriginalPosition()
{
    originalPosition = juce::Desktop::getInstance().getAnimator().getComponentDestination (this).getPosition();
}

bool Module::LoadResourceLookup (const juce::ValueTree& lookup)
{
    resourceIDs.clear();
    resourceNames.clear();
    bool any = false;

    for (const auto& kindTree : lookup)
    {
        const auto kind = kindTree.getType().toString();

        for (int i = 0; i < kindTree.getNumProperties(); ++i)
        {
            const auto resourceName = kindTree.getPropertyName (i).toString();
            const auto id = kindTree.getProperty (kindTree.getPropertyName (i)).toString();
            // Resource names and ids are matched exactly.
            resourceIDs.try_emplace (kind, false).first->second.set (resourceName, id);
            resourceNames.try_emplace (kind, false).first->second.set (id, resourceName);
            any = true;
        }
    }

    return any;
}

juce::Uuid Module::GetRezID (juce::String name, juce::String kind)
{
    juce::String idText;

    if (kind.isEmpty())
    {
        for (auto& pairs : resourceIDs)
        {
            idText = pairs.second[name];

            if (idText.isNotEmpty())
                break;
        }
    }
    else if (auto found = resourceIDs.find (kind); found != resourceIDs.end())
    {
        idText = found->second[name];
    }

    juce::MemoryBlock bytes;
    bytes.loadFromHexString (idText);

    juce::uint8 raw[16] = {};

    if (! bytes.isEmpty())
        std::memcpy (raw, bytes.getData(), juce::jmin ((size_t) 16, bytes.getSize()));

    return juce::Uuid (raw);
}

juce::Array<ZephrinComponent*> Module::ListedWidgets()
{
    juce::Array<ZephrinComponent*> listed;

    for (auto& ref : components)
        if (auto* widget = ref.get())
            listed.add (widget);

    return listed;
}
