#include "library/BigLibModel.h"

#include "library/BigLibItem.h"
#include "library/BigLibView.h"
#include "library/ZephLibrary.h"

BigLibModel::BigLibModel (ZephLibrary* owner, juce::String name)
    : tab (owner),
      panelName (name)
{
}

BigLibModel::~BigLibModel() = default;

int BigLibModel::getNumRows()
{
    return tab != nullptr ? tab->GetNumItemsOnList (panelName) : 0;
}

void BigLibModel::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}

juce::Component* BigLibModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // A new tile every time: it builds its picture, bar and registrations afresh.
    std::unique_ptr<juce::Component> old (existing);

    // A closed panel's list still asks for a few rows it never shows: a tile is made once the
    // list has the height to show it, as the list asks again then.
    if (list == nullptr || list->getHeight() <= 0)
        return nullptr;

    return new BigLibItem (this, row);
}

void BigLibModel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (tab != nullptr)
        tab->OnItemClicked (panelName, row, event, list);
}

void BigLibModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (tab != nullptr)
        tab->OnItemDoubleClicked (panelName, row, list);
}

void BigLibModel::deleteKeyPressed (int)
{
}

void BigLibModel::returnKeyPressed (int)
{
}

juce::var BigLibModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    return tab != nullptr ? tab->DragDescriptionFor (panelName, rows) : juce::String();
}
