/*
 * Feeds JSON objects to the two merge methods of Catalog, one for store products and one for the
 * user's prices, and checks the catalog item that comes out. Both go through apply(), which parses
 * the text, holds the catalog's lock, calls the chosen method through a member pointer and then
 * fetches the stored item by the object's id. Items stay in the catalog between merges, so a later
 * merge in the same test updates what an earlier one left behind. Tests for rejected ids call the
 * methods themselves and look at the returned id, which is empty for a skipped object.
 */
#include "store/Catalog.h"
#include "support/TestFolders.h"

// A product object of the store's catalog pages, or a price object of the user's prices, becomes
// or updates one catalog item; prices are read exactly, and ids that could not be store ids, or
// picture and sound ids that are not plain names, never reach the catalog.

namespace
{
class CatalogProductObject : public TempFoldersTest
{
protected:
    // The catalog is built only once the temporary folders are set up, and TearDown destroys it
    // before they go.
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        catalog = std::make_unique<Catalog>();
    }

    void TearDown() override
    {
        catalog.reset();
        TempFoldersTest::TearDown();
    }

    TCatItem merge (const juce::String& json)        { return apply (json, &Catalog::UpdateOneItemCatalog); }
    TCatItem mergePrices (const juce::String& json)  { return apply (json, &Catalog::UpdateOneUserSpecificItem); }

    /** Merges the object as the catalog's merge does, under its lock, and returns the stored item. */
    TCatItem apply (const juce::String& json, juce::String (Catalog::*merger) (juce::var))
    {
        const auto object = juce::JSON::parse (json);
        // Covers the merge and the look-up together, so the item returned is the one just merged.
        // A juce::CriticalSection may be entered again by the thread that holds it.
        const juce::ScopedLock sl (catalog->lock);
        lastId = (catalog.get()->*merger) (object);
        TCatItem item;
        // Reads the id as text, so the number 5 and the string "5" lead to the same item. The
        // result of the look-up isn't checked here: if nothing was stored, the caller gets an item
        // with default fields.
        catalog->GetItemByID (object["id"].toString(), item);
        return item;
    }

    std::unique_ptr<Catalog> catalog;
    // What the last merge returned: the id of the item it stored, as text.
    juce::String lastId;
};
} // namespace

TEST_F (CatalogProductObject, PricesAreReadAsExactDecimals)
{
    // "taken" tells whether the text is accepted as a price and therefore also becomes the display
    // price.
    struct Case { const char* price; int cents; bool taken; };

    // A dollar sign and surrounding blanks are allowed, and the decimals may be missing. Digits
    // past the second are cut and not rounded, so "$4.999" gives 499. "$21474836.47" is 2147483647
    // cents, the largest 32-bit int; one cent more is refused instead of wrapping round. A comma,
    // an exponent, a minus sign or a text without digits is refused as well.
    for (const auto& c : { Case { "$9.99", 999, true }, Case { "12.99", 1299, true }, Case { "29", 2900, true },
                           Case { " $0.10 ", 10, true }, Case { "$4.999", 499, true }, Case { "9.", 900, true },
                           Case { "$21474836.47", 2147483647, true },
                           Case { "9,99", 0, false }, Case { "abc", 0, false }, Case { "1e9", 0, false },
                           Case { "-5", 0, false }, Case { "$21474836.48", 0, false },
                           Case { "99999999999.0", 0, false }, Case { "", 0, false }, Case { "$", 0, false } })
    {
        // Each price needs a new item, because a display price left by the previous case would
        // stop the next one from being derived.
        catalog->Clear();
        const auto item = merge (juce::String (R"({"id": 5, "regular_price": ")") + c.price + "\"}");
        EXPECT_EQ (item.priceInUSCents, c.cents) << c.price;
        EXPECT_EQ (item.localizedDisplayPrice, c.taken ? juce::String (c.price) : juce::String()) << c.price;
        // The raw text is kept even when it can't be read as a price.
        EXPECT_EQ (item.base_price, juce::String (c.price)) << c.price;
    }

    EXPECT_TRUE (catalog->bCatalogHasPrices);
}

TEST_F (CatalogProductObject, TheDisplayPriceIsDerivedOnlyWhileThereIsNone)
{
    auto item = merge (R"({"id": "8", "base_price": "15"})");
    EXPECT_EQ (item.priceInUSCents, 1500);
    EXPECT_FALSE (catalog->bCatalogHasPrices) << "only msrp_price or regular_price say the catalog has prices";

    item = merge (R"({"id": "7", "regular_price": "$9.99"})");
    EXPECT_EQ (item.priceInUSCents, 999);

    // The item already shows "$9.99", so only base_price follows the new object; the display price
    // and the cents stay together at the old value.
    item = merge (R"({"id": "7", "regular_price": "$4.99"})");
    EXPECT_EQ (item.base_price, "$4.99");
    EXPECT_EQ (item.localizedDisplayPrice, "$9.99");
    EXPECT_EQ (item.priceInUSCents, 999);
    EXPECT_TRUE (catalog->bCatalogHasPrices);
}

TEST_F (CatalogProductObject, FieldsFollowTheObject)
{
    // Stands in the catalog before any object with id 40 arrives, so the later merge finds a
    // category of the user's own on the item.
    auto drums = TCatItem();
    drums.productID = "40";
    drums.customCategory = "Drums";
    catalog->InsertItem (drums);

    // The class path is built from two fields: the dots of "com.maker.filters" become slashes, and
    // "Ladder Filter" loses its blank and is appended. Numbers are accepted where a text is
    // stored, as with icon_id 77. The empty entry between two commas in the keywords is kept.
    const auto module = merge (R"({"id": 30, "name": "Ladder", "type": "modules", "category": "Filters",
        "package_name": "com.maker.filters", "class_name": "Ladder Filter", "icon_id": 77, "placeholder_id": "p-78",
        "manufacturer_name": "Maker", "manufacturer_id": 4, "current_build": 12, "avg_rating": 4.25,
        "download_url": "https://example.com/d", "sounds": [1, "two"],
        "settings": {"keywords": "warm,analog,,bass", "release_build": "2.8.0", "hide_in_store": true,
                     "not_sold_individually": 1, "help_url": "https://example.com/h"}})");
    EXPECT_EQ (lastId, "30");
    EXPECT_EQ (module.fullyQualifiedPackage, "com/maker/filters/LadderFilter");
    EXPECT_EQ (module.keywords, juce::StringArray ({ "warm", "analog", "", "bass" }));
    EXPECT_EQ (module.imageID, "77");
    EXPECT_EQ (module.placeholder_id, "p-78");
    EXPECT_EQ (module.sounds, juce::StringArray ({ "1", "two" }));
    EXPECT_EQ (module.release_build, "2.8.0");
    EXPECT_TRUE (module.bHideProduct);
    EXPECT_TRUE (module.not_sold_individually);
    EXPECT_EQ (module.help_url, "https://example.com/h");
    EXPECT_EQ (module.revisionNumberOnServer, 12);
    EXPECT_FLOAT_EQ (module.ratings, 4.25f);
    EXPECT_EQ (module.manufacturerID, 4);
    EXPECT_EQ (module.category, "Filters");
    EXPECT_EQ (module.serverCategory, "Filters");

    // Of the six entries only 30 and 40 remain: "../x", the empty text and "12abc" aren't store
    // ids, and the second 30 is a duplicate.
    const auto bundle = merge (R"({"id": 31, "type": "bundles", "products": [30, "../x", 30, "", "12abc", 40]})");
    EXPECT_EQ (bundle.category, "Bundles");
    EXPECT_EQ (bundle.serverCategory, "Bundles");
    EXPECT_EQ (bundle.relatedProducts, juce::StringArray ({ "30", "40" }));
    EXPECT_EQ (bundle.imageID, "0") << "a missing picture id reads as 0";

    const auto again = merge (R"({"id": 31, "type": "bundles"})");
    EXPECT_EQ (again.relatedProducts, juce::StringArray ({ "30", "40" })) << "no \"products\": unchanged";
    EXPECT_TRUE (again.sounds.isEmpty());

    // serverCategory takes the object's value, but category shows the item's customCategory,
    // "Drums", which a merge must not overwrite.
    const auto custom = merge (R"({"id": 40, "category": "Effects"})");
    EXPECT_EQ (custom.serverCategory, "Effects");
    EXPECT_EQ (custom.category, "Drums");

    // A bundle's category is set on the item without being added to the list of categories.
    EXPECT_FALSE (catalog->categories.contains ("Bundles"));
    EXPECT_TRUE (catalog->categories.contains ("Drums"));
    EXPECT_EQ (catalog->manufacturers, juce::StringArray ("Maker"));

    // A class name without a package gives no path at all, not a partial one.
    const auto noPackage = merge (R"({"id": 32, "type": "modules", "class_name": "X"})");
    EXPECT_TRUE (noPackage.fullyQualifiedPackage.isEmpty());
}

TEST_F (CatalogProductObject, NewProductsAreInsertedInNumericOrder)
{
    // As text these ids would sort as 100, 12, 9, so the result tells the two orders apart.
    merge (R"({"id": "100"})");
    merge (R"({"id": "9"})");
    merge (R"({"id": "12"})");

    juce::StringArray ids;

    for (auto& item : catalog->items)
        ids.add (item.productID);

    EXPECT_EQ (ids, juce::StringArray ({ "9", "12", "100" }));
}

TEST_F (CatalogProductObject, IdsThatCannotBeStoreIdsAreSkipped)
{
    // Each entry is a piece of JSON pasted in as the id's value, hence the quotes inside the
    // strings. The 19-digit number is one digit past the longest accepted id, and the last entries
    // are a negative number, a fraction, null and an array.
    for (const auto& id : { juce::String ("\"\""), juce::String ("\"../x\""), juce::String ("\"12abc\""),
                            juce::String ("\"" + juce::String::repeatedString ("9", 1000) + "\""),
                            juce::String ("\"1234567890123456789\""), juce::String ("-5"), juce::String ("1.5"),
                            juce::String ("null"), juce::String ("[1]") })
    {
        const auto object = juce::JSON::parse ("{\"id\": " + id + ", \"name\": \"x\"}");
        const juce::ScopedLock sl (catalog->lock);
        EXPECT_EQ (catalog->UpdateOneItemCatalog (object), juce::String()) << id;
        EXPECT_EQ (catalog->UpdateOneUserSpecificItem (object), juce::String()) << id;
    }

    // A void value, a bare string and an array, none of which has an "id" property to read.
    for (const auto& notAnObject : { juce::var(), juce::var ("12"), juce::JSON::parse ("[{\"id\": 1}]") })
    {
        const juce::ScopedLock sl (catalog->lock);
        EXPECT_EQ (catalog->UpdateOneItemCatalog (notAnObject), juce::String());
    }

    EXPECT_TRUE (catalog->items.isEmpty());

    // A picture, placeholder or sound id with a slash, a backslash or dots leading upwards is
    // dropped on its own; the rest of the object is still merged. In JSON, "x\\y" stands for x,
    // one backslash and y.
    const auto item = merge (R"({"id": 123456789012345678, "icon_id": "../../etc/passwd", "placeholder_id": "a/b",
                                  "sounds": ["ok-1", "../s", "x\\y"]})");
    EXPECT_EQ (lastId, "123456789012345678") << "18 digits are a store id";
    EXPECT_TRUE (item.imageID.isEmpty());
    EXPECT_TRUE (item.placeholder_id.isEmpty());
    EXPECT_EQ (item.sounds, juce::StringArray ("ok-1"));
}

TEST_F (CatalogProductObject, PriceObjectsCarryTheUsersPrice)
{
    // Gives the item a display price of its own first, to show that a price object replaces it
    // where another store object would not.
    merge (R"({"id": 5, "regular_price": "$20.00"})");

    auto item = mergePrices (R"({"id": 5, "price": 1299, "price_in_dollars": "$12.99", "is_discounted": true,
                                  "is_on_sale": true, "sale_name": "Spring", "sale_end_date": "2026-05-06T07:08:09Z"})");
    EXPECT_EQ (item.priceInUSCents, 1299);
    EXPECT_EQ (item.localizedDisplayPrice, "$12.99");
    EXPECT_TRUE (item.is_upgrade);
    EXPECT_TRUE (item.is_on_sale);
    EXPECT_EQ (item.sale_name, "Spring");
    EXPECT_EQ (item.sale_end_date, juce::Time::fromISO8601 ("2026-05-06T07:08:09Z"));

    // The same data under the other pair of key names. The missing sale_end_date resets the date,
    // whereas the missing is_discounted leaves is_upgrade alone.
    item = mergePrices (R"({"id": 5, "current_price_in_cents": 899, "current_price": "$8.99", "is_on_sale": false})");
    EXPECT_EQ (item.priceInUSCents, 899);
    EXPECT_EQ (item.localizedDisplayPrice, "$8.99");
    EXPECT_TRUE (item.is_upgrade) << "kept without \"is_discounted\"";
    EXPECT_EQ (item.sale_end_date, juce::Time());

    struct Case { const char* json; int cents; };

    // Item 6 first comes into being through a price object and isn't cleared between the cases. A
    // 0 after the case of -1e12 therefore shows that an unusable price resets the cents and
    // doesn't leave the old ones. Numbers beyond the int range stop at its limits. The lowest int
    // is written as a subtraction because 2147483648 itself doesn't fit an int.
    for (const auto& c : { Case { R"({"id": 6, "price": "abc"})", 0 }, Case { R"({"id": 6, "price": 1e12})", 2147483647 },
                           Case { R"({"id": 6, "price": -1e12})", -2147483647 - 1 }, Case { R"({"id": 6, "price": [1]})", 0 },
                           Case { R"({"id": 6, "price": null})", 0 } })
        EXPECT_EQ (mergePrices (c.json).priceInUSCents, c.cents) << c.json;
}
