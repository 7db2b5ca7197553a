/*
 * Shows one list model as side-by-side columns in a horizontally scrolling viewport, each column a
 * list box over its own range of rows. OnNewSize works out rows and columns from the size and
 * builds the lists; selection, keys and hover then translate between item numbers and column rows.
 * The arrays columns and columnModels run in parallel, so an index means the same column in both.
 * Clicks come back through LimitedListModel, which calls deselectOtherColumns.
 */
#include "ui/foundation/MultiColumnListBox.h"

#include <cmath>

namespace
{
int roundedUpQuotient (int n, int d)
{
    // Rounds up for n from 0 and d above 0: 25 items at 10 rows give 34 / 10 = 3 columns.
    return (n + d - 1) / d;
}
}

// Item sizes are kept at 1 or more because the layout divides by them.
MultiColumnListBox::MultiColumnListBox (juce::ListBoxModel* model, int width, int height)
    : sourceModel (model),
      itemWidth (juce::jmax (1, width)),
      itemHeight (juce::jmax (1, height))
{
    viewport.setViewedComponent (&columnHolder, false);
    viewport.setSingleStepSizes (itemWidth, 1);
    addAndMakeVisible (viewport);
    setWantsKeyboardFocus (true);
}

MultiColumnListBox::~MultiColumnListBox()
{
    // The lists go first, since each holds a plain pointer to its model.
    columns.clear();
    columnModels.clear();
}

int MultiColumnListBox::numItems() const
{
    return sourceModel != nullptr ? juce::jmax (0, sourceModel->getNumRows()) : 0;
}

void MultiColumnListBox::OnNewSize()
{
    hoveredList = nullptr;

    const auto w = getWidth(), h = getHeight();
    auto avail = h - 2 * outlineThickness;

    if (avail < 0)
        avail = 1;

    const auto n = numItems();
    auto rows = juce::jmax (avail / itemHeight, 1);
    auto cols = roundedUpQuotient (n, rows);
    const auto overflowing = cols * itemWidth > w;

    // The scroll bar takes height, which can cost a row and so add columns: at 200 high with items
    // of 20 and a bar of 18, 10 rows become 9.
    if (overflowing)
    {
        const auto barWidth = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultScrollbarWidth();
        rows = juce::jmax ((avail - barWidth) / itemHeight, 1);
        cols = roundedUpQuotient (n, rows);
    }

    const auto holderHeight = avail - (overflowing ? viewport.getScrollBarThickness() : 0);
    // The lists are rebuilt only when the split changes, so other resizes keep them with their
    // selection. An empty model still gets one column.
    const auto keepColumns = rows == rowsPerColumn && n == laidOutItems && juce::jmax (cols, 1) == columns.size();
    rowsPerColumn = rows;

    if (! keepColumns)
    {
        columns.clear();
        columnModels.clear();
        laidOutItems = n;

        for (int c = 0; c < juce::jmax (cols, 1); ++c)
        {
            // With 25 items and 9 rows the ranges are 0 to 8, 9 to 17 and 18 to 24; with no items
            // the single range is 0 to -1.
            auto* model = columnModels.add (std::make_unique<LimitedListModel> (sourceModel, this, c * rows,
                                                                               juce::jmin (numItems(), (c + 1) * rows) - 1));
            auto* list = columns.add (std::make_unique<juce::ListBox> ("list box " + juce::String (c), model));
            list->addMouseListener (this, true);
            list->setRowHeight (itemHeight);
            list->getViewport()->setSingleStepSizes (20, itemHeight);
            list->updateContent();
            list->setRowSelectedOnMouseDown (selectRowOnMouseDown);
            list->setWantsKeyboardFocus (false);
            list->setVisible (true);
            columnHolder.addChildComponent (*list);
        }
    }

    for (int c = 0; c < columns.size(); ++c)
        columns[c]->setBounds (c * itemWidth, 0, itemWidth, avail);

    columnHolder.setSize (columns.size() * itemWidth, holderHeight);
    viewport.setBounds (outlineThickness, outlineThickness,
                        juce::jmax (w - 2 * outlineThickness, 0), juce::jmax (h - 2 * outlineThickness, 0));
}

void MultiColumnListBox::resized()
{
    OnNewSize();

    if (isShowing())
        for (auto* list : columns)
            list->updateContent();
}

void MultiColumnListBox::paint (juce::Graphics& g)
{
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    g.fillAll (laf.findColour (juce::ListBox::backgroundColourId));

    if (outlineThickness > 0)
    {
        g.setColour (laf.findColour (juce::ListBox::outlineColourId));
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}

void MultiColumnListBox::selectItem (int item, bool dontScroll, bool deselectOthersFirst)
{
    if (deselectOthersFirst)
    {
        for (auto* list : columns)
            list->deselectAllRows();

        selectedItem = -1;
    }

    if (item < 0)
    {
        selectedItem = -1;
        return;
    }

    const auto c = rowsPerColumn > 0 ? item / rowsPerColumn : 0;

    if (! juce::isPositiveAndBelow (c, columns.size()))
        return;

    // With 9 rows per column, item 20 is row 2 of column 2, whose firstRow is 18.
    columns[c]->selectRow (item - columnModels[c]->firstRow, false, true);

    if (! dontScroll)
    {
        const auto v = viewport.getViewPositionX();
        const auto w = viewport.getWidth();
        // The column boundary nearest the view's left edge: with columns 100 wide, a view at 130
        // gives 1 and one at 160 gives 2.
        const auto first = juce::jmax ((v + itemWidth / 2) / itemWidth, 0);

        if (item < first * rowsPerColumn || item > (first + (w - itemWidth / 2) / itemWidth + 1) * rowsPerColumn)
            viewport.setViewPosition (c * itemWidth, 0);
    }

    selectedItem = item;
}

void MultiColumnListBox::deselectOtherColumns (int item)
{
    for (int c = 0; c < columns.size(); ++c)
    {
        const auto row = columns[c]->getSelectedRow();

        if (row >= 0 && row + columnModels[c]->firstRow != item)
            columns[c]->deselectAllRows();
    }
}

bool MultiColumnListBox::keyPressed (const juce::KeyPress& key)
{
    if (! keyNavigation)
        return false;

    const auto n = numItems();
    const auto r = rowsPerColumn;

    // Nothing to move over, or no layout yet.
    if (n <= 0 || r <= 0)
        return false;

    const auto d = selectedItem;
    auto result = d;

    // Up and down wrap at the ends; with nothing selected (-1) they start at the last and first
    // item. Left and right keep the row, but right stops at the last item: with 25 items and 10
    // rows, 17 goes to 24.
    if (key.isKeyCode (juce::KeyPress::upKey))
        result = d <= 0 ? n - 1 : juce::jmin (d - 1, n - 1);
    else if (key.isKeyCode (juce::KeyPress::downKey))
        result = d >= n - 1 ? 0 : d + 1;
    else if (key.isKeyCode (juce::KeyPress::leftKey))
        result = d / r <= 0 ? d : (d / r - 1) * r + d % r;
    else if (key.isKeyCode (juce::KeyPress::rightKey))
        result = d / r + 1 >= columns.size() ? d : juce::jmin ((d / r + 1) * r + d % r, n - 1);

    if (result == selectedItem || ! juce::isPositiveAndBelow (result, n))
        return false;

    // The model's answer to the key may delete this box, so no member is touched afterwards unless
    // this pointer still holds.
    juce::Component::SafePointer<MultiColumnListBox> self (this);

    if (sourceModel != nullptr)
        sourceModel->returnKeyPressed (result);

    if (self == nullptr)
        return true;

    selectItem (result, false, true);

    if (isShowing())
        for (auto* list : columns)
            list->updateContent();

    return true;
}

void MultiColumnListBox::mouseMove (const juce::MouseEvent& e)
{
    juce::ListBox* list = nullptr;

    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
    {
        if (auto* l = dynamic_cast<juce::ListBox*> (c))
        {
            list = l;
            break;
        }
    }

    if (list != nullptr && ! isParentOf (list))
        list = nullptr;

    const auto old = hoveredItem;
    hoveredItem = -1;

    if (list != nullptr)
    {
        const auto p = e.getEventRelativeTo (list).getPosition();
        const auto row = list->getRowContainingPosition (p.x, p.y);

        if (row >= 0)
        {
            auto* limited = dynamic_cast<LimitedListModel*> (list->getModel());
            hoveredItem = row + (limited != nullptr ? limited->firstRow : 0);

            if (hoveredItem != old || list != hoveredList.getComponent())
                list->repaintRow (row);
        }
    }

    // The row the pointer left is repainted too, unless its list has been deleted or replaced by a
    // new layout.
    if (old >= 0 && hoveredList != nullptr)
        if (auto* limited = dynamic_cast<LimitedListModel*> (hoveredList->getModel()))
            hoveredList->repaintRow (old - limited->firstRow);

    hoveredList = list;
}

void MultiColumnListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Global listening brings wheel events from the whole desktop, so those from outside this box
    // are dropped.
    if (e.originalComponent != this && ! isParentOf (e.originalComponent))
        return;

    if (wheel.deltaY == 0.0f)
        return;

    // One wheel event can arrive by several routes and would otherwise scroll several columns.
    if (e.eventTime == lastWheelTime && e.originalComponent == lastWheelOrigin)
        return;

    lastWheelTime = e.eventTime;
    lastWheelOrigin = e.originalComponent;

    const auto v = (double) viewport.getViewPositionX();
    const auto step = wheel.deltaY > 0 ? -itemWidth : itemWidth;
    // Rounds to the nearest column boundary, so the view snaps to whole columns.
    const auto x = (int) ((v + step) / itemWidth + 0.5) * itemWidth;
    // From 130 with columns of 100, wheeling down aims at 230 and lands on 200; wheeling up aims
    // at 30 and lands on 0.
    viewport.setViewPosition (x, 0);
}

void MultiColumnListBox::parentHierarchyChanged()
{
    // Being added to or taken from a window changes isShowing, so the global registration follows
    // it here.
    globalMouse.setListening (isShowing());
}
