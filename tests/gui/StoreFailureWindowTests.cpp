#include "core/ZephrinConstants.h"
#include "library/BigLibItem.h"
#include "library/LibrarySearchHeader.h"
#include "presets/PresetDB.h"
#include "store/LoginWindow.h"
#include "store/WebStatusNoticeWindow.h"
#include "widgets/ZephrinButton.h"

#include "StoreInterfaceWindow.h"
#include "support/ZipOf.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <vector>

// What the store's failures look like in a real interface on a screen of the test's own, driven
// with the server's pointer and keys against the stand-in store: a refused download on its tile,
// the status strip after a failed transfer, the log-in failure box and a failed user record.

namespace
{
/** An owned module's library entry: the build, and the checksum the store gives for it. */
juce::var ownedEntry (int id, const juce::String& sha256)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("id", id);
    entry->setProperty ("compatible_build", 2);
    entry->setProperty ("sha256", sha256);
    return juce::var (entry);
}

juce::var moduleProduct (int id)
{
    auto* product = new juce::DynamicObject();
    product->setProperty ("id", id);
    product->setProperty ("name", "Source " + juce::String (id));
    product->setProperty ("type", "modules");
    product->setProperty ("category", "Source");
    product->setProperty ("package_name", "zephrintest" + juce::String (id));
    product->setProperty ("class_name", "SourceModule");
    product->setProperty ("base_price", "$1.00");
    return juce::var (product);
}

juce::var servedBuild (const juce::String& path)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("file", path);
    entry->setProperty ("filename", "build.module");
    return juce::var (entry);
}

/** The store's data without notifications, whose dialogs would cover the interface. */
juce::var quiet (juce::var data)
{
    data.getDynamicObject()->setProperty ("notifications", juce::var (new juce::DynamicObject()));
    return data;
}

/** The default data with the first user owning the modules of the ids; each served build is
    the file, listed with the checksum given (its own when empty); an id without a served build
    answers 404. */
juce::var ownedModules (const juce::File& build, const std::vector<std::pair<int, juce::String>>& owned, const std::vector<int>& served)
{
    juce::MemoryBlock bytes;
    build.loadFileAsData (bytes);
    const auto sum = juce::SHA256 (bytes).toHexString();

    auto data = StoreStandIn::defaultData();
    juce::Array<juce::var> products, library;
    auto* downloads = new juce::DynamicObject();

    for (const auto& [id, sha] : owned)
    {
        products.add (moduleProduct (id));
        library.add (ownedEntry (id, sha.isNotEmpty() ? sha : sum));
    }

    for (auto id : served)
        downloads->setProperty (juce::String (id), servedBuild (build.getFullPathName()));

    auto* libraries = new juce::DynamicObject();
    libraries->setProperty ("ana@example.com", library);
    data.getDynamicObject()->setProperty ("products", products);
    data.getDynamicObject()->setProperty ("library", juce::var (libraries));
    data.getDynamicObject()->setProperty ("downloads", juce::var (downloads));
    return quiet (data);
}

const juce::String wrongSum = juce::String::repeatedString ("0", 64);

class StoreFailureWindow : public StoreInterfaceWindow
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (StoreInterfaceWindow::SetUp());

        if (! IsSkipped())
            ASSERT_NO_FATAL_FAILURE (serve (quiet (StoreStandIn::defaultData())));
    }

    void TearDown() override
    {
        pointer.key ("Return", false);
        StoreInterfaceWindow::TearDown();
    }

    /** Restarts the stand-in with the data and points the client at it. */
    void serve (const juce::var& data)
    {
        store = std::make_unique<StoreStandIn> (home().getChildFile ("failure-store"), data);
        ASSERT_TRUE (store->isRunning());
        pointClientAt (store->baseURL());
    }

    /** The first user's session started over the interface, as a start with a stored log-in does. */
    void startSession()
    {
        web().SetZephWebVars (anaSession());
        web().Start (ui.get(), true, true, true);
    }

    /** Closes the interface and the client and opens them again, as the program's next start
        does; the session it kept starts, or the first user's when it kept none. */
    void startAgain()
    {
        closeInterface();
        restartClient();
        catalogMessages.received.clear();
        openInterface();

        // The interface starts the session it kept; without one it is handed the log-in.
        if (web().GetZephWebVars().accessToken.isEmpty())
            startSession();
    }

    bool catalogHeard (const juce::String& message)
    {
        return catalogMessages.received.contains (message);
    }

    /** The showing tile of the product under root, or null. */
    static BigLibItem* tileOf (juce::Component& root, const juce::String& productID)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* tile = dynamic_cast<BigLibItem*> (child); tile != nullptr && tile->isShowing() && tile->item.productID == productID)
                return tile;

            if (auto* inner = tileOf (*child, productID))
                return inner;
        }

        return nullptr;
    }

    int downloadsOf (const juce::String& id)
    {
        return store->requestsTo ("/api/products/" + id + "/builds/2/download").size();
    }

    /** The tile offers a retry, which it does only for a failed download. */
    static bool tellsFailure (BigLibItem& tile)
    {
        return tile.actionButton.getButtonText() == "Retry";
    }

    /** Whether the tile's failure line is painted: red text where the tags would be. */
    static bool paintsFailureLine (BigLibItem& tile)
    {
        const auto image = tile.createComponentSnapshot (tile.getLocalBounds());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 42; y < juce::jmin (55, image.getHeight()); ++y)
            for (int x = 60; x < juce::jmin (200, image.getWidth()); ++x)
                if (const auto c = pixels.getPixelColour (x, y); c.getRed() > 180 && c.getGreen() < 140 && c.getBlue() < 140)
                    return true;

        return false;
    }
};
}

//==============================================================================
TEST_F (StoreFailureWindow, AChecksumRefusedDownloadShowsOnItsTileIsNotFetchedAtTheNextStartAndRetriesOnAClick)
{
    const auto build = juce::File (servedFile ("build.module", juce::MemoryBlock ("not the store's build", 21)));
    ASSERT_NO_FATAL_FAILURE (serve (ownedModules (build, { { 501, wrongSum } }, { 501 })));
    openInterface();
    startSession();

    ASSERT_TRUE (waitFor ([&] { return downloadsOf ("501") == 1 && ! web().HasDownloadsPending(); }));

    auto& modules = showTab (ZEPH_LIB_MODULES);
    BigLibItem* tile = nullptr;
    ASSERT_TRUE (waitFor ([&] { tile = tileOf (modules, "501"); return tile != nullptr && tellsFailure (*tile); }))
        << "the tile of the refused module never told its failure";
    EXPECT_TRUE (tile->actionButton.getTooltip().contains ("checksum")) << tile->actionButton.getTooltip();
    EXPECT_EQ (tile->progressBar, nullptr) << "no bar says it is still downloading";
    EXPECT_TRUE (tile->actionButton.isEnabled());
    EXPECT_TRUE (paintsFailureLine (*tile));

    // The next start syncs again and leaves the same build alone.
    startAgain();

    ASSERT_TRUE (waitFor ([&] { return catalogHeard (INITIATED_USER_DOWNLOADS); })) << catalogMessages.received.joinIntoString (",");
    ASSERT_TRUE (waitFor ([&] { return ! web().HasDownloadsPending(); }));
    EXPECT_EQ (downloadsOf ("501"), 1) << "the refused build was fetched again at the next start";

    auto& again = showTab (ZEPH_LIB_MODULES);
    ASSERT_TRUE (waitFor ([&] { tile = tileOf (again, "501"); return tile != nullptr && tellsFailure (*tile); }))
        << "after a new start the tile no longer tells the failure";

    // The user asks again: the build is fetched, refused again and told again.
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (tile->actionButton)));
    ASSERT_TRUE (waitFor ([&] { return downloadsOf ("501") == 2 && ! web().HasDownloadsPending(); }))
        << downloadsOf ("501") << " downloads";
    ASSERT_TRUE (waitFor ([&] { tile = tileOf (again, "501"); return tile != nullptr && tellsFailure (*tile); }));
    EXPECT_TRUE (paintsFailureLine (*tile));
}

TEST_F (StoreFailureWindow, TheStatusStripEndsAfterAFailedAndAReadTransferInOnePass)
{
    // Two slots take 501 and 502 in one pass and hear "still preparing" together, so the session's
    // other requests are over when both connect again in one pass; then 501 sends no product file
    // and 502 is read whole, in the same pass.
    const auto build = juce::File (servedFile ("build.module", juce::MemoryBlock ("a small build", 13)));
    auto data = ownedModules (build, { { 501, juce::String() }, { 502, juce::String() } }, { 501, 502 });

    for (auto id : { "501", "502" })
        data["downloads"][id].getDynamicObject()->setProperty ("preparing", 1);

    data["downloads"]["501"].getDynamicObject()->setProperty ("type", "text/html");
    ASSERT_NO_FATAL_FAILURE (serve (data));
    web().preparingRetryMs = 3000;
    openInterface();
    startSession();

    ASSERT_TRUE (waitFor ([&] { return catalogHeard (ZM_PRODUCT_DOWNLOADED + "502") && downloadsOf ("501") == 2; }))
        << catalogMessages.received.joinIntoString (",");
    ASSERT_TRUE (waitFor ([&] { return ! web().HasDownloadsPending(); }));
    EXPECT_EQ (downloadsOf ("502"), 2);

    auto& strip = *ui->webStatusWindow;
    EXPECT_TRUE (waitFor ([&] { return strip.getParentComponent() == nullptr; }))
        << "the strip stayed on \"" << strip.GetDisplayText() << "\" after the work ended";
}

TEST_F (StoreFailureWindow, TheStatusStripEndsWhenATransferFailsBeforeAnotherIsReadInOnePass)
{
    // The pool takes 501 and 502 together and both hear "still preparing", so the session's other
    // requests are over before they connect again in one pass; meanwhile the store loses 501's
    // build. The next pass serves the slots in order: 501's 404 first, then 502 read whole.
    const auto build = juce::File (servedFile ("build.module", juce::MemoryBlock ("a small build", 13)));
    auto data = ownedModules (build, { { 501, juce::String() }, { 502, juce::String() } }, { 501, 502 });

    for (auto id : { "501", "502" })
        data["downloads"][id].getDynamicObject()->setProperty ("preparing", 1);

    ASSERT_NO_FATAL_FAILURE (serve (data));
    web().preparingRetryMs = 3000;
    openInterface();
    startSession();

    ASSERT_TRUE (waitFor ([&] { return downloadsOf ("501") == 1 && downloadsOf ("502") == 1; }));
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/501/builds/2/download", { { "status", 404 }, { "body", "{}" } })));

    ASSERT_TRUE (waitFor ([&] { return catalogHeard (ZM_PRODUCT_DOWNLOADED + "502") && downloadsOf ("501") == 2; }))
        << catalogMessages.received.joinIntoString (",");
    ASSERT_TRUE (waitFor ([&] { return ! web().HasDownloadsPending(); }));
    ASSERT_EQ (downloadsOf ("502"), 2);

    // Both answers came in one pass, the refusal first.
    const auto requests = store->requests();
    juce::StringArray order;

    for (const auto& request : requests)
        if (const auto path = request["path"].toString(); path.contains ("/download"))
            order.add (path.fromFirstOccurrenceOf ("/api/products/", false, false).upToFirstOccurrenceOf ("/", false, false));

    EXPECT_EQ (order.joinIntoString (","), "501,502,501,502");

    auto& strip = *ui->webStatusWindow;
    EXPECT_TRUE (waitFor ([&] { return strip.getParentComponent() == nullptr; }))
        << "the strip stayed on \"" << strip.GetDisplayText() << "\" after the work ended";
}

TEST_F (StoreFailureWindow, ReturnOnTheLoginFailedBoxClosesItAndSendsNothing)
{
    openInterface();
    // No stored log-in: the session asks for the log-in window over the interface.
    web().Start (ui.get(), true, true, true);
    LoginWindow* login = nullptr;
    ASSERT_TRUE (waitFor ([&] { login = web().GetLoginWindow(); return login != nullptr && login->IsShown() && login->isShowing(); }));

    login->emailEditor.setText ("ana@example.com", true);
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (login->passwordEditor)));
    ASSERT_TRUE (waitFor ([&] { return login->passwordEditor.hasKeyboardFocus (true); }));
    type ("wrongpass");
    ASSERT_TRUE (waitFor ([&] { return login->passwordEditor.getText() == "wrongpass" && login->loginButton.isEnabled(); }));

    pointer.tap ("Return");
    ASSERT_TRUE (waitFor ([&] { return login->msgDialog.isOpen(); })) << "the failed log-in shows its box";
    ASSERT_EQ (store->requestsTo ("/oauth/token").size(), 1);
    ASSERT_TRUE (waitFor ([&]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr && login->msgDialog.isParentOf (focused);
    })) << "the box never took the keys";

    pointer.tap ("Return");
    ASSERT_TRUE (waitFor ([&] { return ! login->msgDialog.isOpen(); })) << "Return closes the box";

    // Keys typed after it arrive after it: by then a log-in it caused would be under way. The
    // click lands away from the first one, which a fast run would make a double click, and a
    // double click selects the password for the next key to replace.
    const auto editorEnd = login->passwordEditor.localPointToGlobal (
        juce::Point<int> (login->passwordEditor.getWidth() - 8, login->passwordEditor.getHeight() / 2));
    ASSERT_NO_FATAL_FAILURE (clickAt (editorEnd));
    ASSERT_TRUE (waitFor ([&] { return login->passwordEditor.hasKeyboardFocus (true); }));
    type ("x");
    ASSERT_TRUE (waitFor ([&] { return login->passwordEditor.getText() == "wrongpassx"; }))
        << "the password reads \"" << login->passwordEditor.getText() << "\", its editor "
        << (login->passwordEditor.isEnabled() ? "enabled" : "disabled") << " and "
        << (login->passwordEditor.hasKeyboardFocus (true) ? "focused" : "not focused")
        << ", the box " << (login->msgDialog.isOpen() ? "open" : "closed");
    EXPECT_FALSE (web().IsLoggingIn()) << "Return on the box logged in again";
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 1);
    EXPECT_TRUE (login->IsShown());
}

TEST_F (StoreFailureWindow, AFailedUserRecordTellsTheLibraryWhyAndRefreshAsksAgain)
{
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/me", { { "status", 500 }, { "body", "{\"message\": \"down\"}" }, { "count", 1 } })));
    openInterface();
    startSession();

    auto& modules = showTab (ZEPH_LIB_MODULES);
    ASSERT_TRUE (waitFor ([&] { return modules.noItemsLabel->getText().contains ("error 500"); }))
        << "the tab still says \"" << modules.noItemsLabel->getText() << "\"";
    EXPECT_TRUE (modules.noItemsLabel->isShowing());
    EXPECT_TRUE (modules.noItemsLabel->getText().contains ("Refresh"));
    EXPECT_TRUE (store->requestsTo ("/api/library").isEmpty()) << "the session stays halted";

    // Refresh with the pointer: the user record comes now and the lists follow.
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*modules.searchHeader.refresh)));
    ASSERT_TRUE (waitFor ([&] { return catalogHeard (CATALOG_READY) && web().GetUserInfo().bLoaded; }))
        << catalogMessages.received.joinIntoString (",");
    EXPECT_EQ (store->requestsTo ("/api/me").size(), 2);
    EXPECT_FALSE (store->requestsTo ("/api/library").isEmpty());
}

TEST_F (StoreFailureWindow, RefreshWithTheStoreUnreachableOpensTheLogInWindow)
{
    openInterface();
    web().Start (ui.get(), true, true, true);
    LoginWindow* login = nullptr;
    ASSERT_TRUE (waitFor ([&] { login = web().GetLoginWindow(); return login != nullptr && login->IsShown(); }));

    // The user closes it, a stored log-in is there, and the store goes away.
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*login->dialog->getCloseButton())));
    ASSERT_TRUE (waitFor ([&] { return ! login->IsShown(); }));
    web().SetZephWebVars (anaSession());
    const auto address = store->baseURL();
    store.reset();
    pointClientAt (address);

    auto& modules = showTab (ZEPH_LIB_MODULES);
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*modules.searchHeader.refresh)));
    EXPECT_TRUE (waitFor ([&] { return login->IsShown() && login->isShowing(); })) << "Refresh never opened the log-in window";
}

TEST_F (StoreFailureWindow, WithNoStoreTheModulesAndStoreTabsSaySoInsteadOfLoading)
{
    const auto address = store->baseURL();
    store.reset();

    const struct { const char* name; juce::String address; } cases[] = {
        { "a store that refuses connections", address },
        { "no store address", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        openInterface();
        pointClientAt (c.address);
        // A stored log-in: the session first checks it with the store.
        startSession();

        for (const auto type : { ZEPH_LIB_MODULES, ZEPH_LIB_STORE })
        {
            auto& tab = showTab (type);
            ASSERT_TRUE (waitFor ([&] { return tab.noItemsLabel->getText().contains ("could not be reached"); }))
                << "tab " << type << " still says \"" << tab.noItemsLabel->getText() << "\"";
            EXPECT_TRUE (tab.noItemsLabel->isShowing());
            EXPECT_TRUE (tab.noItemsLabel->getText().contains ("Refresh"));

            const auto shot = ui->createComponentSnapshot (ui->getLocalBounds());
            auto file = testArtefactsFolder().getChildFile ("library-no-store-" + juce::String (type) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }

        closeInterface();
        restartClient();
    }
}

TEST_F (StoreFailureWindow, ClosingTheLogInWindowUntriedTellsTheModulesAndStoreTabsInsteadOfLoading)
{
    openInterface();
    // No stored log-in: the session asks for the log-in window, which the user closes.
    web().Start (ui.get(), true, true, true);
    LoginWindow* login = nullptr;
    ASSERT_TRUE (waitFor ([&] { login = web().GetLoginWindow(); return login != nullptr && login->IsShown() && login->isShowing(); }));
    ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*login->dialog->getCloseButton())));
    ASSERT_TRUE (waitFor ([&] { return ! login->IsShown(); }));

    for (const auto type : { ZEPH_LIB_MODULES, ZEPH_LIB_STORE })
    {
        auto& tab = showTab (type);
        EXPECT_TRUE (waitFor ([&] { return tab.noItemsLabel->getText().contains ("Not logged in"); }))
            << "tab " << type << " still says \"" << tab.noItemsLabel->getText() << "\"";
        EXPECT_TRUE (tab.noItemsLabel->getText().contains ("Refresh"));
        EXPECT_TRUE (tab.noItemsLabel->isShowing());
    }

    EXPECT_TRUE (store->requestsTo ("/oauth/token").isEmpty()) << "a log-in was tried";
}

//==============================================================================
namespace
{
struct CatalogFault
{
    const char* name;
    juce::var fault;          // of "/api/products"; void: a page larger than the library takes
    const char* why;          // what the tabs say happened
};

/** One catalog page of more products than the library takes; the user owns none of them. */
juce::var oversizedCatalog()
{
    auto data = quiet (StoreStandIn::libraryData (10000, 3, 3));
    data.getDynamicObject()->setProperty ("page_size", 20000);
    data.getDynamicObject()->setProperty ("library", juce::JSON::parse (R"({"ana@example.com": []})"));
    return data;
}
}

TEST_F (StoreFailureWindow, AFailedCatalogIsToldOnTheTabsAndTheStripUntilTheNextTry)
{
    const CatalogFault cases[] = {
        { "a 500", StoreStandIn::fault ("/api/products", { { "status", 500 }, { "body", "{\"message\": \"down\"}" } }), "error 500" },
        { "a body that is not JSON", StoreStandIn::fault ("/api/products", { { "body", "{\"data\": [" } }), "not readable" },
        { "an HTML page", StoreStandIn::fault ("/api/products", { { "type", "text/html" }, { "body", "<html><body>Maintenance</body></html>" } }),
          "not readable" },
        { "a page of more products than the library takes", {}, "more products than the library takes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NO_FATAL_FAILURE (serve (c.fault.isVoid() ? oversizedCatalog() : quiet (StoreStandIn::defaultData())));

        if (! c.fault.isVoid())
            ASSERT_TRUE (store->control (c.fault));

        messages.clear();
        openInterface();
        startSession();

        for (const auto type : { ZEPH_LIB_MODULES, ZEPH_LIB_STORE })
        {
            auto& tab = showTab (type);
            ASSERT_TRUE (waitFor ([&] { return tab.noItemsLabel->getText().contains ("catalog could not be loaded"); }))
                << "tab " << type << " says \"" << tab.noItemsLabel->getText() << "\"";
            EXPECT_TRUE (tab.noItemsLabel->getText().contains (c.why)) << tab.noItemsLabel->getText();
            EXPECT_TRUE (tab.noItemsLabel->getText().contains ("Refresh"));
            EXPECT_TRUE (tab.noItemsLabel->isShowing());
        }

        // The rest of the session's work ends; the strip still tells the failure.
        ASSERT_TRUE (waitFor ([&] { return messages.contains (ZW_USER_PRODUCTS_SUCCESS) && ! web().HasDownloadsPending(); }))
            << messages.joinIntoString (",");
        pumpMessages (2 * WebStatusNoticeWindow::kHideDelayMs + 500);
        auto& strip = *ui->webStatusWindow;
        EXPECT_NE (strip.getParentComponent(), nullptr) << "the strip left";
        EXPECT_TRUE (strip.GetDisplayText().contains ("Failed To Get The Catalog")) << strip.GetDisplayText();
        EXPECT_TRUE (strip.GetDisplayText().contains (c.why)) << strip.GetDisplayText();

        EXPECT_TRUE (messages.contains (ZW_CATALOG_FAIL)) << messages.joinIntoString (",");
        EXPECT_FALSE (messages.contains (ZW_CATALOG_SUCCESS)) << "a failure was told as a success";

        if (&c == &cases[0])
        {
            const auto shot = ui->createComponentSnapshot (ui->getLocalBounds());
            auto file = testArtefactsFolder().getChildFile ("library-catalog-failed.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shot, out);

            // Refresh with the store mended: the failure gives way and the sync completes.
            ASSERT_TRUE (store->control (juce::JSON::parse ("{\"reset\": true}")));
            auto& modules = showTab (ZEPH_LIB_MODULES);
            ASSERT_NO_FATAL_FAILURE (clickAt (centreOf (*modules.searchHeader.refresh)));
            ASSERT_TRUE (waitFor ([&] { return catalogHeard (CATALOG_READY); })) << catalogMessages.received.joinIntoString (",");
            EXPECT_FALSE (modules.noItemsLabel->getText().contains ("could not be loaded")) << modules.noItemsLabel->getText();
            EXPECT_TRUE (waitFor ([&] { return ! strip.GetDisplayText().contains ("Failed"); })) << strip.GetDisplayText();
        }

        // The next case starts without a catalog kept from this one.
        const juce::File cache (web().catalog->GetProductCacheFolder ({}));
        closeInterface();
        restartClient();
        cache.deleteRecursively();
        catalogMessages.received.clear();
    }
}

TEST_F (StoreFailureWindow, ABuildCutShortIsFetchedAgainAtTheNextStart)
{
    const auto build = juce::File (servedFile ("build.module", juce::MemoryBlock ("the store's whole build", 23)));
    ASSERT_NO_FATAL_FAILURE (serve (ownedModules (build, { { 501, juce::String() } }, { 501 })));
    // The first transfer breaks off after 5 of its 23 bytes.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/products/501/builds/2/download",
                                                     { { "type", "application/octet-stream" }, { "body", "the s" }, { "length", 23 },
                                                       { "cut", true }, { "count", 1 } })));
    openInterface();
    startSession();

    ASSERT_TRUE (waitFor ([&] { return downloadsOf ("501") == 1 && catalogHeard (ZM_PRODUCT_DOWNLOAD_FAILED + "501")
                                       && ! web().HasDownloadsPending(); }))
        << catalogMessages.received.joinIntoString (",");

    // The next start, with the store whole again, fetches the build.
    startAgain();

    ASSERT_TRUE (waitFor ([&] { return catalogHeard (ZM_PRODUCT_DOWNLOADED + "501"); }))
        << "fetched " << downloadsOf ("501") << " times; the catalog said " << catalogMessages.received.joinIntoString (",");
    EXPECT_EQ (downloadsOf ("501"), 2);

    TCatItem item;
    ASSERT_GE (web().catalog->GetItemByID ("501", item), 0);
    EXPECT_EQ (juce::File (item.filePath).loadFileAsString(), "the store's whole build");
    EXPECT_TRUE (web().catalog->GetDownloadFailure (item).isEmpty());
}

TEST_F (StoreFailureWindow, APresetPackWhoseFactoryFolderWasDeletedIsFetchedAtTheNextStart)
{
    const auto pack = zipOf ({ { "Pads/Air.zephrinpreset", juce::MemoryBlock ("a preset of the pack", 20) } });
    const auto zip = juce::File (servedFile ("pack.zip", pack));

    auto data = quiet (StoreStandIn::defaultData());
    data.getDynamicObject()->setProperty ("products", juce::JSON::parse (R"([
        {"id": 901, "name": "Pad Presets", "type": "presets", "category": "Keys", "base_price": "$9.99"}])"));
    data.getDynamicObject()->setProperty ("library", juce::JSON::parse (R"({"ana@example.com": [
        {"id": 901, "compatible_build": 2, "sha256": ")" + juce::SHA256 (pack).toHexString() + R"("}]})"));
    auto* downloads = new juce::DynamicObject();
    downloads->setProperty ("901", servedBuild (zip.getFullPathName()));
    data.getDynamicObject()->setProperty ("downloads", juce::var (downloads));
    ASSERT_NO_FATAL_FAILURE (serve (data));

    openInterface();
    startSession();
    const juce::File installed (PresetDB::GetFactoryPresetFolder() + "Pad Presets");
    ASSERT_TRUE (waitFor ([&] { return catalogHeard (ZM_PRODUCT_DOWNLOADED + "901") && ! web().HasDownloadsPending(); }))
        << catalogMessages.received.joinIntoString (",");
    ASSERT_TRUE (installed.getChildFile ("Pads/Air.zephrinpreset").existsAsFile());

    // The user deletes the pack's presets; the next start brings them back.
    ASSERT_TRUE (installed.deleteRecursively());
    startAgain();

    ASSERT_TRUE (waitFor ([&] { return catalogHeard (INITIATED_USER_DOWNLOADS) && ! web().HasDownloadsPending(); }));
    EXPECT_EQ (downloadsOf ("901"), 2) << "the deleted pack was not fetched again";
    EXPECT_TRUE (waitFor ([&] { return installed.getChildFile ("Pads/Air.zephrinpreset").existsAsFile(); }));
}
