/*
 * Merges the store's JSON pages into the in-memory catalog and, once the data is in, starts the
 * downloads of owned products. Success messages from the web client arrive in
 * actionListenerCallback, which takes the waiting pages and passes them to UpdateCatalog, where
 * the mode picks the merge used for each element: full catalog, owned products or user prices. The
 * merges look an item up by its store id and change it in place or insert a new one, under the
 * catalog lock. Flags remember which kinds of page are complete; when enough are, reconcile drops
 * stale entries and the catalog is written and announced. With both the catalog and the owned list
 * in, the wanted downloads are selected and handed to the client in slices.
 */
#include "store/Catalog.h"

#include "core/ZephrinConstants.h"
#include "store/CatItemSortByIDNumericallyLowToHigh.h"
#include "store/ZephrinWeb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace keys
{
    // Looked up once: a key made from text each time goes through the process's string pool.
    const juce::Identifier settings { "settings" };
    const juce::Identifier meta { "meta" };
    const juce::Identifier last_page { "last_page" };
    const juce::Identifier price { "price" };
    const juce::Identifier keywords { "keywords" };
    const juce::Identifier release_build { "release_build" };
    const juce::Identifier regular_price { "regular_price" };
    const juce::Identifier purchase_date { "purchase_date" };
    const juce::Identifier not_sold_individually { "not_sold_individually" };
    const juce::Identifier msrp_price { "msrp_price" };
    const juce::Identifier is_on_sale { "is_on_sale" };
    const juce::Identifier is_discounted { "is_discounted" };
    const juce::Identifier id { "id" };
    const juce::Identifier hide_in_store { "hide_in_store" };
    const juce::Identifier help_url { "help_url" };
    const juce::Identifier data { "data" };
    const juce::Identifier category { "category" };
    const juce::Identifier avg_rating { "avg_rating" };
    const juce::Identifier url { "url" };
    const juce::Identifier type { "type" };
    const juce::Identifier timestamp { "timestamp" };
    const juce::Identifier status { "status" };
    const juce::Identifier sounds { "sounds" };
    const juce::Identifier sale_name { "sale_name" };
    const juce::Identifier sale_end_date { "sale_end_date" };
    const juce::Identifier products { "products" };
    // Elements of a review reply name their product by this key; catalog, price and owned elements
    // use id.
    const juce::Identifier product_id { "product_id" };
    const juce::Identifier price_in_dollars { "price_in_dollars" };
    const juce::Identifier placeholder_id { "placeholder_id" };
    const juce::Identifier package_name { "package_name" };
    const juce::Identifier num_reviews { "num_reviews" };
    const juce::Identifier name { "name" };
    const juce::Identifier marketing_price { "marketing_price" };
    const juce::Identifier manufacturer_name { "manufacturer_name" };
    const juce::Identifier manufacturer_id { "manufacturer_id" };
    const juce::Identifier icon_id { "icon_id" };
    const juce::Identifier edit_url { "edit_url" };
    const juce::Identifier download_url { "download_url" };
    const juce::Identifier description { "description" };
    const juce::Identifier current_price_in_cents { "current_price_in_cents" };
    const juce::Identifier current_price { "current_price" };
    const juce::Identifier current_build { "current_build" };
    const juce::Identifier compatible_build { "compatible_build" };
    const juce::Identifier sha256 { "sha256" };
    const juce::Identifier class_name { "class_name" };
    const juce::Identifier base_price { "base_price" };
}

namespace
{
    // Tells a key that is present with an empty or zero value from one that is absent, which a
    // lookup with a default cannot do. A var that holds no object has no keys, so the answer is
    // false.
    bool hasKey (const juce::var& object, const juce::Identifier& key)
    {
        auto* o = object.getDynamicObject();
        return o != nullptr && o->hasProperty (key);
    }

    // A missing key reads as an empty string, so a caller that assigns the result straight to a
    // field clears that field when the page lacks the key.
    juce::String text (const juce::var& object, const juce::Identifier& key)
    {
        return object.getProperty (key, {}).toString();
    }

    /** A picture or sound id that names a cache file: a plain name, else nothing (logged). */
    juce::String plainIdOrNothing (const juce::String& id, const juce::String& what, const juce::String& productID)
    {
        // An empty id means there is no picture or sound, which is normal and is not logged.
        if (id.isEmpty() || Catalog::IsPlainImageId (id))
            return id;

        juce::Logger::writeToLog ("Catalog: product " + productID + " has an unusable " + what + " id; it is left out");
        return {};
    }

    /** As StringArray::addIfNotAlreadyThere, comparing bytes: the toolkit decodes every character
        of every entry, for each product of a sync. */
    void addIfAbsent (juce::StringArray& list, const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();

        // An exact comparison, so entries that differ in case alone are kept as separate ones.
        for (const auto& entry : list)
            if (std::strcmp (entry.toRawUTF8(), raw) == 0)
                return;

        list.add (text);
    }

    // Line breaks and tabs become spaces so that one id stays on one log line. The two character
    // lists must be of equal length, as each character is replaced by the one at the same
    // position. An id of 45 characters shows its first 40 and then "...".
    juce::String logId (const juce::String& id)
    {
        // An id from outside may be anything: only its start, as a quoted text, goes into the log.
        return "\"" + id.substring (0, 40).replaceCharacters ("\r\n\t", "   ") + (id.length() > 40 ? "...\"" : "\"");
    }

    /** The object's "id" when it is a store id; else "" (logged when there was one). */
    juce::String storeIdOf (const juce::var& object, const char* what)
    {
        // An element that is no object is skipped without a log line.
        if (! object.isObject())
            return {};

        // A numeric id is turned into text here, so 1234 and "1234" name the same product.
        const auto id = text (object, keys::id);

        if (id.isNotEmpty() && ! Catalog::IsStoreProductId (id))
        {
            juce::Logger::writeToLog (juce::String ("Catalog: skipped ") + what + " whose id is not a store id: " + logId (id));
            return {};
        }

        return id;
    }
}

//==============================================================================
bool Catalog::IsStoreProductId (const juce::String& id)
{
    // Accepts one to eighteen ASCII digits and nothing else. Eighteen digits stay below the limit
    // of a signed 64-bit number, which is about 9.2 * 10^18. The empty string is refused by the
    // final length test.
    int length = 0;

    for (auto p = id.getCharPointer(); ! p.isEmpty(); ++length)
    {
        // The pointer moves on here, which is why the loop's own step counts only the length.
        const auto c = p.getAndAdvance();

        if (length >= 18 || c < '0' || c > '9')
            return false;
    }

    return length >= 1;
}

int Catalog::IntFromVar (const juce::var& value)
{
    // JUCE converts a double to int with a bare cast, undefined outside int's range.
    if (! value.isDouble())
        return (int) value;

    const auto d = (double) value;

    // NaN and the infinities have no integer value and count as 0.
    if (! std::isfinite (d))
        return 0;

    // A value outside int's range stops at the nearest limit, and the cast then drops any
    // fraction: 3000000000.0 gives 2147483647, and 12.7 gives 12.
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
}

float Catalog::RatingFromVar (const juce::var& value)
{
    // A NaN rating would break every sort by rating.
    const auto d = (double) value;

    // An infinite rating is also read as 0.
    if (! std::isfinite (d))
        return 0.0f;

    // A double beyond float's range cannot be cast with a defined result, so it is clamped first:
    // 1e300 becomes the largest float.
    return (float) juce::jlimit ((double) std::numeric_limits<float>::lowest(), (double) std::numeric_limits<float>::max(), d);
}

// Returns false for text that is not a plain price and then leaves cents as it was, so callers may
// read cents only after a true result. Accepts digits with an optional decimal part and a dollar
// sign at either end.
bool Catalog::ParsePriceInCents (const juce::String& priceText, int& cents)
{
    // Read as a decimal, not through a float: "$9.99" is 999 cents, not 998.
    const auto t = priceText.replaceCharacter ('$', ' ').trim();
    auto p = t.getCharPointer();
    juce::int64 whole = 0;
    int digits = 0;

    while (p.isDigit())
    {
        whole = whole * 10 + (p.getAndAdvance() - '0');

        // Leaving as soon as the whole part exceeds int's range also keeps the 64-bit sum from
        // overflowing on a very long row of digits.
        if (whole > std::numeric_limits<int>::max())
            return false;

        ++digits;
    }

    juce::int64 fraction = 0;

    if (*p == '.')
    {
        ++p;

        // The first decimal counts tens of cents and the second single cents, so "9.5" gives 50
        // and a total of 950. Further digits are read but dropped, not rounded: "1.999" is 199
        // cents.
        for (int place = 0; p.isDigit(); ++place)
        {
            const auto digit = p.getAndAdvance() - '0';
            ++digits;

            if (place < 2)
                fraction += digit * (place == 0 ? 10 : 1);
        }
    }

    // At least one digit is needed and nothing may follow the number. This refuses an empty text,
    // a lone ".", "1,299" and "9.99 USD"; a minus sign fails too, because no digit is read before
    // it.
    if (digits == 0 || ! p.isEmpty())
        return false;

    const auto total = whole * 100 + fraction;

    // The whole part can fit an int while its cents do not: the largest price accepted is
    // 21474836.47.
    if (total > std::numeric_limits<int>::max())
        return false;

    cents = (int) total;
    return true;
}

//==============================================================================
void Catalog::storeItem (const TCatItem& item, int index)
{
    // The replacement checks no bounds, so a non-negative index must come from a lookup made under
    // the same lock.
    if (index >= 0)
        items.setUnchecked (index, item);
    else
        InsertItem (item);
}

// Returns the item to fill in: the stored one when the id is known, the caller's fresh one when it
// is new, or null when the catalog is full. A negative index tells the caller that it must pass
// fresh to storeNewItem afterwards. The pointer may lead into the items array, so the caller has
// to hold the lock and must not add or remove items while using it.
TCatItem* Catalog::itemToMerge (const juce::String& id, TCatItem& fresh, int& index)
{
    // A stored item is changed in place: copying it out and back cost more than the rest of a merge.
    index = indexOfItem (id);

    if (index >= 0)
        return &items.getReference (index);

    // The file reader takes no more: a product beyond would lose the whole catalog at the next start.
    if (items.size() >= kMaxCatalogItems)
    {
        // UpdateCatalog sets this count to zero for each page and logs it after the merge.
        ++itemsLeftOut;
        return nullptr;
    }

    fresh.productID = id;
    return &fresh;
}

// Merges one element of a full catalog page and returns its id, or an empty string when it was
// skipped, which is how UpdateCatalog counts the merged ones. Ownership and build state of a known
// item are left alone, since they come from the owned products.
juce::String Catalog::UpdateOneItemCatalog (juce::var product)
{
    const auto id = storeIdOf (product, "product");

    if (id.isEmpty())
        return {};

    // UpdateCatalog already holds this lock when it calls here; a JUCE critical section may be
    // entered again by the same thread.
    const juce::ScopedLock sl (lock);
    TCatItem fresh;
    int index = -1;
    auto* merged = itemToMerge (id, fresh, index);

    if (merged == nullptr)
        return {};

    auto& item = *merged;
    item.name = text (product, keys::name);
    item.description = text (product, keys::description);
    item.productType = text (product, keys::type);

    // The list price under msrp_price goes before marketing_price. Its presence also shows that
    // the catalog carries prices itself, which lets a sync complete without the user price pages.
    if (hasKey (product, keys::msrp_price))
    {
        item.marketing_price = text (product, keys::msrp_price);
        bCatalogHasPrices = true;
    }
    else
    {
        item.marketing_price = text (product, keys::marketing_price);
    }

    // The same rule holds for the base price: regular_price goes first and marks the catalog as
    // priced, and base_price is the fallback.
    if (hasKey (product, keys::regular_price))
    {
        item.base_price = text (product, keys::regular_price);
        bCatalogHasPrices = true;
    }
    else
    {
        item.base_price = text (product, keys::base_price);
    }

    // The base price fills a gap only. A display price that is already there, such as one from a
    // user price page, is kept together with its cents.
    if (item.localizedDisplayPrice.isEmpty())
    {
        int cents = 0;

        // When the text cannot be read, the display price stays empty, so a later page can still
        // supply one.
        if (ParsePriceInCents (item.base_price, cents))
        {
            item.localizedDisplayPrice = item.base_price;
            item.priceInUSCents = cents;
        }
        else if (item.base_price.isNotEmpty())
        {
            juce::Logger::writeToLog ("Catalog: product " + id + " has an unreadable price " + logId (item.base_price) + "; it has none yet");
        }
    }

    if (hasKey (product, keys::category))
        item.category = text (product, keys::category);

    if (item.category.isEmpty() && item.productType == "bundles")
        item.category = "Bundles";

    // Taken before the custom category replaces the shown one; after the next step the store's own
    // value could no longer be told from the user's.
    item.serverCategory = item.category;

    if (item.customCategory.isNotEmpty())
        item.category = item.customCategory;

    item.url = text (product, keys::url);
    item.revisionNumberOnServer = IntFromVar (product.getProperty (keys::current_build, 0));
    item.ratings = RatingFromVar (product.getProperty (keys::avg_rating, 0));
    // These fields start from their defaults for each merge, because the settings object below may
    // be missing or may leave some keys out. Without the reset a product hidden by an earlier sync
    // would stay hidden. The keyword list has to be emptied as well, since addTokens appends.
    item.keywords.clear();
    item.not_sold_individually = false;
    item.release_build = {};
    item.bHideProduct = false;
    item.downloadURL = text (product, keys::download_url);

    if (hasKey (product, keys::settings))
    {
        const auto settings = product[keys::settings];

        if (hasKey (settings, keys::not_sold_individually))
            item.not_sold_individually = (bool) settings[keys::not_sold_individually];

        if (hasKey (settings, keys::hide_in_store))
            item.bHideProduct = (bool) settings[keys::hide_in_store];

        if (hasKey (settings, keys::release_build))
            item.release_build = text (settings, keys::release_build);

        if (hasKey (settings, keys::help_url))
            item.help_url = text (settings, keys::help_url);

        if (hasKey (settings, keys::keywords) && text (settings, keys::keywords).isNotEmpty())
            item.keywords.addTokens (text (settings, keys::keywords), ",", {});
    }

    item.modulePackageName = text (product, keys::package_name);
    // An absent icon_id reads as "0" because of the default, not as an empty id.
    item.imageID = plainIdOrNothing (product.getProperty (keys::icon_id, 0).toString(), "picture", id);
    item.placeholder_id = plainIdOrNothing (product.getProperty (keys::placeholder_id, 0).toString(), "picture", id);
    item.manufacturer = text (product, keys::manufacturer_name);
    item.manufacturerID = IntFromVar (product.getProperty (keys::manufacturer_id, 0));

    // Emptied first because the loop appends; a second sync would otherwise list each sound twice.
    item.sounds.clear();

    if (auto* sounds = product[keys::sounds].getArray())
        for (const auto& sound : *sounds)
            if (const auto soundId = plainIdOrNothing (sound.toString(), "sound", id); soundId.isNotEmpty())
                item.sounds.add (soundId);

    // Related products are kept for everything but modules. A missing or empty array leaves the
    // earlier list as it is; otherwise the list is rebuilt without duplicates and without entries
    // that are no store ids.
    if (item.productType != "modules")
    {
        if (auto* related = product[keys::products].getArray(); related != nullptr && ! related->isEmpty())
        {
            item.relatedProducts.clear();

            for (const auto& other : *related)
                if (const auto otherId = other.toString(); IsStoreProductId (otherId))
                    item.relatedProducts.addIfNotAlreadyThere (otherId);
        }
    }
    else if (item.modulePackageName.isEmpty())
    {
        juce::Logger::writeToLog ("Product " + item.name + " missing package name!");
    }
    else
    {
        // The dots of the package become slashes and the class name loses its spaces: package
        // "com.acme.synth" with class "Big Synth" gives "com/acme/synth/BigSynth".
        item.fullyQualifiedPackage = item.modulePackageName.replaceCharacter ('.', '/') + "/"
                                   + text (product, keys::class_name).removeCharacters (" ");
    }

    if (item.manufacturer.isNotEmpty())
        addIfAbsent (manufacturers, item.manufacturer);

    // Local products and bundles do not add to the category list. The category tested here is the
    // shown one, so a custom category gets in as well.
    if (! item.localProduct && item.category.isNotEmpty() && item.category != "Bundles")
        addIfAbsent (categories, item.category);

    // A new item is stored only when all its fields are filled. Its contents are moved away here,
    // so item must not be read after this step.
    if (index < 0)
        storeNewItem (std::move (fresh));

    return id;
}

// Merges prices and sale details and touches no other fields of a known item. An unknown id gets
// an item of its own, so a price page may come before the catalog page that describes the product.
// mergeOwnedProduct also calls this with an owned element that carries prices.
juce::String Catalog::UpdateOneUserSpecificItem (juce::var prices)
{
    const auto id = storeIdOf (prices, "price");

    if (id.isEmpty())
        return {};

    const juce::ScopedLock sl (lock);
    TCatItem fresh;
    int index = -1;
    auto* merged = itemToMerge (id, fresh, index);

    if (merged == nullptr)
        return {};

    auto& item = *merged;

    // Prices come in two shapes: price with price_in_dollars, or current_price_in_cents with
    // current_price. Cents and display text are taken from the same pair so that they agree.
    if (hasKey (prices, keys::price))
    {
        item.priceInUSCents = IntFromVar (prices[keys::price]);
        item.localizedDisplayPrice = text (prices, keys::price_in_dollars);
    }
    else
    {
        item.priceInUSCents = IntFromVar (prices.getProperty (keys::current_price_in_cents, 0));
        item.localizedDisplayPrice = text (prices, keys::current_price);
    }

    if (hasKey (prices, keys::is_discounted))
        item.is_upgrade = (bool) prices[keys::is_discounted];

    // Without the is_on_sale key the earlier sale state stays untouched; with it, the flag, name
    // and end date are replaced together.
    if (hasKey (prices, keys::is_on_sale))
    {
        item.is_on_sale = (bool) prices[keys::is_on_sale];
        item.sale_name = text (prices, keys::sale_name);
        const auto end = text (prices, keys::sale_end_date);
        // A sale without an end date gets JUCE's default time, which is zero milliseconds, the
        // start of 1970.
        item.sale_end_date = end.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (end);
    }

    if (index < 0)
        storeNewItem (std::move (fresh));

    return id;
}

//==============================================================================
juce::String Catalog::mergeOwnedProduct (const juce::var& element)
{
    // No lock is taken in this method: it relies on UpdateCatalog holding it.
    const auto id = storeIdOf (element, "owned product");

    if (id.isEmpty())
        return {};

    TCatItem fresh;
    int index = -1;
    auto* merged = itemToMerge (id, fresh, index);

    if (merged == nullptr)
        return {};

    auto& item = *merged;
    // A missing build becomes -1, which is treated like 0: there is no build to install, and
    // NeedsToDownload answers no.
    item.compatibleBuild = IntFromVar (element.getProperty (keys::compatible_build, -1));
    {
        // The checksum of the build to install; a malformed one counts as none.
        const auto sum = text (element, keys::sha256).trim().toLowerCase();
        item.buildSha256 = IsSha256Text (sum) ? sum : juce::String();
    }

    if (item.compatibleBuild <= 0)
        item.revisionNumber = 0;

    // A date such as "2021-03-04 10:20:30" needs a T in place of the space to be in ISO 8601 form.
    if (hasKey (element, keys::purchase_date))
        item.acquiredDate = juce::Time::fromISO8601 (text (element, keys::purchase_date).replaceCharacter (' ', 'T'));

    const auto status = text (element, keys::status);
    // At most one of the three is true, and any other status clears all three flags below. A
    // product that leaves beta thus loses its mark at the next merge.
    const bool development = status == "in_development", beta = status == "in_beta", testing = status == "testing";
    item.bIsUnderDevelopment = development;
    item.bIsInBeta = beta;
    item.bNeedsApproval = testing;

    if (development || beta || testing)
        item.editURL = text (element, keys::edit_url);

    // Must run before bOwnedByUser is set, or a newly acquired product could no longer be told
    // from one owned before. A product whose installed revision differs from the compatible build
    // is marked as well.
    if (! item.bOwnedByUser || item.revisionNumber != item.compatibleBuild)
        item.isNewProduct = true;

    item.bOwnedByUser = true;

    // The set answers quickly whether the id is known and the list keeps the order of arrival.
    // Adding to the list only after a successful insert keeps duplicates out of it.
    if (ownedIdSet.insert (id).second)
        ownedIds.add (id);

    // Has to come before the price merge below, which looks the product up by id: it would not
    // find an unstored item and would create a second one.
    if (index < 0)
        storeNewItem (std::move (fresh));

    // An owned element with settings also carries its prices, so the same element goes through the
    // price merge.
    if (hasKey (element, keys::settings))
    {
        bCatalogHasPrices = true;
        UpdateOneUserSpecificItem (element);
    }

    return id;
}

// Brings the stored items in line with a finished sync; the caller holds the lock. Ownership is
// cleared first and items are removed second, and that order matters: a product that is no longer
// owned and no longer in the catalog pages can only be recognised once its flag is gone.
void Catalog::reconcile()
{
    for (int i = items.size(); --i >= 0;)
    {
        auto& item = items.getReference (i);

        // Local products do not come from the store, so their absence from the owned list means
        // nothing.
        if (! item.localProduct && ownedIdSet.count (item.productID) == 0)
        {
            item.bOwnedByUser = false;
            item.bIsUnderDevelopment = false;
            item.bIsInBeta = false;
            item.bNeedsApproval = false;
        }
    }

    // In place, in one pass: a second list of ten thousand items cost more than the rest of the step.
    const auto firstRemoved = std::remove_if (items.begin(), items.end(), [this] (const TCatItem& item)
    {
        // An item stays if it is owned, local or part of the received catalog; one reason is
        // enough.
        if (item.bOwnedByUser || item.localProduct || receivedIdSet.count (item.productID) != 0)
            return false;

        juce::Logger::writeToLog ("Removing dev item from catalog :  " + item.name + " product ID: " + item.productID);
        return true;
    });

    // remove_if only gathers the kept items at the front. The tail it leaves holds moved-from
    // items and is cut off here; if nothing was removed, the count is zero.
    items.removeLast ((int) (items.end() - firstRemoved));
}

// Clears the owned lists but not the flags of the items, which change at the next reconcile. With
// bOwnedReceived false no sync completes until the last owned page has come in again.
void Catalog::ForgetOwnership()
{
    const juce::ScopedLock sl (lock);
    ownedIds.clear();
    ownedIdSet.clear();
    bOwnedReceived = false;
}

// Merges one page and, if it completes the sync, reconciles, saves and announces the catalog. The
// lock is held throughout, so other threads that take it see a page merged entirely or not at all.
// A page without a data array or with too many elements returns early, leaving the received flags
// as they were and sending no message.
void Catalog::UpdateCatalog (juce::var page, TCatalogUpdateMode mode, bool isLastPage)
{
    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Enter for updateMode: " + juce::String ((int) mode));
    const juce::ScopedLock sl (lock);

    const auto timestamp = text (page, keys::timestamp);
    auto* data = page[keys::data].getArray();

    if (data == nullptr)
    {
        juce::Logger::writeToLog ("Could not get data from catalog!");
        return;
    }

    if (timestamp.isNotEmpty())
        lastPageTimestamp = timestamp;

    if (data->size() > kMaxPageElements)
    {
        juce::Logger::writeToLog ("Could not get data from catalog! A page of " + juce::String (data->size())
                                  + " elements is more than a store sends; it is left out");
        return;
    }

    int count = 0;
    itemsLeftOut = 0;

    // Room for the whole catalog at its first page: growing ten thousand items a page at a time
    // moved each of them a dozen times.
    // The id lists likewise: a set that grows rehashes every id it holds.
    if (mode == updateFullCatalog || mode == updateOwnedProducts)
    {
        const auto lastPage = IntFromVar (page[keys::meta].getProperty (keys::last_page, 1));
        // Estimates the total as elements on this page times number of pages: 250 elements and a
        // last_page of 40 make room for 10000 items, or for kMaxCatalogItems if that is less. The
        // product is formed in 64 bits because both factors come from the reply, and a last_page
        // below 1 counts as 1.
        const auto expected = (int) juce::jmin ((juce::int64) kMaxCatalogItems,
                                                (juce::int64) data->size() * juce::jlimit (1, kMaxCatalogItems, lastPage));

        if (mode == updateFullCatalog)
        {
            items.ensureStorageAllocated (expected);
            receivedIds.ensureStorageAllocated (expected);
            receivedIdSet.reserve ((size_t) expected);
        }
        else
        {
            ownedIds.ensureStorageAllocated (expected);
            ownedIdSet.reserve ((size_t) expected);
        }
    }

    for (const auto& element : *data)
    {
        juce::String id;

        if (mode == updateFullCatalog)
        {
            id = UpdateOneItemCatalog (element);
            receivedIds.add (id);
            // reconcile looks ids up in this set: an item that is neither owned nor local survives
            // only if it is in here.
            receivedIdSet.insert (id);
        }
        else if (mode == updateOwnedProducts)
        {
            id = mergeOwnedProduct (element);
        }
        else
        {
            id = UpdateOneUserSpecificItem (element);
        }

        // An empty id means that the element was skipped, so the logged count covers merged
        // elements only.
        count += id.isNotEmpty() ? 1 : 0;
    }

    if (itemsLeftOut > 0)
        juce::Logger::writeToLog ("Update Catalog - the catalog holds its most of " + juce::String (kMaxCatalogItems)
                                  + " items; new products left out: " + juce::String (itemsLeftOut));

    categories.sortNatural();

    if (mode == updateFullCatalog)
        juce::Logger::writeToLog ("Update Catalog - not owned. Count = " + juce::String (count));
    else if (mode == updateOwnedProducts)
        juce::Logger::writeToLog ("Update Catalog - owned products. Count = " + juce::String (count));
    else
        juce::Logger::writeToLog ("Update Catalog - user prices. Count = " + juce::String (count));

    if (isLastPage)
    {
        if (mode == updateFullCatalog)
            bCatalogReceived = true;
        else if (mode == updateOwnedProducts)
            bOwnedReceived = true;
        else
            bStoreViewReceived = true;
    }

    // A sync is complete when this is a last page, the catalog and the owned list are both in, and
    // prices came either inside those pages or as a store view. The kinds may arrive in any order.
    // The flags stay set here, so the last page of a later refresh of just one kind completes the
    // sync again and saves the catalog anew.
    if (isLastPage && bCatalogReceived && (bCatalogHasPrices || bStoreViewReceived) && bOwnedReceived && ! items.isEmpty())
    {
        // Runs before the file is written, so that removed items do not come back at the next
        // start.
        reconcile();

        // The pages of one sync arrive in any order: the catalog's date is kept until the sync completes.
        if (lastPageTimestamp.isNotEmpty())
            catalogUpdateDate = lastPageTimestamp;

        LoadFavorites();
        LoadCustomTagsCategories();

        if (! WriteCatalog())
            juce::Logger::writeToLog ("Catalog::UpdateCatalog() - the catalog file could not be written");

        sendActionMessage (CATALOG_READY);
    }
    else
    {
        sendActionMessage (PARTIAL_CATALOG_READY);
    }

    juce::Logger::writeToLog ("Catalog::UpdateCatalog() - Exit ");
}

//==============================================================================
void Catalog::takePages (TCatalogUpdateMode mode)
{
    auto* web = ZephrinWeb::mInstance;

    if (web == nullptr)
        return;

    // The client lock is taken and released before the catalog lock: never the other way round.
    int currentPage = 0, lastPage = 0;
    // Both page numbers are filled in by this call. UpdateCatalog then takes the catalog lock for
    // each page by itself, so other threads can get in between two pages.
    const auto pages = web->TakePages (mode, currentPage, lastPage);
    const bool last = currentPage == lastPage;

    for (const auto& page : pages)
        UpdateCatalog (page, mode, last);
}

// Each of the three success messages leads to the pages of its own mode. Download results,
// failures and status messages are passed on unchanged to the catalog's own listeners; anything
// else is only logged.
void Catalog::actionListenerCallback (const juce::String& message)
{
    juce::Logger::writeToLog ("Catalog:actionListenerCallback -> " + message);

    if (message == ZW_CATALOG_SUCCESS)
        takePages (updateFullCatalog);
    else if (message == ZW_USER_STORE_VIEW_SUCCESS)
        takePages (updateUserPrices);
    else if (message == ZW_USER_PRODUCTS_SUCCESS)
        takePages (updateOwnedProducts);
    else if (message.contains (ZM_PRODUCT_DOWNLOADED) || message.startsWith (ZM_PRODUCT_DOWNLOAD_FAILED)
             || message == ZW_USER_INFO_FAIL || message == ZW_RESULT_NO_INTERNET || message == ZW_LOGIN_WINDOW_CLOSED
             || message == ZW_CATALOG_FAIL || message == ZW_USER_PRODUCTS_FAIL || message == ZW_REFRESHING_FROM_SERVER)
        sendActionMessage (message);

    // User prices are not asked about here because they change neither of the two flags tested
    // below.
    if (message == ZW_CATALOG_SUCCESS || message == ZW_USER_PRODUCTS_SUCCESS)
    {
        bool bothIn = false;

        {
            const juce::ScopedLock sl (lock);
            // Only the answer is carried out of the locked block: the work that follows calls the
            // web client, which has a lock of its own.
            bothIn = bCatalogReceived && bOwnedReceived;
        }

        // In a pass of the message loop of its own: after the last page's own work, both in one
        // pass held the window for a quarter of a second at ten thousand owned products.
        if (bothIn)
        {
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                juce::MessageManager::callAsync ([this]
                {
                    // The catalog may have been replaced or the client closed before this callback
                    // runs. The pointer is therefore compared with the client's present catalog
                    // before any member is used.
                    if (auto* web = ZephrinWeb::mInstance; web != nullptr && web->catalog.get() == this)
                        startPurchasedProducts();
                });
            else
                startPurchasedProducts();
        }
    }
}

// Decides whether the purchased downloads begin at once or the user is asked first.
// INITIATED_USER_DOWNLOADS goes out at the end in either case, even when the question has only
// just been put.
void Catalog::startPurchasedProducts()
{
    bool ask = false;

    {
        const juce::ScopedLock sl (lock);
        ask = bAskBeforeUpdate;
    }

    if (ask)
    {
        TCatItemFilter owned;
        owned.useOwned = true;
        owned.wantOwned = true;
        juce::Array<TCatItem> list;
        GetItems (list, &owned);
        int count = 0;

        // Only products whose file is already on disk are counted, so the question concerns
        // replacing installed files and not first downloads. The absolute path test comes before
        // the File object because JUCE expects full paths there.
        for (auto& item : list)
            if (NeedsToDownload (item, false, false) && item.filePath.isNotEmpty()
                && juce::File::isAbsolutePath (item.filePath) && juce::File (item.filePath).existsAsFile())
                ++count;

        if (count > 0)
        {
            if (auto* web = ZephrinWeb::mInstance)
                web->AskFocusedInterfaceToDownloadModules (count);
        }
        else
        {
            // With nothing installed to replace, there is nothing to ask, and missing products are
            // fetched directly.
            DownloadAllPurchasedProducts (false);
        }
    }
    else
    {
        DownloadAllPurchasedProducts (false);
    }

    sendActionMessage (INITIATED_USER_DOWNLOADS);
}

void Catalog::UpdateCatalogReviews (juce::var reply)
{
    juce::Logger::writeToLog ("Catalog::UpdateCatalogReviews() - Enter ");
    const juce::ScopedLock sl (lock);

    if (auto* data = reply[keys::data].getArray())
    {
        for (const auto& element : *data)
        {
            // Products that are not in the catalog are skipped below; a review does not create an
            // item.
            const auto id = text (element, keys::product_id);

            if (id.isEmpty())
                continue;

            TCatItem item;
            // This yields a copy and its position. The position stays valid until the copy is
            // written back because the lock is held for the whole reply.
            const auto index = GetItemByID (id, item);

            if (index < 0)
                continue;

            item.ratings = RatingFromVar (element.getProperty (keys::avg_rating, 0));
            item.num_reviews = IntFromVar (element.getProperty (keys::num_reviews, 0));
            items.setUnchecked (index, item);
        }

        sendActionMessage (CATALOG_READY);
    }

    juce::Logger::writeToLog ("Catalog::UpdateCatalogReviews() - Exit ");
}

//==============================================================================
bool Catalog::NeedsToDownload (TCatItem& item, bool skipUpdates, bool logReasons, juce::StringArray* reasons)
{
    // Lines go to the caller's list when there is one, which lets DownloadAllPurchasedProducts
    // write them all at once; otherwise they go straight to the log.
    const auto logReason = [reasons] (const juce::String& line)
    {
        if (reasons != nullptr)
            reasons->add (line);
        else
            juce::Logger::writeToLog (line);
    };

    // Other product types, such as bundles, have no download of their own here.
    if (item.productType != "modules" && item.productType != "presets")
        return false;

    if (item.compatibleBuild <= 0)
        return false;

    // Any difference counts, not just a newer build: with revision 7 installed and build 5
    // compatible, the product is fetched again. The disk is not looked at in this case.
    if (item.revisionNumber != item.compatibleBuild)
    {
        if (skipUpdates)
            return false;

        if (logReasons)
            logReason ("Catalog::NeedsToDownload() -> " + item.name
                       + " needs to download for version reasons. Compat version on server = "
                       + juce::String (item.compatibleBuild) + " cur revision = " + juce::String (item.revisionNumber)
                       + " latest server version = " + juce::String (item.revisionNumberOnServer));
        return true;
    }

    // The builds agree, so what remains is whether the files are still there. A folder at the path
    // counts as well as a file.
    if (item.filePath.isNotEmpty() && juce::File::isAbsolutePath (item.filePath) && juce::File (item.filePath).exists())
        return false;

    // Presets can also be present as a folder named after the product below the factory preset
    // root. The name is checked before it becomes part of a path, and without an installer this
    // test is passed over.
    if (item.productType == "presets" && SafeFileName (item.name, {}).isNotEmpty())
        if (auto* installer = presetInstaller.load())
            if (HoldsAFile (juce::File (installer->FactoryPresetRoot() + item.name)))
                return false;

    if (logReasons)
        logReason ("Catalog::NeedsToDownload() -> " + item.name + " as file does not exist!");

    return true;
}

namespace
{
/** What DownloadAllPurchasedProducts hands to the web client: the missing pictures, the other
    products, then the modules, announced to the store in batches and queued. */
struct THandOver
{
    juce::StringArray pictureIds;
    // pictureItems runs parallel to pictureIds: the same index means the same product in both, so
    // the two must be filled and sliced together.
    juce::Array<TCatItem> pictureItems, others, modules;
    // Each is the position of the first entry not yet handed over; the items before it have been
    // moved from and must not be read.
    int nextPicture = 0, nextModule = 0;
    bool othersQueued = false, modulesAnnounced = false;
};

/** Moves count entries of the array from start into a new one. */
template <typename Element>
juce::Array<Element> takeSlice (juce::Array<Element>& from, int start, int count)
{
    juce::Array<Element> slice;
    slice.ensureStorageAllocated (count);

    // The source array keeps its length and is left with moved-from entries, so the caller's
    // positions stay valid. start + count must not exceed its size.
    for (int i = start; i < start + count; ++i)
        slice.add (std::move (from.getReference (i)));

    return slice;
}

/** Hands over the next few thousand entries and leaves the rest to a later pass of the message
    loop, where the window answers in between: ten thousand in one pass held it for a quarter
    of a second and more on a busy machine. Without a message loop it hands over all at once. */
void handOver (std::shared_ptr<THandOver> work)
{
    constexpr int kEntriesAPass = 2000;

    for (;;)
    {
        // Looked up anew in each pass, because the client may have gone since the last one. In
        // that case the rest of the work is dropped.
        auto* web = ZephrinWeb::mInstance;

        if (web == nullptr)
            return;

        auto& w = *work;
        // All steps share this budget, in the order pictures, others, modules. With 2500 pictures,
        // 300 others and 1800 modules, the first pass sends 2000 pictures; the second sends 500
        // pictures, 300 others and 1200 modules; the third sends the last 600 modules.
        auto room = kEntriesAPass;

        if (w.nextPicture < w.pictureIds.size())
        {
            const auto n = juce::jmin (room, w.pictureIds.size() - w.nextPicture);
            juce::StringArray ids;
            ids.ensureStorageAllocated (n);

            for (int i = w.nextPicture; i < w.nextPicture + n; ++i)
                ids.add (w.pictureIds[i]);

            web->DownloadImages (ids, takeSlice (w.pictureItems, w.nextPicture, n));
            w.nextPicture += n;
            room -= n;
        }

        if (room > 0 && ! w.othersQueued)
        {
            // The others go in one piece, so room can fall below zero: 2500 of them leave -500,
            // and the modules wait for the next pass. The size has to be read before the list is
            // moved away.
            room -= w.others.size();
            web->DownloadProducts (std::move (w.others));
            w.othersQueued = true;
        }

        if (room > 0 && ! w.modulesAnnounced)
        {
            // Handed over in batches without waiting: the client's thread sends them one after
            // the other and holds the transfers back until the last is answered.
            constexpr int batchSize = 500;

            // All modules are announced before the first of them is queued, and this uses none of
            // the room. 1200 modules make batches of 500, 500 and 200.
            for (int start = 0; start < w.modules.size(); start += batchSize)
            {
                juce::StringArray ids;

                for (int i = start; i < juce::jmin (w.modules.size(), start + batchSize); ++i)
                    ids.add (w.modules.getReference (i).productID);

                web->PrepareModulesForDownload (ids);
            }

            w.modulesAnnounced = true;
        }

        if (room > 0 && w.nextModule < w.modules.size())
        {
            const auto n = juce::jmin (room, w.modules.size() - w.nextModule);
            web->DownloadProducts (takeSlice (w.modules, w.nextModule, n));
            w.nextModule += n;
        }

        // The announcement flag is needed for an empty module list: the position is then at its
        // end from the start, even while pictures are still waiting.
        if (w.nextModule >= w.modules.size() && w.modulesAnnounced)
            return;

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            // The lambda's copy of the shared pointer keeps the lists alive until the next pass.
            juce::MessageManager::callAsync ([work] { handOver (work); });
            return;
        }
    }
}
}

void Catalog::DownloadAllPurchasedProducts (bool skipUpdates)
{
    constexpr int kReasonsLogged = 20;

    {
        const juce::ScopedLock sl (lock);
        downloadAllCalls.add (skipUpdates);
    }

    // Each owned item is read in place and only what is handed on is copied, once, the picture
    // folder is read once, the failures in one pass and the reasons of the first few logged in
    // one write: copies of every owned item, a search of the picture folder and of the failures
    // and a log line for each held the window for a second at ten thousand owned products.
    TCatItemFilter owned;
    owned.useOwned = true;
    owned.wantOwned = true;
    std::unordered_set<juce::String> cachedPictures;

    // Names are stored with their extension, which is why the lookup below adds ".png" to the id.
    for (const auto& entry : juce::RangedDirectoryIterator (GetImageCacheFolder(), false, "*.png", juce::File::findFiles))
        cachedPictures.insert (entry.getFile().getFileName());

    juce::Array<TCatItem> wanted, pictureItems, others;
    juce::StringArray pictureIds, lines;

    {
        // Held while the items are read in place; what is needed later is copied out, so the
        // failure lookup and the handing over run without it.
        const juce::ScopedLock sl (lock);
        wanted.ensureStorageAllocated (items.size());
        pictureItems.ensureStorageAllocated (items.size());

        for (auto& item : items)
        {
            if (! FilterAllowsItem (owned, item))
                continue;

            // As GetImage asks for a placeholder picture that the cache lacks.
            if (IsPlainImageId (item.placeholder_id) && cachedPictures.count (item.placeholder_id + ".png") == 0)
            {
                pictureIds.add (item.placeholder_id);
                pictureItems.add (item);
            }

            // The reasons of the first few are told: ten thousand lines told nothing more.
            const auto tell = wanted.size() < kReasonsLogged;

            // With tell false no reason is produced at all, so the null list does not send lines
            // to the log one by one.
            if (NeedsToDownload (item, skipUpdates, tell, tell ? &lines : nullptr))
                wanted.add (item);
        }
    }

    // With 25 wanted products, 20 reasons are listed and this line says "and 5 more".
    if (wanted.size() > kReasonsLogged)
        lines.add ("Catalog::NeedsToDownload() -> and " + juce::String (wanted.size() - kReasonsLogged) + " more");

    // The entries match wanted by position, so they are fetched before the loop below starts to
    // rearrange that array.
    const auto failures = GetDownloadFailures (wanted);

    // The modules stay in place, closed up: another list of ten thousand items to fill costs as
    // much as the rest.
    int keptModules = 0;

    // Splits wanted in place. For module A, preset P and module B, A stays in slot 0, P moves to
    // others and B moves from slot 2 to slot 1. The number of kept modules cannot pass i, so no
    // unread item is overwritten, and an item already in its slot is not moved onto itself.
    for (int i = 0; i < wanted.size(); ++i)
    {
        auto& item = wanted.getReference (i);

        // The same build would fail the same way: it waits for a new one or the user.
        if (failures[i].isNotEmpty())
            lines.add ("Not fetching " + item.name + " build " + juce::String (item.compatibleBuild) + " again: " + failures[i]);
        else if (item.productType != "modules")
            others.add (std::move (item));
        else if (keptModules++ != i)
            wanted.getReference (keptModules - 1) = std::move (item);
    }

    // Cuts off what lies behind the kept modules: failed products and entries already moved away.
    wanted.removeRange (keptModules, wanted.size() - keptModules);
    auto& modules = wanted;

    if (! lines.isEmpty())
        juce::Logger::writeToLog (lines.joinIntoString ("\n"));

    // Ids are compared by number because as text "10" would come before "9".
    const auto byNumericId = [] (const TCatItem& a, const TCatItem& b)
    {
        return CatItemSortByIDNumericallyLowToHigh::NumericValue (a.productID)
             < CatItemSortByIDNumericallyLowToHigh::NumericValue (b.productID);
    };

    // The catalog keeps this order already: sorting it again would only move every item.
    if (! std::is_sorted (modules.begin(), modules.end(), byNumericId))
        std::stable_sort (modules.begin(), modules.end(), byNumericId);

    // The client is made now if there is none; the passes only look for it.
    ZephrinWeb::getInstance();
    // Shared because the work outlives this call: later passes run from the message loop after it
    // has returned.
    auto work = std::make_shared<THandOver>();
    // Swapping hands the lists over without copying an item and leaves the local ones empty.
    work->pictureIds.swapWith (pictureIds);
    work->pictureItems.swapWith (pictureItems);
    work->others.swapWith (others);
    work->modules.swapWith (modules);
    // The first pass runs here, within the call; what is left follows on the message loop when
    // there is one.
    handOver (work);
}
