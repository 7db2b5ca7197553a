/*
 * Turns selections and button commands of the variations table into calls on the manager reached
 * through the dialog. A selection change ends either in a recall or, in learn mode, in
 * SetLearnSnapshot, which also listens to the target's control so that a learned mapping shows at
 * once. Commands on several rows copy the records first and look each one up again, because row
 * numbers shift with the first move or deletion. Renaming uses one reused text editor laid over
 * the Name cell, with finishingEdit keeping its own removal from committing the text a second
 * time.
 */
#include "performance/SnapListView.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapListModel.h"
#include "performance/SnapShotComponent.h"
#include "performance/SnapshotManageDlg.h"

SnapListView::SnapListView (const juce::String& name, SnapshotManageDlg* owner)
    : juce::TableListBox (name, nullptr),
      dialog (owner)
{
    // Made here and not passed to the base class, because the model needs a reference to this
    // finished table.
    model = std::make_unique<SnapListModel> (owner->manager, *this);
    setModel (model.get());
    setMultipleSelectionEnabled (true);
}

SnapListView::~SnapListView()
{
    stopListening();

    if (editor != nullptr)
        editor->removeListener (this);

    // The model is a member and dies before the base class destructor runs, so the table has to
    // drop its pointer first.
    setModel (nullptr);
}

SnapshotManager& SnapListView::manager() const
{
    return dialog->manager;
}

void SnapListView::stopListening()
{
    // The reference is weak: a control that is already gone reads as null and needs no removal.
    if (auto* control = dynamic_cast<SnapShotComponent*> (listenedControl.get()))
        control->removeChangeListener (this);

    listenedControl = nullptr;
}

juce::Array<int> SnapListView::SelectedRows() const
{
    juce::Array<int> rows;
    const auto count = manager().GetNumSnapshots();
    const auto selected = getSelectedRows();

    // The selection can still hold rows of a longer list until updateContent runs. With 3
    // variations left, a selected row 3 is dropped.
    for (int i = 0; i < selected.size(); ++i)
        if (selected[i] < count)
            rows.add (selected[i]);

    return rows;
}

void SnapListView::selectedRowsChanged (int lastRowSelected)
{
    const auto first = getSelectedRow (0);
    const auto count = manager().GetNumSnapshots();

    dialog->moveUpButton.setEnabled (first >= 0 && count > 1);
    dialog->moveDownButton.setEnabled (first >= 0 && first < count && count > 1);
    dialog->deleteButton.setEnabled (first >= 0);
    dialog->renameButton.setEnabled (first >= 0);

    // In learn mode a click picks the target and recalls nothing. A lastRowSelected of -1, when
    // the selection was cleared, finds no control and so ends learn mode.
    if (auto* mappings = manager().GetMappingManager(); mappings != nullptr && mappings->learnMode)
    {
        SetLearnSnapshot (lastRowSelected);
        return;
    }

    // With rows 2 and 4 selected, variation 2 is recalled.
    if (first >= 0)
        manager().SetSnapshot (first);
}

void SnapListView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (dynamic_cast<SnapShotComponent*> (source) == nullptr)
        return;

    updateContent();
    repaint();
}

//==============================================================================
void SnapListView::OnDelete()
{
    const auto rows = SelectedRows();
    juce::Array<SnapshotManager::_snapShotStruct> records;

    // Records are collected before the first deletion. With rows 1 and 2 selected, the second
    // stands at index 1 once the first has gone, so its old index would hit the wrong variation.
    for (const int row : rows)
        records.add (manager().GetSnapshot (row));

    // Only the first deletion opens a transaction; the others join it.
    for (int i = 0; i < records.size(); ++i)
        manager().DeleteSnapshot (records.getReference (i), i == 0);

    if (rows.isEmpty())
        return;

    updateContent();
    repaint();
    // The old row numbers now mean other variations, so the selection is dropped before a new one
    // is made.
    deselectAllRows();

    // Rows 1 and 2 of 4 deleted leave 2 variations: the smaller of 1 and 1 selects row 1. An empty
    // list gives -1 and selects nothing. Selecting also recalls, through selectedRowsChanged.
    if (const auto next = juce::jmin (rows.getFirst(), manager().GetNumSnapshots() - 1); next >= 0)
        selectRow (next);
}

void SnapListView::reselect (const juce::Array<SnapshotManager::_snapShotStruct>& records)
{
    updateContent();
    repaint();
    deselectAllRows();

    // The last false keeps the rows selected so far, so the whole group ends up selected again. A
    // record that has left the list is skipped.
    for (const auto& record : records)
        if (const auto row = manager().IndexOfRecord (record); row >= 0)
            selectRow (row, false, false);
}

void SnapListView::move (int by)
{
    const auto rows = SelectedRows();
    const auto count = manager().GetNumSnapshots();

    if (rows.isEmpty())
        return;

    // The selection already packed against the end it moves to stays.
    bool packed = true;

    // Moving up, packed rows are 0, 1, 2 and so on. Moving down with 5 variations and 2 selected
    // rows, they are 5 - 2 + 0 = 3 and 4.
    for (int i = 0; i < rows.size(); ++i)
        packed = packed && rows[i] == (by < 0 ? i : count - rows.size() + i);

    if (packed)
        return;

    juce::Array<SnapshotManager::_snapShotStruct> records;

    for (const int row : rows)
        records.add (manager().GetSnapshot (row));

    // The one nearest the end moved to goes first, so that the others move into free rows.
    for (int n = 0; n < records.size(); ++n)
    {
        const auto& record = records.getReference (by < 0 ? n : records.size() - 1 - n);
        // Looked up for each record, since the moves before it may have shifted the rows.
        const auto index = manager().IndexOfRecord (record);

        if (by < 0 && index > 0)
            manager().MoveSnapshot (record, index - 1, true, n == 0);
        else if (by > 0 && index >= 0)
            manager().MoveSnapshot (record, index + 1, true, n == 0);
    }

    reselect (records);
}

void SnapListView::OnUp()
{
    move (-1);
}

void SnapListView::OnDown()
{
    move (1);
}

//==============================================================================
void SnapListView::OnEdit()
{
    // Made once, so the listener is added once too.
    if (editor == nullptr)
    {
        editor = std::make_unique<juce::TextEditor> ("editname");
        editor->addListener (this);
    }

    const auto row = getSelectedRow (0);
    auto& header = getHeader();
    // Column id 2 is the Name column added by the dialog. A hidden column gives -1 and so an
    // editor of width 0.
    const auto column = header.getIndexOfColumnId (2, true);
    const auto cell = column >= 0 ? header.getColumnPosition (column) : juce::Rectangle<int>();
    auto* viewport = getViewport();
    // From content to table coordinates: with rows 22 high, the viewport at 20 and scrolled by 44,
    // row 3 lies at 66 + 20 - 44 = 42.
    const auto y = row * getRowHeight() + viewport->getY() - viewport->getViewPositionY();

    editor->setBounds (header.getX() + cell.getX(), y, juce::jmax (0, cell.getWidth()), getRowHeight());
    editor->setText (row >= 0 ? manager().GetSnapshotName (row) : juce::String(), false);
    addAndMakeVisible (*editor);
    editor->selectAll();
    editor->grabKeyboardFocus();
}

void SnapListView::removeEditor()
{
    // The editor is only taken off the table; the object stays for the next rename.
    if (editor != nullptr && editor->getParentComponent() == this)
        removeChildComponent (editor.get());

    repaint();
}

void SnapListView::OnEditFinished (bool)
{
    // Taking away the focused editor makes it lose the focus, which calls this again; the flag
    // turns that call away. The parent test ignores calls when no edit is open.
    if (finishingEdit || editor == nullptr || editor->getParentComponent() != this)
        return;

    const juce::ScopedValueSetter<bool> finishing (finishingEdit, true);
    const auto text = editor->getText();

    // An unchanged name is found in the list as well, so it makes no undo step.
    if (text.isNotEmpty() && manager().IndexOfSnapshot (text) < 0)
    {
        // The selected row is the variation's own record, whatever its name.
        if (const auto row = getSelectedRow (0); row >= 0 && row < manager().GetNumSnapshots())
        {
            manager().RenameSnapshot (row, text, true);
            updateContent();
        }
    }

    removeEditor();
}

void SnapListView::textEditorReturnKeyPressed (juce::TextEditor&)
{
    OnEditFinished (true);
}

void SnapListView::textEditorFocusLost (juce::TextEditor&)
{
    OnEditFinished (false);
}

void SnapListView::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Set before the removal, so that the focus loss it causes does not commit the text Escape
    // discards.
    const juce::ScopedValueSetter<bool> finishing (finishingEdit, true);
    removeEditor();
}

//==============================================================================
void SnapListView::OnLearn()
{
    auto* mappings = manager().GetMappingManager();

    if (mappings == nullptr)
        return;

    if (mappings->learnMode)
        SetLearnSnapshot (-1);
    else
        StartLearning();
}

void SnapListView::StartLearning()
{
    if (manager().GetMappingManager() == nullptr)
        return;

    // Show clears learnStarted, so the first learning of each showing opens the transaction and
    // later ones join it.
    if (! learnStarted)
        manager().BeginUndoTransaction (juce::translate (UNDO_MIDI_LEARN));

    learnStarted = true;

    if (const auto row = getSelectedRow (0); row >= 0)
        SetLearnSnapshot (row);
}

void SnapListView::SetLearnSnapshot (int row)
{
    auto* mappings = manager().GetMappingManager();

    if (mappings == nullptr)
        return;

    // The former target was a variation's control, so this table may still be listening to it.
    if (auto* target = mappings->learnControl.get(); target != nullptr && manager().GetSnapIndex (target->zephrinID) >= 0)
        stopListening();

    // An index outside the list gives no control, which is how -1 reaches the branch that ends
    // learn mode.
    if (auto* control = dynamic_cast<SnapShotComponent*> (manager().GetSnapShotComponent (row)))
    {
        stopListening();
        control->addChangeListener (this);
        // Remembered so that stopListening can unregister from this control later.
        listenedControl = control;
        mappings->SetLearnMode (true, 0);
        mappings->SetLearnControl (control, false);
    }
    else
    {
        mappings->SetLearnMode (false, 0);
    }

    repaint();
}
