/*
 * Keeps a panel of widgets, jacks and note tapes in step with its rack. It registers on
 * construction, destroys its widgets before leaving the rack, and saves and restores its state
 * through a value tree. Widgets are held by weak reference, so a loop over them may meet null
 * entries. Undoable edits open a transaction on the rack's undo manager and then hand it actions.
 * Events of child widgets arrive here too, because AddZephrinComponent listens to them, so the
 * mouse handlers check the event's component. While dragging is set, GetCabinet answers with the
 * drag's cabinet.
 */
#include "rack/Module.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "core/JavaModule.h"
#include "rack/Cabinet.h"
#include "rack/AboutModuleBox.h"
#include "rack/CabinetMgr.h"
#include "rack/ModulePresetHost.h"
#include "rack/ModuleStateUndo.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/SkinObj.h"
#include "ui/foundation/UrlOpener.h"
#include "rack/ModuleNoteTape.h"
#include "rack/ModuleTapeUndo.h"
#include "rack/ZephrinComponentUndo.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinMultiJack.h"

#include <cstring>

namespace
{
// Null when there is no context or the context has no rack; callers test for it before they do
// rack work.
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

    // Stands for a label that is no ZephrinLabel or whose owner is not a Module.
    return -1;
}
}

Module::Module (ZephrinObjects* objects, int width, int height)
    : ModulePanel (objects)
{
    initialise();
    setBounds (getX(), getY(), width, height);
}

// Copies the size and both resource tables, so GetRezID finds the same ids in the copy. Widgets,
// notes and the bypass state are not copied here. The source must not be null.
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
    // A static hook shared by all modules; setting it again for each one just stores the same
    // function.
    ZephrinLookAndFeel::labelOwnerApiLevel = &apiLevelOfLabelModule;

    if (auto* rack = rackOf (zephrinObjects))
        rack->RegisterModule (this);

    // An opaque component tells JUCE not to paint what lies behind it, so paint has to cover the
    // whole area.
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

Module::~Module()
{
    auto* rack = rackOf (zephrinObjects);

    // Done first, while the widgets whose controls were learned still exist.
    if (rack != nullptr && rack->controlMappingManager != nullptr)
        rack->controlMappingManager->UnlearnControlsForModule (this, false);

    // Last listed first, each once: Destroy deletes the widgets the panel took over, and one that
    // another deleted meanwhile (a multi-jack takes its sub-jacks along) is skipped.
    const auto listed = std::move (components);
    // Emptied before the loop, so a look-up or removal made while a widget is being destroyed
    // meets an empty list and cannot disturb the one being walked.
    components.clear();

    for (int i = listed.size(); --i >= 0;)
    {
        if (auto* widget = listed.getReference (i).get())
        {
            // The wrapped component may outlive this module, and would then call a listener that
            // is gone.
            if (widget->wrappedComponent != nullptr)
                widget->wrappedComponent->removeMouseListener (this);

            widget->Destroy();
        }
    }

    noteTapes.clear();

    if (rack != nullptr)
        rack->UnregisterModule (this);

    // Module and its base each have a weak reference master. Clearing both makes the weak pointers
    // of either type read null from here on.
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

    // One transaction for the loop, so a single undo brings back the values of all widgets changed
    // here.
    rack->undoManager.beginNewTransaction (juce::translate ("Randomize Module Controls"));

    for (int i = 0; i < components.size(); ++i)
    {
        auto* widget = components.getReference (i).get();

        if (widget == nullptr || ! widget->CanRandomizeValue())
            continue;

        const auto before = widget->GetComponentValue();
        // nextDouble gives a value from 0 up to but not including 1, which the widget converts to
        // its own range.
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

        // Widgets already at their default are left out, so the undo step holds only real changes.
        if (widget == nullptr || ! widget->hasDefault || widget->GetComponentValue() == widget->defaultValue)
            continue;

        rack->PerformUndoable (std::make_unique<ZephrinComponentUndo> (zephrinObjects, widget, widget->GetComponentValue(),
                                                                       widget->defaultValue, false));
    }
}

// Widgets come first, then what belongs to the module itself. During a snapshot recall the notes
// and the variations flag are left as they are, while the bypass state is restored in both cases.
void Module::LoadFromPresetTree (const juce::ValueTree& node)
{
    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->ShouldSaveToPresetTree())
                widget->LoadFromPresetTree (node);

    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || ! rack->snapshotManager->bRecalling)
    {
        // A node without saved notes gives an invalid tree with no children, so restoring it
        // removes the notes the module has now. This matches saveModuleNotes, which writes no node
        // when there are none.
        restoreModuleNotes (node.getChildWithName (MODULE_NOTES_NODE));

        // A preset without the property counts as true.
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

    // The counterpart of the test in LoadFromPresetTree: a snapshot holds neither notes nor the
    // variations flag.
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
        // The number only makes the node's name distinct; restoreModuleNotes goes by the order of
        // the children and never reads the name.
        juce::ValueTree note ("note" + juce::String (i));
        noteTapes.getUnchecked (i)->SaveToPresetTree (note);
        notes.appendChild (note, nullptr);
    }

    node.appendChild (notes, nullptr);
}

// Brings the tapes in line with the saved ones but keeps each existing tape whose content is
// equal, so its object and its id live on. With tapes B, A and saved notes A, C, the tape A is
// matched, C is added and B is removed, which leaves A, C.
void Module::restoreModuleNotes (const juce::ValueTree& notes)
{
    juce::Array<ModuleNoteTape*> kept;

    for (int i = 0; i < notes.getNumChildren(); ++i)
    {
        auto child = notes.getChild (i);
        // The saved note is loaded into a temporary tape, so that both sides of the comparison
        // come from GetTapeStuff. If no tape matches, this one becomes the new note; otherwise it
        // is deleted at the end of the pass.
        auto probe = std::make_unique<ModuleNoteTape> (this, juce::String());
        probe->LoadFromPresetTree (child);
        const auto stored = probe->GetTapeStuff();
        ModuleNoteTape* match = nullptr;

        for (auto* tape : noteTapes)
        {
            // A tape already in kept cannot match again, so two equal saved notes need two tapes.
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

    // Goes backwards, so a removal does not shift the indexes still to come. The list owns the
    // tapes, and removing one deletes it.
    for (int i = noteTapes.size(); --i >= 0;)
        if (! kept.contains (noteTapes.getUnchecked (i)))
            noteTapes.remove (i);

    // The stored order is the saved order.
    for (int i = 0; i < kept.size(); ++i)
        noteTapes.move (noteTapes.indexOf (kept.getUnchecked (i)), i);
}

// Places a new tape inside the panel and returns it; the module owns it. The rack's note style,
// the undo entry and the editor apply only with withUndo, so showEditor has no effect without it.
ModuleNoteTape* Module::AddModuleNote (juce::String text, juce::Point<int> position, bool withUndo, bool showEditor)
{
    auto tape = std::make_unique<ModuleNoteTape> (this, text);
    addAndMakeVisible (*tape);

    const int w = juce::jmin (tape->getWidth(), getWidth());
    const int h = juce::jmin (tape->getHeight(), getHeight());
    // Keeps the tape within the panel: in a module 200 wide, a tape of 80 asked for at x 150 lands
    // at 120. The jmax keeps the upper limit from falling below zero.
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
            // Taken after SetStyle, so the undo entry records the tape with the rack's style.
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

// Opens no transaction itself, so RemoveAllModuleNotes can gather many removals in one undo step.
// It has to run before the tape is deleted, since it reads the tape's content and id.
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
    // The contains test compares pointers only, so a tape that has already been deleted is turned
    // away without being touched.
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

        // All tapes are recorded before the first is deleted; the deletion runs in a loop of its
        // own.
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

// Removes by id and records no undo; an unknown id does nothing.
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

    // One file with a registered extension is enough to accept the whole drag. JUCE's
    // hasFileExtension takes several extensions separated by semicolons. With no registered types,
    // drags are refused above.
    for (auto& path : files)
        if (juce::File (path).hasFileExtension (fileTypes))
            return true;

    return false;
}

// Only takes the highlight away and does nothing with the files. JUCE sends no fileDragExit after
// a drop, so the flag has to be cleared here as well.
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
    // Type 2 is a plain colour; the values 0 and 1 that OnLoadSkin sets for images go to the
    // StateImage.
    if (art.backType == 2)
        g.fillAll (art.backColour);
    else
        art.back.Paint (g, StateImage::normal);
}

void Module::paintOverChildren (juce::Graphics& g)
{
    // The layers add up in this order: black at 130 of 255 for bypass, black at 51 of 255 for a
    // file drag, the selection frame, then the drag strip. The frame is drawn after the dimming,
    // so it stays bright on a bypassed module.
    if (bypassed)
        g.fillAll (juce::Colour (0x82000000));

    if (filesOver)
        g.fillAll (juce::Colour (0x33000000));

    if (CanBeMoved() && selected)
    {
        g.setColour (juce::Colour (0xffffff00));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()), 2.0f);
        g.setColour (juce::Colour (0xff808080));
        // The grey line sits just inside the 2 pixel yellow one: 2 off each side, so a width of
        // 200 leaves 196. The jmax keeps tiny panels from getting a negative size.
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

// Can be called twice for the same widget without listing it twice. The list holds weak
// references, so this call does not take ownership.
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

    // Passing true also brings the events of nested children. A widget that wraps the module
    // itself is skipped, because the module would then get its own events twice.
    if (widget->wrappedComponent != nullptr && widget->wrappedComponent != this)
        widget->wrappedComponent->addMouseListener (this, true);
}

// Undoes AddZephrinComponent without deleting the widget.
void Module::RemoveZephrinComponent (ZephrinComponent* widget)
{
    if (widget == nullptr)
        return;

    if (widget->wrappedComponent != nullptr)
        widget->wrappedComponent->removeMouseListener (this);

    widget->module = nullptr;
    // For a widget of another kind the cast gives null, which is never in the list, so nothing is
    // removed.
    multiJacks.removeFirstMatchingValue (dynamic_cast<ZephrinMultiJack*> (widget));

    for (int i = components.size(); --i >= 0;)
        if (components.getReference (i).get() == widget)
            components.remove (i);
}

// The first match in listing order wins, so the order in which widgets are added matters when
// names repeat. MissingModule relies on this for its multi-jacks.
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

// The jack goes into two lists: the module's own, which serves moves and disconnecting, and the
// cable manager's. UnregisterJack has to take it out of both.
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
    // Kept in the member, so SetMouseBasedOnLocation can bring it back when the pointer leaves the
    // drag area.
    cursor = newCursor;
    setMouseCursor (cursor);

    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->wrappedComponent != nullptr)
                widget->wrappedComponent->setMouseCursor (cursor);
}

Cabinet* Module::GetCabinet()
{
    // During a drag the module may be over a cabinet other than its own, so that one is reported
    // while it is set.
    if (dragging && dragCabinet != nullptr)
        return dragCabinet;

    return cabinet;
}

void Module::UpdateCablesAfterMove (bool)
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || rack->cableMgr == nullptr)
        return;

    // A cableId of 0 means the jack has no cable.
    for (auto* jack : jacks)
        if (jack->cableId != 0)
            rack->cableMgr->refreshCable (jack->cableId);
}

void Module::SetOriginalPosition()
{
    // Asks the animator for the place the module is heading to. In the middle of an animation
    // getPosition would give a point on the way; without one, both are the same.
    originalPosition = juce::Desktop::getInstance().getAnimator().getComponentDestination (this).getPosition();
}

// Fills two tables for each kind, name to id and id to name. The old contents go first, also those
// taken over from a copied module, and the result is false when the tree holds no entry.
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
            // try_emplace makes a table only for a kind not seen before; the false turns off
            // JUCE's case-insensitive key matching.
            resourceNames.try_emplace (kind, false).first->second.set (id, resourceName);
            any = true;
        }
    }

    return any;
}

// Finds the id for a name within one kind, or in the first kind that has it when kind is empty.
// GetRezID ("Jack Straight", "jack") reads the entry "Jack Straight" in the table "jack". A name
// that is not found gives a null Uuid, so callers can test isNull.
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
    // JUCE skips characters that are not hex digits, so an id written with dashes is read as well.
    bytes.loadFromHexString (idText);

    juce::uint8 raw[16] = {};

    // Copies 16 bytes at most; a shorter id leaves the rest of the buffer zero.
    if (! bytes.isEmpty())
        std::memcpy (raw, bytes.getData(), juce::jmin ((size_t) 16, bytes.getSize()));

    return juce::Uuid (raw);
}

// A plain copy without the null entries, for callers whose work may change the widget list. The
// pointers are not weak, so they hold only as long as the widgets live.
juce::Array<ZephrinComponent*> Module::ListedWidgets()
{
    juce::Array<ZephrinComponent*> listed;

    for (auto& ref : components)
        if (auto* widget = ref.get())
            listed.add (widget);

    return listed;
}

//==============================================================================
void Module::UpdateModuleForMouseLocation (const juce::MouseEvent& e)
{
    // The zone is frozen during a drag, because mouseDrag goes on only while it is 1.
    if (! CanBeMoved() || dragging)
        return;

    // In move and enter events JUCE sets mouseDownPosition to the current position, so this is
    // where the pointer is now.
    const auto where = getLocalPoint (e.eventComponent, e.mouseDownPosition).roundToInt();
    auto* prefs = ZephrinPrefs::get();
    const bool anySpot = prefs != nullptr && prefs->settings.bAllowDraggingOfModulesFromAnySpot;
    // The preference makes the whole panel a handle; otherwise only the top dragAreaHeight pixels
    // are one.
    const int zone = (anySpot || where.y <= dragAreaHeight) ? 1 : 0;

    // Mouse moves come in great numbers; repaint and cursor work is done only when the zone
    // changes.
    if (zone == mouseZone)
        return;

    mouseZone = zone;
    const juce::Rectangle<int> strip (0, 0, getWidth(), juce::jmin (dragAreaHeight, getHeight()));

    if (! strip.isEmpty())
        repaint (strip);

    SetMouseBasedOnLocation();
}

// Widgets get the same cursor as the panel, so the hand does not flicker back over them while the
// drag area is active.
void Module::SetMouseBasedOnLocation()
{
    const auto shown = mouseZone == 1 ? juce::MouseCursor (juce::MouseCursor::DraggingHandCursor) : cursor;
    setMouseCursor (shown);

    for (auto& ref : components)
        if (auto* widget = ref.get())
            if (widget->wrappedComponent != nullptr)
                widget->wrappedComponent->setMouseCursor (shown);
}

void Module::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    UpdateModuleForMouseLocation (e);
    CableHost::FollowMouse (zephrinObjects, e);
}

void Module::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        UpdateModuleForMouseLocation (e);
}

void Module::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this || ! CanBeMoved() || mouseZone == 0)
        return;

    const juce::Rectangle<int> strip (0, 0, getWidth(), juce::jmin (dragAreaHeight, getHeight()));

    // repaint only marks the strip. Painting happens later and by then finds mouseZone at 0, so
    // the highlight is gone.
    if (! strip.isEmpty())
        repaint (strip);

    mouseZone = 0;
    SetMouseBasedOnLocation();
}

void Module::mouseDown (const juce::MouseEvent& e)
{
    // A press on a widget selects its module at once. A press on the panel itself waits for
    // mouseUp, which can tell a click from a drag.
    if (e.eventComponent != this && ! selected)
        if (auto* rack = rackOf (zephrinObjects))
            rack->SelectModule (zephrinID, true, true);

    dragging = false;
}

void Module::mouseDrag (const juce::MouseEvent& e)
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || e.eventComponent != this || ! e.mods.isLeftButtonDown() || ! CanBeMoved())
        return;

    // Rounds the distance, so 0.4 pixels is still a click and 0.6 starts a drag. Once dragging,
    // even a return to the starting point counts as movement.
    if (! dragging && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) < 1)
        return;

    if (mouseZone != 1 || UsesEntireCabinet())
        return;

    if (dragging)
    {
        rack->OnContinueDrag_Module (rack->getLocalPoint (this, e.getPosition()));
        return;
    }

    // A drag moves the selection, so an unselected module has to join it first. Without the
    // command key the third argument is true, as for a plain click in mouseUp.
    if (! selected)
        rack->SelectModule (zephrinID, true, ! e.mods.isCommandDown());

    Module* dragged = this;

    // With Alt held, the duplicate is dragged and this module stays. If no duplicate comes back,
    // the drag goes on with this module.
    if (e.mods.isAltDown())
        if (auto* duplicate = rack->DuplicateSelectedModules (true, true, this, true))
            dragged = duplicate;

    const auto press = e.mouseDownPosition.roundToInt();
    // JUCE keeps sending the drag's events to this module even when the duplicate is the one that
    // moves, so the press is converted to the dragged module and from there to the rack.
    const auto pressInDragged = dragged->getLocalPoint (this, press);
    rack->OnStartDrag_Module (dragged, press, rack->getLocalPoint (dragged, pressInDragged));

    if (dragCabinet == nullptr)
        dragCabinet = cabinet;

    dragging = true;
}

void Module::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr)
        return;

    // Noted for drags too, and before the cabinet test; the point is in this module's coordinates.
    rack->lastClickedModuleID = zephrinID;
    rack->lastClickPoint = e.getPosition();

    if (dragging)
    {
        rack->OnEndDrag_Module (rack->getLocalPoint (this, e.getPosition()));
        // Cleared only after the rack has ended the drag, so GetCabinet still reports the drag's
        // cabinet during the drop.
        dragging = false;
        return;
    }

    if (cabinet == nullptr)
        return;

    // Read before SelectModule changes the selection.
    const bool inSelection = rack->selectedModuleIDs.contains (zephrinID);
    const bool command = e.mods.isCommandDown();

    if (KeyPredicates::isRightPress (e))
    {
        // A right click on a module already selected passes false as third argument, one on an
        // unselected module passes true. Selection comes before the menu, because choices such as
        // Duplicate act on the selected modules.
        rack->SelectModule (zephrinID, ! inSelection || ! command, ! inSelection);
        ShowContextMenu (e.mouseDownPosition.roundToInt());
        return;
    }

    // A plain click passes true, true. With the command key an unselected module passes true,
    // false and a selected one false, false, so repeated clicks toggle it.
    rack->SelectModule (zephrinID, ! inSelection || ! command, ! command);
}

//==============================================================================
void Module::OnLoadSkin (SkinObj& skin)
{
    // Everything is first set back to a plain look, so nothing of an earlier skin stays behind
    // where the new one has no entry.
    for (auto* image : { &art.back, &art.left, &art.right })
    {
        for (auto& slot : image->mainSlots)
            image->ClearState (&slot);

        image->hasMain = false;
    }

    art.backType = 2;
    art.backColour = juce::Colour (0xff696969);

    for (int i = 0; i < 2; ++i)
    {
        art.edgeType[i] = 3;
        art.edgeColour[i] = juce::Colour (0xff555555);
        art.edgeOpacity[i] = 1.0f;
        art.edgeWidth[i] = 0;
        art.edgeOverlaps[i] = false;
    }

    const juce::String section ("background");

    auto modeOf = [&skin, &section] (const juce::String& item)
    {
        // "Tiled" in any case gives 0; any other mode, or none, gives 1.
        return skin.GetItemProp (section, item, "Mode").toString().toLowerCase() == "tiled" ? 0 : 1;
    };

    auto loadInto = [this, &skin, &section] (StateImage& image, const juce::String& item)
    {
        image.LoadItem (skin, section, item, StateImage::normal);
        image.component = this;
        image.scaleToFit = false;
    };

    // The order matters: "back hi-res" comes second and replaces "back" where the skin has it.
    // Item type 2 is read as a colour and type 1 as an image; any other type leaves the values as
    // they are.
    for (auto item : { "back", "back hi-res" })
    {
        const int type = skin.GetItemType (section, item);

        if (type == 2)
        {
            art.backType = 2;
            art.backColour = juce::Colour::fromString (skin.GetItemData (section, item).toString());
        }
        else if (type == 1)
        {
            loadInto (art.back, item);
            art.backType = modeOf (item);
        }
    }

    for (int i = 0; i < 2; ++i)
    {
        const juce::String item (i == 0 ? "left" : "right");

        if (skin.GetItemType (section, item) == 2)
        {
            art.edgeType[i] = 2;
            art.edgeColour[i] = juce::Colour::fromString (skin.GetItemData (section, item).toString());
        }
        else
        {
            loadInto (i == 0 ? art.left : art.right, item);
            art.edgeType[i] = modeOf (item);
        }

        // Opacity and width replace the defaults of 1.0 and 0 only when the skin states them. The
        // test on the text keeps a missing property from being read as 0.
        if (const auto opacity = skin.GetItemProp (section, item, "Opacity").toString(); opacity.isNotEmpty())
            art.edgeOpacity[i] = opacity.getFloatValue();

        if (const auto width = skin.GetItemProp (section, item, "Width").toString(); width.isNotEmpty())
            art.edgeWidth[i] = width.getIntValue();

        art.edgeOverlaps[i] = (bool) skin.GetItemProp (section, item, "Overlaps");
    }

    repaint();
}

void Module::DoHelp()
{
    auto* javaModule = dynamic_cast<JavaModule*> (this);

    if (javaModule == nullptr)
        return;

    TCatItem item;

    // Needs a JavaModule whose class name the catalog knows; otherwise the command does nothing.
    if (ZephrinWeb::getInstance()->catalog->GetItemByFullyQualifiedPackageName (javaModule->ModuleClassName (false), item) < 0)
        return;

    UrlOpener::OpenUrl (item.help_url.isNotEmpty() ? item.help_url : item.url);
}

//==============================================================================
void Module::ShowContextMenu (juce::Point<int> position)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr)
        return;

    auto* javaModule = dynamic_cast<JavaModule*> (this);
    const auto packageName = javaModule != nullptr ? javaModule->GetPackageName() : juce::String();
    auto* presetStore = ModulePresetHost::get();

    juce::Logger::writeToLog ("Module::ShowContextMenu - enter");
    juce::Logger::writeToLog ("Module::ShowContextMenu -  modulePackageName = " + packageName);
    juce::Logger::writeToLog ("Module::ShowContextMenu -  mZephrinObjects->presetManager = "
                              + juce::String ((juce::pointer_sized_uint) (zephrinObjects != nullptr ? zephrinObjects->presetManager : nullptr)));
    juce::Logger::writeToLog ("Module::ShowContextMenu -  Before GetModulePresets()");
    auto presets = presetStore != nullptr ? presetStore->GetModulePresets (packageName) : juce::StringArray();
    juce::Logger::writeToLog ("Module::ShowContextMenu -  After GetModulePresets()");
    // Sorted before the ids are given out: preset i gets firstPresetItem + i, and
    // performMenuChoice reads the same list by that offset. The list must not change in between.
    presets.sortNatural();

    juce::PopupMenu presetMenu;
    presetMenu.addItem (savePresetAsItem, juce::translate ("Save As..."), true);

    if (! presets.isEmpty())
    {
        presetMenu.addItem (managePresetsItem, juce::translate ("Manage..."), true);
        presetMenu.addSeparator();

        for (int i = 0; i < presets.size(); ++i)
            presetMenu.addItem (firstPresetItem + i, presets[i], true);
    }

    bool anyCable = false;

    for (auto* jack : jacks)
        anyCable = anyCable || (jack != nullptr && jack->cableId != 0);

    auto* moduleCabinet = GetCabinet();
    auto* io = rack->ioModule.get();

    juce::PopupMenu menu;
    menu.addSubMenu ("Module Preset", presetMenu, true);
    menu.addItem (rack->CommandMenuItem (addLabelCommand, CabinetMgr::addLabel, "Add Label", true));
    menu.addSeparator();

    if (CanBeDeletedByUser())
        menu.addItem (duplicateItem, juce::translate ("Duplicate"), true);

    menu.addSeparator();
    menu.addItem (rack->CommandMenuItem (randomizeModuleCommand, CabinetMgr::randomizeModule, "Randomize Controls", true));
    menu.addItem (resetControlsItem, juce::translate ("Reset Controls"), true);
    menu.addSeparator();

    if (CanBeBypassed())
        menu.addItem (bypassItem, juce::translate ("Bypass Module"), true, bypassed);

    // The rack's own IO module gets no variations entry.
    if (io == nullptr || static_cast<Module*> (io) != this)
        menu.addItem (enableVariationsItem, juce::translate ("Enable Variations"), true, variationsAffectThisModule);

    menu.addItem (disconnectCablesItem, juce::translate ("Disconnect Cables"), anyCable);

    if (CanBeDeletedByUser())
        menu.addItem (rack->CommandMenuItem (removeSelectedModulesCommand, CabinetMgr::removeSelectedModules, "Remove",
                                             ! rack->selectedModuleIDs.isEmpty()));

    menu.addSeparator();

    if (moduleCabinet != nullptr && moduleCabinet->acceptsUserModules)
    {
        const bool hasModules = moduleCabinet->getNumModules() > 0;
        juce::PopupMenu align;
        align.addItem (alignLeftItem, juce::translate ("Left"), hasModules && ! moduleCabinet->autoAlign);
        align.addItem (alignRightItem, juce::translate ("Right"), hasModules && ! moduleCabinet->autoAlign);
        align.addSeparator();
        align.addItem (autoAlignLeftItem, juce::translate ("Auto Align Left"), true, moduleCabinet->autoAlign);
        menu.addSubMenu ("Align Modules", align, hasModules);
    }

    menu.addSeparator();
    menu.addItem (moduleHelpItem, juce::translate ("Module Help"), true);
    menu.addItem (aboutItem, juce::translate ("About..."), ! IsBuiltInModule());

    const auto screen = localPointToGlobal (position);
    // An area of zero size at the click makes the menu open at that point.
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 0, 0 })
                                             .withParentComponent (InWindowParent::find (this));

    // Taken before the menu opens, since no member may be touched afterwards until both have been
    // tested.
    juce::WeakReference<Module> self (this);
    juce::WeakReference<CabinetMgr> rackRef (rack);
    const int result = MenuPresenter::get().showMenu (menu, options);

    // Work that ran while the menu was open may have deleted the module or the whole rack.
    if (self == nullptr || rackRef == nullptr)
        return;

    performMenuChoice (result, presets);
}

// Relies on ShowContextMenu having found a rack. The javaModule and the cabinet may be null, and
// the cases that use them test for that.
void Module::performMenuChoice (int result, const juce::StringArray& presets)
{
    auto* rack = rackOf (zephrinObjects);
    auto* javaModule = dynamic_cast<JavaModule*> (this);
    auto* moduleCabinet = GetCabinet();

    switch (result)
    {
        case duplicateItem:
            rack->DuplicateSelectedModules (true, false, nullptr, true);
            break;
        case resetControlsItem:
            ResetModule();
            break;
        case bypassItem:
            rack->undoManager.beginNewTransaction (UNDO_CHANGE_BYPASS);
            Bypass (! bypassed, true);
            break;
        case enableVariationsItem:
            variationsAffectThisModule = ! variationsAffectThisModule;
            break;
        case disconnectCablesItem:
            disconnectCables();
            break;
        case moduleHelpItem:
            DoHelp();
            break;
        case removeSelectedModulesCommand:
        case addLabelCommand:
        case randomizeModuleCommand:
            // These menu ids are command ids as well, so the choice takes the same path as the
            // command; false runs it at once instead of posting it.
            rack->invokeDirectly (result, false);
            break;
        case aboutItem:
            if (javaModule != nullptr)
                rack->GetAboutModuleBox().Show (aboutBoxParent (*rack), javaModule);
            break;
        case alignLeftItem:
        case alignRightItem:
            if (moduleCabinet != nullptr)
                moduleCabinet->AlignModules (result == alignLeftItem ? Cabinet::left : Cabinet::right, true);
            break;
        case autoAlignLeftItem:
            if (moduleCabinet != nullptr)
            {
                moduleCabinet->autoAlign = ! moduleCabinet->autoAlign;

                // Aligns only when the option has just been turned on; turning it off leaves the
                // modules where they are.
                if (moduleCabinet->autoAlign)
                    moduleCabinet->AlignModules (Cabinet::left, true);
            }
            break;
        case savePresetAsItem:
            rack->DoMsgBoxWithEdit (SAVE_MODULE_PRESET_DIALOG_ID, SAVE_MODULE_PRESET_TITLE, SAVE_MODULE_PRESET_MESSAGE,
                                    SafeMsgDialog::NoIcon, uuid.toString(), SAVE_MODULE_PRESET_BUTTON);
            break;
        case managePresetsItem:
            if (javaModule != nullptr)
                revealModulePresets (javaModule->GetPackageName());
            break;
        default:
        {
            const int index = result - firstPresetItem;

            // Results that no case took and that lie outside the preset range end here, such as 0
            // from a menu closed without a choice. With firstPresetItem + 2 the index is 2, which
            // needs at least three presets.
            if (javaModule == nullptr || result < firstPresetItem || index >= presets.size())
                break;

            auto* presetStore = ModulePresetHost::get();

            if (presetStore == nullptr)
                break;

            // The state is taken before and after loading, and the undo entry holds both. The
            // transaction opens only once the preset has loaded, so a failed load leaves no empty
            // undo step.
            juce::ValueTree before ("before");
            SaveToPresetTree (before);

            if (! presetStore->LoadModulePreset (javaModule, presets[index]))
                break;

            juce::ValueTree after ("after");
            SaveToPresetTree (after);
            rack->undoManager.beginNewTransaction (UNDO_LOAD_MODULE_PRESET);
            rack->PerformUndoable (std::make_unique<ModuleStateUndo> (zephrinObjects, uuid.toString(), before, after));
            break;
        }
    }
}

juce::Component* Module::aboutBoxParent (CabinetMgr& rack)
{
    auto* found = InWindowParent::find (this);
    // find may return a component that is not an InWindowParent, or null; in both cases the rack
    // itself is the parent.
    return dynamic_cast<InWindowParent*> (found) != nullptr ? found : &rack;
}

void Module::disconnectCables()
{
    auto* rack = rackOf (zephrinObjects);

    if (rack == nullptr || rack->cableMgr == nullptr)
        return;

    rack->undoManager.beginNewTransaction (UNDO_DISCONNECT_CABLES);

    auto disconnect = [rack] (Module& module)
    {
        // Walks a copy, because deleting a cable may change the jack list. The cableId is read at
        // each jack, so one already cleared by an earlier deletion is passed over.
        for (auto* jack : juce::Array<ZephrinJack*> (module.jacks))
            if (jack != nullptr && jack->cableId != 0)
                rack->cableMgr->DeleteCable (jack->cableId, true);
    };

    // Works on all selected modules, again from a copy of the ids, and on this one if it is not
    // among them. No module is handled twice, and one undo restores all the cables.
    for (auto id : juce::Array<unsigned int> (rack->selectedModuleIDs))
        for (auto* module : rack->registeredModules)
            if (module != nullptr && module->zephrinID == id)
                disconnect (*module);

    if (! rack->selectedModuleIDs.contains (zephrinID))
        disconnect (*this);
}

void Module::revealModulePresets (const juce::String& packageName)
{
    auto* presetStore = ModulePresetHost::get();

    if (presetStore == nullptr)
        return;

    const auto folder = presetStore->GetModulePresetFolder();
    // Shows the first preset file if there is one. Otherwise it points to the package's place in
    // the preset folder, with characters that file names do not allow removed from the package
    // name.
    const auto files = presetStore->GetModulePresetFiles (packageName);

    if (! files.isEmpty())
        UrlOpener::RevealFile (files.getFirst());
    else if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        UrlOpener::RevealFile (folder.getChildFile (juce::File::createLegalFileName (packageName)));
}
