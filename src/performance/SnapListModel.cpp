/*
 * Feeds the table of snapshots and turns its clicks and delete key into commands. It keeps no copy
 * of the data: row count, names and mappings are read from the managers at each call, with the row
 * number as the snapshot index. A context click runs from cellClicked through menuFor, which
 * enables items by the current state, to chooseMenuItem. Unlearning changes the mapping manager
 * directly inside an undo transaction and then refreshes the view; the other commands are handed
 * to the view.
 */
#include "performance/SnapListModel.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapListView.h"
#include "performance/SnapshotManager.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/ZephrinComponent.h"

namespace
{
/** The rows' menu: item i + 1 reads texts[i]; the empty ones are separators. */
const char* const menuTexts[] = { "Rename...", "Move Up", "Move Down", "", "Learn", "Unlearn", "Unlearn All Variations", "", "Delete" };
}

// Both arguments are kept as references, so the manager and the view must outlive the model.
SnapListModel::SnapListModel (SnapshotManager& managerToUse, SnapListView& viewToUse)
    : manager (managerToUse),
      view (viewToUse)
{
}

int SnapListModel::getNumRows()
{
    return manager.GetNumSnapshots();
}

void SnapListModel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    g.fillAll (juce::Colour (row % 2 == 1 ? 0xff272727 : 0xff3f3f3f));

    if (selected)
    {
        g.setColour (juce::Colours::white);
        g.drawRect (1, 1, juce::jmax (width, 2) - 2, juce::jmax (height, 2) - 2, 1);
    }
}

juce::String SnapListModel::cellText (int row, int column) const
{
    // JUCE may ask for a row past the end while the table catches up with a shorter list, so such
    // a row reads as empty.
    if (row < 0 || row >= manager.GetNumSnapshots())
        return {};

    switch (column)
    {
        case 1:  return juce::String (row + 1);
        case 2:  return manager.GetSnapshotName (row);
        case 3:  return mappingText (row);
        default: return {};
    }
}

juce::String SnapListModel::mappingText (int row) const
{
    auto* mappings = manager.GetMappingManager();
    auto* control = manager.GetSnapShotComponent (row);

    if (mappings == nullptr || control == nullptr)
        return {};

    // The mapping is found by the control's zephrinID, not by the row number. The text is the
    // mapping's type, a space and its data, and stays empty for an unmapped snapshot.
    if (auto* mapping = mappings->GetMappingForSnapshot (control->zephrinID))
        return mapping->GetTypeString() + " " + mapping->GetDataDisplayString (false);

    return {};
}

bool SnapListModel::hasMapping (int row) const
{
    auto* mappings = manager.GetMappingManager();
    auto* control = manager.GetSnapShotComponent (row);
    return mappings != nullptr && control != nullptr && mappings->GetMappingForSnapshot (control->zephrinID) != nullptr;
}

bool SnapListModel::isLearnTarget (int row) const
{
    auto* mappings = manager.GetMappingManager();
    auto* control = manager.GetSnapShotComponent (row);
    // Learn mode alone is not enough, as the control being learned may belong to another row or
    // lie outside this list. The null test matters too: without it, a row with no control would
    // match an empty learnControl.
    return mappings != nullptr && control != nullptr && mappings->learnMode && mappings->learnControl.get() == control;
}

void SnapListModel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row >= getNumRows())
        return;

    g.setColour (juce::Colours::white);
    g.drawText (cellText (row, column), 5, 0, width - 5, height, juce::Justification::centredLeft, true);

    // Painted after the text as a translucent tint, so the text shows through. Each cell paints
    // its own, which together mark the whole row.
    if (isLearnTarget (row))
        g.fillAll (juce::Colours::blue.withAlpha ((juce::uint8) 0x4c));
}

//==============================================================================
juce::PopupMenu SnapListModel::menuFor (int row) const
{
    const auto count = manager.GetNumSnapshots();
    bool anyMapped = false;

    for (int i = 0; i < count && ! anyMapped; ++i)
        anyMapped = hasMapping (i);

    juce::PopupMenu menu;

    for (int i = 0; i < (int) std::size (menuTexts); ++i)
    {
        // Ids start at 1 because a dismissed menu returns 0. Separators use up an id as well: the
        // one at index 3 takes 4, so "Learn" is 5 and "Delete" is 9. Reordering the texts means
        // changing the item constants with them.
        const int id = i + 1;

        if (juce::String (menuTexts[i]).isEmpty())
        {
            menu.addSeparator();
            continue;
        }

        bool enabled = true;

        // The ends of the list cannot move outwards: with three rows, row 0 has no "Move Up" and
        // row 2 no "Move Down".
        if (id == moveUpItem)          enabled = row > 0;
        else if (id == moveDownItem)   enabled = row < count - 1;
        else if (id == unlearnItem)    enabled = hasMapping (row);
        else if (id == unlearnAllItem) enabled = anyMapped;

        menu.addItem (id, juce::translate (menuTexts[i]), enabled);
    }

    return menu;
}

// The row is used by the single unlearn alone; the view's handlers are called without it. OnLearn
// serves as a toggle here, so "Learn" calls it only while learning is off, and the unlearn items
// only while it is on, before they remove a mapping.
void SnapListModel::chooseMenuItem (int row, int item)
{
    auto* mappings = manager.GetMappingManager();
    const bool learning = mappings != nullptr && mappings->learnMode;

    switch (item)
    {
        case renameItem:   view.OnEdit(); break;
        case moveUpItem:   view.OnUp(); break;
        case moveDownItem: view.OnDown(); break;
        case deleteItem:   view.OnDelete(); break;

        case learnItem:
            if (! learning)
                view.OnLearn();

            break;

        case unlearnItem:
            if (learning)
                view.OnLearn();

            if (auto* control = manager.GetSnapShotComponent (row); control != nullptr && mappings != nullptr)
            {
                manager.BeginUndoTransaction (juce::translate ("Unlearn Variation"));
                mappings->UnlearnControl (control, true);
                view.updateContent();
                view.repaint();
            }

            break;

        case unlearnAllItem:
            if (learning)
                view.OnLearn();

            if (mappings != nullptr)
            {
                // Opened once before the loop, so that the removals share one undo step instead of
                // taking one for each snapshot.
                manager.BeginUndoTransaction (juce::translate ("Unlearn All Variations"));

                for (int i = 0; i < manager.GetNumSnapshots(); ++i)
                    mappings->UnlearnControl (manager.GetSnapShotComponent (i), true);

                view.updateContent();
                view.repaint();
            }

            break;

        default:
            break;
    }
}

void SnapListModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (! KeyPredicates::isContextMenuRelease (e))
        return;

    const auto at = e.getScreenPosition();
    // A one-pixel target at the pointer makes the menu open where the click was, not along the
    // edge of the table.
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 });
    auto* objects = manager.GetMappingManager() != nullptr ? manager.GetMappingManager()->objects : nullptr;

    if (objects != nullptr && objects->mainInterface != nullptr)
        options = options.withParentComponent (InWindowParent::find (&view));

    // The view may be destroyed while the menu is open, so it is tested before the choice is acted
    // on. A choice of 0 means the menu was dismissed.
    const juce::Component::SafePointer<SnapListView> alive (&view);
    const int choice = MenuPresenter::get().showMenu (menuFor (row), options);

    if (alive != nullptr && choice != 0)
        chooseMenuItem (row, choice);
}

void SnapListModel::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    view.OnEdit();
}

void SnapListModel::deleteKeyPressed (int)
{
    view.OnDelete();
}
