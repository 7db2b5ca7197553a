#include "performance/SnapListView.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapShotComponent.h"
#include "performance/SnapshotManageDlg.h"
#include "performance/SnapshotManager.h"

SnapListView::SnapListView (const juce::String& name, juce::TableListBoxModel* model, SnapshotManageDlg* owner)
    : juce::TableListBox (name, model),
      dialog (owner)
{
}

SnapListView::~SnapListView()
{
    stopListening();
}

SnapshotManager& SnapListView::manager() const
{
    return dialog->manager;
}

void SnapListView::stopListening()
{
    if (auto* control = dynamic_cast<SnapShotComponent*> (listenedControl.get()))
        control->removeChangeListener (this);

    listenedControl = nullptr;
}

void SnapListView::selectedRowsChanged (int lastRowSelected)
{
    if (auto* mappings = manager().GetMappingManager(); mappings != nullptr && mappings->learnMode)
        SetLearnSnapshot (lastRowSelected);
}

void SnapListView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (dynamic_cast<SnapShotComponent*> (source) == nullptr)
        return;

    updateContent();
    repaint();
}

void SnapListView::OnLearn()
{
    auto* mappings = manager().GetMappingManager();

    if (mappings == nullptr)
        return;

    if (mappings->learnMode)
    {
        SetLearnSnapshot (-1);
        return;
    }

    if (! learnStarted)
        manager().BeginUndoTransaction (juce::translate (UNDO_MIDI_LEARN));

    learnStarted = true;

    if (const auto row = getSelectedRow(); row >= 0)
        SetLearnSnapshot (row);
}

void SnapListView::SetLearnSnapshot (int row)
{
    auto* mappings = manager().GetMappingManager();

    if (mappings == nullptr)
        return;

    if (auto* target = mappings->learnControl.get(); target != nullptr && manager().GetSnapIndex (target->zephrinID) >= 0)
        stopListening();

    if (auto* control = dynamic_cast<SnapShotComponent*> (manager().GetSnapShotComponent (row)))
    {
        stopListening();
        control->addChangeListener (this);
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
