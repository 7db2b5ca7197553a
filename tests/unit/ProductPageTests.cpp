/*
 * Tests the module and preset product pages from their static text and layout helpers up to the
 * main interface that swaps one page for another. Most tests put products into the shared catalog,
 * open a page over a plain parent and read its child controls. The catalog has to be filled first,
 * because a page looks up its bundles or requirements while it opens. Changes to the cart,
 * pictures, sounds and deferred pages travel as messages, so the tests either pump the loop until
 * the state changes or call the handler themselves. The fixtures build on one another and take
 * pages down before the rack, client or sound manager they use.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/BundledProductDisplay.h"
#include "interface/BuyModuleDialog.h"
#include "interface/BuyPresetDialog.h"
#include "interface/LibraryPlayer.h"
#include "interface/ShoppingCartButton.h"
#include "interface/ZephrinInterface.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSoundView.h"
#include "store/CartWindow.h"
#include "store/CatalogItemListBox.h"
#include "store/CookieCrumb.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/RecordingUrlOpener.h"
#include "support/SoundFiles.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinToggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The module product page, its bundle tiles and the trail between pages, without a window.

namespace
{
// The display price follows from the cents: 0 gives "Free" and 1999 gives "$19.99". Ownership,
// picture and relations keep their defaults, so a test sets just what it needs.
TCatItem product (const juce::String& id, const juce::String& name, const juce::String& type, int cents)
{
    TCatItem item;
    item.productID = id;
    item.name = name;
    item.productType = type;
    item.priceInUSCents = cents;
    item.localizedDisplayPrice = cents == 0 ? juce::String ("Free") : "$" + CartListModel::FormatUSCents (cents);
    return item;
}

// The contents are product ids, not items, so a bundle may name a product that the catalog doesn't
// hold.
TCatItem bundleOf (const juce::String& id, const juce::String& name, juce::StringArray contents)
{
    auto bundle = product (id, name, "bundles", 9900);
    bundle.relatedProducts = contents;
    return bundle;
}

/** A click at the component's top-left corner. */
juce::MouseEvent clickOn (juce::Component& c)
{
    // An empty position is (0, 0), which a trail takes as its first entry.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false);
}

// Order and repeats are kept, so a comparison checks both.
juce::StringArray namesOf (const juce::Array<TCatItem>& items)
{
    juce::StringArray names;

    for (auto& i : items)
        names.add (i.name);

    return names;
}
}

//==============================================================================
struct StarCase
{
    // The rating as the catalog gives it, which may lie outside 0 to 5, and the number of the five
    // stars it should light.
    float rating;
    int lit;
};

class ProductPageStars : public ::testing::TestWithParam<StarCase> {};

TEST_P (ProductPageStars, LightTheRatingRoundedUpFromOneStarOn)
{
    const auto c = GetParam();
    EXPECT_EQ (BuyModuleDialog::LitStars (c.rating), c.lit) << "rating " << c.rating;
}

// Below 1 nothing lights, although rounding up alone would turn 0.9 into one star. From there on
// fractions round up, 2.01 to 3, and 99 stops at 5. Negative ratings and NaN light none.
INSTANTIATE_TEST_SUITE_P (Ratings, ProductPageStars, ::testing::Values (
    StarCase { 0.0f, 0 }, StarCase { 0.9f, 0 }, StarCase { 1.0f, 1 }, StarCase { 1.2f, 2 },
    StarCase { 2.01f, 3 }, StarCase { 4.01f, 5 }, StarCase { 4.5f, 5 }, StarCase { 5.0f, 5 },
    StarCase { -1.0f, 0 }, StarCase { 99.0f, 5 }, StarCase { std::numeric_limits<float>::quiet_NaN(), 0 }));

TEST (ProductPageReviewCount, ReadsTheCountOrNotAvailable)
{
    // Zero and negative counts both read as not available; the largest int shows that no
    // arithmetic overflows on the way to the text.
    const std::pair<int, const char*> cases[] = { { 0, "(N/A)" }, { -3, "(N/A)" }, { 1, "(1)" }, { 12, "(12)" },
                                                  { 2147483647, "(2147483647)" } };

    for (auto& [count, text] : cases)
        EXPECT_EQ (BuyModuleDialog::NumReviewsText (count), juce::String (text)) << count;
}

TEST (ProductPageBundleLayout, ThreeTilesARowOnAPanelOfWholeRowsPlusOne)
{
    // The height is (n / 3 + 1) * 300 + 10 in whole numbers. Three bundles fill exactly one row
    // yet give 610, the same as four; 100 bundles give 34 rows and 10210.
    const std::pair<int, int> heights[] = { { 1, 310 }, { 2, 310 }, { 3, 610 }, { 4, 610 }, { 6, 910 }, { 100, 10210 } };

    for (auto& [n, height] : heights)
        EXPECT_EQ (BuyModuleDialog::BundlePanelHeight (n), height) << n << " bundles";

    // A 664-pixel panel leaves (664 - 570) / 4 = 23 pixels around the tiles.
    EXPECT_EQ (BuyModuleDialog::BundleTileBounds (0, 664), juce::Rectangle<int> (23, 5, 190, 300));
    // Columns are 190 + 23 = 213 pixels apart, so x runs 23, 236, 449. The fourth tile starts the
    // next row, 300 pixels further down.
    EXPECT_EQ (BuyModuleDialog::BundleTileBounds (1, 664), juce::Rectangle<int> (236, 5, 190, 300));
    EXPECT_EQ (BuyModuleDialog::BundleTileBounds (2, 664), juce::Rectangle<int> (449, 5, 190, 300));
    EXPECT_EQ (BuyModuleDialog::BundleTileBounds (3, 664), juce::Rectangle<int> (23, 305, 190, 300));
}

//==============================================================================
TEST (CookieCrumbTrail, CopiesAndCutsBackToAnEntry)
{
    CookieCrumb trail (product ("1", "A", "modules", 100));
    trail.entries.add (product ("2", "B", "bundles", 100));
    trail.entries.add (product ("1", "A", "modules", 100));

    // The number is the index of the last entry kept, so k leaves k + 1 entries: -1 leaves none,
    // and 10 is past the end and leaves all three.
    const std::pair<int, int> cuts[] = { { -1, 0 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 10, 3 } };

    for (auto& [k, size] : cuts)
    {
        CookieCrumb cut (trail, k);
        EXPECT_EQ (cut.entries.size(), size) << "cut at " << k;
        // The hover position isn't carried over; a cut trail starts with no entry under the mouse.
        EXPECT_EQ (cut.hoverIndex, -1);

        for (int i = 0; i < size; ++i)
            EXPECT_EQ (cut.entries[i].name, trail.entries[i].name);
    }

    CookieCrumb copy (trail);
    EXPECT_EQ (namesOf (copy.entries), juce::StringArray ({ "A", "B", "A" })) << "a trail may repeat a product";
    EXPECT_EQ (copy.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (CookieCrumbTrail, HitsTheLastEntryStartingLeftOfThePointer)
{
    CookieCrumb trail (product ("1", "Alpha", "modules", 100));
    trail.entries.add (product ("2", "Beta", "bundles", 100));
    trail.entries.add (product ("3", "Gamma", "modules", 100));
    trail.setSize (674, 16);

    // EntryAt works from startPositions, which paint fills; until then it answers 0 for any x
    // tried here.
    EXPECT_EQ (trail.EntryAt (300), 0) << "nothing painted yet";

    juce::Image image (juce::Image::ARGB, 674, 16, true);
    juce::Graphics g (image);
    trail.paint (g);
    ASSERT_EQ (trail.startPositions.size(), 3);
    EXPECT_EQ (trail.startPositions[0], 0);

    const auto& starts = trail.startPositions;
    // An entry reaches to the pixel before the next one starts, so its ">" still belongs to it.
    // Left of the strip counts as the first entry, and the far right end as the last.
    const int hits[][2] = { { -5, 0 }, { 0, 0 }, { starts[1] - 1, 0 }, { starts[1], 1 }, { starts[2] - 1, 1 },
                            { starts[2], 2 }, { 673, 2 } };

    for (auto& hit : hits)
        EXPECT_EQ (trail.EntryAt (hit[0]), hit[1]) << "x " << hit[0];

    // Names step by their width, a gap, ">" and a gap.
    const auto font = g.getCurrentFont();
    // Measured with the font that paint left set on g, since another font would give other widths.
    // Both widths are rounded up to whole pixels before the gaps of 2 are added.
    const int nameWidth = (int) std::ceil (font.getStringWidthFloat ("Alpha"));
    const int separator = (int) std::ceil (font.getStringWidthFloat (">"));
    EXPECT_EQ (starts[1], nameWidth + 2 + separator + 2);
}

TEST (CookieCrumbTrail, AClickBroadcastsOnlyOverAnEntry)
{
    // Declared before the trails it listens to, so it outlives them.
    struct Counter : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& m) override  { heard.add (m); }
        juce::StringArray heard;
    } counter;

    CookieCrumb trail (product ("1", "A", "modules", 100));
    trail.addActionListener (&counter);
    const auto click = clickOn (trail);

    // hoverIndex is still -1 here, and mouseUp goes by it, not by the position in the event.
    trail.mouseUp (click);
    pumpMessages (20);
    EXPECT_TRUE (counter.heard.isEmpty()) << "no entry under the mouse";

    // Entering sets hoverIndex from the event's x; for x 0 that is the first entry, even on a
    // trail that was never painted.
    trail.mouseEnter (click);
    EXPECT_EQ (trail.hoverIndex, 0);
    trail.mouseUp (click);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! counter.heard.isEmpty(); }));
    EXPECT_EQ (counter.heard, juce::StringArray ({ "cookie_crumb" }));

    // A cut at -1 copies no entries. Forcing hoverIndex to 0 shows that mouseUp also checks that
    // the entry exists.
    CookieCrumb empty (trail, -1);
    empty.hoverIndex = 0;
    empty.addActionListener (&counter);
    empty.mouseUp (click);
    pumpMessages (20);
    // The one message is the earlier click on the full trail.
    EXPECT_EQ (counter.heard.size(), 1) << "an empty trail never broadcasts";
    empty.removeActionListener (&counter);
    trail.removeActionListener (&counter);
}

TEST (CookieCrumbTrail, AThousandEntriesPaintWithinTheStrip)
{
    CookieCrumb trail (product ("0", "Start", "modules", 100));

    for (int i = 1; i < 1000; ++i)
        trail.entries.add (product (juce::String (i), "Product " + juce::String (i), "modules", 100));

    trail.setSize (674, 16);
    juce::Image image (juce::Image::ARGB, 674, 16, true);
    juce::Graphics g (image);
    trail.paint (g);
    // paint stops once the strip is full, so startPositions is shorter than entries and its last
    // index is the last entry that can be hit.
    EXPECT_LT (trail.startPositions.size(), 1000) << "names past the strip are not laid out";
    EXPECT_LE (trail.startPositions.getLast(), 674);
    EXPECT_EQ (trail.EntryAt (673), trail.startPositions.size() - 1);
}

//==============================================================================
TEST (CatalogItemList, NamesEachProductWithItsKind)
{
    // Kinds without a label of their own come back unchanged, the empty one included.
    const std::pair<const char*, const char*> labels[] = { { "modules", "Module" }, { "presets", "Presets" },
                                                           { "software", "Software" }, { "bundles", "Bundle" },
                                                           { "cabinets", "cabinets" }, { "", "" } };

    for (auto& [type, label] : labels)
        EXPECT_EQ (CatalogItemListBoxModel::TypeLabel (type), juce::String (label)) << type;

    juce::Array<TCatItem> products { product ("1", "Filter", "modules", 100), product ("2", "Pads", "presets", 0) };
    CatalogItemListBox list (products);
    products.clear();
    EXPECT_EQ (list.getName(), "CatalogList");
    EXPECT_EQ (list.getModel(), &list.model);
    EXPECT_EQ (list.model.getNumRows(), 2) << "the list keeps its own copy";

    // A row past the last product is black with an empty "()".
    juce::Image row (juce::Image::ARGB, 200, 22, true);
    {
        // The Graphics has its own block, so drawing has ended before the pixels are read.
        juce::Graphics g (row);
        list.model.paintListBoxItem (5, g, 200, 22, false);
    }
    // The image starts out transparent, so alpha 0 means that the row left its top line unpainted.
    EXPECT_EQ (row.getPixelAt (100, 0).getAlpha(), 0) << "one pixel of background above";
    EXPECT_EQ (row.getPixelAt (100, 11), juce::Colours::black) << "empty rows stay black in the middle";

    juce::Image selected (juce::Image::ARGB, 200, 22, true);
    {
        juce::Graphics g (selected);
        list.model.paintListBoxItem (0, g, 200, 22, true);
    }
    // A pixel near the left edge at half height lies on the frame.
    EXPECT_EQ (selected.getPixelAt (4, 11), juce::Colours::yellow) << "a selected row is framed";
}

//==============================================================================
/** A page over a plain parent, with the rack's cart, the process's store client and a catalog. */
class ModulePage : public RackTest
{
protected:
    void SetUp() override
    {
        // Without a session token the client sends nothing: pictures and cart calls stay local.
        RackTest::SetUp();
        // Only lent: the rack belongs to RackTest, so TearDown clears this pointer before the rack
        // goes.
        objects.cabinetMgr = rack.get();
        parent.setSize (1200, 900);
        parent.setLookAndFeel (ZephrinLookAndFeel::Init());
    }

    // The page goes first, while the rack, the parent and the look and feel are all still there.
    // The parent drops the look and feel before its instance is deleted at the end.
    void TearDown() override
    {
        page.reset();
        objects.cabinetMgr = nullptr;
        parent.setLookAndFeel (nullptr);
        RackTest::TearDown();
        ZephrinLookAndFeel::deleteInstance();
    }

    // The reference belongs to the process's one store client and is good only while that client
    // lives.
    Catalog& catalog()  { return *ZephrinWeb::getInstance()->catalog; }

    // Deletes the page opened before, so a test that opens twice must not use its first reference
    // again. The trail is handed over before Show, as the page shows it.
    BuyModuleDialog& open (TCatItem item)
    {
        page = std::make_unique<BuyModuleDialog> (&objects);
        page->SetCrumbTrail (CookieCrumb (item));
        page->Show (item, &parent);
        return *page;
    }

    juce::Component parent;
    std::unique_ptr<BuyModuleDialog> page;
};

struct BuyCase
{
    // The case's label in the test output; the price, ownership and cart fields after it describe
    // the product, and the rest is what the page should show.
    const char* name;
    int cents;
    bool owned, notSoldIndividually, inCart;
    bool buyVisible;
    const char* buyText;
    // Empty when the button has no colour of its own; its text colour is then expected to be unset
    // as well.
    const char* backColour;
    const char* price;
};

// Found by GoogleTest through the argument's type, so a failing case is reported by name and not
// as raw bytes.
void PrintTo (const BuyCase& c, std::ostream* os)  { *os << c.name; }

class ModulePageBuyStates : public ModulePage, public ::testing::WithParamInterface<BuyCase> {};

TEST_P (ModulePageBuyStates, ShowTheButtonAndPriceForTheProductsState)
{
    const auto c = GetParam();
    auto item = product ("11", "Filter", "modules", c.cents);
    item.bOwnedByUser = c.owned;
    item.not_sold_individually = c.notSoldIndividually;
    catalog().InsertItem (item);
    // The product sits in a bundle in all cases, so the two page heights depend on ownership
    // alone: 680 with the bundle area, 420 without.
    catalog().InsertItem (bundleOf ("20", "Bundle", { "11" }));

    // Added before the page opens, so the button's first state comes from the cart itself and not
    // from a later "cart_changed".
    if (c.inCart)
        rack->cartWindow->cartListModel->AddItem (item);

    auto& p = open (item);
    EXPECT_EQ (p.buyButton.isVisible(), c.buyVisible);
    EXPECT_EQ (p.moduleCost.isVisible(), c.buyVisible);
    EXPECT_EQ (p.addReview.isVisible(), c.owned);
    EXPECT_EQ (p.buyButton.getButtonText(), juce::String (c.buyText));
    EXPECT_EQ (p.buyButton.getProperties()["backButtonColor"].toString(), juce::String (c.backColour));
    // A coloured button gets black text. The test on the first character asks whether the expected
    // colour is empty.
    EXPECT_EQ (p.buyButton.getProperties()["textColor"].toString(), juce::String (*c.backColour != 0 ? "ff000000" : ""));
    EXPECT_EQ (p.moduleCost.getText(), juce::String (c.price));
    EXPECT_EQ (p.getHeight(), c.owned ? 420 : 680) << "a product in a bundle shows the bundle";
    EXPECT_EQ (p.viewOnline.getBounds(), c.owned ? juce::Rectangle<int> (392, 88, 150, 24) : juce::Rectangle<int> (547, 101, 63, 16));
    EXPECT_EQ (p.hostDialog != nullptr && p.hostDialog->isShown(), true);
    EXPECT_EQ (p.hostDialog->getDialogId(), "actionDlg");
    EXPECT_EQ (p.hostDialog->getTitle(), "Filter");
    // The cart's dialog exists only in the case with the product in the cart, so opening the page
    // is what brings it up.
    EXPECT_EQ (rack->cartWindow->GetDialog() != nullptr, c.inCart) << "the cart opens beside a page of a product in it";
}

// Hidden controls still carry their texts: the owned product and the one sold only in bundles
// expect "Add To Cart" and the price although neither is visible.
INSTANTIATE_TEST_SUITE_P (Cases, ModulePageBuyStates, ::testing::Values (
    BuyCase { "priced", 1999, false, false, false, true, "Add To Cart", "", "$19.99" },
    BuyCase { "free", 0, false, false, false, true, "Add To Library", "", "Free" },
    BuyCase { "priced in the cart", 1999, false, false, true, true, "In Cart", "fffee600", "$19.99" },
    BuyCase { "owned", 1999, true, false, false, false, "Add To Cart", "", "$19.99" },
    BuyCase { "only in bundles", 1999, false, true, false, false, "Add To Cart", "", "$19.99" }));

TEST_F (ModulePage, BundlesOfAnUnownedProductAreTiledThreeARow)
{
    auto filter = product ("11", "Filter", "modules", 1999);
    catalog().InsertItem (filter);

    // The product doesn't know its bundles; the page finds them through the ids they list, so they
    // must be in the catalog before it opens.
    for (int i = 0; i < 4; ++i)
        catalog().InsertItem (bundleOf (juce::String (20 + i), "Bundle " + juce::String (i), { "11" }));

    auto& p = open (filter);
    ASSERT_NE (p.bundlePanel, nullptr);
    EXPECT_EQ (p.bundleArea.getParentComponent(), &p);
    EXPECT_EQ (p.bundleArea.getViewedComponent(), p.bundlePanel.get());
    // Four bundles take two rows: (4 / 3 + 1) * 300 + 10 = 610.
    EXPECT_EQ (p.bundlePanel->getBounds().getHeight(), 610);
    EXPECT_EQ (p.bundlePanel->getWidth(), 664);
    EXPECT_EQ (p.bundlePanel->colour, juce::Colour (0xFF181818));
    ASSERT_EQ (p.tiles.size(), 4);
    EXPECT_EQ (p.tiles[3]->getBounds(), juce::Rectangle<int> (23, 305, 190, 300));
    EXPECT_EQ (p.tiles[0]->name.getText(), "Bundle 0");
    // Whole dollars lose their decimals, so 9900 cents show as "$99".
    EXPECT_EQ (p.tiles[0]->price.getText(), "$99");
    EXPECT_EQ (p.tiles[0]->name.getBounds(), juce::Rectangle<int> (0, 193, 150, 14));
    EXPECT_EQ (p.tiles[0]->price.getBounds(), juce::Rectangle<int> (140, 193, 48, 14));
    EXPECT_TRUE (p.bundleIncludingText.isVisible());
    EXPECT_EQ (p.bundleIncludingText.getText(), "Bundles including Filter");
    EXPECT_EQ (p.getBounds().getWidth(), 700);
    EXPECT_EQ (p.getHeight(), 680);
}

TEST_F (ModulePage, ABundleListsWhatItIncludesUntilItCloses)
{
    catalog().InsertItem (product ("11", "Filter", "modules", 1999));
    catalog().InsertItem (product ("12", "Pads", "presets", 500));
    catalog().InsertItem (bundleOf ("30", "Inner", { "12" }));
    // Filter is included directly and Pads through the inner bundle, whose own name isn't listed.
    // No product has the id "404".
    auto outer = bundleOf ("31", "Outer", { "11", "30", "404" });
    catalog().InsertItem (outer);

    auto& p = open (outer);
    // The third tab is there for what a bundle includes; a module's page has the first two.
    ASSERT_EQ (p.tabs.getNumTabs(), 3);
    EXPECT_EQ (p.tabs.getTabNames(), juce::StringArray ({ "Information", "Reviews", "Includes" }));
    ASSERT_NE (p.productList, nullptr);
    EXPECT_EQ (namesOf (p.productList->model.items), juce::StringArray ({ "Filter", "Pads" }))
        << "an included bundle gives its own products; unknown ids are skipped";
    EXPECT_EQ (p.tabs.getCurrentTabIndex(), 0);

    // Closing removes the third tab together with its list and sets productList to null, so the
    // page holds no pointer to a deleted list.
    EXPECT_TRUE (p.OnDialogClose ("actionDlg"));
    EXPECT_EQ (p.tabs.getNumTabs(), 2);
    EXPECT_EQ (p.productList, nullptr);
}

TEST_F (ModulePage, TheDescriptionOrItsAbsenceSizesTheInformationTab)
{
    auto item = product ("11", "Filter", "modules", 1999);
    auto& empty = open (item);
    EXPECT_EQ (empty.description.getText(), "Description unavailable!");
    EXPECT_EQ (empty.description.getProperties()["multiLine"].toString(), "on");

    item.description = juce::String::repeatedString ("A long description line. ", 60);
    // Replaces the first page, so empty is not used from here on.
    auto& long_ = open (item);
    const int width = long_.description.getWidth();
    // The text leaves room for the scrollbar; otherwise the bar would cover the ends of the lines.
    EXPECT_EQ (width, long_.infoViewport->getWidth() - long_.getLookAndFeel().getDefaultScrollbarWidth());
    EXPECT_GT (width, 200);
    // The height depends on where the lines wrap, so it has to be measured at the width really
    // used.
    EXPECT_EQ (long_.description.getHeight(), BuyModuleDialog::DescriptionHeight (item.description, width));
    EXPECT_GT (long_.description.getHeight(), 202) << "taller than the tab, so it scrolls";
}

TEST_F (ModulePage, TheBuyButtonTakesAProductOutOfTheCartAndStaysOpen)
{
    auto item = product ("11", "Filter", "modules", 1999);
    catalog().InsertItem (item);
    auto& p = open (item);

    // The handler is called directly, so the cart and the frame can be checked without pumping.
    p.buttonClicked (&p.buyButton);
    EXPECT_TRUE (rack->cartWindow->cartListModel->InCart (item));
    EXPECT_FALSE (p.hostDialog->isShown()) << "adding closes the page";

    // The test takes the product out itself, so the second page opens with the product outside the
    // cart.
    rack->cartWindow->cartListModel->RemoveItem (item, false);
    auto& again = open (item);
    // The page has no part in this change and learns of it only by broadcast, hence the pump
    // before its text is compared.
    rack->cartWindow->cartListModel->AddItem (item);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return again.buyButton.getButtonText() == "In Cart"; })) << "\"cart_changed\" updates it";
    // The same button now removes the product, because it is in the cart; unlike adding, that
    // leaves the page open.
    again.buttonClicked (&again.buyButton);
    EXPECT_FALSE (rack->cartWindow->cartListModel->InCart (item));
    EXPECT_TRUE (again.hostDialog->isShown());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return again.buyButton.getButtonText() == "Add To Cart"; }));
}

TEST_F (ModulePage, APictureArrivingLaterIsShownOnlyWhenItIsThePages)
{
    auto item = product ("11", "Filter", "modules", 1999);
    item.imageID = "pic11";
    // Opened before the picture file exists, so the page starts without an image and waits for the
    // announcement.
    auto& p = open (item);
    EXPECT_FALSE (p.productImage.getImage().isValid());

    juce::Image picture (juce::Image::RGB, 8, 8, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    auto file = Catalog::GetImageCacheFolder().getChildFile ("pic11.png");
    file.getParentDirectory().createDirectory();
    {
        // The stream closes at the end of this block, so the file is complete before the page
        // reads it.
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // pic11.png is already in the cache, so a page that reacted to any picture message would show
    // it now.
    p.actionListenerCallback (ZM_IMAGE_DOWNLOADED + "pic12");
    EXPECT_FALSE (p.productImage.getImage().isValid()) << "another picture";
    // Spaces around the id are dropped before it is compared.
    p.actionListenerCallback (ZM_IMAGE_DOWNLOADED + " pic11 ");
    EXPECT_TRUE (p.productImage.getImage().isValid());
}

TEST_F (ModulePage, AClosedPageAndADeletedTileNoLongerHearTheStoreClient)
{
    // No interface counts the client here, as when the last one has gone but the client lives on.
    ASSERT_EQ (ZephrinWeb::refCount, 0);
    auto item = product ("11", "Filter", "modules", 1999);
    item.imageID = "pic11";
    auto bundle = bundleOf ("20", "Bundle", { "11" });
    bundle.imageID = "pic20";
    catalog().InsertItem (item);
    catalog().InsertItem (bundle);
    auto& p = open (item);
    ASSERT_EQ (p.tiles.size(), 1);

    auto folder = Catalog::GetImageCacheFolder();
    folder.createDirectory();

    // Both files are really there, so a page that still listened would find its picture and show
    // it.
    for (auto* id : { "pic11", "pic20" })
    {
        juce::Image picture (juce::Image::RGB, 8, 8, true);
        juce::FileOutputStream out (folder.getChildFile (juce::String (id) + ".png"));
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // Broadcasts are delivered in order: once a call posted after one has run, so has the broadcast.
    auto broadcast = [] (const juce::String& message)
    {
        ZephrinWeb::getInstance()->sendActionMessage (message);
        // Shared, because the posted call may run after the wait gave up and this function
        // returned; a plain local would be gone by then.
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return pumpMessagesUntil ([delivered] { return *delivered; }, 60000);
    };

    EXPECT_TRUE (p.OnDialogClose ("actionDlg"));
    ASSERT_TRUE (broadcast (ZM_IMAGE_DOWNLOADED + "pic11"));
    EXPECT_FALSE (p.productImage.getImage().isValid()) << "a closed page no longer listens";

    // The deleted tile still waited for its picture; the message must not reach it.
    page.reset();
    // Nothing is left to compare; a message that still reached the deleted tile would use freed
    // memory.
    ASSERT_TRUE (broadcast (ZM_IMAGE_DOWNLOADED + "pic20"));
}

TEST_F (ModulePage, ReviewsAnnouncedForThisProductReplaceTheCatalogsStarsAndCount)
{
    auto item = product ("11", "Filter", "modules", 1999);
    // 4.5 rounds up to five stars, so the last star is lit until the reviews are announced.
    item.ratings = 4.5f;
    item.num_reviews = 12;
    auto& p = open (item);
    EXPECT_EQ (p.stars[4].GetImageState(), 1);
    EXPECT_EQ (p.numReviews.getText(), "(12)");
    EXPECT_EQ (p.reviewList->getNumRows(), 0);

    // "110" and "1" share digits with "11" and the empty id is part of any text, so only a
    // comparison of whole ids passes.
    for (const char* other : { "110", "1", "" })
    {
        p.actionListenerCallback (ZM_PRODUCT_REVIEW + other);
        EXPECT_EQ (p.numReviews.getText(), "(12)") << "reviews of product \"" << other << "\"";
    }

    // Announced, but not in the client's cache: no stars and "(N/A)".
    p.actionListenerCallback (ZM_PRODUCT_REVIEW + " 11 ");
    EXPECT_EQ (p.numReviews.getText(), "(N/A)");

    for (auto& star : p.stars)
        EXPECT_EQ (star.GetImageState(), 0);
}

TEST_F (ModulePage, TheUsernameQuestionOpensOnlyTheStoresHttpSettingsPage)
{
    // Addresses opened while it exists are recorded in launched, one entry each with the address
    // at index 1.
    RecordingUrlOpener opener;
    auto item = product ("11", "Filter", "modules", 1999);
    // The review button belongs to owned products, and pressing it is what raises the question.
    item.bOwnedByUser = true;
    item.url = "file:///etc/passwd";
    auto& p = open (item);

    p.buttonClicked (&p.addReview);
    ASSERT_TRUE (p.msgBox.isOpen()) << "no public username yet";
    EXPECT_EQ (p.msgBox.getMessage(), "In order to create reviews you'll need a public username.  Would you like to go to the website to create a username?");

    // The answer is passed in directly; No must leave the list of opened addresses empty.
    p.OnSafeMsgButtonClicked ("set_username", SafeMsgDialog::NoButton);
    EXPECT_TRUE (opener.launched.isEmpty());
    p.OnSafeMsgButtonClicked ("set_username", SafeMsgDialog::YesButton);
    ASSERT_EQ (opener.launched.size(), 1);
    // The address is built from the client's own site address, so the product's file address plays
    // no part in it.
    EXPECT_EQ (opener.launched[0][1], ZephrinWeb::getInstance()->GetWebSiteURL() + "/my/settings");

    // The product's own address opens the same way, and only when it is a web page.
    p.viewOnline.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (opener.launched.size(), 1) << "a file address is never opened";
}

//==============================================================================
/** The main interface opening pages over itself. */
class ProductPageHandOff : public ModulePage
{
protected:
    // The interface takes objects, so the base set-up has to fill that in first.
    void SetUp() override
    {
        ModulePage::SetUp();
        ASSERT_TRUE (catalog().WriteCatalog());
        mainInterface = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        mainInterface->setSize (1265, 900);
    }

    // The interface owns the pages it opened, so it goes before the rack and the look and feel
    // they use.
    void TearDown() override
    {
        mainInterface.reset();
        ModulePage::TearDown();
    }

    std::unique_ptr<ZephrinInterface> mainInterface;
};

TEST_F (ProductPageHandOff, PagesReplaceEachOtherAndADeferredOneOpensAfterTheHandler)
{
    auto filter = product ("11", "Filter", "modules", 1999);
    auto bundle = bundleOf ("20", "Bundle", { "11" });
    catalog().InsertItem (filter);
    catalog().InsertItem (bundle);

    // With false as the last argument the page opens within the call; with true it waits for the
    // message loop.
    mainInterface->ShowActionWindow (filter, nullptr, false);
    // A SafePointer turns null when its component is deleted, so the test can watch the page go
    // without touching freed memory.
    juce::Component::SafePointer<BuyModuleDialog> first (mainInterface->modulePage.get());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (namesOf (first->trail->entries), juce::StringArray ({ "Filter" }));
    EXPECT_TRUE (first->hostDialog->isShown());
    ASSERT_EQ (first->tiles.size(), 1);

    // The tile asks for its bundle's page; the page that asked lives until its handler returned.
    first->tiles[0]->mouseUp (clickOn (*first->tiles[0]));
    EXPECT_NE (first, nullptr);
    EXPECT_EQ (mainInterface->modulePage.get(), first.getComponent());
    EXPECT_FALSE (first->hostDialog->isShown());
    EXPECT_TRUE (mainInterface->bPendingItemWindow);

    // Pumping runs the deferred request, which puts the bundle's page in place of the first one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return first == nullptr; }));
    auto* second = mainInterface->modulePage.get();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->item.productID, "20");
    // The tile passed on the trail of its page, and the bundle was added at the end.
    EXPECT_EQ (namesOf (second->trail->entries), juce::StringArray ({ "Filter", "Bundle" }));
    EXPECT_TRUE (second->hostDialog->isShown());
    EXPECT_EQ (second->tabs.getNumTabs(), 3) << "the bundle's page includes the filter";

    // The trail's last entry is the page shown: nothing happens.
    second->trail->hoverIndex = 1;
    second->actionListenerCallback ("cookie_crumb");
    EXPECT_FALSE (mainInterface->bPendingItemWindow);
    EXPECT_TRUE (second->hostDialog->isShown());

    // A mouse that left the trail before the message was handled cancels the click.
    second->trail->hoverIndex = -1;
    second->actionListenerCallback ("cookie_crumb");
    EXPECT_FALSE (mainInterface->bPendingItemWindow);

    // Back to the first entry: its trail is cut back to it.
    second->trail->hoverIndex = 0;
    second->actionListenerCallback ("cookie_crumb");
    // Can still be taken after the request, because the page isn't deleted until messages are
    // pumped.
    juce::Component::SafePointer<BuyModuleDialog> secondRef (second);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return secondRef == nullptr; }));
    auto* third = mainInterface->modulePage.get();
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->item.productID, "11");
    EXPECT_EQ (namesOf (third->trail->entries), juce::StringArray ({ "Filter" }));
}

TEST_F (ProductPageHandOff, OfTwoDeferredRequestsTheLastOpensAndOneWithoutATrailStartsItsOwn)
{
    auto filter = product ("11", "Filter", "modules", 1999);
    auto pads = product ("12", "Pads", "modules", 500);
    // This trail goes with the first request only, so nothing of it may show up on the page that
    // opens.
    CookieCrumb trail (filter);
    trail.entries.add (pads);

    mainInterface->ShowActionWindow (pads, &trail, true);
    // Takes the place of the request before it. Without a trail the page starts one with just its
    // own product.
    mainInterface->ShowActionWindow (filter, nullptr, true);
    EXPECT_EQ (mainInterface->modulePage, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mainInterface->modulePage != nullptr; }));
    // Gives the first request time to open its page after all; the product must still be 11
    // afterwards.
    pumpMessages (50);
    EXPECT_EQ (mainInterface->modulePage->item.productID, "11");
    EXPECT_EQ (namesOf (mainInterface->modulePage->trail->entries), juce::StringArray ({ "Filter" }));
}

TEST_F (ProductPageHandOff, APageOutlivingTheStoreClientMakesNoNewOne)
{
    auto filter = product ("11", "Filter", "modules", 1999);
    // The picture stays outstanding, so the page and its tile are still registered with the client
    // when it is deleted.
    filter.imageID = "never-arrives";
    catalog().InsertItem (filter);
    catalog().InsertItem (bundleOf ("20", "Bundle", { "11" }));
    mainInterface->ShowActionWindow (filter, nullptr, false);
    ASSERT_EQ (mainInterface->modulePage->tiles.size(), 1);

    // The interface counts as a user of the client. The count is set to 0 so that the client can
    // be deleted and put back at the end, so the interface's own release still balances.
    const auto users = ZephrinWeb::refCount;
    ZephrinWeb::refCount = 0;
    ZephrinWeb::deleteInstance();
    // The page's destructor has to do without the client: asking for the instance here would
    // create a new one.
    mainInterface->modulePage.reset();
    EXPECT_EQ (ZephrinWeb::mInstance, nullptr);
    ZephrinWeb::refCount = users;
}

//==============================================================================
/** A preset pack's page over a plain parent. */
class PresetPage : public ModulePage
{
protected:
    // The pack's page goes before the base takes away the rack and the look and feel.
    void TearDown() override
    {
        presetPage.reset();
        ModulePage::TearDown();
    }

    // Works as open does, with a member of its own, so a module page and a pack page can exist
    // side by side.
    BuyPresetDialog& openPack (TCatItem pack)
    {
        presetPage = std::make_unique<BuyPresetDialog> (&objects);
        presetPage->SetCrumbTrail (CookieCrumb (pack));
        presetPage->Show (pack, &parent);
        return *presetPage;
    }

    /** A pack of price cents requiring the products, all put into the catalog. */
    TCatItem packRequiring (int cents, const juce::Array<TCatItem>& required)
    {
        auto pack = product ("100", "Pads", "presets", cents);

        // The pack keeps only ids and the catalog gets the items, so ownership and price must be
        // set before they are passed in.
        for (auto& r : required)
        {
            catalog().InsertItem (r);
            pack.relatedProducts.add (r.productID);
        }

        catalog().InsertItem (pack);
        return pack;
    }

    // Takes a copy and returns it changed; the item passed in stays as it was.
    static TCatItem owned (TCatItem item)
    {
        item.bOwnedByUser = true;
        return item;
    }

    std::unique_ptr<BuyPresetDialog> presetPage;
};

struct TotalCase
{
    const char* name;
    int packCents;
    std::vector<std::pair<int, bool>> required;   // price and owned
    // 64 bits wide, since three prices near the int limit add up to 6442449000.
    juce::int64 total;
    const char* text;
};

void PrintTo (const TotalCase& c, std::ostream* os)  { *os << c.name; }

class PresetPageTotals : public PresetPage, public ::testing::WithParamInterface<TotalCase> {};

TEST_P (PresetPageTotals, AddWhatThePackStillNeedsToItsPrice)
{
    const auto c = GetParam();
    juce::Array<TCatItem> required;

    // Ids count up from 200, clear of the pack's own id 100.
    for (size_t i = 0; i < c.required.size(); ++i)
    {
        auto r = product (juce::String (200 + (int) i), "Module " + juce::String ((int) i), "modules", c.required[i].first);
        required.add (c.required[i].second ? owned (r) : r);
    }

    auto& p = openPack (packRequiring (c.packCents, required));
    EXPECT_EQ (p.totalInUSCents, c.total);
    EXPECT_EQ (p.total.getText(), "Total: " + juce::String (c.text));
    // The total equals the pack's price when nothing is left to pay, be the requirements owned,
    // free or absent; only then can the pack be bought alone.
    EXPECT_EQ (p.buyButton.isVisible(), c.total == c.packCents) << "a pack with more to pay is bought with the rest";
    EXPECT_EQ (p.price.getPosition(), c.total == c.packCents ? juce::Point<int> (544, 90) : juce::Point<int> (394, 91));
}

// In the "cents" case 2995 + 10000 = 12995 gives "$129.95". Owned requirements add nothing,
// whatever their price. The last case adds the three largest prices and still prints the right
// sum.
INSTANTIATE_TEST_SUITE_P (Cases, PresetPageTotals, ::testing::Values (
    TotalCase { "whole dollars", 12900, {}, 12900, "$129" },
    TotalCase { "cents", 2995, { { 10000, false } }, 12995, "$129.95" },
    TotalCase { "five cents", 5, {}, 5, "$0.05" },
    TotalCase { "owned requirements cost nothing", 12900, { { 500, true }, { 700, true } }, 12900, "$129" },
    TotalCase { "free pack", 0, { { 0, false } }, 0, "$0" },
    TotalCase { "prices near the int limit", 2147483000, { { 2147483000, false }, { 2147483000, false } },
                (juce::int64) 3 * 2147483000, "$64424490" }));

TEST_F (PresetPage, RequirementsListUnownedFirstAndBuyAllTakesThemThenThePack)
{
    auto a = owned (product ("201", "Owned A", "modules", 1000));
    auto b = product ("202", "Unowned B", "modules", 1500);
    auto c = owned (product ("203", "Owned C", "modules", 0));
    auto d = product ("204", "Unowned D", "modules", 0);
    // Owned and unowned alternate here, so the page has to regroup them rather than keep this
    // order.
    auto pack = packRequiring (2000, { a, b, c, d });

    auto& p = openPack (pack);
    EXPECT_FALSE (p.bBetterDeal);
    // Unowned requirements come first, and within each group the pack's own order stays.
    EXPECT_EQ (namesOf (p.model.rows), juce::StringArray ({ "Unowned B", "Unowned D", "Owned A", "Owned C" }));
    // What is still needed comes first and the pack last; the owned ones are left out.
    EXPECT_EQ (p.buyAllList, juce::StringArray ({ "202", "204", "100" }));
    // 1500 for Unowned B, 0 for Unowned D and 2000 for the pack make 3500 cents.
    EXPECT_EQ (p.total.getText(), "Total: $35");
    EXPECT_EQ (p.tabs.getTabNames(), juce::StringArray ({ "Information", "Reviews", "Modules Used" }));
    EXPECT_EQ (p.buyAllButton.getButtonText(), "Add Requirements To Cart");
    EXPECT_EQ (p.requirements.getModel(), &p.model);

    // Ownership is asked first: Owned A costs 1000 but reads "Owned". The plus sign marks a price
    // that comes on top of the pack's.
    const std::pair<TCatItem, const char*> prices[] = { { a, "Owned" }, { b, "+ $15" }, { d, "Free" } };

    for (auto& [r, text] : prices)
        EXPECT_EQ (ModuleListBoxModel::PriceText (r), juce::String (text)) << r.name;

    // A free requirement goes to the library; the priced ones and the pack go into the cart.
    p.buttonClicked (&p.buyAllButton);
    auto& cart = *rack->cartWindow->cartListModel;
    // 204 is free and so never enters the cart, although it is in buyAllList.
    EXPECT_EQ (cart.GetProducts(), juce::StringArray ({ "202", "100" }));
    EXPECT_FALSE (p.hostDialog->isShown());

    // Put in by hand, so that all three ids of buyAllList are in the cart and the button counts
    // the requirements as complete.
    cart.AddItem (d);
    auto& again = openPack (pack);
    EXPECT_EQ (again.buyAllButton.getButtonText(), "All Requirements In Cart");
    EXPECT_EQ (again.buyButton.getButtonText(), "In Cart");
    EXPECT_EQ (again.buyAllButton.getProperties()["backButtonColor"].toString(), "fffee600");
    rack->cartWindow->GetDialog()->CloseDialog();

    // With everything in the cart the same button takes it all out again, the free requirement
    // included.
    again.buttonClicked (&again.buyAllButton);
    EXPECT_TRUE (cart.GetProducts().isEmpty());
    EXPECT_TRUE (again.hostDialog->isShown()) << "taking everything out leaves the page open";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return again.buyAllButton.getButtonText() == "Add Requirements To Cart"; }));
}

TEST_F (PresetPage, ACheaperBundleReplacesTheRequirements)
{
    auto x = product ("201", "Oscillator", "modules", 3000);
    auto y = product ("202", "Filter", "modules", 3000);
    auto z = product ("203", "Owned Delay", "modules", 3000);
    z.bOwnedByUser = true;
    auto pack = packRequiring (1000, { x, y, z });
    // The bundle covers the two unowned requirements; the third is owned already and needn't be in
    // it.
    catalog().InsertItem (bundleOf ("300", "Synth Bundle", { "201", "202" }));
    TCatItem bundle;
    catalog().GetItemByID ("300", bundle);
    // bundleOf sets 9900, which is more than the two singles at 3000 each. At 4500 the bundle is
    // the cheaper way.
    bundle.priceInUSCents = 4500;
    catalog().UpdateItem (bundle, false);

    auto& p = openPack (pack);
    ASSERT_TRUE (p.bBetterDeal);
    // The bundle takes the place of all the rows, the owned requirement's too.
    EXPECT_EQ (namesOf (p.model.rows), juce::StringArray ({ "Synth Bundle" }));
    EXPECT_EQ (p.buyAllList, juce::StringArray ({ "300", "100" }));
    // 4500 for the bundle and 1000 for the pack, against 7000 with the singles.
    EXPECT_EQ (p.totalInUSCents, 5500);
    EXPECT_EQ (p.total.getText(), "Total: $55");
}

TEST_F (PresetPage, ABundleNoCheaperThanTheRequirementsIsNoDeal)
{
    auto x = product ("201", "Oscillator", "modules", 3000);
    auto y = product ("202", "Filter", "modules", 3000);
    auto z = owned (product ("203", "Owned Delay", "modules", 3000));
    auto pack = packRequiring (1000, { x, y, z });
    auto bundle = bundleOf ("300", "Synth Bundle", { "201", "202" });
    // Exactly the price of the two singles, 3000 + 3000: a bundle has to be strictly cheaper to
    // replace them.
    bundle.priceInUSCents = 6000;
    catalog().InsertItem (bundle);

    auto& p = openPack (pack);
    EXPECT_FALSE (p.bBetterDeal) << "the singles are no deal at the same total";
    EXPECT_EQ (namesOf (p.model.rows), juce::StringArray ({ "Oscillator", "Filter", "Owned Delay" }));
    EXPECT_EQ (p.buyAllList, juce::StringArray ({ "201", "202", "100" }));
    EXPECT_EQ (p.total.getText(), "Total: $70");
}

TEST_F (PresetPage, AnOwnedPackShowsOnlyItsReviewButtonAndALongerList)
{
    auto pack = owned (packRequiring (2000, { product ("201", "Oscillator", "modules", 3000) }));
    // packRequiring put the pack in while it was still unowned, so the catalog's copy is brought
    // up to date too.
    catalog().UpdateItem (pack, false);

    auto& p = openPack (pack);
    EXPECT_TRUE (p.addReview.isVisible());

    // The casts give the list one element type; the buttons and labels have different classes.
    for (juce::Component* c : { (juce::Component*) &p.buyButton, (juce::Component*) &p.buyAllButton,
                                (juce::Component*) &p.price, (juce::Component*) &p.total })
        EXPECT_FALSE (c->isVisible()) << c->getName();

    EXPECT_EQ (p.requirements.getBounds(), juce::Rectangle<int> (392, 208, 272, 408));
    EXPECT_EQ (p.getWidth(), 685);
    EXPECT_EQ (p.getHeight(), 640);
    EXPECT_EQ (p.stars[4].getX(), 88);
}

TEST_F (ProductPageHandOff, ARequirementOpensItsPageAndAPackPageReplacesAModulePage)
{
    auto filter = product ("11", "Filter", "modules", 1999);
    catalog().InsertItem (filter);
    auto pack = product ("100", "Pads", "presets", 500);
    // Names the module by id only, so the page finds the requirement because it is already in the
    // catalog.
    pack.relatedProducts.add ("11");
    catalog().InsertItem (pack);

    mainInterface->ShowActionWindow (filter, nullptr, false);
    ASSERT_NE (mainInterface->modulePage, nullptr);
    mainInterface->ShowActionWindow (pack, nullptr, false);
    EXPECT_EQ (mainInterface->modulePage, nullptr) << "one page at a time";
    ASSERT_NE (mainInterface->presetPage, nullptr);

    auto* packPage = mainInterface->presetPage.get();
    // Row 0 is the pack's one requirement. The handler is called directly, so the page can be
    // checked before any message is delivered.
    packPage->model.listBoxItemClicked (0, clickOn (packPage->requirements));
    EXPECT_EQ (mainInterface->presetPage.get(), packPage) << "deleted only after the click's handler";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return mainInterface->modulePage != nullptr; }));
    EXPECT_EQ (mainInterface->presetPage, nullptr);
    // The pack's page started a trail of its own when it replaced the first page, so the earlier
    // Filter page isn't in it.
    EXPECT_EQ (namesOf (mainInterface->modulePage->trail->entries), juce::StringArray ({ "Pads", "Filter" }));
}

TEST_F (ProductPageHandOff, TheUpdateQuestionCountsTheUpdatesAndIsDroppedWhileABoxShows)
{
    auto& box = *mainInterface->messageDialog;
    const std::tuple<int, const char*, const char*> cases[] = {
        { 1, "Download Update?", "There is an update to a module.  Would you like to download it?" },
        { 4, "Download Updates?", "There are updates to your modules.  Would you like to download them?" }
    };

    // Only a count of one gets the singular title and text.
    for (auto& [count, title, message] : cases)
    {
        mainInterface->DoAskToDownloadModulesDialog (count);
        ASSERT_TRUE (box.isOpen()) << count;
        EXPECT_EQ (box.getFrame()->getTitle(), juce::String (title));
        EXPECT_EQ (box.getMessage(), juce::String (message));
        // An open box would cause the next question to be dropped, so it is closed before the next
        // round.
        box.getFrame()->CloseDialog();
    }

    // Holds the box open with a different question, whose title must still be there afterwards.
    mainInterface->DoMsgBox ("other", "Another Question", "Something else?", SafeMsgDialog::QuestionIcon, true, {});
    mainInterface->DoAskToDownloadModulesDialog (2);
    EXPECT_EQ (box.getFrame()->getTitle(), "Another Question") << "the update question is dropped";
}

TEST_F (ProductPageHandOff, TheCartButtonCountsTheCartAndGoesWhenItEmpties)
{
    auto& toolbar = mainInterface->toolbar;
    // Looked up afresh at each use, because adding or removing the cart button shifts the
    // positions; -1 means that the item isn't there.
    auto indexOf = [&toolbar] (int id)
    {
        for (int i = 0; i < toolbar.getNumItems(); ++i)
            if (toolbar.getItemId (i) == id)
                return i;

        return -1;
    };

    ASSERT_EQ (indexOf (TB_SHOW_CART), -1) << "an empty cart has no button";
    ASSERT_GE (indexOf (TB_HELP), 0);
    auto& cart = *rack->cartWindow->cartListModel;

    for (int i = 0; i < 3; ++i)
    {
        auto item = product (juce::String (11 + i), "Product", "modules", 100);
        cart.AddItem (item);
    }

    // The cart changed at once, but the toolbar follows by message, so its button appears only
    // while pumping.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return indexOf (TB_SHOW_CART) >= 0; }));
    EXPECT_EQ (indexOf (TB_SHOW_CART), indexOf (TB_HELP) - 1) << "just before the help button";
    // The toolbar hands out its items by base class; the cast gives null if another kind of item
    // sits at this place.
    auto* button = dynamic_cast<ShoppingCartButton*> (toolbar.getItemComponent (indexOf (TB_SHOW_CART)));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->numItems, 3);
    EXPECT_TRUE (button->isVisible());

    cart.RemoveAllItems();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return indexOf (TB_SHOW_CART) < 0; }));

    // Filling the cart again checks that the new button counts from the cart and doesn't keep the
    // earlier 3.
    auto one = product ("20", "Bundle", "bundles", 100);
    cart.AddItem (one);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return indexOf (TB_SHOW_CART) >= 0; }));
    EXPECT_EQ (indexOf (TB_SHOW_CART), indexOf (TB_HELP) - 1);
    EXPECT_EQ (dynamic_cast<ShoppingCartButton*> (toolbar.getItemComponent (indexOf (TB_SHOW_CART)))->numItems, 1);
}

//==============================================================================
/** Pages of products with a preview sound, over the instance's sound mixer. */
class PagePreview : public PresetPage
{
protected:
    // The sound manager is in objects before any test opens a page, as the players on the pages
    // play through it.
    void SetUp() override
    {
        PresetPage::SetUp();
        sounds = std::make_unique<ZephSoundManager>();
        objects.soundManager = sounds.get();
        ASSERT_TRUE (SoundFiles::mp3Fixture().loadFileAsData (mp3));
    }

    void TearDown() override
    {
        // The players' waveforms use the mixer's cache: the pages go first.
        presetPage.reset();
        page.reset();
        objects.soundManager = nullptr;
        sounds.reset();
        PresetPage::TearDown();
    }

    // Returns the copy with the sound added, so the page is opened with the same item that the
    // catalog holds.
    TCatItem withPreview (TCatItem item, const juce::String& soundId)
    {
        item.sounds.add (soundId);
        catalog().InsertItem (item);
        return item;
    }

    /** The file lands in the catalog's sound folder and the store client announces it. */
    void arrive (const juce::String& soundId, const juce::MemoryBlock& bytes)
    {
        // A failing ASSERT leaves only this helper; the test goes on, and its own checks then fail
        // as well.
        ASSERT_TRUE (catalog().SaveSound (soundId, bytes));
        // The broadcast is posted, not delivered at once, so the pump after it is what brings it
        // to the page. The page drops the space before the id.
        ZephrinWeb::getInstance()->sendActionMessage (ZM_SOUND_DOWNLOADED + " " + soundId);
        pumpMessages (50);
    }

    std::unique_ptr<ZephSoundManager> sounds;
    juce::MemoryBlock mp3;
};

struct PreviewCase
{
    const char* name;
    bool pack;
    bool hereAtShow;
    const char* arriving;             // "good", "truncated", "other" or "" (nothing arrives)
    // Two snapshots: right after the page opened, and again once the arriving sound, if there is
    // one, was announced.
    bool shownAtShow, loadedAtShow;
    bool shownAfter, loadedAfter;
};

void PrintTo (const PreviewCase& c, std::ostream* os)  { *os << c.name; }

class PagePreviewStates : public PagePreview, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P (PagePreviewStates, ShowThePlayerAsTheSoundIsHereOrArrives)
{
    const auto c = GetParam();
    const juce::String soundId ("7001");

    // Saved before the page opens, so the player finds the file itself and needs no announcement.
    if (c.hereAtShow)
        ASSERT_TRUE (catalog().SaveSound (soundId, mp3));

    // Owned by the page opened below, which stays open for the whole test.
    LibraryPlayer* player = nullptr;

    if (c.pack)
    {
        auto pack = withPreview (product ("100", "Pads", "presets", 500), soundId);
        player = openPack (pack).player.get();
        EXPECT_EQ (player->getBounds(), juce::Rectangle<int> (395, 139, 269, 32));
    }
    else
    {
        auto filter = withPreview (product ("11", "Filter", "modules", 1999), soundId);
        player = open (filter).player.get();
        EXPECT_EQ (player->getBounds(), juce::Rectangle<int> (392, 125, 288, 24));
    }

    EXPECT_EQ (player->isVisible(), c.shownAtShow);
    EXPECT_EQ (player->IsLoaded(), c.loadedAtShow);
    // The notice stands in for the sound: it shows exactly as long as nothing is loaded.
    EXPECT_EQ (player->downloading->isVisible(), ! c.loadedAtShow);

    const juce::String arriving (c.arriving);

    // The truncated sound is the first 30 bytes of the good one, too little to load. The other is
    // a complete file under a different id, so only the id can make the page ignore it.
    if (arriving == "good")
        arrive (soundId, mp3);
    else if (arriving == "truncated")
        arrive (soundId, juce::MemoryBlock (mp3.getData(), 30));
    else if (arriving == "other")
        arrive ("7002", mp3);

    EXPECT_EQ (player->isVisible(), c.shownAfter);
    EXPECT_EQ (player->IsLoaded(), c.loadedAfter);
}

// The pages differ while they wait: a module page hides its player until the sound has loaded,
// while a pack's page shows it with the notice and hides it once an unreadable file arrives.
INSTANTIATE_TEST_SUITE_P (Cases, PagePreviewStates, ::testing::Values (
    PreviewCase { "module, sound here", false, true, "", true, true, true, true },
    PreviewCase { "module, sound arrives", false, false, "good", false, false, true, true },
    PreviewCase { "module, a truncated sound arrives", false, false, "truncated", false, false, false, false },
    PreviewCase { "module, another product's sound arrives", false, false, "other", false, false, false, false },
    PreviewCase { "pack, sound here", true, true, "", true, true, true, true },
    PreviewCase { "pack, downloading", true, false, "", true, false, true, false },
    PreviewCase { "pack, sound arrives", true, false, "good", true, false, true, true },
    PreviewCase { "pack, a truncated sound arrives", true, false, "truncated", true, false, false, false }));

TEST_F (PagePreview, AProductWithoutSoundsHasNoPlayerOnEitherPage)
{
    auto filter = product ("11", "Filter", "modules", 1999);
    // An empty id counts as no sound; the pack below has no entry at all.
    filter.sounds.add ("");
    catalog().InsertItem (filter);
    EXPECT_FALSE (open (filter).player->isVisible());

    auto pack = packRequiring (500, {});
    EXPECT_FALSE (openPack (pack).player->isVisible());
}

TEST_F (PagePreview, ClosingThePageStopsItsPreviewAndRewindsIt)
{
    ASSERT_TRUE (catalog().SaveSound ("7001", mp3));
    auto& p = open (withPreview (product ("11", "Filter", "modules", 1999), "7001"));
    auto& player = *p.player;
    ASSERT_TRUE (player.IsLoaded());

    player.playStop->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player.IsPlaying(); }));
    {
        // The position is moved while the sound is playing, so the view's lock is held around it.
        // Starting from 5000 makes the rewind to 0 visible.
        const juce::ScopedLock data (player.soundView->dataLock);
        player.soundView->source->setNextReadPosition (5000);
    }

    // The frame's own close button: the page closing its frame itself keeps its state.
    p.hostDialog->getCloseButton()->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.hostDialog->isShown(); }));
    EXPECT_FALSE (player.IsPlaying());
    // A page that only stopped its player would leave the position where playback had got to.
    EXPECT_EQ (player.soundView->GetPositionShown(), 0);
}

TEST_F (PagePreview, ASoundArrivingAfterThePageClosedOrWentIsIgnored)
{
    auto filter = withPreview (product ("11", "Filter", "modules", 1999), "7001");
    auto& p = open (filter);
    p.hostDialog->getCloseButton()->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.hostDialog->isShown(); }));

    // The file is good and has the right id, so nothing but the closed page keeps it from loading.
    arrive ("7001", mp3);
    EXPECT_FALSE (p.player->IsLoaded()) << "a closed page no longer listens";
    EXPECT_FALSE (p.player->isVisible());

    // With the file still there the new page would load it at once; without it, the page waits and
    // is listening when it is deleted.
    ASSERT_TRUE (catalog().soundsFolder.getChildFile ("7001.mp3").deleteFile());
    open (filter);
    // Posted while the page is listening, but the page is gone before the pump delivers it.
    ZephrinWeb::getInstance()->sendActionMessage (ZM_SOUND_DOWNLOADED + "7001");
    page.reset();
    pumpMessages (50);   // delivered to nobody
    SUCCEED();
}

TEST_F (PagePreview, SheetOfAModulePagePlayingItsPreviewAndAPackPageDownloadingIt)
{
    ASSERT_TRUE (catalog().SaveSound ("7001", mp3));
    auto& modulePage = open (withPreview (product ("11", "Filter", "modules", 1999), "7001"));
    auto& player = *modulePage.player;
    // The waveform is read in the background, so the picture would miss part of it without this
    // wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player.soundView->thumbnail != nullptr && player.soundView->thumbnail->isFullyLoaded(); }));
    player.playStop->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return player.playStop->getToggleState(); }));

    // No file is saved under 7002, so this page is pictured with its download notice. It doesn't
    // replace the module page, as each kind has its own member.
    auto& packPage = openPack (withPreview (product ("100", "Pads", "presets", 500), "7002"));
    ASSERT_TRUE (packPage.player->isVisible());

    juce::Array<juce::Image> pictures;
    pictures.add (modulePage.createComponentSnapshot (modulePage.getLocalBounds()));
    pictures.add (packPage.createComponentSnapshot (packPage.getLocalBounds()));
    savePictureSheet (pictures, "product-page-players.png");
    // The second click stops the sound, and the wait makes sure of that before TearDown takes the
    // players and the sound manager apart.
    player.playStop->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! player.playStop->getToggleState(); }));
}
