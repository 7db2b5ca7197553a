/*
 * Checks how Catalog stores, finds, filters, searches and sorts items, both on the catalog's own
 * list and through the static methods that work on a caller's list. Small cases state the expected
 * ids or names outright. For 10,000 items the expected order is computed by insertedInOrder(),
 * which inserts item by item with the same comparators, and GetItemsSorted must match it down to
 * the order of equal items. GetItemsSortedByCategory is in turn compared with one GetItemsSorted
 * call for each category. Messages arrive asynchronously in a MessageRecorder, so tests that
 * expect one pump the message loop first.
 */
#include "core/ZephrinConstants.h"
#include "store/Catalog.h"
#include "store/CatItemSortByCompanyNameAtoZ.h"
#include "store/CatItemSortByCompanyNameZToA.h"
#include "store/CatItemSortByNameAtoZ.h"
#include "store/CatItemSortByNameZToA.h"
#include "store/CatItemSortByRatingHighToLow.h"
#include "store/CatItemSortByRatingLowToHigh.h"
#include "store/CatItemSortBySubTypeAtoZ.h"
#include "store/CatItemSortBySubTypeZToA.h"
#include "store/CatItemSortByTagAtoZ.h"
#include "store/CatItemSortByTagZtoA.h"
#include "store/CatItemSortByTypeAtoZ.h"
#include "store/CatItemSortByTypeZToA.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"

#include <clocale>

// The catalog finds items by exact id among those of equal numeric value, replaces and removes
// single items, and lists them through the filter, the search and the sixteen sort orders.

namespace
{
// An empty name is replaced by "item " and the id, so every item can be told apart by name. A test
// that wants a truly empty name has to set it afterwards.
TCatItem product (const juce::String& id, const juce::String& name = {})
{
    TCatItem item;
    item.productID = id;
    item.name = name.isEmpty() ? "item " + id : name;
    return item;
}

// Keeps order and duplicates, so comparing the result checks the sequence as well as the content.
juce::StringArray idsOf (const juce::Array<TCatItem>& list)
{
    juce::StringArray ids;

    for (auto& item : list)
        ids.add (item.productID);

    return ids;
}

juce::StringArray namesOf (const juce::Array<TCatItem>& list)
{
    juce::StringArray names;

    for (auto& item : list)
        names.add (item.name);

    return names;
}

class CatalogQuery : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // Makes this thread the message thread before the catalog exists; listeners are added and
        // called there.
        juce::MessageManager::getInstance();
        catalog = std::make_unique<Catalog>();
        catalog->addActionListener (&messages);
    }

    void TearDown() override
    {
        // The recorder is taken off while the catalog still exists, and the catalog is destroyed
        // before its folders are torn down.
        catalog->removeActionListener (&messages);
        catalog.reset();
        TempFoldersTest::TearDown();
    }

    void add (std::initializer_list<TCatItem> list)
    {
        for (auto& item : list)
            catalog->InsertItem (item);
    }

    std::unique_ptr<Catalog> catalog;
    MessageRecorder messages;
};
} // namespace

//==============================================================================
TEST_F (CatalogQuery, ItemsStandInNumericIdOrderAndALookUpTakesOnlyTheExactId)
{
    // Both ids begin with a letter, so their numeric value is 0 and they stand before 9, in the
    // order they were inserted. They also check that a look-up among items of equal value still
    // compares the whole text.
    const auto uuidA = juce::String ("a0d1c2b3a4f5e6d7c8b9a0f1e2d3c4b5");
    const auto uuidB = juce::String ("fedcba9876543210fedcba9876543210");
    add ({ product ("100"), product ("12"), product (uuidA), product ("9"), product ("012"), product (uuidB) });

    EXPECT_EQ (idsOf (catalog->items), juce::StringArray (uuidA, uuidB, "9", "12", "012", "100"))
        << "numeric order, an equal value after the items already there";

    struct Case { juce::String id; int index; };

    // "12abc" also has the numeric value 12 and the empty id the value 0, like the two long ids,
    // but neither equals a stored id as text. "1234" lies beyond the last item. All three give -1.
    for (const auto& c : { Case { "12", 3 }, Case { "012", 4 }, Case { uuidA, 0 }, Case { uuidB, 1 },
                           Case { "100", 5 }, Case { "12abc", -1 }, Case { "1234", -1 }, Case { "", -1 } })
    {
        TCatItem out;
        out.name = "untouched";
        // A failed look-up still changes one field of the caller's item, its productID. Code that
        // reuses an item must go by the returned index and not by the id it finds there.
        EXPECT_EQ (catalog->GetItemByID (c.id, out), c.index) << c.id;
        EXPECT_EQ (out.productID, c.id) << "the id is written first";
        EXPECT_EQ (out.name, c.index >= 0 ? "item " + c.id : juce::String ("untouched")) << c.id;
    }

    // The two items with id 12 differ by name and position, so index 1 shows that the first match
    // wins.
    juce::Array<TCatItem> list { product ("5"), product ("12"), product ("12") };
    list.getReference (2).name = "second";
    TCatItem out;
    EXPECT_EQ (Catalog::GetItemByID (list, "12", out), 1) << "a caller's list is searched from the front";
    EXPECT_EQ (Catalog::GetItemByID (list, "012", out), -1);
}

TEST_F (CatalogQuery, AnUpdateNeverInsertsAndTellsWhenAsked)
{
    add ({ product ("7"), product ("8") });

    auto changed = product ("8", "renamed");
    catalog->UpdateItem (changed, false);
    auto stranger = product ("9", "stranger");
    // The id 9 isn't in the catalog: nothing is added, yet the message asked for by the second
    // argument goes out.
    catalog->UpdateItem (stranger, true);

    EXPECT_EQ (namesOf (catalog->items), juce::StringArray ({ "item 7", "renamed" }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.received.contains (CATALOG_READY); }))
        << "sent also when nothing was stored";

    // The static version follows the same rule on a plain list: id 3 is unknown and is ignored, id
    // 2 is replaced in its place.
    juce::Array<TCatItem> list { product ("1"), product ("2") };
    auto listed = product ("3", "new");
    Catalog::UpdateItemInList (list, listed);
    listed = product ("2", "two");
    Catalog::UpdateItemInList (list, listed);
    EXPECT_EQ (namesOf (list), juce::StringArray ({ "item 1", "two" }));
}

TEST_F (CatalogQuery, RemovingAnItemDeletesItsFileButNeverAFolder)
{
    const auto file = home().getChildFile ("cab.cabinet");
    const auto folder = home().getChildFile ("Pack");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (folder.createDirectory());

    // Three cases for the item's path: a file that is deleted along with the item, a folder that
    // has to survive, and a file that the third argument protects.
    auto onFile = product ("1");
    onFile.filePath = file.getFullPathName();
    auto onFolder = product ("2");
    onFolder.filePath = folder.getFullPathName();
    auto kept = product ("3");
    kept.filePath = home().getChildFile ("kept.cabinet").getFullPathName();
    ASSERT_TRUE (juce::File (kept.filePath).replaceWithText ("y"));
    add ({ onFile, onFolder, kept });

    // Asks for a message as well, but an unknown id sends none; the count of one further down
    // depends on that.
    EXPECT_FALSE (catalog->RemoveItem ("4", true)) << "an unknown id";
    EXPECT_TRUE (catalog->RemoveItem ("1", false));
    // The only successful removal here that asks for a message. The item goes although its folder
    // stays on disk.
    EXPECT_TRUE (catalog->RemoveItem ("2", true));
    EXPECT_TRUE (catalog->RemoveItem ("3", false, false));

    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (juce::File (kept.filePath).existsAsFile()) << "asked to keep the file";
    EXPECT_TRUE (catalog->items.isEmpty());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.received.size() == 1; }));
    // Goes on pumping after the first message, so that a second one still on its way would arrive
    // and fail the comparison.
    pumpMessages (50);
    EXPECT_EQ (messages.received, juce::StringArray (CATALOG_READY)) << "one message: the broadcast removal";

    juce::Array<TCatItem> list { product ("1"), product ("2"), product ("2") };
    // Removes one item per call: of two items with id 2, one remains.
    Catalog::RemoveItem (list, "2");
    EXPECT_EQ (idsOf (list), juce::StringArray ({ "1", "2" }));
}

TEST_F (CatalogQuery, ClearKeepsTheFlagsAndTheTypeClearingIsExact)
{
    auto module = product ("1");
    module.productType = "modules";
    // Differs from the cleared type only by its capital letter and so has to survive.
    auto upper = product ("2");
    upper.productType = "Modules";
    add ({ module, upper });
    catalog->bAskBeforeUpdate = true;
    catalog->missingImageLines.add ("5");

    catalog->ClearProductsOfType ("modules");
    EXPECT_EQ (idsOf (catalog->items), juce::StringArray ("2"));

    // Clears the items only. The flag and the list of missing images are set before the call to
    // show that both outlast it.
    catalog->Clear();
    EXPECT_TRUE (catalog->items.isEmpty());
    EXPECT_TRUE (catalog->bAskBeforeUpdate);
    EXPECT_EQ (catalog->missingImageLines, juce::StringArray ("5"));
}

TEST_F (CatalogQuery, TheFoldersLieUnderTheProductNameAndExist)
{
    // These two paths end in a slash, so a file name can be appended to them directly; the module
    // folder below is a juce::File, whose path has none.
    EXPECT_TRUE (catalog->GetProductCacheFolder ({}).endsWith ("/Zephrin/Cache/"));
    EXPECT_TRUE (catalog->GetProductCacheFolder ("Images").endsWith ("/Zephrin/Cache/Images/"));
    EXPECT_TRUE (catalog->imageCacheFolder.isDirectory());
    EXPECT_TRUE (catalog->soundsFolder.isDirectory());
    EXPECT_TRUE (catalog->moduleFolder.isDirectory());
    EXPECT_TRUE (catalog->moduleFolder.getFullPathName().endsWith ("/Zephrin/Modules"));
}

//==============================================================================
namespace
{
// One filter condition with two items for it. The functions change a default filter and default
// items, so an empty one means that a default item already passes or fails.
struct FilterCase
{
    const char* name;
    std::function<void (TCatItemFilter&)> set;
    std::function<void (TCatItem&)> passing;
    std::function<void (TCatItem&)> failing;
};
}

TEST_F (CatalogQuery, EveryFilterConditionPassesItsItemAndRejectsTheOther)
{
    const auto existing = home().getChildFile ("module.file");
    ASSERT_TRUE (existing.replaceWithText ("m"));

    // The ranges include their lower bound and exclude their upper one: with 4 to 5 a rating of
    // 4.0 passes and 5.0 does not, and with 0 to 1 cent only a price of 0 passes. The first letter
    // is compared in upper case, so "apple" lies in A to B while "banana" is at the excluded end.
    // An acquired date equal to the minimum passes. A rating that isn't a number fails, as does a
    // folder where a file is required.
    const std::vector<FilterCase> cases {
        { "rating 4 to 5", [] (auto& f) { f.useRating = true; f.minRating = 4.0f; f.maxRating = 5.0f; },
          [] (auto& i) { i.ratings = 4.0f; }, [] (auto& i) { i.ratings = 5.0f; } },
        { "rating not a number", [] (auto& f) { f.useRating = true; f.minRating = 0.0f; f.maxRating = 9.0f; },
          [] (auto& i) { i.ratings = 1.0f; }, [] (auto& i) { i.ratings = std::numeric_limits<float>::quiet_NaN(); } },
        { "price 0 to 1", [] (auto& f) { f.usePrice = true; f.minPrice = 0; f.maxPrice = 1; },
          [] (auto& i) { i.priceInUSCents = 0; }, [] (auto& i) { i.priceInUSCents = 1; } },
        { "owned", [] (auto& f) { f.useOwned = true; f.wantOwned = true; },
          [] (auto& i) { i.bOwnedByUser = true; }, [] (auto&) {} },
        { "not sold individually", [] (auto& f) { f.useNotSoldIndividually = true; f.wantNotSoldIndividually = true; },
          [] (auto& i) { i.not_sold_individually = true; }, [] (auto&) {} },
        { "needs approval", [] (auto& f) { f.useNeedsApproval = true; f.wantNeedsApproval = false; },
          [] (auto&) {}, [] (auto& i) { i.bNeedsApproval = true; } },
        { "under development", [] (auto& f) { f.useUnderDevelopment = true; f.wantUnderDevelopment = true; },
          [] (auto& i) { i.bIsUnderDevelopment = true; }, [] (auto&) {} },
        { "in beta", [] (auto& f) { f.useInBeta = true; f.wantInBeta = true; },
          [] (auto& i) { i.bIsInBeta = true; }, [] (auto&) {} },
        { "a file", [] (auto& f) { f.requireFile = true; },
          [&] (auto& i) { i.filePath = existing.getFullPathName(); }, [&] (auto& i) { i.filePath = existing.getParentDirectory().getFullPathName(); } },
        { "first letter A to B", [] (auto& f) { f.useFirstLetter = true; f.firstLetterFrom = 'A'; f.firstLetterTo = 'B'; },
          [] (auto& i) { i.name = "apple"; }, [] (auto& i) { i.name = "banana"; } },
        { "first letter, upper case", [] (auto& f) { f.useFirstLetter = true; f.firstLetterFrom = 'A'; f.firstLetterTo = 'B'; },
          [] (auto& i) { i.name = "Apple"; }, [] (auto& i) { i.name = ""; } },
        { "local", [] (auto& f) { f.useLocal = true; f.wantLocal = true; },
          [] (auto& i) { i.localProduct = true; }, [] (auto&) {} },
        { "hidden", [] (auto& f) { f.useHidden = true; f.wantHidden = false; },
          [] (auto&) {}, [] (auto& i) { i.bHideProduct = true; } },
        { "favourite", [] (auto& f) { f.useFavorite = true; f.wantFavorite = true; },
          [] (auto& i) { i.bIsFavorite = true; }, [] (auto&) {} },
        { "acquired since", [] (auto& f) { f.useMinAcquiredDate = true; f.minAcquiredDate = 1000; },
          [] (auto& i) { i.acquiredDate = juce::Time (1000); }, [] (auto& i) { i.acquiredDate = juce::Time (999); } },
        { "maker, exact case", [] (auto& f) { f.wantManufacturer = "Acme"; },
          [] (auto& i) { i.manufacturer = "Acme"; }, [] (auto& i) { i.manufacturer = "acme"; } },
        { "product type", [] (auto& f) { f.wantProductType = "modules"; },
          [] (auto& i) { i.productType = "modules"; }, [] (auto& i) { i.productType = "presets"; } },
        { "allowed types", [] (auto& f) { f.allowedProductTypes = { "presets", "bundles" }; },
          [] (auto& i) { i.productType = "bundles"; }, [] (auto& i) { i.productType = "modules"; } },
        { "category, any case", [] (auto& f) { f.useCategory = true; f.wantCategory = "effects"; },
          [] (auto& i) { i.category = "Effects"; }, [] (auto& i) { i.category = "Drums"; } },
        { "empty category", [] (auto& f) { f.useCategory = true; },
          [] (auto&) {}, [] (auto& i) { i.category = "Drums"; } },
    };

    for (const auto& c : cases)
    {
        // New for each case, so the condition under test is the only one switched on.
        TCatItemFilter filter;
        c.set (filter);
        TCatItem pass, fail;
        c.passing (pass);
        c.failing (fail);
        EXPECT_TRUE (Catalog::FilterAllowsItem (filter, pass)) << c.name;
        EXPECT_FALSE (Catalog::FilterAllowsItem (filter, fail)) << c.name;
        // Passing the rejected item through a filter without conditions shows that it was the
        // condition, and nothing else about the item, that rejected it.
        EXPECT_TRUE (Catalog::FilterAllowsItem (TCatItemFilter(), fail)) << c.name << ": a default filter passes all";
    }
}

TEST_F (CatalogQuery, GetItemsCopiesWhatPassesInCatalogOrder)
{
    auto owned = product ("3");
    owned.bOwnedByUser = true;
    add ({ product ("2"), owned, product ("1") });

    // Starts with a foreign item to show that GetItems replaces the content of the list and
    // doesn't append to it.
    juce::Array<TCatItem> out { product ("99") };
    EXPECT_EQ (catalog->GetItems (out, nullptr), 3);
    EXPECT_EQ (idsOf (out), juce::StringArray ({ "1", "2", "3" }));

    // A condition has two parts: useOwned switches it on and wantOwned gives the value it asks
    // for. Setting only the second would filter nothing.
    TCatItemFilter filter;
    filter.useOwned = true;
    filter.wantOwned = true;
    EXPECT_EQ (catalog->GetItems (out, &filter), 1);
    EXPECT_EQ (idsOf (out), juce::StringArray ("3"));
}

//==============================================================================
TEST_F (CatalogQuery, TheSixteenOrdersHaveTheirMenuTextsAndSortAsTheyRead)
{
    // The position in this table is the numeric sort type. The loop below runs to catSortNumTypes,
    // so a new sort type needs its text here as well.
    const char* const texts[] = { "Name ( A -> Z )", "Name ( Z -> A )", "Price (Low -> High)", "Price (High -> Low)",
                                  "Rating (Low -> High)", "Rating (High -> Low)", "Product Type (Low -> High)",
                                  "Product Type (High -> Low)", "Category (Low -> High)", "Category (High -> Low)",
                                  "Date Acquired (New -> Old)", "Date Acquired (Old -> New)", "Manufacturer (A -> Z)",
                                  "Manufacturer (Z -> A)", "Tags (A -> Z)", "Tags (Z -> A)" };

    for (int i = 0; i < catSortNumTypes; ++i)
        EXPECT_STREQ (catSortMenuTexts[i], texts[i]) << i;

    // Three products whose every field orders them b, c, a (ascending).
    const auto make = [] (const char* id, const char* name, int price, float rating, const char* type,
                          const char* category, juce::int64 date, const char* maker, const char* tags)
    {
        auto item = product (id, name);
        item.priceInUSCents = price;
        item.ratings = rating;
        item.productType = type;
        item.category = category;
        item.acquiredDate = juce::Time (date);
        item.manufacturer = maker;
        item.metaTags = tags;
        return item;
    };

    // The mixed case matters: by character code "Software" would come before "bundles", and
    // "Filter" and "Reverb" before "delay". Only a comparison that ignores case gives the same
    // order for every field.
    add ({ make ("1", "cello", 300, 4.5f, "Software", "Reverb", 3000, "Zeta", "warm"),
           make ("2", "Alto", 100, 2.0f, "bundles", "delay", 1000, "acme", "bright"),
           make ("3", "bass", 200, 3.0f, "modules", "Filter", 2000, "Mono", "dark") });

    const juce::StringArray ascending { "Alto", "bass", "cello" }, descending { "cello", "bass", "Alto" };

    // Each pair has the ascending order first, except for the dates, where 10 is new to old. The
    // values 16 and -1 lie outside the sort types and give the catalog's own order, by ids 1, 2,
    // 3.
    const std::vector<std::pair<int, juce::StringArray>> expected {
        { 0, ascending }, { 1, descending }, { 2, ascending }, { 3, descending }, { 4, ascending }, { 5, descending },
        { 6, ascending }, { 7, descending }, { 8, ascending }, { 9, descending }, { 10, descending }, { 11, ascending },
        { 12, ascending }, { 13, descending }, { 14, ascending }, { 15, descending },
        { 16, { "cello", "Alto", "bass" } }, { -1, { "cello", "Alto", "bass" } } };

    for (const auto& [sortType, names] : expected)
    {
        juce::Array<TCatItem> out;
        EXPECT_EQ (catalog->GetItemsSorted (out, (TCatSortType) sortType, nullptr, {}), 3);
        EXPECT_EQ (namesOf (out), names) << "sort type " << sortType;
    }

    // The two rating comparators keep the library's old names: each orders against its name.
    const auto high = make ("4", "high", 0, 4.5f, "", "", 0, "", "");
    const auto low = make ("5", "low", 0, 3.0f, "", "", 0, "", "");
    // A negative result puts the first argument in front, so LowToHigh places 4.5 before 3.0.
    // Whoever needs ratings from low to high has to take the comparator named HighToLow.
    EXPECT_LT (CatItemSortByRatingLowToHigh::compareElements (high, low), 0);
    EXPECT_GT (CatItemSortByRatingHighToLow::compareElements (high, low), 0);
}

TEST_F (CatalogQuery, EqualItemsLandAfterTheFirstEqualOneTheInsertionMeets)
{
    // "Filter" and "filter" are equal to the name comparator, so their order comes from the
    // insertion alone.
    add ({ product ("1", "Filter"), product ("2", "filter"), product ("3", "Amp") });

    juce::Array<TCatItem> out;
    catalog->GetItemsSorted (out, catSortNameAtoZ, nullptr, {});
    EXPECT_EQ (idsOf (out), juce::StringArray ({ "3", "1", "2" }));
}

namespace
{
/** The ids the catalog's contract gives: the items that pass, in catalog order, each put into
    place by a sorted insertion with the sort's own comparator. */
template <typename Comparator>
juce::StringArray insertedInOrder (const juce::Array<TCatItem>& items, const std::function<bool (const TCatItem&)>& passes)
{
    // Lets a comparator for items order indexes, so the insertions move ints and no items are
    // copied. It refers to the caller's array, which must not change while the order is being
    // built.
    struct ByItem
    {
        const juce::Array<TCatItem>& items;
        int compareElements (int a, int b) const  { return Comparator::compareElements (items.getReference (a), items.getReference (b)); }
    };

    ByItem comparator { items };
    juce::Array<int> order;

    // addSorted puts an equal element right behind the first equal one its search meets, not
    // behind the last. Of three equal items 0, 1, 2 the third meets 0 first, which gives 0, 2, 1.
    // A stable sort would therefore not produce the expected lists.
    for (int i = 0; i < items.size(); ++i)
        if (passes (items.getReference (i)))
            order.addSorted (comparator, i);

    juce::StringArray ids;

    for (auto i : order)
        ids.add (items.getReference (i).productID);

    return ids;
}
}

// Many equal texts, letter case and letters beyond ASCII: the text sorts and the category
// condition give at 10,000 items exactly what the comparators and equalsIgnoreCase give.
TEST_F (CatalogQuery, TextSortsAndTheCategoryConditionAtTenThousandItemsFollowTheComparators)
{
    // A juce::String made straight from a char pointer expects plain ASCII, so the bytes are
    // passed on as UTF-8 explicitly.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    // Chosen for ties and near ties: the same word in different case, a word that is the start of
    // another, a trailing blank, an empty name, and one letter beyond ASCII in both cases.
    const juce::StringArray names { "Osc", "osc", "OSC 2", "Filter", "filter", utf8 ("\xc3\x84rger"), utf8 ("\xc3\xa4rger"),
                                    "Zed", "zed ", "", "a", "A" };
    // The literals are split after the escapes because "b" and "e" are hexadecimal digits too and
    // would otherwise be read as part of the escape.
    const juce::StringArray categories { "Sources", "sources", "SOURCES", "Filters", utf8 ("\xc3\x9c" "ber"), utf8 ("\xc3\xbc" "ber"), "" };
    const juce::StringArray makers { "Acme", "acme", "Mono", utf8 ("\xc3\x96rn"), utf8 ("\xc3\xb6rn") };

    // The factors 7, 5, 3 and 11 share no divisor with the list lengths 12, 7, 5 and 12, so every
    // value turns up and the fields run through their lists in different orders. The item at i =
    // 1, for example, gets names[7], "Zed".
    for (int i = 0; i < 10000; ++i)
    {
        auto item = product (juce::String (i + 1), names[(i * 7) % names.size()]);
        // Set again because product() replaces an empty name, and the empty one from the list is
        // wanted here.
        item.name = names[(i * 7) % names.size()];
        item.category = categories[(i * 5) % categories.size()];
        item.manufacturer = makers[(i * 3) % makers.size()];
        item.productType = (i % 4) == 0 ? "Modules" : "modules";
        item.metaTags = names[(i * 11) % names.size()];
        // Appended directly, which is possible because the ids rise from 1 to 10,000 and so
        // already stand in the numeric order that InsertItem keeps.
        catalog->items.add (item);
    }

    const auto all = [] (const TCatItem&) { return true; };

    const std::vector<std::pair<int, juce::StringArray>> cases {
        { catSortNameAtoZ, insertedInOrder<CatItemSortByNameAtoZ> (catalog->items, all) },
        { catSortNameZtoA, insertedInOrder<CatItemSortByNameZToA> (catalog->items, all) },
        { catSortTypeAtoZ, insertedInOrder<CatItemSortByTypeAtoZ> (catalog->items, all) },
        { catSortTypeZtoA, insertedInOrder<CatItemSortByTypeZToA> (catalog->items, all) },
        { catSortCategoryAtoZ, insertedInOrder<CatItemSortBySubTypeAtoZ> (catalog->items, all) },
        { catSortCategoryZtoA, insertedInOrder<CatItemSortBySubTypeZToA> (catalog->items, all) },
        { catSortManufacturerAtoZ, insertedInOrder<CatItemSortByCompanyNameAtoZ> (catalog->items, all) },
        { catSortManufacturerZtoA, insertedInOrder<CatItemSortByCompanyNameZToA> (catalog->items, all) },
        { catSortTagsAtoZ, insertedInOrder<CatItemSortByTagAtoZ> (catalog->items, all) },
        { catSortTagsZtoA, insertedInOrder<CatItemSortByTagZtoA> (catalog->items, all) } };

    for (const auto& [sortType, ids] : cases)
    {
        juce::Array<TCatItem> out;
        catalog->GetItemsSorted (out, (TCatSortType) sortType, nullptr, {});
        // Compared inside EXPECT_TRUE, so a failure names the sort type and doesn't print two
        // lists of 10,000 ids.
        EXPECT_TRUE (idsOf (out) == ids) << "sort type " << sortType;
    }

    // The last one is empty: with useCategory set, it asks for the items without a category and
    // not for all items.
    for (const auto& wanted : { juce::String ("sources"), utf8 ("\xc3\x9c" "BER"), juce::String() })
    {
        TCatItemFilter filter;
        filter.useCategory = true;
        filter.wantCategory = wanted;
        // Whatever equalsIgnoreCase decides for letters beyond ASCII counts as correct, so the
        // expected list follows the running locale.
        const auto inCategory = [&wanted] (const TCatItem& item) { return item.category.equalsIgnoreCase (wanted); };

        juce::Array<TCatItem> out;
        catalog->GetItemsSorted (out, catSortNameAtoZ, &filter, {});
        EXPECT_TRUE (idsOf (out) == insertedInOrder<CatItemSortByNameAtoZ> (catalog->items, inCategory)) << wanted;
    }

    // Several categories read at once give each what the category condition gives alone, with
    // the other conditions, a search and an insertion sort as well.
    const juce::StringArray wantedCategories { "sources", "SOURCES", utf8 ("\xc3\x9c" "BER"), "", "Nowhere" };
    TCatItemFilter lowerCaseType;
    lowerCaseType.wantProductType = "modules";

    // No item here has a rating or a date of its own, so those two orders consist entirely of
    // ties. They show that equal items fall into the same order whether the categories are read
    // together or one at a time.
    for (const auto& [sortType, search] : { std::pair<int, juce::String> { catSortNameAtoZ, {} },
                                            { catSortManufacturerZtoA, "osc" },
                                            { catSortRatingHighToLow, "r" },
                                            { catSortDateNewestToOldest, "ZED" } })
    {
        std::vector<juce::Array<TCatItem>> found;
        // Fills one list for each wanted category, at the same index. "sources" and "SOURCES" mean
        // the same category, and each still has to get its full list.
        catalog->GetItemsSortedByCategory (found, wantedCategories, (TCatSortType) sortType, lowerCaseType, search);
        ASSERT_EQ (found.size(), (size_t) wantedCategories.size());

        for (int c = 0; c < wantedCategories.size(); ++c)
        {
            auto filter = lowerCaseType;
            filter.useCategory = true;
            filter.wantCategory = wantedCategories[c];
            juce::Array<TCatItem> alone;
            catalog->GetItemsSorted (alone, (TCatSortType) sortType, &filter, search);
            EXPECT_TRUE (idsOf (found[(size_t) c]) == idsOf (alone)) << "sort type " << sortType << ", \"" << search << "\", " << wantedCategories[c];
        }

        // The last wanted category, "Nowhere", belongs to no item; its list must still exist, and
        // be empty.
        EXPECT_TRUE (found.back().isEmpty());
    }

    // A category changed in place after a listing is compared as it is now.
    catalog->items.getReference (0).category = "SOURCES";
    catalog->items.getReference (1).category = "Elsewhere";
    TCatItemFilter sources;
    sources.useCategory = true;
    sources.wantCategory = "Sources";
    const auto inSources = [] (const TCatItem& item) { return item.category.equalsIgnoreCase ("Sources"); };

    juce::Array<TCatItem> out;
    catalog->GetItemsSorted (out, catSortNameAtoZ, &sources, {});
    EXPECT_TRUE (idsOf (out) == insertedInOrder<CatItemSortByNameAtoZ> (catalog->items, inSources));
    EXPECT_TRUE (idsOf (out).contains (catalog->items.getReference (0).productID));
    EXPECT_FALSE (idsOf (out).contains (catalog->items.getReference (1).productID));
}

TEST_F (CatalogQuery, SearchTermsMustAllOccurInOneTextOfTheItem)
{
    auto osc = product ("1", "Wave Shaper");
    osc.keywords = { "Oscillator", "analog" };
    osc.category = "Sources";
    auto filter = product ("2", "Analog Filter");
    filter.manufacturer = "Ladder Works";
    // Has "Analog" in its name and "Filter" only in its category. A search for both words has to
    // miss it, because the terms aren't gathered from different texts of an item.
    auto split = product ("3", "Analog Thing");
    split.category = "Filter";
    auto tagged = product ("4", "Plain");
    tagged.metaTags = "my favourite drone";
    add ({ osc, filter, split, tagged });

    struct Case { const char* search; juce::StringArray ids; };

    // The words may come in any order and with extra blanks between them, as "drone   favourite"
    // shows, and each may match inside a longer word, as "osc" does in the keyword "Oscillator".
    // "sources wave" finds nothing, since item 1 has one word in its category and the other in its
    // name. A search of blanks alone restricts nothing.
    for (const auto& c : { Case { "osc", { "1" } },
                           Case { "analog filter", { "2" } },
                           Case { "  ", { "1", "2", "3", "4" } },
                           Case { "", { "1", "2", "3", "4" } },
                           Case { "FILTER", { "2", "3" } },
                           Case { "drone   favourite", { "4" } },
                           Case { "ladder", { "2" } },
                           Case { "sources wave", {} },
                           Case { "nothing", {} } })
    {
        juce::Array<TCatItem> out;
        // The value 16 is past the last sort type, so the results stay in catalog order and can be
        // listed by rising id.
        catalog->GetItemsSorted (out, (TCatSortType) 16, nullptr, c.search);
        EXPECT_EQ (idsOf (out), c.ids) << "\"" << c.search << "\"";
    }

    // A term is found in a text as containsIgnoreCase finds it, texts and terms of plain ASCII
    // letters or not, in the C locale the program keeps and in a UTF-8 one, where a letter beyond
    // ASCII may upper-case to one inside it ("\u0131" to "I").
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    // "aaab" with "aab" is a trap for a search that doesn't step back after a partial match: the
    // match starts at the second letter. "Osc" with "oscillator" has a term longer than the text.
    const juce::StringArray texts { "Analog Filter", "aaab", "Osc", "x", utf8 ("D\xc4\xb1sk Drive"), utf8 ("\xc3\xa4rger Amp"),
                                    utf8 ("Stra\xc3\x9f" "e"), "tab\there", "ends with z" };
    // "s w" contains a blank and occurs in "ends with z". The terms go to MatchesSearch already
    // separated, so the blank is part of the term here.
    const juce::StringArray terms { "filter", "AAB", "aab", "oscillator", "X", "DISK", "disk", utf8 ("\xc4\xb1"), "I",
                                    utf8 ("\xc3\x84RGER"), "amp", utf8 ("STRA\xc3\x9f" "E"), "TAB\tHERE", "Z", "s w" };

    // Copied into a string, because a later setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string keptLocale (std::setlocale (LC_CTYPE, nullptr));

    for (const char* locale : { "C", "C.UTF-8" })
    {
        // The machine running the test needs the C.UTF-8 locale; without it the test stops here.
        ASSERT_NE (std::setlocale (LC_CTYPE, locale), nullptr) << locale;

        for (const auto& text : texts)
        {
            for (const auto& term : terms)
            {
                auto item = product ("9", text);
                // The expected value is computed under the same locale in the same pass, so the
                // two may differ between locales but never from each other.
                EXPECT_EQ (Catalog::MatchesSearch (item, juce::StringArray (term)), text.containsIgnoreCase (term))
                    << "\"" << term << "\" in \"" << text << "\", locale " << locale;
            }
        }
    }

    // The locale belongs to the whole process, so leaving it changed would affect the tests that
    // run afterwards.
    std::setlocale (LC_CTYPE, keptLocale.c_str());

    juce::Array<TCatItem> out;
    TCatItemFilter notFirst;
    // The category admits only item 3, while "analog" alone would also find item 1 by its keyword
    // and item 2 by its name.
    notFirst.useCategory = true;
    notFirst.wantCategory = "filter";
    catalog->GetItemsSorted (out, catSortNameAtoZ, &notFirst, "analog");
    EXPECT_EQ (idsOf (out), juce::StringArray ("3")) << "the filter and the search together";
}
