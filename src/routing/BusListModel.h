#pragma once

#include "routing/BusManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class BusListView;
class CabinetMgr;

/** The rows of the bus table: copies of the bus manager's records, rebuilt on each of its change
    messages and kept in the user's sort order. Message thread. */
class BusListModel : public juce::TableListBoxModel,
                     public juce::ChangeListener
{
public:
    BusListModel (ZephrinObjects* objects, BusListView* view);
    ~BusListModel() override;

    int getNumRows() override                         { return rows.size(); }
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent& e) override;
    void sortOrderChanged (int columnId, bool forwards) override;
    void deleteKeyPressed (int row) override;
    void returnKeyPressed (int row) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Rebuilds the rows from the bus manager and sorts them. */
    void UpdateData();

    /** Menu result ids of the row menu. */
    enum MenuIds
    {
        editItem = 1,
        deleteItem = 2,
        convertItem = 4
    };

    CabinetMgr* cabinetMgr = nullptr;
    ZephrinObjects* objects = nullptr;
    BusListView* view = nullptr;
    juce::Array<BusManager::_TBusInfo> rows;
    int sortColumnId = 3;
    bool sortForwards = true;

private:
    BusManager* busManager() const;
    void sortRows();
    void removeBus (int row);

    /** Begins "Edit Bus" and opens the bus chooser on the row's bus at a point on the screen. */
    void editBus (int row, juce::Point<int> screenPoint);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusListModel)
};
