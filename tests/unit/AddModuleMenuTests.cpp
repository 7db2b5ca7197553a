/*
 * Checks how products in the web client's catalog reach the user and survive a restart: as popup
 * menu entries, sorted query results, cart contents and saved properties. Small helpers build
 * catalog items and flatten popup menus into plain lines, so a test can compare paths, ids and
 * enabled flags. The tests share one fixture, which points the shared objects at the rack and
 * reaches the client through its singleton, so deleting that singleton drops the catalog too.
 * Tests of queued requests stop the client's thread first, then read the request state directly.
 * Work the rack puts off, such as refilling the cart from saved ids, shows only once messages are
 * pumped.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "performance/MTK.h"
#include "routing/ZM_MidiMessageListener.h"
#include "settings/ZephrinPrefs.h"
#include "store/CartWindow.h"
#include "store/CatItemSortByNameAtoZ.h"
#include "store/ColorComponent.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "widgets/ZephrinKeyboard.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The defaults give an owned, installed module that is not a favourite, so a test names just the
// trait it is about. Cart tests pass owned = false.
TCatItem product (const juce::String& id, const juce::String& name, const juce::String& category, bool owned = true,
                  bool favourite = false, const juce::String& manufacturer = "Maker", bool installed = true)
{
    TCatItem item;
    item.productID = id;
    item.name = name;
    item.productType = "modules";
    item.category = category;
    item.manufacturer = manufacturer;
    item.bOwnedByUser = owned;
    item.bIsFavorite = favourite;
    // Any price above zero makes the product go through the cart; tests of free products set this
    // to 0 afterwards.
    item.priceInUSCents = 1299;

    // The file path is what marks a product as installed. Without one its menu entry is still
    // listed, but disabled, as "Scaler" shows in the first test.
    if (installed)
        item.filePath = "/modules/" + id + ".module";

    return item;
}

// One selectable entry of a flattened menu; the path holds the titles of the submenus above it.
struct MenuLine
{
    juce::String path;
    int id;
    bool enabled;
};

/** Every item of the menu and its submenus as "Submenu/Item", in order. */
void flatten (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuLine>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // A submenu gives no line of its own, just those of its items, so an empty submenu would
        // vanish from the result. Tests that care about this compare submenuTitles as well.
        if (item.subMenu != nullptr)
            flatten (*item.subMenu, prefix + item.text + "/", out);
        else
            out.push_back ({ prefix + item.text, item.itemID, item.isEnabled });
    }
}

// Looks at the top level alone and keeps menu order, so it also reveals a submenu that has no
// items.
juce::StringArray submenuTitles (const juce::PopupMenu& menu)
{
    juce::StringArray titles;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            titles.add (it.getItem().text);

    return titles;
}

// Counts the messages it receives, which is enough to prove that a played note arrived.
struct ListenerCount : public ZM_MidiMessageListener
{
    void OnMidiMessage (juce::MidiMessage&) override  { ++messages; }
    int messages = 0;
};
}

/** The add-module menu, the catalog query under it, the cart and the rack's application properties. */
class StoreSide : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // The base SetUp has to run first, because the rack whose address is stored here must
        // already exist.
        objects.cabinetMgr = rack.get();

        // The order matters: submenus are expected in the order their categories were added.
        // "Empty" never gets a product, and "Cv Processors" is spelled differently from its
        // expected title "CV Processors".
        for (auto category : { "Source", "Processor", "Effect", "Controller", "Utility", "Cv Processors", "Oddities", "Empty" })
            catalog().AddCategory (category);
    }

    void TearDown() override
    {
        // Cleared before the base class tears down, so the shared objects never hold a pointer to
        // a destroyed rack.
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
    }

    // Both accessors ask for the singleton on each call. A test that deletes the instance
    // therefore gets the new one next time, but must not keep a reference from before the
    // deletion.
    static Catalog& catalog()  { return *ZephrinWeb::getInstance()->catalog; }
    static ZephrinWeb& web()   { return *ZephrinWeb::getInstance(); }

    /** Stops the client's thread, so queued requests stay as the calls left them. */
    static void holdWorker()
    {
        web().signalThreadShouldExit();
        // Waits up to five seconds for the thread to end, so that no request can be picked up
        // between a call and the check of its state.
        web().stopThread (5000);
    }

    std::unique_ptr<juce::PropertiesFile> propertiesFile()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "props";
        options.filenameSuffix = ".settings";
        options.folderName = home().getFullPathName();
        // The path is given outright, so each call opens the same file. A second object sees what
        // the first has saved to disk, not what it merely holds in memory.
        return std::make_unique<juce::PropertiesFile> (home().getChildFile ("rack.settings"), options);
    }
};

TEST_F (StoreSide, MenuListsOwnedModulesByCategoryWithFavouritesFirst)
{
    catalog().InsertItem (product ("12", "zeta Osc", "Source"));
    // The category is written in lower case, yet the product must land under "Sources" beside
    // "zeta Osc". Being a favourite, it is listed a second time under "Favorites".
    catalog().InsertItem (product ("11", "Alpha Osc", "source", true, true));
    catalog().InsertItem (product ("13", "Delay", "Effect"));
    catalog().InsertItem (product ("14", "Odd Thing", "Oddities"));
    catalog().InsertItem (product ("15", "Scaler", "Cv Processors", true, false, "Maker", false));
    catalog().InsertItem (product ("20", "Not Mine", "Processor", false));

    // Owned and installed, but local, so it must stay out of the menu. The preset below shares its
    // category and is left out for its product type; together they prove that "Utility" gets no
    // submenu.
    auto local = product ("21", "My Cabinet", "Utility");
    local.localProduct = true;
    catalog().InsertItem (local);

    auto preset = product ("22", "A Preset Pack", "Utility");
    preset.productType = "presets";
    catalog().InsertItem (preset);

    // Menu ids are the base plus the number in the product id: "12" with base 1000 gives 1012.
    // "x9" does not start with a digit and counts as 0, so this entry gets the bare base, 1000.
    auto lettered = product ("x9", "Lettered", "Effect");
    catalog().InsertItem (lettered);

    const auto menu = CabinetMgr::CreateModulePopupMenu (1000);
    EXPECT_EQ (submenuTitles (menu), juce::StringArray ({ "Favorites", "Sources", "Effects", "CV Processors", "Oddities" }))
        << "a category without owned modules has no submenu; one without a plural keeps its own name";

    std::vector<MenuLine> lines;
    flatten (menu, {}, lines);

    const std::vector<MenuLine> expected {
        { "Favorites/Alpha Osc", 1011, true },
        { "Sources/Alpha Osc", 1011, true },
        { "Sources/zeta Osc", 1012, true },
        { "Effects/Delay", 1013, true },
        { "Effects/Lettered", 1000, true },
        { "CV Processors/Scaler", 1015, false },
        { "Oddities/Odd Thing", 1014, true },
    };

    // Stops the test on a length mismatch, since the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ (lines.size(), expected.size());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (expected[i].path);
        EXPECT_EQ (lines[i].path, expected[i].path);
        EXPECT_EQ (lines[i].id, expected[i].id);
        EXPECT_EQ (lines[i].enabled, expected[i].enabled);
    }
}

TEST_F (StoreSide, ARightClickOnTheEmptyRackAreaOffersTheRackMenuAndAddsACabinet)
{
    const auto className = installModuleProduct ("zephrintest.Plain", "1001", "Oscillator");
    // The category decides the submenu, and so the path "Add Module.../Sources/Oscillator"
    // expected below.
    catalog().items.getReference (indexOfClass (className)).category = "Source";
    auto* cabinet = addCabinet();
    // The first interface of a process reads the products from the catalog file.
    ASSERT_TRUE (catalog().WriteCatalog());
    ZephrinInterface ui (&objects, "test", nullptr, {});
    // Removes any undo step left by the setup above. The "dismissed" choice below expects an empty
    // undo description, which an earlier step would spoil.
    rack->undoManager.clearUndoHistory();

    ScriptedMenu presenter;
    ScopedMenuPresenter scoped (presenter);

    // Calls the interface's mouseUp directly, with the given component as both event component and
    // originator. This imitates a click the interface merely hears from another component, so the
    // cases can tell its own area from its children.
    const auto release = [&] (juce::Component& on, bool right)
    {
        const juce::Point<float> p (5.0f, 5.0f);
        const auto mods = right ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) : juce::ModifierKeys();
        ui.mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                      &on, &on, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false });
    };

    struct Case { const char* name; juce::Component* on; bool right; bool offered; };

    for (const auto& c : { Case { "a left click on the interface's own area", &ui, false, false },
                           Case { "a right click on a cabinet", cabinet, true, false },
                           Case { "a right click on the interface's own area", &ui, true, true },
                           Case { "a right click heard from the holder", rack->cabinetHolder.get(), true, false },
                           Case { "a right click heard from the rack", rack.get(), true, false } })
    {
        SCOPED_TRACE (c.name);
        const int before = presenter.menusShown;
        // Zero stands for a menu closed without a choice, so this loop inspects the menus without
        // adding anything to the rack.
        presenter.choice = 0;
        release (*c.on, c.right);

        // Must hold before the contents are read, because presenter.shown is only meaningful here
        // if this click opened a menu.
        ASSERT_EQ (presenter.menusShown, before + (c.offered ? 1 : 0));

        if (! c.offered)
            continue;

        std::vector<MenuLine> lines;
        flatten (presenter.shown, {}, lines);
        ASSERT_EQ (lines.size(), 2u);
        EXPECT_EQ (lines[0].path, "Add Module.../Sources/Oscillator");
        EXPECT_EQ (lines[1].path, "Add Empty Cabinet");
        EXPECT_EQ (lines[1].id, Cabinet::addEmptyCabinetItem);
    }

    struct Choice { const char* name; int id; int addedCabinets; int addedModules; const char* undoStep; };

    // "dismissed" has to come first, while the undo history is still empty. The module's id is the
    // menu base 1000 plus product id 1001, which is 2001; choosing it on the empty area adds a
    // cabinet along with the module.
    for (const auto& c : { Choice { "dismissed", 0, 0, 0, "" },
                           Choice { "an empty cabinet", Cabinet::addEmptyCabinetItem, 1, 0, "Add Empty Cabinet" },
                           Choice { "a module", 1000 + 1001, 1, 1, "Add Oscillator" } })
    {
        SCOPED_TRACE (c.name);
        // The cases build on one another in the same rack, so the checks compare with counts taken
        // just before the click instead of fixed totals.
        const int cabinets = rack->cabinetList.size();
        const int modules = rack->NumModules (true);
        presenter.choice = c.id;
        release (ui, true);
        finishSlides();

        EXPECT_EQ (rack->cabinetList.size(), cabinets + c.addedCabinets);
        EXPECT_EQ (rack->NumModules (true), modules + c.addedModules);

        EXPECT_EQ (rack->undoManager.getUndoDescription(), c.undoStep);
    }
}

TEST_F (StoreSide, TheInterfaceEnablesTheCabinetMenusOfTheRackItShows)
{
    EXPECT_FALSE (rack->bCabinetMenusEnabled);

    {
        // The inner block ends the interface's life while the rack lives on, so the flag can be
        // checked after its destructor has run.
        ZephrinInterface ui (&objects, "test", nullptr, {});
        EXPECT_TRUE (rack->bCabinetMenusEnabled);
    }

    EXPECT_FALSE (rack->bCabinetMenusEnabled) << "a rack without its interface shows no cabinet menus";
}

TEST_F (StoreSide, NamesSharedWithinOneListCarryTheirMaker)
{
    // Products 31 and 32 differ in name only by case and share a category, so both get their maker
    // there. Under "Favorites" just 31 appears, and under "Effects" just 33, so those names stay
    // plain although "Filter" exists elsewhere.
    catalog().InsertItem (product ("31", "Filter", "Processor", true, true, "North"));
    catalog().InsertItem (product ("32", "FILTER", "Processor", true, false, "South"));
    catalog().InsertItem (product ("33", "Filter", "Effect", true, false, "East"));

    std::vector<MenuLine> lines;
    flatten (CabinetMgr::CreateModulePopupMenu (0), {}, lines);

    juce::StringArray paths;

    for (const auto& line : lines)
        paths.add (line.path);

    EXPECT_EQ (paths, juce::StringArray ({ "Favorites/Filter", "Processors/Filter (North)", "Processors/FILTER (South)", "Effects/Filter" }));
}

TEST_F (StoreSide, NoFavouritesNoFavouritesMenu)
{
    catalog().InsertItem (product ("41", "Env", "Controller"));
    EXPECT_EQ (submenuTitles (CabinetMgr::CreateModulePopupMenu (1000)), juce::StringArray ({ "Controllers" }));

    // Drops product 41 together with the categories added in SetUp, so the next call has nothing
    // to list.
    ZephrinWeb::deleteInstance();
    EXPECT_EQ (CabinetMgr::CreateModulePopupMenu (1000).getNumItems(), 0) << "an empty catalog gives an empty menu";
}

TEST_F (StoreSide, SortedQueryFiltersByEachConditionAndOrdersByName)
{
    catalog().InsertItem (product ("1", "b", "Source", true, true));
    catalog().InsertItem (product ("2", "A", "Effect", false));
    catalog().InsertItem (product ("3", "c", "SOURCE", true));
    auto local = product ("4", "a local", "Source");
    local.localProduct = true;
    catalog().InsertItem (local);
    auto preset = product ("5", "presets", "Source");
    preset.productType = "presets";
    catalog().InsertItem (preset);

    // A null set function means that no filter at all is passed, which is a different path from
    // passing a filter with its conditions off.
    struct Case { const char* name; std::function<void (TCatItemFilter&)> set; const char* search; juce::StringArray ids; };

    // Names compare without regard to case: "A", "a local", "b", "c", "presets" give ids 2, 4, 1,
    // 3, 5. A use flag switches a condition on and the want flag holds the value sought, so
    // "NotOwned" sets useOwned alone and finds just product 2. The search "  loc  A " splits at
    // spaces into two terms, and only "a local" contains both.
    const std::vector<Case> cases {
        { "NoFilterAllByName", nullptr, "", { "2", "4", "1", "3", "5" } },
        { "Owned", [] (auto& f) { f.useOwned = f.wantOwned = true; }, "", { "4", "1", "3", "5" } },
        { "NotOwned", [] (auto& f) { f.useOwned = true; }, "", { "2" } },
        { "NotLocal", [] (auto& f) { f.useLocal = true; }, "", { "2", "1", "3", "5" } },
        { "Favourite", [] (auto& f) { f.useFavorite = f.wantFavorite = true; }, "", { "1" } },
        { "ProductType", [] (auto& f) { f.wantProductType = "presets"; }, "", { "5" } },
        { "CategoryIgnoringCase", [] (auto& f) { f.useCategory = true; f.wantCategory = "source"; }, "", { "4", "1", "3", "5" } },
        { "SearchAllTermsInOneText", nullptr, "  loc  A ", { "4" } },
        { "SearchOfSpacesMatchesAll", nullptr, "   ", { "2", "4", "1", "3", "5" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TCatItemFilter filter;
        juce::Array<TCatItem> out;
        // The query must replace the caller's array, not append to it; if it appended, id 99 would
        // show up in the result.
        out.add (product ("99", "stale", "x"));

        if (c.set)
            c.set (filter);

        const int count = catalog().GetItemsSorted (out, catSortNameAtoZ, c.set ? &filter : nullptr, c.search);
        juce::StringArray ids;

        for (const auto& item : out)
            ids.add (item.productID);

        EXPECT_EQ (ids, c.ids);
        EXPECT_EQ (count, c.ids.size());
    }
}

TEST_F (StoreSide, SortedQueryKeepsTheOrderOfSortedInsertionAmongEqualNames)
{
    // Many names equal but for case, in a scrambled id order: equal names must come out in the
    // order a sorted insertion of the whole items gives.
    juce::Random random (7);
    const juce::StringArray names { "Osc", "osc", "OSC", "Filter", "filter", "Amp", "Zed", "amp" };

    // The first part has exactly four digits, 1000 to 9999, and the loop index follows it. No two
    // ids can then be equal, and comparing ids is enough to compare the order of the items.
    for (int i = 0; i < 300; ++i)
        catalog().InsertItem (product (juce::String (1000 + random.nextInt (9000)) + juce::String (i),
                                       names[random.nextInt (names.size())], "Source", random.nextBool()));

    for (const bool filtered : { false, true })
    {
        SCOPED_TRACE (filtered ? "owned only" : "all");
        TCatItemFilter filter;
        // With filtered false the filter is still passed, but its ownership condition is off, so
        // it must let everything through.
        filter.useOwned = filter.wantOwned = filtered;

        juce::Array<TCatItem> expected;
        CatItemSortByNameAtoZ byName;

        for (const auto& item : catalog().items)
            if (! filtered || item.bOwnedByUser)
                expected.addSorted (byName, item);

        juce::Array<TCatItem> out;
        // The sizes must agree before the loop below reads both arrays with one index.
        ASSERT_EQ (catalog().GetItemsSorted (out, catSortNameAtoZ, &filter, {}), expected.size());

        juce::StringArray got, want;

        for (int i = 0; i < out.size(); ++i)
        {
            got.add (out.getReference (i).productID);
            want.add (expected.getReference (i).productID);
        }

        EXPECT_EQ (got, want);
    }
}

//==============================================================================
TEST_F (StoreSide, PricedProductsGoToTheCartAndTheServerOnlyWithAToken)
{
    auto priced = product ("51", "Osc", "Source", false);
    auto* cart = rack->cartWindow.get();
    ASSERT_NE (cart, nullptr);
    // Has to come before the first request. A running thread could take up the queued add and
    // change the state that is checked below.
    holdWorker();

    rack->AddToCart (priced, true);
    EXPECT_EQ (cart->cartListModel->items.size(), 1);
    EXPECT_NE (cart->GetDialog(), nullptr) << "a hidden cart shows itself";
    EXPECT_EQ (web().cartRequest.state, 0) << "nobody logged in: nothing is queued";

    web().zephWebVars.accessToken = "token";
    // The second argument decides whether the server is told. The first add is queued and the
    // first removal waits behind it, while the two calls with false change just the local list:
    // the product returns and leaves again with no new request.
    rack->AddToCart (priced, true);
    rack->RemoveFromCart (priced, true);
    rack->AddToCart (priced, false);
    rack->RemoveFromCart (priced, false);

    EXPECT_EQ (web().cartRequest.state, 1) << "the add is queued";
    EXPECT_EQ (web().cartRequest.requestType, ZephrinWeb::cartAddIDs);
    EXPECT_TRUE (web().cartRequest.url.toString (false).endsWith ("/api/cart/51"));
    EXPECT_EQ (web().cartRequest.pendingRemoves, juce::StringArray ("51")) << "the removal waits for the add's reply";
    EXPECT_TRUE (web().cartRequest.pendingAdds.isEmpty());
    EXPECT_TRUE (cart->cartListModel->items.isEmpty());
    EXPECT_EQ (web().buyRequest.state, 0);
}

TEST_F (StoreSide, FreeProductsGoToTheLibraryNeverToTheCart)
{
    auto free = product ("61", "Free Osc", "Source", false);
    free.priceInUSCents = 0;
    holdWorker();

    // Without a token the order still goes out, so its refusal brings the log-in window.
    rack->AddToCart (free, true);
    rack->AddToCart (free, false);

    EXPECT_TRUE (rack->cartWindow->cartListModel->items.isEmpty());
    EXPECT_EQ (rack->cartWindow->GetDialog(), nullptr);
    EXPECT_EQ (web().cartRequest.state, 0);
    EXPECT_EQ (web().buyRequest.state, 1);
    EXPECT_EQ (web().buyRequest.productsToBuy, juce::StringArray ("61")) << "each id once";

    auto priced = product ("62", "Osc", "Source", false);
    // Goes past the rack and calls the client directly, to show that the client checks the price
    // itself: the list still holds just "61".
    web().AddFreeItemToLibrary (priced);
    EXPECT_EQ (web().buyRequest.productsToBuy, juce::StringArray ("61")) << "the client orders only free products this way";
}

TEST_F (StoreSide, OwnedProductsLeaveTheCartAndAnEmptiedCartCloses)
{
    // The field inCart fills the cart, ownedNow marks catalog products as owned, and kept and
    // closed describe the cart after the cleanup.
    struct Case { const char* name; juce::StringArray inCart; juce::StringArray ownedNow; juce::StringArray kept; bool closed; };

    // Product 79 is never put in the catalog, so "GoneFromCatalog" shows that an unlisted product
    // leaves the cart even though nothing marks it as owned. "Empty" shows that an open cart
    // closes even when there was nothing to remove.
    const std::vector<Case> cases {
        { "AllOwned", { "71", "72" }, { "71", "72" }, {}, true },
        { "SomeOwned", { "71", "72" }, { "71" }, { "72" }, false },
        { "GoneFromCatalog", { "71", "79" }, {}, { "71" }, false },
        { "Empty", {}, {}, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new client for each case clears the requests queued by the last one. Its thread, token
        // and catalog start afresh too, so they are set up again below.
        ZephrinWeb::deleteInstance();
        holdWorker();
        web().zephWebVars.accessToken = "token";
        // The cart belongs to the rack, not to the client, so it outlives the deletion above and
        // has to be emptied by hand.
        rack->cartWindow->cartListModel->items.clear();

        for (const auto& id : { "71", "72", "79" })
        {
            auto item = product (id, juce::String ("P") + id, "Source", false);

            if (juce::String (id) != "79")
                catalog().InsertItem (item);

            if (c.inCart.contains (id))
                rack->cartWindow->AddItem (item, false);
        }

        for (auto& item : catalog().items)
            item.bOwnedByUser = c.ownedNow.contains (item.productID);

        // The window must be open beforehand, otherwise the check for a closed cart would pass
        // without anything having closed it.
        rack->cartWindow->ShowCart();
        ASSERT_NE (rack->cartWindow->GetDialog(), nullptr);

        rack->RemoveOwnedProductsFromCart();

        juce::StringArray kept;

        for (const auto& item : rack->cartWindow->cartListModel->items)
            kept.add (item.productID);

        EXPECT_EQ (kept, c.kept);
        EXPECT_EQ (rack->cartWindow->GetDialog() == nullptr, c.closed);

        // Each removal is told to the store: the first goes out, the others wait for its reply.
        juce::StringArray told (web().cartRequest.pendingRemoves);

        // The id of the request that goes out is found in its address, not in pendingRemoves, so
        // it is cut out and added to the list. In "AllOwned" one id is in the address and the
        // other is pending: two told, which equals two in the cart minus none kept.
        if (web().cartRequest.state == 1)
        {
            EXPECT_EQ (web().cartRequest.requestType, ZephrinWeb::cartRemoveIDs);
            told.insert (0, web().cartRequest.url.toString (false).fromLastOccurrenceOf ("/api/cart/", false, false)
                                                                   .upToFirstOccurrenceOf ("/", false, false));
        }

        EXPECT_EQ (told.size(), c.inCart.size() - c.kept.size());
        EXPECT_TRUE (web().cartRequest.pendingAdds.isEmpty());
    }
}

//==============================================================================
TEST_F (StoreSide, RackPropertiesComeBackAfterARestart)
{
    catalog().InsertItem (product ("81", "Osc", "Source", false));
    catalog().InsertItem (product ("82", "Env", "Controller", false));
    // Added in the reverse of catalog order, so that the saved "82,81" can only come from the
    // order of the cart. The second call passes true, which opens the dialog that the next line
    // moves.
    rack->cartWindow->AddItem (catalog().items.getReference (1), false);
    rack->cartWindow->AddItem (catalog().items.getReference (0), true);
    rack->cartWindow->GetDialog()->setBounds (37, 41, CartWindow::kWidth, CartWindow::kHeight + 29);
    rack->moduleNoteStyle = "Masking Tape";
    // Passing false makes the keyboard window without showing it, which is enough for its key
    // offset to be changed and saved.
    rack->ShowMTK (false, nullptr);
    rack->mtk->ChangeByStep (1);

    auto file = propertiesFile();
    rack->SaveAppProps (file.get());
    EXPECT_EQ (file->getValue ("ShoppingCart"), "82,81") << "cart order";
    EXPECT_EQ (file->getValue ("ShowingCart"), "1");
    EXPECT_EQ (file->getValue ("CartRect"), "37 41 340 254");
    EXPECT_EQ (file->getValue ("ModuleNoteStyle"), "Masking Tape");
    EXPECT_EQ (file->getValue ("MTK_KeyOffset"), "1");
    EXPECT_FALSE (file->containsKey ("MTK_Sustain")) << "sustain is never kept";
    // SaveAppProps only fills the object in memory. The values must reach the disk here, because
    // the new rack reads them through a separate object.
    ASSERT_TRUE (file->saveIfNeeded());

    // A new rack reads them back from the file.
    objects.cabinetMgr = nullptr;
    rack.reset();
    rack = std::make_unique<CabinetMgr> (&objects, false);
    auto reread = propertiesFile();
    rack->LoadAppProps (reread.get());

    // The note style, cart bounds and key offset are there as soon as LoadAppProps returns. The
    // cart's products are not: they stay pending until messages have run.
    EXPECT_EQ (rack->moduleNoteStyle, "Masking Tape");
    EXPECT_EQ (rack->cartWindow->dialogBounds, juce::Rectangle<int> (37, 41, 340, 254));
    EXPECT_TRUE (rack->showingCart);
    EXPECT_TRUE (rack->cartRestorePending);
    ASSERT_NE (rack->mtk, nullptr) << "made by the properties' reading";
    EXPECT_EQ (rack->mtk->GetKeyOffset(), 1);

    pumpMessages (10);
    EXPECT_FALSE (rack->cartRestorePending);
    EXPECT_EQ (rack->pendingCartIDs, "");
    ASSERT_EQ (rack->cartWindow->cartListModel->items.size(), 2);
    EXPECT_EQ (rack->cartWindow->cartListModel->items[0].productID, "82");
    EXPECT_EQ (rack->cartWindow->cartListModel->items[1].productID, "81");
    ASSERT_NE (rack->cartWindow->GetDialog(), nullptr) << "it was showing";
    EXPECT_EQ (rack->cartWindow->GetDialog()->getPosition(), juce::Point<int> (37, 41));
}

TEST_F (StoreSide, TheInterfaceReadsTheRackPropertiesWhenBuiltAndWritesThemToTheSettingsFileWhenItGoes)
{
    catalog().InsertItem (product ("81", "Osc", "Source", false));
    // The first interface of a process reads the products from the catalog file.
    ASSERT_TRUE (catalog().WriteCatalog());
    // Keeps the preferences alive past the end of the first interface, so the release further down
    // is the one that lets the last instance go.
    ZephrinPrefs::addInstanceReference();
    // A session whose Java side started: only such a session keeps its window's state.
    const auto engineStarted = ZephrinInterface::javaEngineStarted;
    ZephrinInterface::javaEngineStarted = [] { return true; };

    {
        ZephrinInterface first (&objects, "test", nullptr, {});
        EXPECT_EQ (rack->moduleNoteStyle, "") << "nothing stored yet";
        // Added without showing the cart, hence the "0" expected for "ShowingCart". These changes
        // come after the interface has read its properties, so they can reach the file only when
        // it is destroyed.
        rack->cartWindow->AddItem (catalog().items.getReference (0), false);
        rack->cartWindow->dialogBounds = { 37, 41, CartWindow::kWidth, CartWindow::kHeight };
        rack->moduleNoteStyle = "Masking Tape";
    }

    // The last instance going writes the settings file; the next reads it from disk.
    ZephrinPrefs::releaseInstanceReference();
    ZephrinPrefs::addInstanceReference();
    // Owned by the preferences instance, so it must not be used after the release at the end of
    // the test.
    auto* stored = ZephrinPrefs::get()->appProperties->getUserSettings();
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getValue ("ShoppingCart"), "81");
    EXPECT_EQ (stored->getValue ("ShowingCart"), "0");
    EXPECT_EQ (stored->getValue ("CartRect"), juce::Rectangle<int> (37, 41, CartWindow::kWidth, CartWindow::kHeight).toString());
    EXPECT_EQ (stored->getValue ("ModuleNoteStyle"), "Masking Tape");

    objects.cabinetMgr = nullptr;
    // A new rack starts without the old one's state, so whatever the second interface shows must
    // have come from the settings file.
    rack.reset();
    rack = std::make_unique<CabinetMgr> (&objects, false);
    // The interface finds its rack through the shared objects, so the pointer must be set before
    // the second one is built.
    objects.cabinetMgr = rack.get();

    {
        ZephrinInterface second (&objects, "test", nullptr, {});
        EXPECT_EQ (rack->moduleNoteStyle, "Masking Tape");
        EXPECT_EQ (rack->cartWindow->dialogBounds, juce::Rectangle<int> (37, 41, CartWindow::kWidth, CartWindow::kHeight));
        EXPECT_FALSE (rack->showingCart);
        EXPECT_NE (rack->mtk, nullptr) << "the keyboard window reads its own keys";

        pumpMessages (10);
        ASSERT_EQ (rack->cartWindow->cartListModel->items.size(), 1);
        EXPECT_EQ (rack->cartWindow->cartListModel->items[0].productID, "81");
    }

    ZephrinInterface::javaEngineStarted = engineStarted;
    ZephrinPrefs::releaseInstanceReference();
}

TEST_F (StoreSide, MissingPropertiesGiveTheDefaults)
{
    // Values other than the defaults, so the checks can tell a reset (the note style) from a value
    // left alone (the cart bounds).
    rack->moduleNoteStyle = "Old";
    rack->cartWindow->dialogBounds = { 1, 2, 3, 4 };
    auto file = propertiesFile();
    rack->LoadAppProps (file.get());

    EXPECT_EQ (rack->moduleNoteStyle, "");
    EXPECT_EQ (rack->cartWindow->dialogBounds, juce::Rectangle<int> (1, 2, 3, 4)) << "no \"CartRect\", bounds unchanged";
    EXPECT_FALSE (rack->showingCart);
    EXPECT_FALSE (rack->cartRestorePending) << "an empty cart needs no restore";

    // Saving must also work once the cart window is gone: the keys that depend on it are skipped
    // and the rest are still written.
    rack->cartWindow.reset();
    rack->SaveAppProps (file.get());
    EXPECT_FALSE (file->containsKey ("ShoppingCart")) << "without a cart window the cart keys are not written";
    EXPECT_TRUE (file->containsKey ("ModuleNoteStyle"));
}

TEST_F (StoreSide, CartRestoreTakesPricedListedProductsAndShowsTheCartWhenItWasShowing)
{
    catalog().InsertItem (product ("91", "Osc", "Source", false));
    auto free = product ("92", "Free", "Source", false);
    free.priceInUSCents = 0;
    catalog().InsertItem (free);

    auto file = propertiesFile();
    // Four entries, of which one survives: 91 is priced and listed, the second is empty, 92 is
    // free and 99 is not in the catalog.
    file->setValue ("ShoppingCart", "91,,92,99");
    file->setValue ("ShowingCart", true);
    rack->LoadAppProps (file.get());
    EXPECT_TRUE (rack->cartWindow->cartListModel->items.isEmpty()) << "restored later, on the message thread";

    pumpMessages (10);
    ASSERT_EQ (rack->cartWindow->cartListModel->items.size(), 1);
    EXPECT_EQ (rack->cartWindow->cartListModel->items[0].productID, "91");
    EXPECT_NE (rack->cartWindow->GetDialog(), nullptr);
}

TEST_F (StoreSide, ImageResetAndCartRestorePendingTogetherBothRun)
{
    catalog().InsertItem (product ("93", "Osc", "Source", false));
    auto file = propertiesFile();
    file->setValue ("ShoppingCart", "93");

    // A reset asked for off the message thread, and a cart restore, wait for the same update.
    std::thread other ([this] { rack->ResetAllCachedImagesForAllControls(); });
    // Waiting for the thread guarantees that the request has been made before the flag is read. No
    // messages run until pumpMessages, so the reset is still pending when LoadAppProps adds the
    // cart restore.
    other.join();
    ASSERT_TRUE (rack->imageResetPending);
    rack->LoadAppProps (file.get());

    pumpMessages (10);
    EXPECT_FALSE (rack->imageResetPending);
    EXPECT_FALSE (rack->cartRestorePending);
    ASSERT_EQ (rack->cartWindow->cartListModel->items.size(), 1);

    // The next save keeps the cart.
    auto saved = propertiesFile();
    rack->SaveAppProps (saved.get());
    EXPECT_EQ (saved->getValue ("ShoppingCart"), "93");
}

//==============================================================================
TEST_F (StoreSide, KeyboardWindowShowsWithItsReceiverAndHidesWithout)
{
    ListenerCount listener;
    rack->setSize (800, 600);

    rack->ShowMTK (true, &listener);
    ASSERT_NE (rack->mtk, nullptr);
    EXPECT_TRUE (rack->mtk->IsShowing());
    EXPECT_EQ (rack->mtk->keyboard->midiMessageListener, &listener);

    rack->mtk->keyboard->handleNoteOn (&rack->mtk->keyboard->keyboardState, 1, 60, 0.5f);
    EXPECT_EQ (listener.messages, 1) << "notes played on it reach the receiver";

    // Kept to compare addresses: hiding must leave the same window object in place and merely
    // detach its receiver.
    auto* made = rack->mtk.get();
    rack->ShowMTK (false, &listener);
    EXPECT_EQ (rack->mtk.get(), made) << "made once";
    EXPECT_FALSE (rack->mtk->IsShowing());
    EXPECT_EQ (rack->mtk->keyboard->midiMessageListener, nullptr);

    rack->ShowMTK (true, &listener);
    const auto where = juce::Rectangle<int> (15, 25, MTK::kWidth, MTK::kHeight + 29);
    ASSERT_TRUE (rack->mtk->IsShowing());
    // Switched on so that the last check means something; without it, sustain would be off whether
    // or not the restore cleared it.
    rack->mtk->SetSustain (true);
    auto file = propertiesFile();
    rack->SaveAppProps (file.get());

    // The keys skipped here are the rack's own; whatever remains must carry the keyboard window's
    // prefix.
    for (const auto& key : file->getAllProperties().getAllKeys())
        if (key != "ModuleNoteStyle" && ! key.startsWith ("Shop") && ! key.startsWith ("Showing") && key != "CartRect")
            EXPECT_TRUE (key.startsWith ("MTK_")) << key;

    // Replaces the saved rectangle in memory. The same object is read back on the next line, so
    // nothing needs to go to disk.
    file->setValue ("MTK_Rect", where.toString());
    rack->LoadAppProps (file.get());
    EXPECT_EQ (rack->mtk->dialogRect, where);
    EXPECT_FALSE (rack->mtk->GetSustain()) << "a restore starts without sustain";
}
