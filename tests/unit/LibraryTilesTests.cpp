/*
 * Checks library tiles at two levels: the caption of the action button as a plain function of
 * item, tab and cart state, then whole tabs fed from a catalog. The tab test depends on its order:
 * fill the catalog and image cache, build the tabs, run the message loop until tiles exist, and
 * paint once so pictures are asked for, before any tile is examined. It ends by emptying the
 * catalog and painting a sheet to a PNG, whose pixels are left to a person to judge.
 */
#include "LibraryFixture.h"

#include "core/ZephrinConstants.h"
#include "library/BigLibItem.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "store/CartWindow.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "support/ZephrinWebTestAccess.h"

#include <gtest/gtest.h>

namespace
{
/** Writes a picture into the catalog's image cache under the id. */
void cachePicture (const juce::String& id, int width, int height, juce::Colour colour)
{
    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (colour);
    g.setColour (juce::Colours::white);
    g.drawRect (picture.getBounds(), 2);

    // The catalog itself names the folder, so the picture lies where the catalog's own lookups
    // point.
    auto folder = ZephrinWeb::getInstance()->catalog->GetImageFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (id + ".png");
    // A juce::FileOutputStream starts at the end of an existing file, so without this delete a new
    // picture would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}
}

/** The tiles of the tile view: what each shows and how it looks. */
class LibraryTiles : public LibraryTest
{
protected:
    /** The tile of a panel's row, once its list has laid it out. */
    static BigLibItem* tileAt (ZephLibrary& library, const juce::String& panel, int row)
    {
        // Null stands for a list that is gone, a row that has no component yet, or a row component
        // of another type, so callers can poll this until the tile appears.
        auto* list = library.panels[panel].tileList.getComponent();
        return list != nullptr ? dynamic_cast<BigLibItem*> (list->getComponentForRowNumber (row)) : nullptr;
    }
};

TEST (LibraryTileTexts, TheActionButtonNamesWhatAClickDoes)
{
    struct Case { const char* what; bool owned; int cents; const char* price; int tab; bool inCart; const char* text; };
    // The rows also fix which rule wins. The owned Store item is in the cart too and still reads
    // "Info", so ownership beats the cart; the last row has a price of 1299 cents and reads "In
    // Cart", so the cart beats the price.
    const Case cases[] = {
        { "owned, Modules tab", true, 500, "$5", ZEPH_LIB_MODULES, false, "Add" },
        { "owned, Cabinets tab", true, 0, "", ZEPH_LIB_CABINETS, false, "Add" },
        { "owned, Store tab", true, 500, "$5", ZEPH_LIB_STORE, true, "Info" },
        { "priced", false, 1299, "$12.99", ZEPH_LIB_STORE, false, "$12.99" },
        { "free", false, 0, "", ZEPH_LIB_STORE, false, "Free" },
        { "in the cart", false, 1299, "$12.99", ZEPH_LIB_STORE, true, "In Cart" },
    };

    for (const auto& c : cases)
    {
        TCatItem item;
        item.bOwnedByUser = c.owned;
        item.priceInUSCents = c.cents;
        item.localizedDisplayPrice = c.price;
        EXPECT_EQ (BigLibItem::ActionTextFor (item, c.tab, c.inCart), c.text) << c.what;
    }
}

TEST_F (LibraryTiles, ThreeTabsShowTheirTilesForAPersonToSee)
{
    const juce::int64 now = 1'800'000'000'000;
    // The clock is pinned so that nothing dependent on time varies between runs. The value is
    // captured by copy, so the function does not refer to this local after the test ends.
    ZephLibrary::currentTimeMillis = [now] { return now; };
    ZephrinWebTestAccess::setLoggedIn (*ZephrinWeb::getInstance(), true);

    catalog().AddCategory ("Source");
    catalog().AddCategory ("Effect");

    auto priced = module ("11", "Analog Oscillator", "Source", false, 1299, "North Works");
    priced.imageID = "img11";
    cachePicture ("img11", 48, 48, juce::Colours::darkblue);
    catalog().InsertItem (priced);
    catalog().InsertItem (module ("12", "Free Noise", "Source", false, 0, "South Labs"));
    auto carted = module ("13", "Spring Reverb", "Effect", false, 2500, "East Audio");
    catalog().InsertItem (carted);
    // The cart entry, not a field of the item, is what should turn this tile's caption into "In
    // Cart" further down.
    rack->cartWindow->AddItem (carted, false);

    auto fave = module ("21", "Filter Bank", "Effect");
    fave.bIsFavorite = true;
    fave.isNewProduct = true;
    fave.metaTags = "warm, vintage";
    fave.filePath = home().getChildFile ("21.module").getFullPathName();
    // The path needs a real file behind it; its content is only a placeholder.
    home().getChildFile ("21.module").replaceWithText ("x");
    catalog().InsertItem (fave);

    auto missing = module ("22", "Downloading Osc with a name far too long to fit in a tile", "Source");
    catalog().InsertItem (missing);
    // The tile's downloadPercent is compared with this 40 later.
    ZephrinWebTestAccess::setDownloading (*ZephrinWeb::getInstance(), "22", 40);

    auto cabinet = module ("c1", "Drum Rack", "Drums");
    cabinet.productType = "cabinets";
    cabinet.localProduct = true;
    cabinet.imageID = "cab1";
    cabinet.filePath = home().getChildFile ("drums.cabinet").getFullPathName();
    // Four times as wide as high, unlike the square module picture, so that the well's fitting to
    // the shape can be measured.
    cachePicture ("cab1", 400, 100, juce::Colours::darkred);
    catalog().InsertItem (cabinet);
    catalog().localCategories.add ("Drums");

    auto& store = tab (ZEPH_LIB_STORE, 320, 560);
    auto& modules = tab (ZEPH_LIB_MODULES, 320, 560);
    auto& cabinets = tab (ZEPH_LIB_CABINETS, 320, 560);
    // A second Cabinets tab, kept low, which will show the empty state while the first keeps its
    // tile.
    auto& empty = tab (ZEPH_LIB_CABINETS, 320, 120);

    // Tiles are made as messages are handled, so they cannot be expected right after the tabs are
    // built. Modules is not waited for, since its "All" panel starts closed.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tileAt (store, "All", 0) != nullptr && tileAt (cabinets, "All", 0) != nullptr; }));
    store.panels["All"].tileList->selectRow (1);

    // Images are asked for on the first paint; the cabinet well follows the picture's shape.
    const auto paintSheet = [&]
    {
        // Each tab is 320 wide and gets a 330 step, which leaves a gap of 10: the tabs start at 0,
        // 330, 660 and 990.
        juce::Image sheet (juce::Image::RGB, 4 * 330, 560, true);
        juce::Graphics g (sheet);
        int x = 0;

        for (auto* library : { &store, &modules, &cabinets, &empty })
        {
            g.drawImageAt (library->createComponentSnapshot (library->getLocalBounds()), x, 0);
            x += 330;
        }

        return sheet;
    };

    // Only the side effect matters here, so the sheet is dropped. No messages run before the
    // checks below, so the picture must be in place when this returns.
    paintSheet();

    auto* cabinetTile = tileAt (cabinets, "All", 0);
    ASSERT_NE (cabinetTile, nullptr);
    // A 400 by 100 picture in a well 200 wide takes a height of 50; one pixel less on each side
    // gives the 198 by 48 checked next.
    EXPECT_EQ (cabinetTile->imageWellWidth, 200);
    EXPECT_EQ (cabinetTile->image.getWidth(), 198);
    EXPECT_EQ (cabinetTile->image.getHeight(), 48);

    auto* cartTile = tileAt (store, "All", 2);
    ASSERT_NE (cartTile, nullptr);
    // The product is checked first, so that a changed row order shows up as such and not as a
    // wrong caption.
    EXPECT_EQ (cartTile->item.productID, "13");
    EXPECT_EQ (cartTile->actionButton.getButtonText(), "In Cart");
    EXPECT_EQ (cartTile->actionButton.getProperties()["backButtonColor"].toString(), "fffee600");

    // The downloading module is listed in the Modules tab's "All" panel, closed below
    // "Favorites": a closed panel makes no tiles, so it is opened as a click on its header does.
    EXPECT_EQ (tileAt (modules, "All", 0), nullptr);
    auto* allHeader = modules.panels["All"].header.getComponent();
    ASSERT_NE (allHeader, nullptr);
    const juce::Point<float> onHeader (30.0f, 10.0f);
    // Press and release carry the same point as position and as press position, so the pair counts
    // as a click and not as a drag.
    allHeader->mouseDown (display_test::mouseEvent (*allHeader, onHeader, juce::ModifierKeys::leftButtonModifier, onHeader));
    allHeader->mouseUp (display_test::mouseEvent (*allHeader, onHeader, juce::ModifierKeys::leftButtonModifier, onHeader));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tileAt (modules, "All", 0) != nullptr; }));

    auto* downloading = tileAt (modules, "All", 0);
    ASSERT_NE (downloading, nullptr);
    EXPECT_EQ (downloading->item.productID, "22");
    ASSERT_NE (downloading->progressBar, nullptr);
    // While the download runs, the tile has a progress bar and its button cannot be clicked.
    EXPECT_FALSE (downloading->actionButton.isEnabled());
    EXPECT_EQ (downloading->downloadPercent, 40);

    // Emptied only now: a closed panel reads the catalog when it opens, and the other tabs are
    // not told of this clearing as a sync would tell them.
    ZephrinWeb::getInstance()->catalog->Clear();
    // Clearing does not refresh this tab by itself, hence the direct call; the other three are
    // left with the tiles they have for the sheet.
    empty.UpdatePanels();
    EXPECT_EQ (empty.noItemsLabel->getText(), "No Items Available");

    // A second paint after the pictures so the sheet shows them.
    const auto sheet = paintSheet();

    auto file = testArtefactsFolder().getChildFile ("library-tiles.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    // The test fails only if the sheet cannot be encoded, not over how it looks.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
