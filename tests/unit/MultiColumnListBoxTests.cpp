/*
 * Checks a list box that spreads the items of one model over several columns: layout, keys, wheel,
 * hover, clicks and selection. Each column has a LimitedListModel that shows a range of the
 * wrapped model's items, so an overall item number is the column times the rows per column plus
 * the row. CountingModel stands behind the box and records what it is asked to activate or told
 * was clicked. The number of rows follows from the height, so a test has to size the box, usually
 * through layOut, before it has columns to work with.
 */
#include "support/CaseName.h"
#include "support/DisplayWidgetTestSupport.h"
#include "ui/foundation/LimitedListModel.h"
#include "ui/foundation/MultiColumnListBox.h"

#include <gtest/gtest.h>

namespace
{
/** n rows; records the items it is asked to activate and that are clicked. */
struct CountingModel : public juce::ListBoxModel
{
    explicit CountingModel (int rows) : n (rows) {}

    int getNumRows() override  { return n; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    // Reads the box's selection during the callback, which shows whether activation comes before
    // or after selecting. The value -2 means that no box is attached, as -1 already stands for no
    // selection.
    void returnKeyPressed (int item) override  { activated.add (item); selectedWhenActivated.add (box != nullptr ? box->selectedItem : -2); }
    void listBoxItemClicked (int item, const juce::MouseEvent&) override  { clicked.add (item); }

    // Not const, so a test can shrink the model under a box that is already laid out.
    int n;
    MultiColumnListBox* box = nullptr;
    juce::Array<int> activated, selectedWhenActivated, clicked;
};

// Writes the first and last item of each column, such as "0-3,4-7,8-9". An empty column runs from
// 0 to -1 and gives "0--1".
juce::String columnRanges (MultiColumnListBox& box)
{
    juce::StringArray ranges;

    for (int c = 0; c < box.getNumColumns(); ++c)
    {
        auto* model = dynamic_cast<LimitedListModel*> (box.getColumn (c)->getModel());
        ranges.add (juce::String (model->firstRow) + "-" + juce::String (model->lastRow));
    }

    return ranges.joinIntoString (",");
}

/** A wheel event that began at origin; each step is an event of its own. */
juce::MouseEvent wheelEvent (juce::Component& origin, int step)
{
    // The step shifts the time by a millisecond, so two events of one test never share a time.
    const juce::Time when (1000 + step);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &origin, &origin,
                             when, { 10.0f, 10.0f }, when, 1, false);
}

class MultiColumnListTest : public ::testing::Test
{
protected:
    /** A box 1000 wide with room for four rows of 225 × 22 cells. */
    void layOut (int items, int width = 1000, int height = 88)
    {
        // The box takes a plain pointer to the model, so the model is made first. The back pointer
        // is set before setSize triggers the layout.
        model = std::make_unique<CountingModel> (items);
        box = std::make_unique<MultiColumnListBox> (model.get(), 225, 22);
        model->box = box.get();
        box->keyNavigation = true;
        box->setSize (width, height);
    }

    bool press (int keyCode)  { return box->keyPressed (juce::KeyPress (keyCode)); }

    // Declared before the box and therefore destroyed after it, so the box never outlives its
    // model.
    std::unique_ptr<CountingModel> model;
    std::unique_ptr<MultiColumnListBox> box;
};

struct KeyCase
{
    const char* name;
    int from, key, to;  // to = from: the key is not consumed
};

void PrintTo (const KeyCase& c, std::ostream* os)  { *os << c.name; }

class MultiColumnListKeys : public MultiColumnListTest, public ::testing::WithParamInterface<KeyCase>
{
};
}

TEST_F (MultiColumnListTest, TenItemsInFourRowsMakeThreeColumns)
{
    layOut (10);
    EXPECT_EQ (box->getRowsPerColumn(), 4);
    // 88 / 22 gives 4 rows, and 10 items then need 3 columns, the last with only 2 items. The
    // columns take 3 × 225 = 675 pixels of the 1000, so there is no scroll bar.
    EXPECT_EQ (columnRanges (*box), "0-3,4-7,8-9");
    EXPECT_EQ (box->getColumn (1)->getName(), juce::String ("list box 1"));
    EXPECT_EQ (box->getColumn (2)->getBounds(), juce::Rectangle<int> (450, 0, 225, 88));
    EXPECT_EQ (box->getColumnHolder().getBounds().getWidth(), 675);
}

TEST_F (MultiColumnListTest, OverflowingColumnsLoseARowToTheScrollBar)
{
    layOut (10, 300, 88);
    const auto bar = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultScrollbarWidth();
    // Three columns do not fit into 300 pixels, so the horizontal bar takes part of the height. A
    // bar of 1 to 22 pixels leaves room for 3 full rows.
    EXPECT_EQ (box->getRowsPerColumn(), juce::jmax ((88 - bar) / 22, 1));
    EXPECT_LT (box->getRowsPerColumn(), 4);
    EXPECT_EQ (box->getColumnHolder().getHeight(), 88 - box->getViewport().getScrollBarThickness());
}

TEST_F (MultiColumnListTest, AnEmptyModelOrATinyBoxStillGetsOneColumnAndRow)
{
    // 5 / 22 is 0 rows, which is raised to 1.
    layOut (0, 200, 5);
    EXPECT_EQ (box->getNumColumns(), 1);
    EXPECT_EQ (box->getRowsPerColumn(), 1);
    EXPECT_EQ (columnRanges (*box), "0--1");
    EXPECT_EQ (box->getColumn (0)->getModel()->getNumRows(), 0);
}

TEST_P (MultiColumnListKeys, MoveAndActivateBeforeSelecting)
{
    const auto& c = GetParam();
    layOut (10);
    box->selectItem (c.from, true, true);

    // A key that moves nothing must return false, so that it can be passed on to others.
    EXPECT_EQ (press (c.key), c.to != c.from);
    EXPECT_EQ (box->selectedItem, c.to);

    if (c.to != c.from)
    {
        EXPECT_EQ (model->activated, juce::Array<int> { c.to });
        EXPECT_EQ (model->selectedWhenActivated, juce::Array<int> { c.from }) << "activated before selecting";
        // With 4 rows per column, item 9 is row 1 of column 2.
        EXPECT_EQ (box->getColumn (c.to / 4)->getSelectedRow(), c.to % 4);
    }
    else
    {
        EXPECT_TRUE (model->activated.isEmpty());
    }
}

// Right and left move by the 4 rows of a column: 5 + 4 = 9 and 5 - 4 = 1. From 9 and from 2 there
// is no column on that side, so the key is refused. Down and up move by one item and wrap at the
// ends, and up with nothing selected starts at the last item.
INSTANTIATE_TEST_SUITE_P (Keys, MultiColumnListKeys, ::testing::Values (
    KeyCase { "right from 5 goes to the short column's last", 5, juce::KeyPress::rightKey, 9 },
    KeyCase { "right from 1 keeps the row", 1, juce::KeyPress::rightKey, 5 },
    KeyCase { "right from 9 stays", 9, juce::KeyPress::rightKey, 9 },
    KeyCase { "left from 5 keeps the row", 5, juce::KeyPress::leftKey, 1 },
    KeyCase { "left from 2 stays", 2, juce::KeyPress::leftKey, 2 },
    KeyCase { "down from 9 wraps to 0", 9, juce::KeyPress::downKey, 0 },
    KeyCase { "down from 3 goes to the next column", 3, juce::KeyPress::downKey, 4 },
    KeyCase { "up from 0 wraps to 9", 0, juce::KeyPress::upKey, 9 },
    KeyCase { "up from nothing goes to 9", -1, juce::KeyPress::upKey, 9 },
    KeyCase { "other keys leave it", 4, juce::KeyPress::pageDownKey, 4 }), CaseName());

TEST_F (MultiColumnListTest, KeysAreLeftAloneWithoutNavigation)
{
    layOut (10);
    box->keyNavigation = false;
    box->selectItem (2, true, true);
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    EXPECT_EQ (box->selectedItem, 2);
}

TEST_F (MultiColumnListTest, KeysGiveTheModelOnlyItemsItHas)
{
    // Down on an empty model: nothing to activate.
    layOut (0);
    // With no items there is nothing to wrap to, so both keys are refused instead of giving the
    // model an invalid number.
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    EXPECT_FALSE (press (juce::KeyPress::upKey));
    EXPECT_TRUE (model->activated.isEmpty());

    // Left and Right before the first layout (no rows yet).
    model = std::make_unique<CountingModel> (10);
    box = std::make_unique<MultiColumnListBox> (model.get(), 225, 22);
    box->keyNavigation = true;
    // Set directly, because the box has not been sized and has no column in which to select.
    box->selectedItem = 3;
    EXPECT_FALSE (press (juce::KeyPress::leftKey));
    EXPECT_FALSE (press (juce::KeyPress::rightKey));
    EXPECT_FALSE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (model->activated.isEmpty());

    // Up from a selection beyond a model that shrank.
    layOut (20);
    box->selectItem (15, true, true);
    model->n = 10;
    box->OnNewSize();
    // The selection is still 15 while the model has only 10 items. Up goes to the last item, 9,
    // and not to 14.
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (model->activated, juce::Array<int> { 9 });
    EXPECT_EQ (box->selectedItem, 9);
}

TEST_F (MultiColumnListTest, CellSizesBelowOneCountAsOne)
{
    CountingModel rows (3);
    MultiColumnListBox zero (&rows, 0, 0);
    zero.setSize (10, 2);
    // Cells of 1 × 1 in a height of 2 give 2 rows, so 3 items need 2 columns.
    EXPECT_EQ (zero.getRowsPerColumn(), 2);
    EXPECT_EQ (zero.getNumColumns(), 2);
}

TEST_F (MultiColumnListTest, AWheelStepMovesOneColumnAndSnaps)
{
    layOut (100, 900, 88);
    auto& view = box->getViewport();
    // Leaves enough room on the right that the end of the scroll range cannot cut a step short;
    // otherwise a limited position could be taken for a snapped one.
    ASSERT_GT (box->getColumnHolder().getWidth(), 900 + 3 * 225);

    // The position is first rounded down to a column of 225 pixels and then moved by one column.
    // So 100 counts as column 0 and goes down to 225, while 500 counts as column 2 and goes up to
    // 225, not 450.
    const struct { const char* name; int from; float deltaY; int to; } cases[] {
        { "down moves right", 0, -1.0f, 225 },
        { "down from between columns snaps", 100, -1.0f, 225 },
        { "up moves left", 450, 1.0f, 225 },
        { "up from between columns snaps", 500, 1.0f, 225 },
        { "no vertical delta does nothing", 450, 0.0f, 450 },
    };

    int step = 0;

    for (const auto& c : cases)
    {
        view.setViewPosition (c.from, 0);
        juce::MouseWheelDetails wheel { 0.0f, c.deltaY, false, false, false };
        box->mouseWheelMove (wheelEvent (*box, ++step), wheel);
        EXPECT_EQ (view.getViewPositionX(), c.to) << c.name;
    }

    juce::Component outside;
    juce::MouseWheelDetails wheel { 0.0f, -1.0f, false, false, false };
    view.setViewPosition (0, 0);
    box->mouseWheelMove (wheelEvent (outside, ++step), wheel);
    EXPECT_EQ (view.getViewPositionX(), 0) << "an event that began outside the box";
}

TEST_F (MultiColumnListTest, HoverNamesTheOverallItemUnderTheMouse)
{
    layOut (10);
    auto* column = box->getColumn (1);
    // The y position is 2 × 22 + 5 = 49, which is row 2 of the column. Column 1 starts at item 4,
    // so the overall item is 6.
    box->mouseMove (display_test::mouseEvent (*column, { 20.0f, 2 * 22 + 5.0f }, {}, {}));
    EXPECT_EQ (box->hoveredItem, 6);

    juce::Component outside;
    box->mouseMove (display_test::mouseEvent (outside, { 1.0f, 1.0f }, {}, {}));
    EXPECT_EQ (box->hoveredItem, -1);
}

TEST_F (MultiColumnListTest, AClickInOneColumnClearsAnothersSelection)
{
    layOut (10);
    box->selectItem (2, true, true);
    auto* second = dynamic_cast<LimitedListModel*> (box->getColumn (1)->getModel());
    // Calls the column's own model directly with its row 1. The wrapped model must be told the
    // overall number, 4 + 1 = 5.
    second->listBoxItemClicked (1, display_test::mouseEvent (*box->getColumn (1), {}, {}, {}));

    EXPECT_EQ (box->getColumn (0)->getSelectedRow(), -1);
    EXPECT_EQ (model->clicked, juce::Array<int> { 5 });
}

TEST_F (MultiColumnListTest, SelectingScrollsTheColumnIntoViewUnlessTold)
{
    layOut (100, 450, 88);
    // The second argument being true suppresses the scrolling, so the view stays at 0 here and
    // moves in the next call.
    box->selectItem (60, true, true);
    EXPECT_EQ (box->getViewport().getViewPositionX(), 0);
    box->selectItem (60, false, true);
    // The integer division comes first and gives the column. With 3 rows, for example, item 60 is
    // in column 20, at x 4500.
    EXPECT_EQ (box->getViewport().getViewPositionX(), 60 / box->getRowsPerColumn() * 225);
    EXPECT_EQ (box->selectedItem, 60);

    box->selectItem (-1, false, false);
    EXPECT_EQ (box->selectedItem, -1);
    // A number that is too high is not limited to the last item; nothing becomes selected.
    box->selectItem (5000, false, true);
    EXPECT_EQ (box->selectedItem, -1) << "beyond the last column";
}

TEST_F (MultiColumnListTest, AResizeKeepingRowsAndCountRebuildsNothing)
{
    layOut (10, 1000, 88);
    auto* first = box->getColumn (0);
    // 95 / 22 is still 4 rows, so the same column object must remain and only take the new height.
    box->setSize (900, 95);
    EXPECT_EQ (box->getColumn (0), first);
    EXPECT_EQ (first->getHeight(), 95);

    // 200 / 22 gives 9 rows, so the columns are built anew and item 9 stands alone in the second
    // one.
    box->setSize (900, 200);
    EXPECT_NE (box->getRowsPerColumn(), 4);
    EXPECT_EQ (columnRanges (*box), "0-8,9-9");
}
