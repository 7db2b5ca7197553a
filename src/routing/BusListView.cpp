/*
 * Builds the four-column bus table, owns its model and stretches the last column to fill the
 * width.
 */
#include "routing/BusListView.h"

#include "core/ZephrinConstants.h"
#include "routing/BusListModel.h"

BusListView::BusListView (ZephrinObjects* objects)
    : juce::TableListBox ({}, nullptr)
{
    auto& header = getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colours::black);
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colours::black);
    setHeaderHeight (20);
    resized();

    const int widths[] = { 30, 170, 60, 60 };

    // Column ids start at 1, as JUCE reserves 0, and match the cases in BusListModel and
    // BusListCompare.
    for (int i = 0; i < 4; ++i)
        header.addColumn (BT_ColNames[i], i + 1, widths[i], 30, -1);

    model = std::make_unique<BusListModel> (objects, this);
    setModel (model.get());
}

BusListView::~BusListView()
{
    // The base class outlives the model, so it must let go of the pointer first.
    setModel (nullptr);
    model.reset();
}

void BusListView::resized()
{
    juce::TableListBox::resized();
    auto& header = getHeader();

    // Nothing to stretch before the columns are added; a hidden column leaves its width to column 4.
    if (header.getIndexOfColumnId (4, false) < 0)
        return;

    int others = 0;

    for (int id = 1; id <= 3; ++id)
        if (header.isColumnVisible (id))
            others += header.getColumnWidth (id);

    // With columns of 30, 170 and 60, a width of 400 leaves 140; a width of 270 would leave 10, so
    // 20 is used.
    header.setColumnWidth (4, juce::jmax (20, getWidth() - others));
}
