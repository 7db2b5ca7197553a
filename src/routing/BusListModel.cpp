/*
 * Supplies the bus table with rows and passes the user's commands on to the bus manager. The rows
 * are copies: a change message replaces and sorts them, then refreshes the view. Commands name a
 * bus by type and channel, so the manager changes its own record and the table follows through the
 * next message. Removing or editing first opens an undo transaction.
 */
#include "routing/BusListModel.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/BusListCompare.h"
#include "routing/BusListView.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/ZephrinMultiJack.h"

BusListModel::BusListModel (ZephrinObjects* context, BusListView* owner)
    : cabinetMgr (context != nullptr ? context->cabinetMgr : nullptr),
      objects (context),
      view (owner)
{
    // Registering does not fill the table: the rows stay empty until the first change message or
    // call of UpdateData.
    if (auto* buses = busManager())
        buses->addChangeListener (this);
}

BusListModel::~BusListModel()
{
    // The manager is reached through the plain cabinetMgr pointer again, so the rack must outlive
    // this model.
    if (auto* buses = busManager())
        buses->removeChangeListener (this);
}

BusManager* BusListModel::busManager() const
{
    return cabinetMgr != nullptr ? cabinetMgr->busManager.get() : nullptr;
}

void BusListModel::sortRows()
{
    // The comparator reads static fields, so they are set again before each sort.
    BusListCompare::sortColumn = sortColumnId;
    BusListCompare::bSortIsForward = sortForwards;
    BusListCompare comparator;
    // The true asks for a stable sort: buses that compare equal, such as two of one type, keep the
    // order they had.
    rows.sort (comparator, true);
}

void BusListModel::UpdateData()
{
    rows.clear();

    if (auto* buses = busManager())
        rows = buses->GetAllUsedBuses();

    sortRows();

    if (view != nullptr)
    {
        view->updateContent();
        // The repaint is needed besides updateContent because a new name or colour leaves the
        // number of rows unchanged.
        view->repaint();
    }
}

void BusListModel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    UpdateData();
}

void BusListModel::sortOrderChanged (int columnId, bool forwards)
{
    sortColumnId = columnId;
    sortForwards = forwards;
    sortRows();

    if (view != nullptr)
        view->updateContent();
}

void BusListModel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    g.fillAll (juce::Colour (row % 2 != 0 ? 0xff272727 : 0xff3f3f3f));

    if (selected)
    {
        g.setColour (juce::Colours::white);
        // The jmax keeps the frame from a negative size: a width of 1 gives 0, not -1.
        g.drawRect (1, 1, juce::jmax (width, 2) - 2, juce::jmax (height, 2) - 2, 1);
    }
}

void BusListModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, rows.size()) || columnId < 1 || columnId > 4)
        return;

    const auto& bus = rows.getReference (row);
    juce::Rectangle<int> area (1, 0, width - 2, height);
    juce::String text;

    switch (columnId)
    {
        case 1:
            text = juce::String (bus.channel);
            break;
        case 2:
        {
            // In a cell 170 wide the area starts at x = 1; after a gap of 2 the colour strip
            // covers 3 to 13, and after a gap of 4 the name starts at 17. The jmin calls stop each
            // cut at the width that is left.
            area.removeFromLeft (juce::jmin (2, area.getWidth()));
            const auto strip = area.removeFromLeft (juce::jmin (10, area.getWidth()));
            g.setColour (bus.color);
            g.fillRoundedRectangle (juce::Rectangle<float> (9.0f, 9.0f).withCentre (strip.toFloat().getCentre()), 2.0f);
            area.removeFromLeft (juce::jmin (4, area.getWidth()));
            text = bus.name;
            break;
        }
        case 3:
            if (auto* buses = busManager())
                text = buses->busTypeName (bus.busType);
            break;
        default:
            text = juce::String (bus.numJacks);
            break;
    }

    g.setColour (juce::Colours::white);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void BusListModel::cellClicked (int row, int columnId, const juce::MouseEvent& e)
{
    juce::ignoreUnused (columnId);
    auto* buses = busManager();

    if (buses == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
        return;

    // A copy, so a rebuild of the rows during the calls below cannot change it.
    const auto bus = rows[row];

    if (KeyPredicates::isRightPress (e))
    {
        juce::PopupMenu menu;
        menu.addItem (editItem, juce::translate (BUS_MENU_EDIT));
        // Built by hand so that the item can show the name of the delete key; the key itself
        // arrives through deleteKeyPressed.
        juce::PopupMenu::Item remove (juce::translate (BUS_MENU_DELETE));
        remove.itemID = deleteItem;
        remove.shortcutKeyDescription = juce::KeyPress (juce::KeyPress::deleteKey).getTextDescription();
        menu.addItem (remove);
        menu.addSeparator();
        // The last argument enables the item, so a bus that cannot be converted shows it greyed
        // out.
        menu.addItem (convertItem, juce::translate (BUS_MENU_CONVERT), buses->CanConvertBusToCables (bus.busType, bus.channel));

        const auto screenPoint = e.getScreenPosition();
        // An empty rectangle at the mouse makes the menu open at that point.
        auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 });

        if (objects != nullptr && objects->mainInterface != nullptr)
            options = options.withParentComponent (InWindowParent::find (view));

        switch (MenuPresenter::get().showMenu (menu, options))
        {
            case editItem:      editBus (row, screenPoint); break;
            case deleteItem:    removeBus (row); break;
            case convertItem:   buses->ConvertBusToCables (bus.busType, bus.channel); break;
            default:            break;
        }

        return;
    }

    // Any other click blinks the markers of the bus's members; a weak reference is null once its
    // jack is deleted.
    for (auto& ref : buses->GetJacksOfType (bus.busType, bus.channel))
        if (auto* jack = ref.get())
            jack->BlinkBusMarker();
}

void BusListModel::cellDoubleClicked (int row, int, const juce::MouseEvent& e)
{
    editBus (row, e.getScreenPosition());
}

void BusListModel::deleteKeyPressed (int row)
{
    removeBus (row);
}

void BusListModel::returnKeyPressed (int row)
{
    // With no mouse position to use, the chooser is placed at the top right corner of the row's
    // last column, converted to screen coordinates below.
    auto point = view != nullptr ? view->getCellPosition (4, row, true).getTopRight() : juce::Point<int>();

    if (view != nullptr)
        point = view->localPointToGlobal (point);

    editBus (row, point);
}

void BusListModel::removeBus (int row)
{
    auto* buses = busManager();

    if (buses == nullptr || cabinetMgr == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto bus = rows[row];
    // One transaction holds the members' unassignments and the removal, so a single undo brings
    // back both.
    cabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_REMOVE_BUS));
    buses->RemoveBus (bus.busType, bus.channel, true, true);
}

void BusListModel::editBus (int row, juce::Point<int> screenPoint)
{
    auto* buses = busManager();

    if (buses == nullptr || cabinetMgr == nullptr || ! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto bus = rows[row];
    cabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_EDIT_BUS));
    buses->ShowChooserForBus (bus.busType, bus.channel, screenPoint);
}
