#include "performance/SnapListView.h"

SnapListView::SnapListView (const juce::String& name, juce::TableListBoxModel* model, SnapshotManageDlg* owner)
    : juce::TableListBox (name, model),
      dialog (owner)
{
}
