#pragma once

#include "ui/foundation/LimitedListModel.h"
#include "ui/foundation/NoKeyViewPort.h"

#include "ui/foundation/GlobalMouseRegistration.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The rows of one list model as a grid of equal cells in columns that scroll sideways: column c
    holds items c × r … (c + 1) × r − 1, r being the rows that fit the height. The model is not
    owned and must outlive the box. Message thread only. */
class MultiColumnListBox : public juce::Component
{
public:
    MultiColumnListBox (juce::ListBoxModel* model, int itemWidth, int itemHeight);
    ~MultiColumnListBox() override;

    /** Lays the columns out for the current size and row count; the owner calls it when the
        model's contents change. A layout keeping the rows per column, the column count and the
        row count rebuilds nothing. */
    void OnNewSize();

    /** Selects an overall item (none for a negative one), scrolling its column into view unless told not to. */
    void selectItem (int item, bool dontScroll, bool deselectOthersFirst);

    /** Deselects every column whose selected row is another item than the given one. */
    void deselectOtherColumns (int item);

    int getRowsPerColumn() const noexcept               { return rowsPerColumn; }
    int getNumColumns() const noexcept                  { return columns.size(); }
    juce::ListBox* getColumn (int index) const noexcept { return columns[index]; }
    NoKeyViewPort& getViewport() noexcept               { return viewport; }
    juce::Component& getColumnHolder() noexcept         { return columnHolder; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** The overall item under the mouse, −1 for none; the model reads it to paint a hover. */
    int hoveredItem = -1;
    int selectedItem = -1;
    int outlineThickness = 0;
    bool selectRowOnMouseDown = true;
    /** The arrow keys move the selection only when the owner sets this. */
    bool keyNavigation = false;

private:
    int numItems() const;
    NoKeyViewPort viewport;
    juce::Component columnHolder;
    juce::ListBoxModel* sourceModel = nullptr;
    juce::OwnedArray<juce::ListBox> columns;
    juce::OwnedArray<LimitedListModel> columnModels;
    const int itemWidth;
    const int itemHeight;
    int rowsPerColumn = 0;
    int laidOutItems = -1;
    juce::Component::SafePointer<juce::ListBox> hoveredList;
    /** A wheel step heard both from a column and through the parent chain counts once. */
    juce::Time lastWheelTime;
    juce::Component* lastWheelOrigin = nullptr;

    GlobalMouseRegistration globalMouse { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiColumnListBox)
};
