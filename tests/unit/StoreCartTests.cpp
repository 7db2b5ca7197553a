/*
 * Drives the client's cart and order calls against a local store and compares three things: the
 * addresses the store logged, the results the client keeps and the messages it sent. The client
 * works on its own thread, so tests wait for a condition instead of reading at once, and hold the
 * client lock when several calls must land before that thread can act. The cart and the orders
 * each have one request in flight at a time, and ids given meanwhile wait for the next one. The
 * fixture starts with a session, because cart calls without a token are not sent.
 */
#include "core/ZephrinConstants.h"
#include "store/LoginWindow.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

// The client keeps the user's cart on the store in step and places orders, against the stand-in
// store over real HTTP: what reaches the store is read back from its request log.

namespace
{
    juce::String describe (const juce::var& request)
    {
        return request["method"].toString() + " " + request["path"].toString();
    }
}

class StoreCart : public StoreStandInTest
{
protected:
    // The base sets up the store and the client first, since web() is used right after it. The
    // session gives the client the token that cart calls need.
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        web().SetZephWebVars (anaSession());
    }

    /** The cart and order requests the store saw, as "METHOD path". */
    juce::StringArray storeLog()
    {
        juce::StringArray out;

        for (auto& r : store->requests())
        {
            const auto path = r["path"].toString();

            if (path.startsWith ("/api/cart") || path.endsWith ("/orders"))
                out.add (describe (r));
        }

        return out;
    }

    // State 0 alone would not do: ids can still be waiting for a call of their own, so both
    // pending lists must be empty too. All three are read under one lock to give a single
    // consistent picture.
    bool cartIdle()
    {
        const juce::ScopedLock sl (web());
        return web().cartRequest.state == 0 && web().cartRequest.pendingAdds.isEmpty()
            && web().cartRequest.pendingRemoves.isEmpty();
    }

    bool orderIdle()
    {
        const juce::ScopedLock sl (web());
        return web().buyRequest.state == 0;
    }
};

TEST_F (StoreCart, CallsMadeDuringACallWaitAndGoOutAddsFirstOnePerReply)
{
    {
        // The first call is in flight when the others come (the lock keeps the client's thread
        // from finishing it meanwhile): they wait, or are dropped.
        const juce::ScopedLock sl (web());
        // This call takes the free slot and leaves with "5". The remove waits, both adds of "17"
        // gather into one later call, and the get and price calls are dropped because they carry
        // no ids to keep.
        web().RequestCart (ZephrinWeb::cartAddIDs, { "5" });
        web().RequestCart (ZephrinWeb::cartRemoveIDs, { "5" });
        web().RequestCart (ZephrinWeb::cartAddIDs, { "17" });
        web().RequestCart (ZephrinWeb::cartGet, {});
        web().RequestCart (ZephrinWeb::cartAddIDs, { "17" });
        web().RequestCart (ZephrinWeb::cartPrice, {});
    }

    ASSERT_TRUE (waitFor ([&] { return storeLog().size() >= 3 && cartIdle(); }));
    // Gives a wrongly kept get or price call time to reach the log before the exact comparison.
    pumpMessages (200);

    // The waiting adds go out before the remove although the remove was asked first. Repeated ids
    // are not merged in the cart, hence "17,17".
    EXPECT_EQ (storeLog(), juce::StringArray ({ "POST /api/cart/5", "POST /api/cart/17,17", "POST /api/cart/5/delete" }));
    EXPECT_EQ (web().GetCartProductIDs(), juce::StringArray ("17"));
    EXPECT_EQ (messages.indexOf (ZM_CART_CONTENTS) >= 0, true);
    EXPECT_FALSE (messages.contains (ZM_CART_PRICE)) << "the price call was dropped";
}

TEST_F (StoreCart, GetAndPriceFillTheCartAndTheTotal)
{
    web().RequestCart (ZephrinWeb::cartAddIDs, { "5", "7" });
    // The log entry appears before the client has handled the reply, so the idle check is needed
    // as well. A price call made too early would be dropped, as the test above shows.
    ASSERT_TRUE (waitFor ([&] { return storeLog().size() == 1 && cartIdle(); }));

    web().RequestCart (ZephrinWeb::cartPrice, {});
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_CART_PRICE); }));
    EXPECT_EQ (web().GetCartPrice(), "$0") << "the stand-in holds no prices for them";

    web().RequestCart (ZephrinWeb::cartGet, {});
    ASSERT_TRUE (waitFor ([&] { return storeLog().size() == 3 && cartIdle(); }));
    // Entry 0 is the add call, so the price and the get are entries 1 and 2.
    EXPECT_EQ (storeLog()[1], "GET /api/cart/price");
    EXPECT_EQ (storeLog()[2], "GET /api/cart");
    EXPECT_EQ (web().GetCartProductIDs(), juce::StringArray ({ "5", "7" }));
}

TEST_F (StoreCart, CartRepliesAsTable)
{
    // A dollar sign and 10,000 nines, to show that a long price is neither cut nor refused.
    const juce::String longPrice ("$" + juce::String::repeatedString ("9", 10000));

    // The rows share one client and depend on their order. A successful reply replaces both the
    // ids and the price, even with nothing: "200 without cart" empties the "5" and "7" of the row
    // before. The last row expects "3" because the 201 row left it there, and a failed reply
    // changes nothing and sends no contents message.
    const struct { const char* name; juce::String body; int status; juce::StringArray ids; juce::String price; bool message; } cases[] = {
        { "ids in order, empty ones skipped", R"({"data": {"cart": [{"id": 5}, {}, {"id": ""}, {"id": "7"}], "formatted_price": "$12.50"}})",
          200, { "5", "7" }, "$12.50", true },
        { "200 without cart", R"({"data": {"formatted_price": "$1"}})", 200, {}, "$1", true },
        { "cart not an array", R"({"data": {"cart": "5,7"}})", 200, {}, "", true },
        { "a 10,000-character price", R"({"data": {"cart": [{"id": 9}], "formatted_price": ")" + longPrice + R"("}})",
          200, { "9" }, longPrice, true },
        { "201 counts as success", R"({"data": {"cart": [{"id": 3}]}})", 201, { "3" }, "", true },
        { "500 keeps what was there", R"({"message": "down"})", 500, { "3" }, "", false },
    };

    for (const auto& c : cases)
    {
        messages.clear();
        store->control (StoreStandIn::fault ("/api/cart", { { "status", c.status }, { "body", c.body }, { "count", 1 } }));
        web().RequestCart (ZephrinWeb::cartGet, {});
        ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/cart").size() > 0 && cartIdle(); })) << c.name;
        pumpMessages (150);
        store->control (juce::JSON::parse (R"({"reset": true})"));

        EXPECT_EQ (web().GetCartProductIDs(), c.ids) << c.name;
        EXPECT_EQ (web().GetCartPrice(), c.price) << c.name;
        EXPECT_EQ (messages.contains (ZM_CART_CONTENTS), c.message) << c.name;
    }
}

TEST_F (StoreCart, OnlyStoreIdsReachTheAddress)
{
    // Of the five ids just "6" survives. The others would change the path of the address or are
    // empty, and they are left out without stopping the call for the usable one.
    web().RequestCart (ZephrinWeb::cartAddIDs, { "", "../x", "5/delete", "6", "a b" });
    ASSERT_TRUE (waitFor ([&] { return storeLog().size() == 1 && cartIdle(); }));
    EXPECT_EQ (storeLog(), juce::StringArray ("POST /api/cart/6"));

    web().RequestCart (ZephrinWeb::cartRemoveIDs, { "", "../x" });
    web().OneClickBuy ({ "?", "../../admin" });
    pumpMessages (300);
    EXPECT_EQ (storeLog().size(), 1) << "a call left without ids is not sent";
    EXPECT_TRUE (orderIdle());
}

TEST_F (StoreCart, AHundredThousandIdsGoOutInPartsAndNoneIsLost)
{
    // With the client's thread stopped nothing sends the request, so it stays in state 1 and its
    // address and waiting ids can be examined without a race.
    web().signalThreadShouldExit();
    web().stopThread (5000);

    juce::StringArray ids;

    for (int i = 0; i < 100000; ++i)
        ids.add (juce::String (100000 + i));

    web().RequestCart (ZephrinWeb::cartAddIDs, ids);
    EXPECT_EQ (web().cartRequest.state, 1);
    // The first call carries the ids at index 0 up to kMaxIdsPerCall - 1, so the first waiting id
    // is the one at index kMaxIdsPerCall.
    EXPECT_TRUE (web().cartRequest.url.toString (false).endsWith ("/api/cart/" + ids.joinIntoString (",", 0, ZephrinWeb::kMaxIdsPerCall)));
    EXPECT_EQ (web().cartRequest.pendingAdds.size(), ids.size() - ZephrinWeb::kMaxIdsPerCall) << "the rest waits for the reply";
    EXPECT_EQ (web().cartRequest.pendingAdds[0], ids[ZephrinWeb::kMaxIdsPerCall]);

    // Unlike cart adds, an order merges repeated ids: giving the same list twice leaves 100,000
    // ids, not 200,000.
    web().OneClickBuy (ids);
    web().OneClickBuy (ids);
    EXPECT_EQ (web().buyRequest.productsToBuy, ids) << "each once, in order";
}

//==============================================================================
TEST_F (StoreCart, AnOrderSendsEachIdOnceAndReportsItsConfirmation)
{
    {
        // Holding the lock keeps the order from leaving between the two calls. The second "7"
        // therefore meets the first and is merged, and "a" and "A" are dropped as unusable, which
        // leaves "5,7".
        const juce::ScopedLock sl (web());
        web().OneClickBuy ({ "5", "5", "7", "a", "A" });
        web().OneClickBuy ({ "7" });
    }

    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_BOUGHT_PRODUCT + "5,7"); }));
    EXPECT_EQ (storeLog(), juce::StringArray ("POST /api/products/5,7/orders"));
    EXPECT_GE (messages.indexOf (ZM_BUYING_PRODUCT + "5,7"), 0);
    EXPECT_LT (messages.indexOf (ZM_BUYING_PRODUCT + "5,7"), messages.indexOf (ZM_BOUGHT_PRODUCT + "5,7"));
    // Results are stored under the joined ids of the whole order, so "5,7" has one and "5" does
    // not.
    EXPECT_EQ (web().GetBuyResults ("5,7"), "Confirmation # : 123");
    EXPECT_EQ (web().GetBuyResults ("5"), "") << "an order never answered has no result";
    EXPECT_TRUE (waitFor ([&] { return messages.contains (ZW_DONE_DOING_SOMETHING); }));
    EXPECT_TRUE (waitFor ([&] { return store->requestsTo ("/api/library").size() > 0; })) << "the library is fetched again";

    // The same ids again: the later result replaces the earlier.
    web().OneClickBuy ({ "5", "7" });
    ASSERT_TRUE (waitFor ([&] { return web().GetBuyResults ("5,7") == "Confirmation # : 124"; }));
}

TEST_F (StoreCart, OrderRepliesAsTable)
{
    // Status 201 alone decides that an order was placed; a missing number or unreadable body just
    // leaves the confirmation empty. A 422 shows the store's message, while other refusals show
    // their status.
    const struct { const char* name; int status; juce::String body; juce::String result; const char* message; } cases[] = {
        { "201 without data", 201, "{}", "Confirmation # : ", "bought_Product_" },
        { "201 not JSON", 201, "<html>ok</html>", "Confirmation # : ", "bought_Product_" },
        { "422 with its message", 422, R"({"message": "Card declined"})", "Error : Card declined", "failed_To_Buy_Product_" },
        { "422 not JSON", 422, "<html/>", "Error : ", "failed_To_Buy_Product_" },
        { "500 fails with its status", 500, "{}", "Error : 500", "failed_To_Buy_Product_" },
        { "302 fails with its status", 302, "{}", "Error : 302", "failed_To_Buy_Product_" },
    };

    int order = 40;

    for (const auto& c : cases)
    {
        // Each row buys its own product, 40, 41 and so on, so a message or result of an earlier
        // row cannot satisfy the wait of a later one.
        const auto id = juce::String (order++);
        const auto path = "/api/products/" + id + "/orders";
        store->control (StoreStandIn::fault (path, { { "status", c.status }, { "body", c.body } }));
        web().OneClickBuy ({ id });

        ASSERT_TRUE (waitFor ([&] { return messages.contains (juce::String (c.message) + id); })) << c.name;
        EXPECT_EQ (web().GetBuyResults (id), c.result) << c.name;
        EXPECT_TRUE (waitFor ([&] { return orderIdle(); })) << c.name;
    }
}

TEST_F (StoreCart, IdsGivenWhileAnOrderIsInFlightJoinTheNextOrder)
{
    // The reply gives its status and then stalls in the body, which keeps the order in flight
    // while more ids are given.
    store->control (StoreStandIn::fault ("/api/products/5/orders", { { "status", 201 }, { "body", R"({"data": {"confirmation_number": 9}})" },
                                                                    { "stall", "body" }, { "after", 3 } }));
    web().OneClickBuy ({ "5" });
    // The first order must have left before more ids are given, or they would join it. The second
    // "5" is then a new order and not a repeat, so the next one is "7,8,5".
    ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/products/5/orders").size() == 1; }));

    web().OneClickBuy ({ "7", "8" });
    web().OneClickBuy ({ "5" });

    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_BOUGHT_PRODUCT + "7,8,5"); }));
    EXPECT_TRUE (messages.contains (ZM_BOUGHT_PRODUCT + "5")) << "the stalled order still counts as placed";
    EXPECT_EQ (storeLog(), juce::StringArray ({ "POST /api/products/5/orders", "POST /api/products/7,8,5/orders" }));
}

TEST_F (StoreCart, AnOrderWithoutAConnectionFailsAndSaysSo)
{
    // Nothing is expected to listen on port 1 of the local machine, so the connection fails. The
    // text after "Error : " is left open.
    pointClientAt ("http://127.0.0.1:1");
    web().OneClickBuy ({ "5" });

    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PURCHASE_PRODUCT_FAILED + "5"); }));
    EXPECT_TRUE (messages.contains (ZW_RESULT_NO_INTERNET));
    EXPECT_TRUE (web().GetBuyResults ("5").startsWith ("Error : "));
    EXPECT_TRUE (orderIdle());
}

TEST_F (StoreCart, AnOrderWithoutATokenGoesOutAndItsRefusalAsksForTheLogIn)
{
    juce::Component parent;
    parent.setSize (800, 600);
    // A session over the parent, which then loses its token.
    web().Start (&parent, false, false, false);
    ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/me").size() > 0; }));
    pumpMessages (300);
    // The session is dropped only after the start has settled. The messages are then cleared so
    // that the waits below see just what the order causes.
    web().SetZephWebVars ({});
    messages.clear();

    web().OneClickBuy ({ "5" });
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PURCHASE_PRODUCT_FAILED + "5"); }));
    EXPECT_EQ (web().GetBuyResults ("5"), "Error : 401");
    ASSERT_EQ (store->requestsTo ("/api/products/5/orders").size(), 1);
    EXPECT_TRUE (waitFor ([&] { return web().GetLoginWindow() != nullptr && web().GetLoginWindow()->IsShown(); }));
}

TEST_F (StoreCart, WithoutATokenTheCartAsksNothing)
{
    web().SetZephWebVars ({});
    web().RequestCart (ZephrinWeb::cartAddIDs, { "5" });
    web().RequestCart (ZephrinWeb::cartGet, {});
    pumpMessages (300);
    // Cart calls without a token are neither sent nor kept for later, whereas an order in the same
    // situation does go out and is refused by the store.
    EXPECT_TRUE (storeLog().isEmpty());
    EXPECT_TRUE (cartIdle());
}
