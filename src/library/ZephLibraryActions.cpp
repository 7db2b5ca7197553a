/*
 * Turns gestures on a library tab's rows into actions: adding to the rack, cart changes,
 * favourites, menus and drags. A gesture arrives as a panel name and row, is resolved to a copy of
 * the item through the panel records, and is then routed by library type, product type and
 * ownership. Commands on a selection share one walk over the selected rows of the panel lists.
 * Item changes go to the catalog first and then into the panels' own copies, with a rebuild asked
 * for separately. Clicks, double clicks and context menus hold rebuilds back while they run, so
 * panel names and rows keep their meaning until the gesture ends.
 */
#include "library/ZephLibrary.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/BigLibView.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/TagEditor.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "store/CartListModel.h"
#include "store/CartWindow.h"
#include "store/Catalog.h"
#include "store/TPackageDeal.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"

//==============================================================================
const ZephLibrary::TPanelView* ZephLibrary::findPanel (const juce::String& panelName) const
{
    // A lookup that copies nothing: rows are read on every paint.
    return panels.contains (panelName) ? &const_cast<juce::HashMap<juce::String, TPanelView>&> (panels).getReference (panelName) : nullptr;
}

// Row 0 up to the item count less one is accepted: with three items, rows -1 and 3 both give null.
const TCatItem* ZephLibrary::FindItemOnList (const juce::String& panelName, int row)
{
    // findPanel tests for the name first because HashMap::getReference would insert an empty
    // record for an unknown one.
    const auto* record = findPanel (panelName);

    if (record == nullptr || ! juce::isPositiveAndBelow (row, record->items.size()))
        return nullptr;

    return &record->items.getReference (row);
}

// Copies the item, so the caller may keep or change it while the panels change; such a change
// reaches the catalog and the lists through UpdateItem.
bool ZephLibrary::GetItemOnList (juce::String panelName, int row, TCatItem& item)
{
    if (const auto* found = FindItemOnList (panelName, row))
        item = *found;
    else
        item = TCatItem();

    return true;
}

// An unknown panel counts as 0 rows, as an empty one does.
int ZephLibrary::GetNumItemsOnList (const juce::String& panelName)
{
    const auto* record = findPanel (panelName);
    return record != nullptr ? record->items.size() : 0;
}

bool ZephLibrary::ItemFileExists (const TCatItem& item)
{
    // The absolute path test comes before the File is made, since juce::File expects a full path
    // and asserts on a relative one.
    return item.filePath.isNotEmpty() && juce::File::isAbsolutePath (item.filePath) && juce::File (item.filePath).existsAsFile();
}

// The cart hangs off the rack manager, so each link is tested on the way: objects, manager,
// window, then list model.
bool ZephLibrary::IsInCart (const TCatItem& item)
{
    auto* cart = objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->cartWindow.get() : nullptr;

    return cart != nullptr && cart->cartListModel != nullptr && cart->cartListModel->InCart (item);
}

// Walks the selected rows panel by panel, in the map's order, which need not be the order on
// screen. A visit that returns false ends the whole walk, not just the current list.
void ZephLibrary::forEachSelectedRow (const std::function<bool (const juce::String&, int, int)>& visit)
{
    // Names and lists first: a visit may change the panels.
    juce::Array<std::pair<juce::String, juce::Component::SafePointer<juce::ListBox>>> lists;

    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
        if (auto* list = listOf (panels.getReference (it.getKey())))
            lists.add ({ it.getKey(), list });

    for (const auto& [name, list] : lists)
    {
        // The SafePointer turns null if an earlier visit deleted this list.
        if (list == nullptr)
            continue;

        // A copy of the selection, so a visit that selects or deselects rows does not disturb the
        // loop. For selected rows 2, 3 and 7 the visits get (2, 0), (3, 1) and (7, 2) as row and
        // index.
        const auto rows = list->getSelectedRows();

        for (int j = 0; j < rows.size(); ++j)
            if (! visit (name, rows[j], j))
                return;
    }
}

// Returns copies gathered in the order of forEachSelectedRow, so they outlive a later rebuild of
// the panels.
juce::Array<TCatItem> ZephLibrary::GetSelectedItems()
{
    juce::Array<TCatItem> selected;

    forEachSelectedRow ([this, &selected] (const juce::String& panelName, int row, int)
    {
        TCatItem item;
        GetItemOnList (panelName, row, item);
        selected.add (item);
        return true;
    });

    return selected;
}

//==============================================================================
void ZephLibrary::showUpdateMessage()
{
    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        ui->DoMsgBox ("updateNeeded", "Update Required", "This module requires a newer version of Zephrin!",
                      SafeMsgDialog::InfoIcon, false, {});
}

// Tries the cases in order: a local product is judged by its file, an owned module outside the
// Store goes to the rack, and the rest opens the action window. False tells OnItemDoubleClicked to
// leave the item's "new" mark alone.
bool ZephLibrary::DoAction (TCatItem& item)
{
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;

    if (item.localProduct)
    {
        if (ItemFileExists (item))
        {
            AddItem (item, true, true);
            return true;
        }

        JavaEngine::Log ("ZephLibrary::DoAction -> Cannot find local product '" + item.name + "'.");
        return false;
    }

    if (item.productType == "modules" && item.bOwnedByUser && libType != ZEPH_LIB_STORE)
    {
        // Both numbers must be 0 to ask for an update; one of them being set is enough to go on.
        if (item.revisionNumber == 0 && item.compatibleBuild == 0)
        {
            showUpdateMessage();
            return false;
        }

        if (! ItemFileExists (item))
        {
            GetCatalog().BumpProduct (item.productID);

            if (ui != nullptr)
                ui->DoMsgBox ("downloadingFile", "Module Not Downloaded",
                              "This module has not downloaded yet. Look for a status bar at the bottom of the Zephrin Zaviviv window, "
                              "or push the 'Refresh' button if Zephrin Zaviviv is not currently downloading modules.",
                              SafeMsgDialog::InfoIcon, false, {});
            return false;
        }

        return AddItem (item, true, true);
    }

    if (ui != nullptr)
        ui->ShowActionWindow (item, nullptr, false);

    return true;
}

// False comes back in one case, a module that needs a newer program version, and it stops a walk
// over several selected rows. Other items that cannot be added, such as a module without a file
// path, return true so that the walk goes on to the next row.
bool ZephLibrary::AddItem (TCatItem& item, bool newTransaction, bool rebuildIfNew)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (item.productType != "modules")
    {
        if (item.productType == "cabinets" && rack != nullptr)
            rack->AddCabinetFromCatalog (item);

        return true;
    }

    // Tested here as well as in DoAction, because double clicks and the module menu call this
    // method directly.
    if (item.revisionNumber == 0 && item.compatibleBuild == 0)
    {
        showUpdateMessage();
        return false;
    }

    JavaEngine::Log ("ZephLibrary::AddItem :" + item.name + " ID:" + item.productID + " Build=" + juce::String (item.revisionNumber) + "\r\n");

    if (rack == nullptr || item.filePath.isEmpty())
    {
        GetCatalog().BumpProduct (item.productID);
        return true;
    }

    // Opened before the cabinet is chosen, so that a cabinet made for the module is undone with it.
    if (newTransaction)
        rack->undoManager.beginNewTransaction (juce::translate ("Add") + " " + item.name);

    auto* cabinet = rack->GetAvailableCabinet();

    if (cabinet == nullptr)
    {
        GetCatalog().BumpProduct (item.productID);
        return true;
    }

    // Remembered before the flag is cleared, as the choice to rebuild below depends on it.
    // UpdateItem then stores the cleared flag in the catalog and panels before the module is
    // added.
    const auto wasNew = item.isNewProduct;
    item.isNewProduct = false;
    UpdateItem (item, false);
    rack->AddModule (item, cabinet->zephrinID, true, false);

    // Runs last because a rebuild may move a product that is no longer new to other panels. While
    // a RebuildHold lives, this call just marks the rebuild as waiting.
    if (wasNew && rebuildIfNew)
        UpdatePanels();

    return true;
}

// Writes the item to the catalog, then to the panel records. Callers that change several rows pass
// false for rebuild and ask for one rebuild at the end.
void ZephLibrary::UpdateItem (TCatItem& item, bool rebuild)
{
    GetCatalog().UpdateItem (item, false);

    // The items a search took out are copies of the old item.
    searchSteps.valid = false;

    // The panels hold copies of the items, so the catalog's change alone would not reach the rows
    // on show.
    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
        Catalog::UpdateItemInList (panels.getReference (it.getKey()).items, item);

    if (rebuild)
        UpdatePanels();
}

// Keeps the selection within one table by clearing the tables of the other panels; OnItemClicked
// does the same for tiles.
void ZephLibrary::OnSelectedTableItem (juce::TableListBox* table)
{
    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
        if (auto* other = panels.getReference (it.getKey()).table.getComponent(); other != nullptr && other != table)
            other->deselectAllRows();
}

//==============================================================================
int ZephLibrary::showMenu (const juce::PopupMenu& menu, juce::Point<int> point)
{
    // The point is in the tab's coordinates while the menu options want screen coordinates; the
    // target area has no size, so the menu opens at the point itself.
    const auto screen = localPointToGlobal (point);
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 0, 0 });

    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        options = options.withParentComponent (ui);

    return MenuPresenter::get().showMenu (menu, options);
}

void ZephLibrary::ShowStoreContextMenu (TCatItem& clicked, juce::Point<int> point)
{
    // The menu's loop may deliver catalog messages: the panels wait, the item is a copy.
    const RebuildHold hold (*this);
    auto item = clicked;
    // Read once before the menu opens, so the chosen action matches the text the user saw.
    const auto inCart = IsInCart (item);
    juce::PopupMenu menu;

    if (! item.bOwnedByUser)
    {
        // The three texts share id 1, as each leads to the same cart call. An unowned preset at 0
        // cents fails the second test and gets "Add To Cart" greyed out.
        if (inCart)
            menu.addItem (1, juce::translate ("Remove From Cart"));
        else if (item.priceInUSCents == 0 && item.productType != "presets")
            menu.addItem (1, juce::translate ("Add To Library"));
        else
            menu.addItem (1, juce::translate ("Add To Cart"), item.productType != "presets");
    }

    menu.addItem (2, juce::translate ("Info..."));
    const auto result = showMenu (menu, point);

    // Applies to the selected rows, with the direction taken from the clicked item: if that one
    // was in the cart, the call removes.
    if (result == 1)
        OnAddSelectedItemsToCart (! inCart);
    else if (result == 2)
        if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
            ui->ShowActionWindow (item, nullptr, false);
}

void ZephLibrary::ShowModuleContextMenu (TCatItem& clicked, juce::Point<int> point)
{
    // Needed for the actions after the menu too: they read rows by number, and a rebuild in
    // between could put other items there.
    const RebuildHold hold (*this);
    auto item = clicked;
    const auto inCart = IsInCart (item);
    // Taken before the menu opens; it decides the wording of the first entry and is what the tag
    // editor receives.
    const auto selected = GetSelectedItems();
    juce::PopupMenu menu;

    if (item.bOwnedByUser && item.productType == "modules")
        menu.addItem (1, juce::translate (selected.size() >= 2 ? "Add All Selected To Cabinet" : "Add To Cabinet"));

    if (item.bOwnedByUser)
        menu.addItem (2, juce::translate ("Favorite"), true, item.bIsFavorite);

    if (! item.bOwnedByUser && ! item.not_sold_individually)
        menu.addItem (3, juce::translate (inCart ? "Remove From Cart" : "Add To Cart"));

    menu.addItem (4, juce::translate ("Info..."));
    menu.addItem (5, juce::translate ("Tag Editor..."), ! item.bIsUnderDevelopment);

    switch (showMenu (menu, point))
    {
        case 1:
            // The index j restarts at 0 in each list, so a list's first row asks for a new undo
            // transaction and the rows after it join the open one. Returning AddItem's result ends
            // the walk at a module that needs an update.
            forEachSelectedRow ([this] (const juce::String& panelName, int row, int j)
            {
                TCatItem rowItem;
                GetItemOnList (panelName, row, rowItem);
                return AddItem (rowItem, j == 0, true);
            });
            break;

        case 2:
            // The clicked item's new state is given to the whole selection: unmarking a favourite
            // also unmarks selected rows in either state.
            item.bIsFavorite = ! item.bIsFavorite;
            OnFavoriteClickedOnSelected (item.bIsFavorite);
            break;

        case 3:
            OnAddSelectedItemsToCart (! inCart);
            break;

        case 4:
            if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
                ui->ShowActionWindow (item, nullptr, false);
            break;

        case 5:
        {
            if (tagEditor == nullptr)
                tagEditor = std::make_unique<TagEditor> (objects);

            // Without a selection the editor works on the clicked item alone.
            auto items = selected.isEmpty() ? juce::Array<TCatItem> { item } : selected;
            auto* parent = objects != nullptr && objects->cabinetMgr != nullptr ? (juce::Component*) objects->cabinetMgr : this;
            tagEditor->Show (parent, items);
            break;
        }

        default:
            break;
    }
}

// Adds or removes the selected products together with the products they require. Owned rows and
// rows not sold individually are passed over, and the walk goes on.
void ZephLibrary::OnAddSelectedItemsToCart (bool add)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;

    if (rack == nullptr)
        return;

    forEachSelectedRow ([this, rack, add] (const juce::String& panelName, int row, int)
    {
        TCatItem item;
        GetItemOnList (panelName, row, item);

        if (item.bOwnedByUser || item.not_sold_individually)
            return true;

        auto& catalog = GetCatalog();
        juce::Array<TCatItem> required;
        catalog.GetProductsRequiredFor (item.productID, required, false);

        const auto apply = [rack, add] (TCatItem& product)
        {
            if (add)
                rack->AddToCart (product, true);
            else
                rack->RemoveFromCart (product, true);
        };

        apply (item);

        if (required.isEmpty())
            return true;

        TPackageDeal deal;

        // When a deal is found, its bundles and single items are applied in place of the required
        // list. Otherwise the required products go in one by one, leaving out those the user owns.
        if (catalog.FindBetterDeal (required, deal))
        {
            for (auto& bundle : deal.bundles)
                apply (bundle);

            for (auto& single : deal.items)
                apply (single);
        }
        else
        {
            for (auto& product : required)
                if (! product.bOwnedByUser)
                    apply (product);
        }

        return true;
    });
}

// Rows are updated without a rebuild, because the walk addresses items by row: with rows 2 and 5
// selected, a rebuild after row 2 could put another item at row 5. Saving and rebuilding follow
// once, after the walk.
void ZephLibrary::OnFavoriteClickedOnSelected (bool favourite)
{
    forEachSelectedRow ([this, favourite] (const juce::String& panelName, int row, int)
    {
        TCatItem copy;
        GetItemOnList (panelName, row, copy);
        copy.bIsFavorite = favourite;
        UpdateItem (copy, false);
        return true;
    });

    GetCatalog().SaveFavorites();
    UpdatePanels();
}

//==============================================================================
void ZephLibrary::clearNewMark (TCatItem& item, juce::ListBox* list)
{
    // A product without a file path keeps its mark, so a click before the file is there does not
    // use it up.
    if (! item.isNewProduct || item.filePath.isEmpty())
        return;

    item.isNewProduct = false;
    UpdateItem (item, false);

    // UpdateItem was told not to rebuild, so the list is asked to refresh its rows here.
    if (list != nullptr)
        list->updateContent();
}

// Clears the tile selections of the other panels, then either handles a plain click or opens the
// menu that fits the tab and item. The item is copied first, as the "new" mark is cleared on that
// copy and written back.
void ZephLibrary::OnItemClicked (const juce::String& panelName, int row, const juce::MouseEvent& event, juce::ListBox* list)
{
    const RebuildHold hold (*this);

    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
        if (auto* tiles = panels.getReference (it.getKey()).tileList.getComponent(); tiles != nullptr && it.getKey() != panelName)
            tiles->deselectAllRows();

    TCatItem item;
    GetItemOnList (panelName, row, item);

    if (! KeyPredicates::isContextMenuRelease (event))
    {
        clearNewMark (item, list);
        GetCatalog().BumpProduct (item.productID);
        return;
    }

    // Uses the place where the button went down, converted to the tab's coordinates that showMenu
    // expects.
    const auto point = event.getEventRelativeTo (this).getMouseDownPosition();

    // The order matters: a Store tab uses the store menu whatever the item is, and a local product
    // gets "Delete" even if it is a module. An item that is neither local nor a module opens no
    // menu here.
    if (libType == ZEPH_LIB_STORE)
    {
        ShowStoreContextMenu (item, point);
    }
    else if (item.localProduct)
    {
        juce::PopupMenu menu;
        menu.addItem (1, juce::translate ("Delete"));

        // Choosing "Delete" just opens the question box, which is handed the product ID; nothing
        // is deleted in this method.
        if (showMenu (menu, point) == 1)
            if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
                ui->DoMsgBox ("delete-item", "Are You Sure?", item.name + " will be deleted.  Are you sure?",
                              SafeMsgDialog::QuestionIcon, true, item.productID);
    }
    else if (item.productType == "modules")
    {
        ShowModuleContextMenu (item, point);
    }
}

void ZephLibrary::OnItemDoubleClicked (const juce::String& panelName, int row, juce::ListBox* list)
{
    const RebuildHold hold (*this);
    TCatItem item;
    GetItemOnList (panelName, row, item);

    // Owned modules outside the Store go straight to AddItem, which clears the "new" mark itself.
    // The rest goes through DoAction, and the mark is cleared if that succeeds.
    if (item.productType == "modules" && item.bOwnedByUser && libType != ZEPH_LIB_STORE)
    {
        AddItem (item, true, true);
        return;
    }

    if (DoAction (item))
        clearNewMark (item, list);
}

// Describes a drag by its lowest row alone: dragging rows 3 to 5 gives the product of row 3. The
// text is empty for the Store tab, for no rows, and for an item that is not owned or has no
// existing file.
juce::String ZephLibrary::DragDescriptionFor (const juce::String& panelName, const juce::SparseSet<int>& rows)
{
    if (libType == ZEPH_LIB_STORE || rows.isEmpty())
        return {};

    TCatItem item;
    GetItemOnList (panelName, rows[0], item);

    if (! item.bOwnedByUser || ! ItemFileExists (item))
        return {};

    // The prefix tells the drop target the kind of product: modules get their own, and other types
    // take the cabinet one. The product ID follows it directly.
    return (item.productType == "modules" ? LIBRARY_MODULE_DRAG_PREFIX : CABINET_DRAG_PREFIX) + item.productID;
}
