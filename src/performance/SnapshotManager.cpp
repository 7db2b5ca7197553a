/*
 * Keeps the ordered list of variations, each a name, a tree of module states and a control that
 * mappings can drive. Saving collects the modules' states from the host into a record; recalling
 * hands them back, on the message thread whichever thread asked. listLock guards the list and the
 * active index and is released before the host is called, so code copies a record under the lock
 * and works on the copy. Undoable changes give the host a SnapshotUndo besides changing the list,
 * and changes by the user end in OnSnapshotListChanged. A change message from a control comes back
 * to changeListenerCallback and recalls its variation.
 */
#include "performance/SnapshotManager.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/MappingHost.h"
#include "performance/SnapShotComponent.h"
#include "performance/SnapshotHost.h"
#include "performance/SnapshotManageDlg.h"
#include "performance/SnapshotUndo.h"
#include "performance/StoredNumbers.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "widgets/ModulePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <utility>

namespace
{
const char* const removeAllVariationsStep = "Remove All Variations";

bool onMessageThread()
{
    // Null before a message manager exists, which counts as not being on its thread; asking this
    // way never creates one.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
}

SnapshotManager::SnapshotManager (SnapshotHost& hostToUse)
    : host (hostToUse)
{
}

SnapshotManager::~SnapshotManager()
{
    // A recall still waiting must not run on a manager that is being destroyed.
    cancelPendingUpdate();

    // Copies of a record share its control, so a control can outlive both the list and this
    // manager. The weak pointers reach those that are still alive, whether listed or not.
    for (auto& made : madeControls)
        if (auto control = made.lock())
            control->removeChangeListener (this);

    // Clears the weak references to this listener before its dialogs go.
    masterReference.clear();
    questionDialog.reset();
    saveDialog.reset();
    manageDialog.reset();
}

bool SnapshotManager::inRange (int index) const
{
    const juce::ScopedLock sl (listLock);
    return index >= 0 && index < list.size();
}

// Takes no lock itself: the caller holds listLock. The match is exact, including case, and of
// equal names the first wins.
int SnapshotManager::firstIndexOf (const juce::String& name) const
{
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).name == name)
            return i;

    return -1;
}

int SnapshotManager::IndexOfSnapshot (const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);
    return firstIndexOf (name);
}

// An index outside the list gives an empty name.
juce::String SnapshotManager::GetSnapshotName (int index) const
{
    const juce::ScopedLock sl (listLock);
    return index >= 0 && index < list.size() ? list.getReference (index).name : juce::String();
}

juce::StringArray SnapshotManager::GetSnapshotList() const
{
    const juce::ScopedLock sl (listLock);
    juce::StringArray names;

    for (auto& record : list)
        names.add (record.name);

    return names;
}

int SnapshotManager::GetNumSnapshots() const
{
    const juce::ScopedLock sl (listLock);
    return list.size();
}

int SnapshotManager::GetActiveIndex() const
{
    const juce::ScopedLock sl (listLock);
    return activeIndex;
}

juce::String SnapshotManager::GetActiveName() const
{
    const juce::ScopedLock sl (listLock);
    return activeIndex >= 0 && activeIndex < list.size() ? list.getReference (activeIndex).name : juce::String();
}

// Recalls a variation. True means that the index was valid; from another thread the recall has
// then only been queued.
bool SnapshotManager::SetSnapshot (int index)
{
    if (! inRange (index))
        return false;

    if (! onMessageThread())
    {
        // There is one slot, not a queue: requests for 2 and then 5 made before the message thread
        // gets there recall only 5.
        pendingRecall = index;
        triggerAsyncUpdate();
        return true;
    }

    _snapShotStruct record;

    {
        const juce::ScopedLock sl (listLock);
        // The copy shares the record's tree and lets the list be unlocked while the modules load.
        record = list.getReference (index);
    }

    // The modules' values change all at once: no value bubble pops up for each.
    host.suppressValueTips (true);
    bRecalling = true;
    // The number of modules at the time of saving, which can exceed the number of children, since
    // a module that does not save itself adds none. With 5 modules and 4 children, index 4 gives
    // an invalid child and is skipped.
    const int count = record.data.getProperty ("numModule", 0);

    for (int h = 0; h < count; ++h)
    {
        auto child = record.data.getChild (h);

        if (child.isValid())
            host.loadModule (child);
    }

    {
        // Set before notifyModules below, so that a module asking for the active variation gets
        // the new one.
        const juce::ScopedLock sl (listLock);
        activeIndex = index;
    }

    host.suppressValueTips (false);
    bRecalling = false;
    host.notifyModules();
    return true;
}

void SnapshotManager::handleAsyncUpdate()
{
    // Takes the request and clears the slot in one step, so that one arriving meanwhile from
    // another thread is not lost. SetSnapshot checks the index again, as the list may have become
    // shorter.
    const auto index = pendingRecall.exchange (-1);

    if (index >= 0)
        SetSnapshot (index);
}

// Stores the state of all modules under the name, which is trimmed in place for the caller. A name
// already in the list has its variation overwritten. An empty name or a rack without an io panel
// saves nothing.
bool SnapshotManager::SaveCurrentSetUpAsSnapShot (juce::String& name)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    name = name.trim();

    if (name.isEmpty() || host.ioPanel() == nullptr)
        return false;

    const auto existing = IndexOfSnapshot (name);
    bSaving = true;
    const auto count = host.numModules();

    _snapShotStruct record { name, juce::ValueTree ("snapshot"), {} };

    {
        const juce::ScopedLock sl (listLock);
        // An overwritten variation keeps its control and with it the id that its mappings refer
        // to.
        record.control = existing >= 0 ? list.getReference (existing).control : nullptr;
    }

    if (record.control == nullptr)
        record.control = makeControl (name);

    // Counts every module, including those that add no child below.
    record.data.setProperty ("numModule", count, nullptr);

    for (int j = 0; j < count; ++j)
    {
        // Named by the module's index, so the names can have gaps: mod_0 and mod_2 when module 1
        // does not save itself.
        juce::ValueTree child ("mod_" + juce::String (j));

        if (host.saveModule (j, child))
            record.data.appendChild (child, nullptr);
    }

    host.beginTransaction (juce::translate (UNDO_ADD_VARIATION));

    if (existing < 0)
    {
        int index;

        {
            const juce::ScopedLock sl (listLock);
            // A new variation goes to the end and becomes the active one: after 3 others it gets
            // index 3.
            list.add (record);
            index = activeIndex = list.size() - 1;
        }

        host.performUndoable (std::make_unique<SnapshotUndo> (*this, SnapshotUndo::addition, record, index));
    }
    else
    {
        _snapShotStruct old;

        {
            const juce::ScopedLock sl (listLock);
            // Fetched before ReplaceSnapshot overwrites it, because the undo step needs both the
            // old and the new record.
            old = list.getReference (existing);
            activeIndex = existing;
        }

        host.performUndoable (std::make_unique<SnapshotUndo> (*this, old, record, existing));
        // The variation keeps its place in the order; only the record changes.
        ReplaceSnapshot (existing, record);
    }

    bSaving = false;
    OnSnapshotListChanged();
    return true;
}

void SnapshotManager::AddSnapshot (const _snapShotStruct& record, int index)
{
    {
        const juce::ScopedLock sl (listLock);
        // An insert at -1 appends, so a negative index or one at or past the end puts the record
        // last.
        list.insert (index < 0 || index >= list.size() ? -1 : index, record);
    }

    // Lists the control on the io panel before the audio map is refreshed, as mappings find it
    // there.
    attachControl (record.control.get(), true);

    // Its mappings, put back by their own undo records before it, find the control again.
    if (auto* mappings = GetMappingManager())
        mappings->RefreshAudioMap();

    OnSnapshotListChanged();
}

// Ignores an index outside the list and notifies nobody: the callers finish with
// OnSnapshotListChanged.
void SnapshotManager::ReplaceSnapshot (int index, const _snapShotStruct& record)
{
    const juce::ScopedLock sl (listLock);

    if (index >= 0 && index < list.size())
        list.set (index, record);
}

// With undoable false neither the removal nor the loss of the mappings can be undone.
bool SnapshotManager::DeleteSnapshot (int index, bool undoable)
{
    return removeAt (index, undoable, undoable, undoable);
}

// An unknown name gives -1, which removeAt turns away.
bool SnapshotManager::DeleteSnapshot (const juce::String& name, bool beginTransaction)
{
    return removeAt (IndexOfSnapshot (name), true, beginTransaction, true);
}

// With beginTransaction false the removal joins the transaction already open, as when the table
// deletes several rows.
bool SnapshotManager::DeleteSnapshot (const _snapShotStruct& record, bool beginTransaction)
{
    return removeAt (IndexOfRecord (record), true, beginTransaction, true);
}

SnapshotManager::_snapShotStruct SnapshotManager::GetSnapshot (int index) const
{
    const juce::ScopedLock sl (listLock);
    // An index outside the list gives an empty record, with neither control nor data.
    return index >= 0 && index < list.size() ? list.getReference (index) : _snapShotStruct();
}

int SnapshotManager::IndexOfRecord (const _snapShotStruct& record) const
{
    const juce::ScopedLock sl (listLock);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& candidate = list.getReference (i);

        // A record is recognised by its control or, without one, by its tree. Comparing trees asks
        // whether both are the same object, not whether their contents match. A renamed variation
        // is therefore still found by an older copy, and two with equal names are told apart.
        if (record.control != nullptr ? candidate.control == record.control : candidate.data == record.data)
            return i;
    }

    return -1;
}

void SnapshotManager::unlearn (ZephrinComponent* control, bool undoable)
{
    // Every mapping of the control goes: none may stay bound to a control that has left.
    if (auto* mappings = GetMappingManager(); mappings != nullptr && control != nullptr && control->zephrinID != 0)
        mappings->UnlearnEveryMapping (control, undoable);
}

// Common path of the deletions. The undo step is handed over first, then learning ends, the
// mappings go, the control leaves the io panel and last the record leaves the list.
bool SnapshotManager::removeAt (int index, bool recordStep, bool beginTransaction, bool unlearnUndoably)
{
    if (! inRange (index))
        return false;

    _snapShotStruct record;

    {
        const juce::ScopedLock sl (listLock);
        // This copy keeps the control alive to the end of the method, even after the list has
        // dropped its own.
        record = list.getReference (index);
    }

    if (recordStep)
    {
        if (beginTransaction)
            host.beginTransaction (juce::translate (UNDO_REMOVE_VARIATION));

        // A transaction is undone backwards. Recorded before the unlearning, this step is undone
        // after it, when the mappings are back in place.
        host.performUndoable (std::make_unique<SnapshotUndo> (*this, SnapshotUndo::removal, record, index));
    }

    // The control counts as the learn target by pointer or by id. Learn mode ends first, so that
    // no message gets bound to a control that is leaving.
    if (auto* mappings = GetMappingManager(); mappings != nullptr && mappings->learnMode && record.control != nullptr
        && (mappings->learnControl.get() == record.control.get() || mappings->learnTarget.componentID == record.control->zephrinID))
        mappings->SetLearnMode (false, 0);

    unlearn (record.control.get(), unlearnUndoably);
    attachControl (record.control.get(), false);

    bool recall = false;
    int newActive;

    {
        const juce::ScopedLock sl (listLock);
        list.remove (index);
        const auto before = activeIndex;

        // Active 4 with 2 removed gives 3, still the same variation. Active 2 with 2 removed gives
        // 1, a different one, which is recalled below.
        if (activeIndex >= index)
            --activeIndex;

        if (activeIndex < 0)
            activeIndex = list.isEmpty() ? activeIndex : 0;
        else
            recall = before == index && activeIndex != 0;

        newActive = activeIndex;
    }

    // Runs after the lock is released, because the recall calls into the host.
    if (recall)
        SetSnapshot (newActive);

    OnSnapshotListChanged();
    return true;
}

void SnapshotManager::DeleteAllSnapshots (bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (undoable)
        host.beginTransaction (juce::translate (removeAllVariationsStep));

    juce::Array<_snapShotStruct> records;

    {
        const juce::ScopedLock sl (listLock);
        // The copy owns a share of each control, so the pointers used below stay valid while the
        // list is emptied.
        records = list;
    }

    // From the last: undo adds them back from the first, each at its own index, and the
    // mappings' own records, undone before each, give every control its mappings back.
    for (int i = records.size(); --i >= 0;)
    {
        auto* control = records.getReference (i).control.get();

        if (undoable)
            host.performUndoable (std::make_unique<SnapshotUndo> (*this, SnapshotUndo::removal, records.getReference (i), i));

        unlearn (control, undoable);
        attachControl (control, false);
    }

    {
        const juce::ScopedLock sl (listLock);
        list.clear();
        // No variation is left that could be active, and none is recalled.
        activeIndex = -1;
    }

    // Without undo it is the preset manager emptying the list for a load or a new patch, which
    // sets the patch's changed state itself: only the user's removal marks the patch.
    if (undoable)
        OnSnapshotListChanged();
    else
        host.notifyModules();
}

// Writes the list into a preset node: the count, the active index and one child per variation with
// its name, its control's id and its data.
void SnapshotManager::SavePresetSnapshots (juce::ValueTree& node)
{
    juce::Array<_snapShotStruct> records;
    int active;

    {
        // Copied under one lock, so that the count, the active index and the children written
        // below agree with each other.
        const juce::ScopedLock sl (listLock);
        records = list;
        active = activeIndex;
    }

    node.setProperty ("num-snaps", records.size(), nullptr);
    node.setProperty ("active-snapshot", active, nullptr);

    for (int i = 0; i < records.size(); ++i)
    {
        const auto& record = records.getReference (i);
        juce::ValueTree child ("snapshot_" + juce::String (i));
        child.setProperty ("name", record.name, nullptr);
        // The id lets the mappings of the preset find the control after loading; 0 stands for a
        // record without one.
        child.setProperty ("id", record.control != nullptr ? (int) record.control->zephrinID : 0, nullptr);
        // A copy: a tree has one parent, and the record's may sit in a preset saved before.
        child.appendChild (record.data.createCopy(), nullptr);
        node.appendChild (child, nullptr);
    }
}

void SnapshotManager::LoadPresetSnapshots (const juce::ValueTree& node)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const juce::ScopedLock sl (listLock);
        list.clear();
    }

    // Only the children that are there, however many the count claims.
    const int count = juce::jlimit (0, node.getNumChildren(), StoredNumbers::toInt (node["num-snaps"], 0));
    // Filled aside and put in place in one go, so another thread sees an empty list or the
    // complete one, never a part.
    juce::Array<_snapShotStruct> loaded;
    juce::Array<std::pair<juce::String, ZephrinComponent*>> renamed;

    // Tells an id repeated within the preset from one held by another widget. The controls made so
    // far are already on the io panel, where host.idInUse could find them as well.
    auto loadedHas = [&loaded] (unsigned int id)
    {
        for (const auto& record : loaded)
            if (record.control != nullptr && record.control->zephrinID == id)
                return true;

        return false;
    };

    for (int i = 0; i < count; ++i)
    {
        const auto child = node.getChild (i);
        // The record's tree stays a child of the preset's node; it is not copied here.
        const auto data = child.getChild (0);

        // A child without data is skipped and gets no control.
        if (! data.isValid())
            continue;

        // Mappings name the control by its id: it keeps the stored one unless another widget has
        // it. The mappings stored for an id that a widget outside the preset has follow the fresh
        // one; of two variations stored with one id, they stay with the first.
        const auto name = child["name"].toString();
        const auto storedId = StoredNumbers::toInt (child["id"], 0);
        const bool duplicate = storedId > 0 && loadedHas ((unsigned int) storedId);
        // Asked before makeControl, since the fresh id of the new control could equal the stored
        // one and must not count as taken. Say the stored ids are 40, 40 and 41, and a widget
        // elsewhere has 41: the first keeps 40, the second gets a fresh id without any renaming,
        // and the third gets a fresh id with its old name noted for renaming.
        const bool heldElsewhere = storedId > 0 && ! duplicate && host.idInUse ((unsigned int) storedId);
        auto control = makeControl (name);

        if (storedId > 0 && ! duplicate && ! heldElsewhere)
        {
            control->SetID ((unsigned int) storedId, true);
            // The constructor built the name from the fresh id, so it has to be made again from
            // the stored one.
            control->SetName (SNAP_PREFIX + juce::String (storedId));
        }
        else if (heldElsewhere)
        {
            // The bare pointer stays valid because the record added below shares the control.
            renamed.add ({ SNAP_PREFIX + juce::String (storedId), control.get() });
        }

        loaded.add ({ name, data, control });
    }

    const int active = StoredNumbers::toInt (node["active-snapshot"], -1);

    {
        const juce::ScopedLock sl (listLock);
        list = loaded;
        // An active index outside the loaded list means none: 3 with 3 variations becomes -1.
        // presetActiveIndex keeps the preset's choice, while later recalls change activeIndex
        // alone. Loading only marks the variation as active and does not recall it.
        activeIndex = presetActiveIndex = juce::isPositiveAndBelow (active, list.size()) ? active : -1;
    }

    if (auto* mappings = GetMappingManager())
        for (const auto& rename : renamed)
            mappings->RenameOnNextLoad (host.ioPanel(), rename.first, rename.second);

    host.notifyModules();
}

int SnapshotManager::GetPresetActiveIndex() const
{
    const juce::ScopedLock sl (listLock);
    return presetActiveIndex;
}

// For changes the user makes: besides telling the modules it marks the patch as changed. Loading a
// preset calls notifyModules alone.
void SnapshotManager::OnSnapshotListChanged()
{
    host.notifyModules();
    MappingHost::MarkPatchChanged (host.instanceObjects());
}

// Opens the name box. The answer arrives later in OnSafeMsgButtonClicked, which saves or first
// asks about overwriting.
void SnapshotManager::DoSaveDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (saveDialog == nullptr)
        saveDialog = std::make_unique<SafeMsgDialog> (this, host.dialogParent());

    if (questionDialog == nullptr)
        questionDialog = std::make_unique<SafeMsgDialog> (this, host.dialogParent());

    juce::String proposed;

    {
        const juce::ScopedLock sl (listLock);

        // Proposes the active variation's name, so that confirming it leads to the overwrite
        // question. With none active and 3 in the list, the default name ends in 4.
        if (activeIndex >= 0)
            proposed = activeIndex < list.size() ? list.getReference (activeIndex).name : juce::String();
        else
            proposed = SAVE_VARIATION_DEFAULT_NAME + juce::String (list.size() + 1);
    }

    saveDialog->showGetTextBox (SAVE_VARIATION_DIALOG_ID, SafeMsgDialog::InfoIcon, juce::translate (SAVE_VARIATION_TITLE),
                                juce::translate (SAVE_VARIATION_MESSAGE), proposed, {}, {});
}

bool SnapshotManager::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (dialogId == SAVE_VARIATION_DIALOG_ID && button == SafeMsgDialog::OKButton && saveDialog != nullptr)
    {
        // Taken as typed: a name with spaces around it asks about the trimmed one only when
        // that is what a variation is called exactly.
        const auto text = saveDialog->GetTextResult();
        // Kept in a member because the answer to the overwrite question comes in a separate call.
        nameToReplace = text;

        if (IndexOfSnapshot (text) < 0)
        {
            // A copy, as saving trims its argument in place and nameToReplace is to stay as typed.
            auto name = nameToReplace;
            SaveCurrentSetUpAsSnapShot (name);
        }
        else if (questionDialog != nullptr)
        {
            questionDialog->showYesNoBox (OVERWRITE_VARIATION_DIALOG_ID, SafeMsgDialog::QuestionIcon, juce::translate (OVERWRITE_VARIATION_TITLE),
                                          juce::translate (OVERWRITE_VARIATION_MESSAGE).replaceFirstOccurrenceOf ("%s", text), {}, {}, {});
        }
    }
    else if (dialogId == OVERWRITE_VARIATION_DIALOG_ID && button == SafeMsgDialog::YesButton)
    {
        auto name = nameToReplace;
        SaveCurrentSetUpAsSnapShot (name);
    }
    else if (dialogId == OVERWRITE_VARIATION_DIALOG_ID && button == SafeMsgDialog::NoButton)
    {
        // Declining to overwrite goes back to the name box, so another name can be given.
        DoSaveDialog();
    }

    return true;
}

// Moves by index without an undo step. An index outside the list, or a move to the same place,
// changes nothing and returns false.
bool SnapshotManager::MoveSnapshot (int from, int to)
{
    {
        const juce::ScopedLock sl (listLock);

        if (from < 0 || from >= list.size() || to < 0 || to >= list.size() || from == to)
            return false;

        // The active variation is remembered by its tree, and its index is looked up after the
        // move. With A, B, C and B active at 1, moving 0 to 2 gives B, C, A, and the active index
        // becomes 0.
        const auto active = activeIndex >= 0 && activeIndex < list.size() ? list.getReference (activeIndex).data : juce::ValueTree();
        list.move (from, to);

        // Two empty trees compare as equal, so without the isValid test a record without data
        // could become active when none was.
        for (int i = 0; i < list.size(); ++i)
            if (active.isValid() && list.getReference (i).data == active)
                activeIndex = i;
    }

    OnSnapshotListChanged();
    return true;
}

bool SnapshotManager::MoveSnapshot (const juce::String& name, int newIndex, bool undoable, bool beginTransaction)
{
    // An unknown name gives an empty record, which the overload below refuses.
    return MoveSnapshot (GetSnapshot (IndexOfSnapshot (name)), newIndex, undoable, beginTransaction);
}

bool SnapshotManager::MoveSnapshot (const _snapShotStruct& moved, int newIndex, bool undoable, bool beginTransaction)
{
    // An empty record is refused here, because IndexOfRecord would match it with any record that
    // has neither control nor data.
    const auto from = moved.control != nullptr || moved.data.isValid() ? IndexOfRecord (moved) : -1;
    const auto last = GetNumSnapshots() - 1;
    // A target outside the list means the last place: of 4 variations, both -1 and 4 lead to index
    // 3.
    const auto to = newIndex < 0 || newIndex > last ? last : newIndex;

    // Returns before a transaction is opened, so a move that changes nothing leaves no undo step.
    if (from < 0 || from == to)
        return false;

    if (undoable)
    {
        if (beginTransaction)
            host.beginTransaction (juce::translate (UNDO_MOVE_VARIATION));

        _snapShotStruct record;

        {
            const juce::ScopedLock sl (listLock);
            record = list.getReference (from);
        }

        // The record is the same before and after; only the two indices differ.
        host.performUndoable (std::make_unique<SnapshotUndo> (*this, record, record, from, to));
    }

    return MoveSnapshot (from, to);
}

// Does not check whether the name is free. The table does so before it calls.
void SnapshotManager::RenameSnapshot (int index, const juce::String& name, bool undoable)
{
    _snapShotStruct old, renamed;

    {
        const juce::ScopedLock sl (listLock);

        if (index < 0 || index >= list.size())
            return;

        // Both copies share the control and the data, so only the name will differ between them.
        old = renamed = list.getReference (index);
    }

    renamed.name = name;

    if (undoable)
    {
        host.beginTransaction (juce::translate (UNDO_RENAME_VARIATION));
        host.performUndoable (std::make_unique<SnapshotUndo> (*this, old, renamed, index));
    }

    ReplaceSnapshot (index, renamed);

    // Only the display name follows. The control's own name is built from its id and stays, as
    // mappings may refer to it.
    if (auto* control = GetSnapShotComponent (index))
        control->SetDisplayName (name);

    OnSnapshotListChanged();
}

// Makes a control for a variation, listens to it and lists it on the io panel. The caller's record
// must keep the returned pointer, because madeControls does not own the control.
std::shared_ptr<SnapShotComponent> SnapshotManager::makeControl (const juce::String& name)
{
    auto control = std::make_shared<SnapShotComponent> (host.instanceObjects());
    control->SetDisplayName (name);
    // Brings the control's change messages to changeListenerCallback, where a full value leads to
    // a recall.
    control->addChangeListener (this);

    // A weak pointer keeps the whole shared block alive: controls that are gone leave the list.
    madeControls.erase (std::remove_if (madeControls.begin(), madeControls.end(),
                                        [] (const std::weak_ptr<SnapShotComponent>& made) { return made.expired(); }),
                        madeControls.end());
    madeControls.push_back (control);
    attachControl (control.get(), true);
    return control;
}

void SnapshotManager::attachControl (ZephrinComponent* control, bool attach)
{
    auto* io = host.ioPanel();

    if (control == nullptr || io == nullptr)
        return;

    // Removal is passed on only when the io panel is the module the control belongs to.
    if (attach)
        io->AddZephrinComponent (control);
    else if (control->module.get() == io)
        io->RemoveZephrinComponent (control);
}

// The records own the control, so the bare pointer is good only while one of them still holds it.
ZephrinComponent* SnapshotManager::GetSnapShotComponent (int index) const
{
    const juce::ScopedLock sl (listLock);
    return index >= 0 && index < list.size() ? list.getReference (index).control.get() : nullptr;
}

// Gives -1 for an id that no listed variation's control has, which is also how the table tells
// variation controls from others.
int SnapshotManager::GetSnapIndex (unsigned int componentId) const
{
    const juce::ScopedLock sl (listLock);

    for (int i = 0; i < list.size(); ++i)
        if (auto* control = list.getReference (i).control.get(); control != nullptr && control->zephrinID == componentId)
            return i;

    return -1;
}

void SnapshotManager::BeginUndoTransaction (const juce::String& name)
{
    host.beginTransaction (name);
}

ControlMappingManager* SnapshotManager::GetMappingManager() const
{
    return host.mappings();
}

void SnapshotManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* control = dynamic_cast<SnapShotComponent*> (source);

    if (control == nullptr)
        return;

    // The control sends the same message after it has learned a mapping, so in learn mode it must
    // not recall anything.
    if (auto* mappings = GetMappingManager(); mappings != nullptr && mappings->learnMode)
        return;

    // A control whose variation was deleted can live on in a copied record. It has no index then,
    // and its message is ignored.
    if (const auto index = GetSnapIndex (control->zephrinID); index >= 0)
        SetSnapshot (index);
}
