/*
 * Drives the cart's list model without a window and watches it from two sides. A recorder
 * registered as action listener collects the change messages, which arrive only once the message
 * loop is pumped, so changes() pumps, counts and empties the recorder in one go. The row tests
 * call the components' handlers directly and then read what was left in the cart and in the store
 * singleton's pending request.
 */
#include "core/ZephrinConstants.h"
#include "store/CartItem.h"
#include "store/CartListModel.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

// The cart's list: each product once, in the order added, its total written in dollars, and one
// row per product whose button takes it out and tells the store.

namespace
{
// An empty name falls back to the id, so "5" becomes "Product 5". The display price goes through
// the model's own formatter.
TCatItem priced (const juce::String& id, int cents, const juce::String& name = {})
{
    TCatItem item;
    item.productID = id;
    item.name = name.isEmpty() ? "Product " + id : name;
    item.priceInUSCents = cents;
    item.localizedDisplayPrice = "$" + CartListModel::FormatUSCents (cents);
    return item;
}

}

class CartList : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // Action messages travel through the message manager's queue, so it has to exist before
        // the model sends any.
        juce::MessageManager::getInstance();
        model.addActionListener (&messages);
    }

    void TearDown() override
    {
        // The recorder is declared after the model and so is destroyed first; it is unregistered
        // here while both are alive.
        model.removeActionListener (&messages);

        // Only some tests create the store. It is deleted before the base class takes the
        // temporary folders away.
        if (ZephrinWeb::mInstance != nullptr)
            ZephrinWeb::deleteInstance();

        TempFoldersTest::TearDown();
    }

    // Returns how many changes were sent since the previous call, because the recorder is emptied
    // each time. Any message other than the cart's own fails the test.
    int changes()
    {
        pumpMessages (20);
        const auto count = messages.received.size();

        for (const auto& m : messages.received)
            EXPECT_EQ (m, SHOPPING_CART_CHANGED);

        messages.received.clear();
        return count;
    }

    CartListModel model;
    MessageRecorder messages;
};

TEST_F (CartList, TotalsAreWholeDollarsOrTwoDecimals)
{
    // 1000 + 999 + 1 cents make 2000, shown as "$20" without decimals. Two items at the largest
    // int price make 4294967294 cents, which only a 64-bit sum holds.
    const struct { std::vector<int> cents; const char* total; } cases[] = {
        { {}, "$0" },
        { { 2000 }, "$20" },
        { { 1999 }, "$19.99" },
        { { 5 }, "$0.05" },
        { { 1000, 999, 1 }, "$20" },
        { { 0, 0 }, "$0" },
        { { std::numeric_limits<int>::max(), std::numeric_limits<int>::max() }, "$42949672.94" },
    };

    for (const auto& c : cases)
    {
        CartListModel cart;
        // Each item needs an id of its own, or the cart would take a second one for a product it
        // already holds.
        int id = 1;
        juce::int64 sum = 0;

        for (const auto cents : c.cents)
        {
            auto item = priced (juce::String (id++), cents);
            cart.AddItem (item);
            sum += cents;
        }

        EXPECT_EQ (cart.GetTotal(), c.total);
        EXPECT_EQ (cart.GetTotalInUSDPennies(), sum);
    }
}

TEST_F (CartList, EachProductIsHeldOnceInTheOrderAdded)
{
    auto a = priced ("5", 100), b = priced ("7", 200), otherA = priced ("5", 999, "another copy");

    model.AddItem (a);
    model.AddItem (b);
    EXPECT_EQ (changes(), 2);

    model.AddItem (otherA);
    EXPECT_EQ (changes(), 0) << "adding a product already held changes nothing";
    EXPECT_EQ (model.GetProducts(), juce::StringArray ({ "5", "7" }));
    EXPECT_EQ (model.getNumRows(), 2);
    EXPECT_TRUE (model.InCart (otherA)) << "the product id decides";
    // "57" is the two held ids run together, which a search in joined text would wrongly find.
    EXPECT_FALSE (model.InCart (priced ("57", 0)));

    auto unknown = priced ("8", 1);
    model.RemoveItem (unknown, false);
    EXPECT_EQ (changes(), 0) << "removing a product not held changes nothing";

    model.RemoveItem (a, false);
    EXPECT_EQ (changes(), 1);
    EXPECT_EQ (model.GetProducts(), juce::StringArray ("7"));

    model.RemoveAllItems();
    EXPECT_EQ (changes(), 1);
    model.RemoveAllItems();
    EXPECT_EQ (changes(), 0);
}

TEST_F (CartList, RowsShowTheirProductAndTheirButtonTakesItOutAndTellsTheStore)
{
    auto a = priced ("5", 1999, "A product whose name is far too long for the row it is shown in");
    auto b = priced ("7", 5);
    model.AddItem (a);
    model.AddItem (b);

    auto& web = *ZephrinWeb::getInstance();
    // With its thread stopped, the store cannot take up the request made by the click before the
    // checks below have read it.
    web.signalThreadShouldExit();
    web.stopThread (5000);
    web.zephWebVars.accessToken = "token";

    EXPECT_EQ (model.refreshComponentForRow (2, false, nullptr), nullptr) << "no row past the last";

    // As JUCE's list boxes expect, a component made for a null argument belongs to the caller,
    // hence the unique_ptr.
    std::unique_ptr<juce::Component> row (model.refreshComponentForRow (1, false, nullptr));
    auto* item = dynamic_cast<CartItem*> (row.get());
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->product.productID, "7");

    // The same pointer must come back: the unique_ptr still owns the row, and only the product it
    // shows changes, from "7" to "5".
    EXPECT_EQ (model.refreshComponentForRow (0, true, row.get()), row.get()) << "an existing row is reused";
    EXPECT_EQ (item->product.productID, "5");

    item->setSize (312, 20);
    EXPECT_EQ (item->removeButton->getBounds(), juce::Rectangle<int> (290, 3, 15, 15));
    EXPECT_EQ (item->removeButton->getName(), "Go Away");
    EXPECT_EQ (item->removeButton->getTooltip(), "Remove From Cart");

    // The row now shows "5", so that product leaves the cart and its id appears in the request's
    // address.
    item->buttonClicked (item->removeButton.get());
    EXPECT_EQ (model.GetProducts(), juce::StringArray ("7"));
    EXPECT_EQ (web.cartRequest.state, 1);
    EXPECT_EQ (web.cartRequest.requestType, ZephrinWeb::cartRemoveIDs);
    EXPECT_TRUE (web.cartRequest.url.toString (false).endsWith ("/api/cart/5/delete"));
}

TEST_F (CartList, ARowOutlivingItsModelIgnoresItsButton)
{
    auto a = priced ("5", 100);
    // Declared outside the inner block so that the row is still there after the model it came from
    // is destroyed.
    std::unique_ptr<CartItem> row;

    {
        CartListModel shortLived;
        shortLived.AddItem (a);
        row.reset (dynamic_cast<CartItem*> (shortLived.refreshComponentForRow (0, false, nullptr)));
    }

    ASSERT_NE (row, nullptr);
    row->buttonClicked (row->removeButton.get());
    // Reads the pointer itself, since getInstance() would create the store and defeat the check.
    EXPECT_EQ (ZephrinWeb::mInstance, nullptr) << "nothing was asked of the store";
}
