/*
 * Sends cart calls and one-click orders to the store and keeps what comes back. A caller fills a
 * request record under the client lock, sets its state to 1 and wakes the worker; the handler then
 * opens the connection, reads the reply once the state is 2, stores the result and adds a message,
 * after which the getters hand the result out. The cart and the orders have one record apiece, so
 * ids that arrive while a record is busy wait in lists and go out after the current reply. Ids
 * pass the same filter before they reach an address.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"

namespace
{
    /** The ids that may go into an address: store product ids only, so that nothing such as
        "5/delete" or "../x" can change the path. */
    juce::StringArray storeIdsOf (const juce::StringArray& ids, const char* what)
    {
        juce::StringArray kept;
        int refused = 0;

        for (const auto& id : ids)
        {
            if (Catalog::IsStoreProductId (id))
                kept.add (id);
            else
                ++refused;
        }

        // Only the number of refused ids is logged, not their text; the call goes on with the
        // rest.
        if (refused > 0)
            juce::Logger::writeToLog (juce::String (what) + ": left out " + juce::String (refused) + " ids that are not store product ids");

        return kept;
    }

    /** Queues the record: idle head, nothing read yet, the caller's method and headers. */
    void queueHead (ZephrinWeb::TURLRequest& record, juce::Component* asking, bool usePost, const juce::String& headers)
    {
        // State 1 is set before RequestCart has written the address, so both callers hold the
        // client lock until the record is complete. The old status is cleared because the handlers
        // take 0 to mean that there is no answer yet.
        record.askingComponent = asking;
        record.inputStream.reset();
        record.state = 1;
        record.statusCode = 0;
        record.responseHeaders.clear();
        record.bUsePost = usePost;
        record.extraHeaders = headers;
    }

    // Each id is escaped on its own, so the commas between them stay separators: 12 and 15 give
    // "12,15".
    juce::String pathSegmentOf (const juce::StringArray& ids)
    {
        juce::StringArray escaped;

        for (const auto& id : ids)
            escaped.add (juce::URL::addEscapeChars (id, true));

        return escaped.joinIntoString (",");
    }
}

//==============================================================================
void ZephrinWeb::RequestCart (TCartRequestType type, juce::StringArray productIDs)
{
    if (IsSharedInstallMode())
        return;

    const juce::ScopedLock sl (*this);

    if (zephWebVars.accessToken.isEmpty())
        return;

    auto& record = cartRequest;
    const auto withIds = type == cartAddIDs || type == cartRemoveIDs;
    auto ids = withIds ? storeIdsOf (productIDs, "Cart API") : juce::StringArray();

    // One record serves the whole cart. While it is busy, ids to add or remove are parked for the
    // handler to send later; a price or contents request made then is dropped.
    if (record.state != 0)
    {
        if (type == cartAddIDs)
            record.pendingAdds.addArray (ids);
        else if (type == cartRemoveIDs)
            record.pendingRemoves.addArray (ids);

        return;
    }

    // An empty list would leave an empty path segment, as in "/api/cart//delete".
    if (withIds && ids.isEmpty())
        return;

    // A long list goes out in parts, one per reply.
    if (ids.size() > kMaxIdsPerCall)
    {
        // With a cap of 50, a list of 120 ids would send 50 now and put 70 in front of those
        // already waiting, so the order of the ids is kept.
        auto& rest = type == cartAddIDs ? record.pendingAdds : record.pendingRemoves;
        juce::StringArray later (ids.strings.begin() + kMaxIdsPerCall, ids.size() - kMaxIdsPerCall);
        later.addArray (rest);
        rest = later;
        ids.removeRange (kMaxIdsPerCall, ids.size() - kMaxIdsPerCall);
    }

    // Any other type leaves the suffix empty and so asks for "/api/cart" itself.
    juce::String suffix;

    if (type == cartPrice)
        suffix = "/price";
    else if (type == cartAddIDs)
        suffix = "/" + pathSegmentOf (ids);
    else if (type == cartRemoveIDs)
        suffix = "/" + pathSegmentOf (ids) + "/delete";

    queueHead (record, rememberedParent.getComponent(), withIds, BearerHeaders());
    record.requestType = type;
    record.url = juce::URL (GetBaseURL() + "/api/cart" + suffix);
    WakeWorker();
}

// The price is that of the last reply taken in, since price replies and cart replies both set it.
juce::String ZephrinWeb::GetCartPrice()
{
    const juce::ScopedLock sl (*this);
    return cartRequest.formattedPrice;
}

// Returns a copy, so the caller can go through it while the worker takes in the next reply.
juce::StringArray ZephrinWeb::GetCartProductIDs()
{
    const juce::ScopedLock sl (*this);
    return cartRequest.cartProductIDs;
}

// Takes one cart call from state 1 to its reply. A pass that finds no open stream or no status
// leaves the record as it is.
void ZephrinWeb::Thread_Handle_CartRequest()
{
    auto& record = cartRequest;

    if (record.state == 1)
    {
        juce::Logger::writeToLog ("Cart API => " + record.url.toString (true));

        if (! OpenRecord (record))
        {
            juce::Logger::writeToLog ("Bad request for Thread_Handle_CartRequest -> Possibly bad access token or no internet");
            return;
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    const auto status = record.statusCode;
    juce::Logger::writeToLog ("Request Cart API Result Code = " + juce::String (status));

    if (status == 200 || status == 201)
    {
        juce::var reply;

        // A reply that broke off says nothing about the cart: the list stays as it was.
        if (ReadJsonReply (record, reply) || record.errorText == "reply is not JSON")
        {
            // A price reply has the price at its top level; the other replies have it inside
            // "data", next to the cart.
            if (record.requestType == cartPrice)
            {
                record.formattedPrice = reply.getProperty ("formatted_price", {}).toString();
                passMessages.add (ZM_CART_PRICE);
            }
            else
            {
                const auto data = reply.getProperty ("data", {});
                // Emptied before the array is looked for, so a reply without a "cart" array leaves
                // an empty list and not the old one.
                record.cartProductIDs.clear();
                record.formattedPrice = data.getProperty ("formatted_price", {}).toString();

                if (auto* cart = data.getProperty ("cart", {}).getArray())
                {
                    for (const auto& element : *cart)
                    {
                        const auto id = element.getProperty ("id", {}).toString();

                        if (id.isNotEmpty())
                            record.cartProductIDs.add (id);
                    }
                }

                passMessages.add (ZM_CART_CONTENTS);
            }
        }
        else
        {
            juce::Logger::writeToLog ("Cart API reply unread: " + record.errorText);
        }
    }

    // Released before the waiting calls below, because RequestCart parks ids again for as long as
    // the state is not 0.
    ReleaseRecord (record);

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());

    // One waiting call per reply, adds first.
    if (! record.pendingAdds.isEmpty())
    {
        // Copied and cleared first, because RequestCart may put the part beyond the cap back into
        // this same list.
        const auto ids = record.pendingAdds;
        record.pendingAdds.clear();
        RequestCart (cartAddIDs, ids);
    }
    else if (! record.pendingRemoves.isEmpty())
    {
        const auto ids = record.pendingRemoves;
        record.pendingRemoves.clear();
        RequestCart (cartRemoveIDs, ids);
    }

    HandleNextAction();
}

//==============================================================================
void ZephrinWeb::OneClickBuy (juce::StringArray productIDs)
{
    // productsToBuySet mirrors the ids waiting in productsToBuy, so 12, 12, 15 wait as 12, 15. An
    // id leaves both when its order is made up and can then be ordered anew.
    const juce::ScopedLock sl (*this);
    auto& record = buyRequest;

    for (const auto& id : storeIdsOf (productIDs, "One Click Buy"))
    {
        if (productsToBuySet.count (id) == 0)
        {
            productsToBuySet.insert (id);
            record.productsToBuy.add (id);
        }
    }

    // While an order is under way the ids just wait; the handler goes on to them itself.
    if (record.state != 0 || record.productsToBuy.isEmpty())
        return;

    // Without a token the order still goes out: its 401 brings the log-in window.
    queueHead (record, rememberedParent.getComponent(), true, BearerHeaders());
    WakeWorker();
}

// Free items take the same order path as paid ones, so an item with any other price is passed over
// here.
void ZephrinWeb::AddFreeItemToLibrary (TCatItem& item)
{
    if (item.priceInUSCents != 0)
        return;

    juce::Logger::writeToLog ("Adding Free Item " + item.name);
    OneClickBuy (juce::StringArray (item.productID));
}

// The key is the whole comma-joined order as the messages carry it: "12,15" finds its result,
// "15,12" does not. An unknown order gives an empty string.
juce::String ZephrinWeb::GetBuyResults (juce::String orderIDs)
{
    const juce::ScopedLock sl (*this);
    return buyRequest.buyResults.contains (orderIDs) ? buyRequest.buyResults[orderIDs] : juce::String();
}

// currentOrderIDs must still name the failed order, as it is both the key of the result and the
// tail of the message.
void ZephrinWeb::FailOrder (const juce::String& why)
{
    auto& record = buyRequest;
    record.buyResults.set (record.currentOrderIDs, "Error : " + why);
    passMessages.add (ZM_PURCHASE_PRODUCT_FAILED + record.currentOrderIDs);
}

// Sends the waiting products one order at a time, each with at most kMaxIdsPerCall ids.
void ZephrinWeb::Thread_Handle_BuyProduct()
{
    auto& record = buyRequest;

    if (record.state == 1)
    {
        const auto count = juce::jmin (kMaxIdsPerCall, record.productsToBuy.size());
        juce::StringArray order (record.productsToBuy.strings.begin(), count);
        record.productsToBuy.removeRange (0, count);

        // The ids leave the set along with the list; otherwise OneClickBuy would take them for
        // waiting ones and skip them from then on.
        for (const auto& id : order)
            productsToBuySet.erase (id);

        record.currentOrderIDs = order.joinIntoString (",");
        passMessages.add (ZM_BUYING_PRODUCT + record.currentOrderIDs);
        record.url = juce::URL (GetBaseURL() + "/api/products/" + pathSegmentOf (order) + "/orders");
        juce::Logger::writeToLog ("One Click Buy => " + record.url.toString (true));

        if (! OpenRecord (record))
        {
            passMessages.add (ZW_RESULT_NO_INTERNET);
            bConnectionFailure = true;
            // Without an answer the order dialog would wait for ever.
            FailOrder ("no connection to the store");
            return;
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    const auto status = record.statusCode;
    juce::Logger::writeToLog ("One Click Buy Status Code = " + juce::String (status));

    if (status == 201)
    {
        // Asks for the owned products again, so that the list takes in the purchase.
        GetUserProducts (record.askingComponent.getComponent());
        juce::var reply;
        ReadJsonReply (record, reply);
        record.parsedReply = reply;
        const auto confirmation = reply.getProperty ("data", {}).getProperty ("confirmation_number", {}).toString();
        record.buyResults.set (record.currentOrderIDs, "Confirmation # : " + confirmation);
        passMessages.add (ZM_BOUGHT_PRODUCT + record.currentOrderIDs);
    }
    else if (status == 422)
    {
        // For this status the reply's own "message" is kept as the reason; other failures keep
        // just the number, as in "Error : 500".
        juce::var reply;
        ReadJsonReply (record, reply);
        record.parsedReply = reply;
        record.buyResults.set (record.currentOrderIDs, "Error : " + reply.getProperty ("message", {}).toString());
        passMessages.add (ZM_PURCHASE_PRODUCT_FAILED + record.currentOrderIDs);
    }
    else
    {
        FailOrder (juce::String (status));
    }

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());

    record.inputStream.reset();

    // Ids left beyond the cap or added meanwhile put the record back to 1 for another order; the
    // done message waits until none are left.
    if (! record.productsToBuy.isEmpty())
    {
        record.state = 1;
    }
    else
    {
        passMessages.addIfNotAlreadyThere (ZW_DONE_DOING_SOMETHING);
        record.state = 0;
    }
}
