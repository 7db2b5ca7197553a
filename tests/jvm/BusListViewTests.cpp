/*
 * Tests the bus table from its data to its clicks: row order, sorting, the context menu, deletion,
 * blinking, column widths and cell painting. The fixture builds the view on the shared test rack
 * and works mostly on the model it hands out. The model's rows are a copy of the manager's buses,
 * so after a change a test must either call UpdateData or run the message loop until the change
 * message has arrived. Menus are answered by a scripted presenter, which records what was shown
 * and returns a preset choice.
 */
#include "jvm/support/BusTest.h"

#include "routing/BusListCompare.h"
#include "routing/BusListModel.h"
#include "routing/BusListView.h"
#include "support/CaseName.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"

// The bus table: its rows follow the bus manager, sort stably, and edit, delete or convert a bus.

namespace
{
class BusTable : public BusTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (BusTest::SetUp());
        view = std::make_unique<BusListView> (&objects);
        view->setSize (340, 200);
        model = view->getBusModel();
    }

    void TearDown() override
    {
        // The view was given the address of objects, so it goes before the base class tears the
        // fixture down.
        view.reset();
        BusTest::TearDown();
    }

    /** The names of the rows, in display order. */
    juce::String names() const
    {
        juce::StringArray list;

        for (const auto& row : model->rows)
            list.add (row.name);

        return list.joinIntoString (",");
    }

    // The channels run against the type order: by type the rows are Kick, pads, Keys, by channel
    // Keys, pads, Kick. A sort that does nothing therefore fails every case. UpdateData fills the
    // rows at once, without waiting for the change message.
    void addThreeBuses()
    {
        ASSERT_TRUE (addBus (BusManager::Mono, 3, "Kick"));
        ASSERT_TRUE (addBus (BusManager::MIDI, 1, "Keys"));
        ASSERT_TRUE (addBus (BusManager::Poly, 2, "pads"));
        model->UpdateData();
    }

    // Gives the first match in display order, or -1 when no row has the name.
    int rowOf (const juce::String& name) const
    {
        for (int i = 0; i < model->rows.size(); ++i)
            if (model->rows[i].name == name)
                return i;

        return -1;
    }

    // Both buttons click at (10, 30) in the view, the point that the menu test converts to screen
    // coordinates.
    juce::MouseEvent click (bool right)
    {
        return display_test::mouseEvent (*view, { 10.0f, 30.0f }, right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier,
                           { 10.0f, 30.0f });
    }

    std::unique_ptr<BusListView> view;
    // Handed out by view and not owned here, so it is not to be used after TearDown has reset the
    // view.
    BusListModel* model = nullptr;
};

// The buses are added as MIDI, Mono, Poly, Mono and come out grouped as Mono, Poly, MIDI. Inside
// Mono, Kick on channel 3 stays ahead of Bass on channel 1 because it was added first.
TEST_F (BusTable, RowsFollowTheBusManagerInTypeOrderBeforeAnySort)
{
    ASSERT_TRUE (addBus (BusManager::MIDI, 1, "Keys"));
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Kick"));
    ASSERT_TRUE (addBus (BusManager::Poly, 2, "pads"));
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "Bass"));
    EXPECT_EQ (model->getNumRows(), 0) << "nothing until the change message arrives";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return model->getNumRows() == 4; }));
    EXPECT_EQ (names(), "Kick,Bass,pads,Keys");
    EXPECT_EQ (view->getHeader().getSortColumnId(), 0) << "no column is marked";
}

// column is a header column id, where 1 is the channel, 2 the name and 3 the type; order is the
// expected result of names().
struct SortCase
{
    const char* description;
    int column;
    bool forwards;
    const char* order;
};

class BusTableSorting : public BusTable, public ::testing::WithParamInterface<SortCase>
{
};

TEST_P (BusTableSorting, SortsByTheChosenColumn)
{
    addThreeBuses();
    model->sortOrderChanged (GetParam().column, GetParam().forwards);
    EXPECT_EQ (names(), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P (Cases, BusTableSorting, ::testing::Values (
    SortCase { "ByNameAscending", 2, true, "Keys,Kick,pads" },
    SortCase { "ByNameDescending", 2, false, "pads,Kick,Keys" },
    SortCase { "ByChannelAscending", 1, true, "Keys,pads,Kick" },
    SortCase { "ByTypeDescending", 3, false, "Keys,pads,Kick" }),
    [] (const auto& info) { return CaseName::from (info.param.description); });

TEST_F (BusTable, EqualRowsKeepTheirPreviousOrder)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "A"));
    ASSERT_TRUE (addBus (BusManager::Mono, 2, "B"));
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "C"));
    multiJack (load ("GainModule"), "In")->SetBusAssignment (3, false);
    model->UpdateData();

    model->sortOrderChanged (2, false);
    EXPECT_EQ (names(), "C,B,A");
    // Column 4 compares member counts: C has 1, A and B have 0. The tie keeps the B, A order left
    // by the name sort, so only a stable sort gives B, A, C.
    model->sortOrderChanged (4, true);
    EXPECT_EQ (names(), "B,A,C");
    model->UpdateData();
    EXPECT_EQ (names(), "A,B,C") << "a rebuild starts from the manager's order";

    // Column and direction belong to BusListCompare, not to the rows, so the rebuild sorts by them
    // again.
    EXPECT_EQ (BusListCompare::sortColumn, 4);
    EXPECT_TRUE (BusListCompare::bSortIsForward);
}

TEST_F (BusTable, RightClickOffersConvertOnlyForBusesWithBothDirections)
{
    auto* gain = load ("GainModule");
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "Inputs"));
    multiJack (gain, "In")->SetBusAssignment (1, false);
    model->UpdateData();

    ScriptedMenu menu;
    ScopedMenuPresenter scoped (menu);
    model->cellClicked (0, 2, click (true));
    ASSERT_EQ (menu.menusShown, 1);
    // The menu opens at an empty rectangle in screen coordinates, so the click point is mapped
    // from the view first.
    const auto at = view->localPointToGlobal (juce::Point<int> (10, 30));
    EXPECT_EQ (menu.target, juce::Rectangle<int> (at.x, at.y, 0, 0)) << "at the mouse";

    juce::StringArray texts;
    juce::Array<bool> enabled;

    for (juce::PopupMenu::MenuItemIterator it (menu.shown); it.next();)
    {
        texts.add (it.getItem().isSeparator ? "-" : it.getItem().text);
        enabled.add (it.getItem().isEnabled);
    }

    // The separator counts as an item, which puts the convert item at index 3. With only an input
    // on the bus it is listed but disabled.
    EXPECT_EQ (texts.joinIntoString ("|"), "Edit...|Delete|-|Convert Bus To Cables");
    EXPECT_FALSE (enabled[3]);

    multiJack (gain, "Out")->SetBusAssignment (1, false);
    menu.choice = BusListModel::convertItem;
    model->cellClicked (0, 2, click (true));
    // The iterator starts before the first item, so it takes four calls of next() to reach index
    // 3.
    juce::PopupMenu::MenuItemIterator it (menu.shown);
    for (int i = 0; i < 4; ++i)
        it.next();
    EXPECT_TRUE (it.getItem().isEnabled);
    EXPECT_EQ (cables->cables.size(), 1) << "the convert item converts";

    menu.menusShown = 0;
    model->cellClicked (7, 2, click (true));
    EXPECT_EQ (menu.menusShown, 0) << "no menu off the rows";
}

TEST_F (BusTable, APlainClickBlinksTheMembers)
{
    auto* member = multiJack (load ("GainModule"), "In");
    auto* stranger = multiJack (load ("GainModule"), "In");
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "One"));
    ASSERT_TRUE (addBus (BusManager::Mono, 2, "Two"));
    member->SetBusAssignment (1, false);
    stranger->SetBusAssignment (2, false);
    model->UpdateData();

    model->cellClicked (rowOf ("One"), 1, click (false));
    float highest = 0.0f;
    // The highlight changes while messages run and ends where it began, so a look at the end alone
    // could not tell a blink from nothing. The condition keeps the peak and stops once 1 has been
    // reached and the value is back at 0.
    pumpMessagesUntil ([&]
    {
        highest = juce::jmax (highest, member->busHighlight);
        return highest == 1.0f && member->busHighlight == 0.0f;
    }, 2000);

    EXPECT_EQ (highest, 1.0f);
    EXPECT_EQ (member->busHighlight, 0.0f) << "and back";
    EXPECT_EQ (stranger->busHighlight, 0.0f);
}

TEST_F (BusTable, DeletingIsOneRemoveBusStepThatUndoRestoresWithItsMembers)
{
    auto* first = multiJack (load ("GainModule"), "In");
    auto* second = multiJack (load ("GainModule"), "Out");
    ASSERT_TRUE (addBus (BusManager::Mono, 6, "Six"));
    first->SetBusAssignment (6, false);
    second->SetBusAssignment (6, false);

    // The first pass deletes with the key, the second through the menu. The second pass depends on
    // the undo at the end of the first, which must bring back the bus and both members.
    for (bool byMenu : { false, true })
    {
        model->UpdateData();
        rack->undoManager.clearUndoHistory();
        ScriptedMenu menu;
        menu.choice = BusListModel::deleteItem;
        ScopedMenuPresenter scoped (menu);

        if (byMenu)
            model->cellClicked (0, 1, click (true));
        else
            model->deleteKeyPressed (0);

        EXPECT_EQ (busInfo (BusManager::Mono, 6).channel, -99) << byMenu;
        EXPECT_EQ (first->busChannel, 0) << byMenu;
        EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove Bus") << byMenu;

        ASSERT_TRUE (rack->undoManager.undo());
        EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
        EXPECT_EQ (busInfo (BusManager::Mono, 6).numJacks, 2) << byMenu;
        EXPECT_EQ (first->busChannel, 6) << byMenu;
        EXPECT_EQ (second->busChannel, 6) << byMenu;
    }
}

TEST_F (BusTable, ColumnFourTakesTheRestButNeverLessThanTwenty)
{
    struct Case
    {
        const char* name;
        int width;
        int nameColumnWidth;
        bool typeColumnShown;
        int columnFour;
    };

    // Columns 1 to 3 are 30, 170 and 60 wide; column 4 starts at 60 and can be no narrower than 30,
    // so the rule's 20 gives way to that.
    const Case cases[] = {
        { "wide", 600, 170, true, 600 - 30 - 170 - 60 },
        { "between the minimum and the start", 300, 170, true, 300 - 30 - 170 - 60 },
        { "a narrower name column", 300, 100, true, 300 - 30 - 100 - 60 },
        { "the type column hidden", 300, 170, false, 300 - 30 - 170 },
        { "narrower than the others", 100, 170, true, 30 },
    };

    auto& header = view->getHeader();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        header.setColumnWidth (2, c.nameColumnWidth);
        header.setColumnVisible (3, c.typeColumnShown);
        // Setting an unchanged size does not trigger a new layout, and three cases in a row are
        // 300 wide. Going through width 1 makes each case lay out its columns again.
        view->setSize (1, 200);
        view->setSize (c.width, 200);
        // At width 300 column 4 gets 300 - 260 = 40, or 100 with the type column hidden. At width
        // 100 the rest is -160, so the header's minimum of 30 decides.
        EXPECT_EQ (header.getColumnWidth (4), c.columnFour);
        EXPECT_EQ (header.getColumnWidth (1), 30);
    }
}

TEST_F (BusTable, ANarrowNameColumnStillShowsTheSwatch)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "A long bus name", 0xffff0000));
    model->UpdateData();
    juce::Image cell (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (cell);
        model->paintCell (g, 0, 2, 20, 20, false);
    }

    // The inner block has ended the Graphics by now, so the drawing is complete. Pixel 8 is the
    // middle of the swatch.
    EXPECT_EQ (cell.getPixelAt (8, 10).getARGB(), 0xffff0000u) << "the swatch sits 3 to 13 pixels in";
    juce::Image outside (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (outside);
        // Row 5 is past the single row and column 9 is not in the header. The image starts
        // transparent, so any paint would show as alpha.
        model->paintCell (g, 5, 2, 20, 20, false);
        model->paintCell (g, 0, 9, 20, 20, false);
    }
    EXPECT_EQ (outside.getPixelAt (8, 10).getAlpha(), 0) << "nothing for a missing row or column";
}
} // namespace
