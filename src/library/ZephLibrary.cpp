/*
 * Runs one library tab: it keeps the sort, view and filter, listens to the catalog, the search
 * header and, in the Store tab, the cart, and rebuilds its panels when these change. Messages
 * enter through actionListenerCallback, which rebuilds, schedules a rebuild or changes the text of
 * the empty list. Deferred sorts and rebuilds delayed by a RebuildHold come together in
 * handleAsyncUpdate, after the code that caused them has returned. Counters and flags such as
 * rebuildHolds and bRebuildWaiting link these steps, and the settings must be loaded before the
 * first UpdatePanels.
 */
#include "library/ZephLibrary.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/SoftwareUpdater.h"
#include "interface/ZephrinInterface.h"
#include "library/BigLibView.h"
#include "library/LibraryTable.h"
#include "library/LibraryTableView.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/TagEditor.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/CartWindow.h"
#include "widgets/ZephrinToggle.h"
#include "store/ZephrinWeb.h"

#include <cmath>

// The clock is a shared static function object, so replacing it changes the time for all tabs at
// once.
std::function<juce::int64()> ZephLibrary::currentTimeMillis = [] { return juce::Time::currentTimeMillis(); };

ZephLibrary::ZephLibrary (ZephrinObjects* context, TZephLibType type)
    : objects (context),
      searchHeader (context),
      libType (type)
{
    viewport = std::make_unique<juce::Viewport>();
    addAndMakeVisible (*viewport);
    addAndMakeVisible (searchHeader);
    // The false leaves ownership here: the concertina is a member, and the viewport must not
    // delete it.
    viewport->setViewedComponent (&concertina, false);
    concertina.setBounds (concertina.getX(), concertina.getY(), 100, 1000);

    GetCatalog().addActionListener (this);
    searchHeader.addActionListener (this);
    // The true also delivers the mouse events of all nested child components to this tab.
    addMouseListener (this, true);

    if (auto* cart = objects != nullptr && objects->cabinetMgr != nullptr ? objects->cabinetMgr->cartWindow.get() : nullptr;
        cart != nullptr && libType == ZEPH_LIB_STORE)
    {
        cart->addActionListener (this);
        // The cart is remembered so that the destructor can unregister from the same one, if it
        // still exists.
        cartSource = cart;
    }
    searchHeader.owner = this;

    // Maps a category name to its plural; the last entry is plural already and changes only its
    // capitals.
    categoryNames.set ("Source", "Sources");
    categoryNames.set ("Processor", "Processors");
    categoryNames.set ("Effect", "Effects");
    categoryNames.set ("Controller", "Controllers");
    categoryNames.set ("Utility", "Utilities");
    categoryNames.set ("Cv Processors", "CV Processors");

    noItemsLabel = std::make_unique<juce::Label> ("noItems", "No Items Available.");
    noItemsLabel->setFont (juce::Font (18.0f));
    noItemsLabel->setJustificationType (juce::Justification::centredLeft);

    if (auto tree = settingsTree(); tree.isValid())
    {
        // The fields are set directly, not through the setters, so that loading neither saves nor
        // rebuilds. A property missing from the tree gives sort type 0 and filter type 1.
        sortType = (TCatSortType) (int) tree.getProperty ("sortType", 0);
        filterType = (TZephFilterTypes) (int) tree.getProperty ("filterType", 1);
    }

    // The first build needs the sort, the filter and the label prepared above.
    UpdatePanels();
    ShowLoading();
}

ZephLibrary::~ZephLibrary()
{
    removeMouseListener (this);
    removeAllPanels();

    // The client and its catalog may already be gone at shutdown, so both are tested here instead
    // of going through GetCatalog.
    if (auto* web = ZephrinWeb::mInstance; web != nullptr && web->catalog != nullptr)
        web->catalog->removeActionListener (this);

    searchHeader.removeActionListener (this);

    // The pointer reads null when the cart was destroyed first, and there is then nothing to
    // unregister from.
    if (auto* cart = dynamic_cast<CartWindow*> (cartSource.getComponent()))
        cart->removeActionListener (this);

    noItemsLabel.reset();
    viewport.reset();
    // Neither a timer tick nor a queued update may reach the tab once it is gone.
    stopTimer();
    cancelPendingUpdate();
}

Catalog& ZephLibrary::GetCatalog()
{
    return *ZephrinWeb::getInstance()->catalog;
}

// A ValueTree is a handle to shared data, so setting a property on the result changes the stored
// settings themselves. The tree is invalid when the settings are gone or have no entry for this
// tab type, which callers must test.
juce::ValueTree ZephLibrary::settingsTree() const
{
    juce::ValueTree tree;
    const auto index = (int) libType;

    ZephrinPrefs::callIfAlive ([&tree, index] (ZephrinPrefs& prefs)
    {
        if (index >= 0 && index < prefs.settings.libpref.size())
            tree = prefs.settings.libpref.getReference (index);
    });

    return tree;
}

void ZephLibrary::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272727));
}

void ZephLibrary::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    if (width <= 0 || height <= 0)
        return;

    // The search header gets up to 40 pixels, and a tab lower than that leaves nothing for the
    // lists.
    const auto top = juce::jmin (height, 40);
    const auto rest = height - top;

    searchHeader.setBounds (searchHeader.getX(), searchHeader.getY(), width, LibrarySearchHeader::kHeight);
    viewport->setBounds (0, top, width, rest);

    if (noItemsLabel->getParentComponent() != nullptr)
    {
        // While the label is shown it takes the place of the lists, which are not laid out. In a
        // tab 500 wide the label starts at 150 and is 200 wide.
        const auto x = juce::jmin (juce::jmax (width - 150, 0), 150);
        noItemsLabel->setBounds (x, top, juce::jmax (width - 150, 0) - x, rest);
        return;
    }

    // The lists want half the space plus 20 pixels per panel. With 600 pixels left, 5 panels want
    // 400 and the concertina fills the 600; 20 panels want 700, so it grows to that, scrolls, and
    // gives up the scroll bar's width.
    const auto wanted = rest / 2 + 20 * concertina.getNumPanels();

    if (wanted < rest)
        concertina.setBounds (concertina.getX(), concertina.getY(), width, rest);
    else
        concertina.setBounds (concertina.getX(), concertina.getY(), width - viewport->getScrollBarThickness(), wanted);
}

//==============================================================================
void ZephLibrary::SetSortType (TCatSortType sort, bool deferred)
{
    // A deferred sort is only noted. Several requests before the update runs collapse into the
    // last one, so a rebuild does not happen inside the caller's own callback.
    if (deferred)
    {
        if (sort == pendingSortType)
            return;

        pendingSortType = sort;
        bPendingSort = true;
        triggerAsyncUpdate();
        return;
    }

    // Choosing the current sort again costs no rebuild.
    if (sort == sortType)
        return;

    sortType = sort;

    if (auto tree = settingsTree(); tree.isValid())
        tree.setProperty ("sortType", (int) sort, nullptr);

    rememberSettings();
    UpdatePanels();
}

void ZephLibrary::SetViewType (TLibViewType view)
{
    if (view == viewType)
        return;

    viewType = view;
    // The toggle is set silently, because the view may have been changed by other code and the
    // button only has to match it.
    searchHeader.viewToggle->setToggleState (view == LIB_VIEW_TABLE, juce::dontSendNotification);
    searchHeader.viewToggle->setTooltip (view == LIB_VIEW_TABLE ? "List View" : "Icon View");
    rememberSettings();
    UpdatePanels();
}

void ZephLibrary::SetFilterType (TZephFilterTypes filter)
{
    if (filter == filterType)
        return;

    filterType = filter;

    if (auto tree = settingsTree(); tree.isValid())
        tree.setProperty ("filterType", (int) filter, nullptr);

    rememberSettings();
    UpdatePanels();
}

void ZephLibrary::rememberSettings() const
{
    // Kept in the settings as each changes: the next start applies what the tab showed last.
    const auto index = (int) libType;
    // The values are copied into locals because the lambda captures these and not the tab.
    const auto view = (int) viewType, filter = (int) filterType, sort = (int) sortType;

    ZephrinPrefs::callIfAlive ([index, view, filter, sort] (ZephrinPrefs& prefs)
    {
        // The settings arrays are written at indexes 0 to 2 only; a tab type outside that range is
        // not remembered here.
        if (! juce::isPositiveAndBelow (index, 3))
            return;

        prefs.settings.LibViewType[index] = view;
        prefs.settings.LibFilterType[index] = filter;
        prefs.settings.LibSortType[index] = sort;
    });
}

//==============================================================================
void ZephLibrary::actionListenerCallback (const juce::String& message)
{
    if (message == PARTIAL_CATALOG_READY)
    {
        scheduleCatalogRebuild (false);
    }
    else if (message == "onSearch")
    {
        // The flag is raised before the rebuild, so that UpdatePanels can tell a search from other
        // causes.
        searchRebuild = true;
        UpdatePanels();
    }
    else if (message == CATALOG_READY)
    {
        // Cleared before the rebuild, or an empty list would still show the old problem.
        storeProblem.clear();
        scheduleCatalogRebuild (true);

        if (libType == ZEPH_LIB_MODULES && ! bUpdateFound)
            updateCheck();

        if (objects != nullptr && objects->cabinetMgr != nullptr)
            objects->cabinetMgr->RemoveOwnedProductsFromCart();
    }
    else if (message == SHOPPING_CART_CHANGED)
    {
        if (libType == ZEPH_LIB_STORE)
            UpdatePanels();
    }
    else if (message == CATALOG_LOCAL_UPDATE)
    {
        if (libType == ZEPH_LIB_CABINETS)
            UpdatePanels();
    }
    else if (message.contains (ZM_PRODUCT_DOWNLOADED))
    {
        // The message carries a product id after the marker, hence the contains test above and an
        // update of that one item instead of a full rebuild.
        if (libType == ZEPH_LIB_MODULES)
            refreshDownloadedItem (message);
    }
    else if (message == ZW_USER_INFO_FAIL)
    {
        showSessionProblem (ZephrinWeb::getInstance()->GetSessionProblem());
    }
    else if (message == ZW_CATALOG_FAIL || message == ZW_USER_PRODUCTS_FAIL)
    {
        showSessionProblem (ZephrinWeb::getInstance()->GetSyncProblem());
    }
    else if (message == ZW_RESULT_NO_INTERNET)
    {
        // The log-in or its check found no store at the address: nothing of it will come.
        showSessionProblem (juce::translate (STORE_NOT_REACHED));
    }
    else if (message == ZW_LOGIN_WINDOW_CLOSED)
    {
        showSessionProblem (juce::translate (STORE_NOT_LOGGED_IN));
    }
    else if (message == ZW_REFRESHING_FROM_SERVER)
    {
        // The session is tried again: the last try's problem no longer holds.
        if (storeProblem.isNotEmpty())
        {
            storeProblem.clear();

            // The text is reset first because ShowLoading may leave it alone, for instance when
            // the owned products have already arrived.
            if (noItemsLabel->getParentComponent() != nullptr)
                noItemsLabel->setText ("No Items Available", juce::dontSendNotification);

            ShowLoading();
        }
    }
}

void ZephLibrary::showSessionProblem (const juce::String& problem)
{
    // Only the Store and Modules tabs report store problems; an empty problem text changes
    // nothing.
    if (problem.isEmpty() || (libType != ZEPH_LIB_STORE && libType != ZEPH_LIB_MODULES))
        return;

    // Kept until the next try: a rebuild with nothing to list says it instead of "No Items Available".
    storeProblem = problem;
    // The dots must stop, or the next tick would write "Loading" over the problem.
    stopTimer();

    if (noItemsLabel->getParentComponent() != nullptr)
        noItemsLabel->setText (noItemsText(), juce::dontSendNotification);
}

juce::String ZephLibrary::noItemsText() const
{
    if (storeProblem.isEmpty())
        return "No Items Available";

    return storeProblem + " " + juce::translate (STORE_PRESS_REFRESH);
}

ZephLibrary::ScrollPlaces ZephLibrary::keepScrollPlaces() const
{
    // The search text is kept with the positions, so that restoreScrollPlaces can tell whether
    // they still apply.
    ScrollPlaces places;
    places.search = searchHeader.searchText;

    // The iterator's getValue() is a copy of the record with all its items: looked up instead.
    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
        if (const auto* record = findPanel (it.getKey()))
            if (auto* list = listOf (*record); list != nullptr && list->getViewport() != nullptr)
                places.tops[it.getKey()] = list->getViewport()->getViewPositionY();

    return places;
}

void ZephLibrary::restoreScrollPlaces (const ScrollPlaces& places, const juce::Array<std::pair<TCatItem, juce::String>>& kept)
{
    // Another search lists other rows, so the old positions would mean nothing.
    if (places.search != searchHeader.searchText)
        return;

    // The selection was shown while the new lists had no height yet, which scrolled them past
    // the row: the place comes back first, then a kept row is brought into sight only if it left it.
    for (const auto& [name, top] : places.tops)
        if (const auto* record = findPanel (name))
            if (auto* list = listOf (*record); list != nullptr && list->getViewport() != nullptr)
                list->getViewport()->setViewPosition (list->getViewport()->getViewPositionX(), top);

    for (const auto& [item, name] : kept)
    {
        const auto* record = findPanel (name);
        auto* list = record != nullptr ? listOf (*record) : nullptr;

        if (list == nullptr)
            continue;

        // The row is looked up by product id because a rebuild may have moved it; an item no
        // longer listed gives a negative row and is skipped.
        if (const auto row = rowOfProduct (*record, item.productID); row >= 0)
            list->scrollToEnsureRowIsOnscreen (row);
    }
}

void ZephLibrary::ShowLoading()
{
    bool ownedReceived = false;

    {
        auto& catalog = GetCatalog();
        // The lock is held just long enough to read the flag, not while the label and timer are
        // set.
        const juce::ScopedLock sl (catalog.lock);
        ownedReceived = catalog.bOwnedReceived;
    }

    // A tab made after the owned products arrived has nothing left to wait for.
    if ((libType == ZEPH_LIB_STORE || libType == ZEPH_LIB_MODULES) && ! ownedReceived && ! isTimerRunning())
    {
        noItemsLabel->setText ("Loading", juce::dontSendNotification);
        startTimer (loadingDotsPeriodMs);
    }
}

void ZephLibrary::updateCheck()
{
    TCatItemFilter owned;
    owned.useOwned = true;
    owned.wantOwned = true;

    juce::Array<TCatItem> items;
    GetCatalog().GetItems (items, &owned);

    bool needsNewer = false;

    for (const auto& item : items)
    {
        // A product needs a newer program when its compatible build is below its revision: 90
        // against 100 counts, 100 against 100 does not. One such module or preset is enough to end
        // the search.
        if ((item.productType == "modules" || item.productType == "presets") && item.compatibleBuild < item.revisionNumber)
        {
            needsNewer = true;
            break;
        }
    }

    if (! needsNewer)
        return;

    JavaEngine::Log ("User has modules which cannot be downloaded due to ZM not being the latest.");
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;

    // The question is asked only when an update can be offered; otherwise the log alone records
    // the need.
    if (ui != nullptr && ui->softwareUpdater != nullptr && ui->softwareUpdater->HasUpdate())
        ui->DoMsgBox ("updateSoftwareNeeded", "Update Required",
                      "One or more modules could not download because you do not have the latest version of Zephrin Zaviviv!  "
                      "Would you like to download and install the latest version of Zephrin Zaviviv?",
                      SafeMsgDialog::QuestionIcon, true, {});
    else
        JavaEngine::Log ("Skipping update dialog b/c new version of ZM is not available yet.");

    // Set whether or not the question was shown, so later catalog messages skip the check. When no
    // product needed a newer version, the early return above leaves it unset and the next one
    // checks again.
    bUpdateFound = true;
}

void ZephLibrary::refreshDownloadedItem (const juce::String& message)
{
    const auto productID = message.replace (ZM_PRODUCT_DOWNLOADED, {}).trim();
    TCatItem item;

    // A negative index means that the catalog does not know the product, and there is nothing to
    // refresh.
    if (productID.isEmpty() || GetCatalog().GetItemByID (productID, item) < 0)
        return;

    // The items a search took out are copies of the old item.
    searchSteps.valid = false;

    for (juce::HashMap<juce::String, TPanelView>::Iterator it (panels); it.next();)
    {
        // The record is fetched by reference because the iterator's value is a copy, and an update
        // to that would be lost.
        auto& record = panels.getReference (it.getKey());
        TCatItem listed;

        // Panels that do not list the product are left alone, without a refresh.
        if (Catalog::GetItemByID (record.items, productID, listed) < 0)
            continue;

        Catalog::UpdateItemInList (record.items, item);

        if (record.tileList != nullptr)
            record.tileList->updateContent();

        if (record.table != nullptr)
            record.table->updateContent();
    }

    // Runs after the panels hold the downloaded item, and even when no panel listed it.
    if (objects != nullptr && objects->cabinetMgr != nullptr)
        objects->cabinetMgr->SwapAnyMissingModules();
}

void ZephLibrary::handleAsyncUpdate()
{
    // A rebuild still held back is skipped here; the last RebuildHold to end triggers this update
    // again.
    if (bRebuildWaiting && rebuildHolds == 0)
    {
        UpdatePanels();
        // The jmax keeps 0 out of the stored time: a counter of 0 is saved as 1.
        lastCatalogBuildMs = juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter());
    }

    // This follows the rebuild because that may have deleted the panel or taken it out of the
    // concertina; both cases are tested before it is opened.
    if (auto* panel = pendingPanel.getComponent(); panel != nullptr && concertina.getIndexOfChildComponent (panel->getParentComponent()) >= 0)
        concertina.setPanelSize (panel, concertina.getHeight(), false);

    pendingPanel = nullptr;

    if (bPendingSort)
    {
        // The request is copied and cleared before it is applied, so one made during the rebuild
        // is not wiped out, and the same sort can be asked for again later.
        const auto sort = pendingSortType;
        bPendingSort = false;
        pendingSortType = catSortNumTypes;
        SetSortType (sort, false);
    }
}

void ZephLibrary::timerCallback()
{
    // The dots follow the clock in a five second cycle, so the tick rate does not change their
    // pace: 2500 ms into it the phase is 0.5 and four dots show. The count runs from 0 to 7.
    const auto phase = std::fmod ((double) juce::Time::getMillisecondCounter() / 5000.0, 1.0);
    const auto dots = (int) (8.0 * phase);
    noItemsLabel->setText ("Loading" + juce::String::repeatedString (".", dots), juce::dontSendNotification);

    // A tab out of sight only looks once a second whether it shows again: an idle window need not
    // wake ten times a second for dots nobody sees.
    if (const auto period = isShowing() ? loadingDotsPeriodMs : hiddenLoadingDotsPeriodMs; getTimerInterval() != period)
        startTimer (period);
}

// The rebuild looks at this component's own visible flag, while the dots need isShowing, which
// also asks whether all its parents are visible.
void ZephLibrary::visibilityChanged()
{
    // Brought to the front: the catalog that changed while it was out of sight shows at once.
    if (bRebuildWaiting && rebuildHolds == 0 && isVisible())
        UpdatePanels();

    // Shown again: the dots move at once, not at the hidden tab's next look.
    if (isTimerRunning() && isShowing() && getTimerInterval() != loadingDotsPeriodMs)
        timerCallback();
}

//==============================================================================
ZephLibrary::RebuildHold::RebuildHold (ZephLibrary& owner)
    : tab (&owner)
{
    // Holds are counted, so nested ones work: rebuilds stay off until the outermost ends.
    ++owner.rebuildHolds;
}

ZephLibrary::RebuildHold::~RebuildHold()
{
    // The tab may be deleted while a hold lasts, and then there is no counter to lower.
    if (tab == nullptr)
        return;

    // With two holds, the first to end lowers the count to 1 and does nothing more; the second
    // reaches 0 and posts the waiting rebuild. Posting it lets the code under the hold return
    // before its components are deleted.
    if (--tab->rebuildHolds == 0 && tab->bRebuildWaiting)
        tab->triggerAsyncUpdate();
}
