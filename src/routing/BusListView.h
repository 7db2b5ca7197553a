#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class BusListModel;

/** The bus table of the "Buses" tab: every bus with its channel, name and colour, type and member
    count. Message thread. */
class BusListView : public juce::TableListBox
{
public:
    explicit BusListView (ZephrinObjects* objects);
    ~BusListView() override;

    /** Lays the table out and gives column 4 the width the others leave, at least 20. */
    void resized() override;

    BusListModel* getBusModel() const  { return model.get(); }

private:
    std::unique_ptr<BusListModel> model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusListView)
};
