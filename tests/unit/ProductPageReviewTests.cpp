/*
 * Opens module and preset pages over HTTP data served by the fixture's store and follows reviews
 * in both directions. A page shown for a product gets its reviews from the client's cache or from
 * a fetch, which the client announces with ZM_PRODUCT_REVIEW and the product's id. Submitting goes
 * the other way: the form posts JSON, the store keeps it and the page refreshes itself. Replies
 * come in their own time, so the tests wait for a condition and count the store's recorded
 * requests to tell a fetch from a cached answer.
 */
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/BuyModuleDialog.h"
#include "interface/BuyPresetDialog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"
#include "support/ZephrinWebTestAccess.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

// The product pages' reviews tab and review button against the stand-in store over real HTTP.

namespace
{
    /** Product 7 with Ana's own review among another's, 8 with another's only, 12 with many. */
    juce::var reviewData()
    {
        // The average is served, not worked out: ratings 5 and 2 would average 3.5 and light four
        // stars, so three lit stars prove that avg_rating was used. Product 12 has its 2000
        // reviews generated instead of listed.
        return juce::JSON::parse (R"({ "reviews": {
            "7": { "product_id": 7, "avg_rating": 3.0, "num_reviews": 2, "data": [
                { "title": "Warm", "rating": 5, "comment": "Lovely filter", "username": "ben", "created_at": "2026-03-01 10:00:00" },
                { "title": "Fine", "rating": 2, "comment": "Works", "username": "ana", "created_at": "2026-04-02 09:30:00" } ] },
            "8": { "product_id": 8, "avg_rating": 4.2, "num_reviews": 1, "data": [
                { "title": "Good", "rating": 4, "comment": "Solid", "username": "ben", "created_at": "2026-05-05 12:00:00" } ] },
            "12": { "generate": 2000, "num_reviews": 2000 }
        } })");
    }

    // Owned, because the review button shows only then. The rating of 1 and the count of 0 differ
    // from the store's figures, so a test can tell which source a page is showing.
    TCatItem ownedProduct (const juce::String& id, const juce::String& type)
    {
        TCatItem item;
        item.productID = id;
        item.name = "Product " + id;
        item.productType = type;
        item.priceInUSCents = 1999;
        item.localizedDisplayPrice = "$19.99";
        item.bOwnedByUser = true;
        item.ratings = 1.0f;
        item.num_reviews = 0;
        return item;
    }

    // Builds the event by hand so that a handler can be called directly, without a window or a
    // real pointer. It is a single click without a drag, pressed and released at the same position
    // and time.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 position.toFloat(), now, 1, false);
    }

    // Adding up works as a count because a lit star has image state 1 and an unlit one 0.
    int litStars (const ProductPage& page)
    {
        int lit = 0;

        for (auto& star : page.stars)
            lit += star.GetImageState();

        return lit;
    }
}

class ProductPageReviews : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        serveWithToken (reviewData());
        // Matches the author of product 7's second review, which makes that one her own and turns
        // the button into "Update Review...".
        ZephrinWebTestAccess::userInfo (web()).username = "ana";
        parent.setLookAndFeel (ZephrinLookAndFeel::Init());
        parent.setSize (1200, 900);
        // Drops what was heard during set-up, so a later contains() finds only what the test
        // caused.
        messages.clear();
    }

    // The page goes while its parent and the client still exist. A component doesn't own its look
    // and feel, so the parent lets go of it before the instance is deleted.
    void TearDown() override
    {
        page.reset();
        parent.setLookAndFeel (nullptr);
        StoreStandInTest::TearDown();
        ZephrinLookAndFeel::deleteInstance();
    }

    // Returns the page as its own type, while the fixture keeps it by its base class.
    template <typename Page>
    Page& open (TCatItem item)
    {
        auto made = std::make_unique<Page> (&objects);
        auto& shown = *made;
        // Deletes the page opened before, so references from an earlier call must not be used
        // after this.
        page = std::move (made);
        page->SetCrumbTrail (CookieCrumb (item));
        page->Show (item, &parent);
        return shown;
    }

    juce::Array<juce::var> reviewGets (const juce::String& id)  { return store->requestsTo ("/api/products/" + id + "/reviews"); }

    // Pages are built with this object's address, so it is declared before page and outlives it.
    ZephrinObjects objects;
    juce::Component parent;
    std::unique_ptr<ProductPage> page;
};

TEST_F (ProductPageReviews, BothPagesFillTheirReviewsTabWhenTheReviewsArrive)
{
    // The order matters: the module page finds nothing cached and fetches, and the preset page
    // then opens over the reviews that fetch left behind.
    for (const char* type : { "modules", "presets" })
    {
        auto item = ownedProduct ("7", type);
        // Both branches are cast to the base class because a conditional expression needs one
        // common type.
        auto& p = juce::String (type) == "presets" ? (ProductPage&) open<BuyPresetDialog> (item)
                                                   : (ProductPage&) open<BuyModuleDialog> (item);
        ASSERT_NE (p.reviewList, nullptr);
        EXPECT_EQ (p.tabs.getTabContentComponent (1), p.reviewList) << type;

        if (juce::String (type) == "modules")
        {
            // Nothing cached: an empty list and the catalog's stars until the reply.
            EXPECT_EQ (p.reviewList->getNumRows(), 0);
            EXPECT_EQ (p.addReview.getButtonText(), "Add Review...");
            EXPECT_EQ (litStars (p), 1);
            EXPECT_EQ (p.numReviews.getText(), "(N/A)");
        }

        ASSERT_TRUE (waitFor ([&] { return p.reviewList->getNumRows() == 2; }, 60000)) << type;
        // Rows keep the order of the reply: ben's first, Ana's second.
        EXPECT_EQ (p.reviewList->getRow (0)->title.getText(), "Warm");
        EXPECT_EQ (p.reviewList->getRow (1)->userName.getText(), "ana");
        EXPECT_EQ (p.reviewList->getRow (0)->getWidth(), p.reviewList->getWidth()) << "laid out for the tab";
        EXPECT_GT (p.reviewList->getWidth(), 250);
        EXPECT_EQ (p.addReview.getButtonText(), "Update Review...") << "Ana wrote one";

        if (juce::String (type) == "modules")
        {
            // The announcement brings the store's average and count.
            EXPECT_EQ (litStars (p), 3);
            EXPECT_EQ (p.numReviews.getText(), "(2)");
        }
        else
        {
            // Opened over cached reviews, no announcement follows: the catalog's stars and count stay.
            EXPECT_EQ (litStars (p), 1);
            EXPECT_EQ (p.numReviews.getText(), "(N/A)");
        }
    }

    EXPECT_EQ (reviewGets ("7").size(), 1) << "the second page took the cached reviews";
}

TEST_F (ProductPageReviews, SubmittingSendsValidJsonAndThePageRefreshesToUpdateReview)
{
    auto& p = open<BuyModuleDialog> (ownedProduct ("8", "modules"));
    ASSERT_TRUE (waitFor ([&] { return p.reviewList->getNumRows() == 1; }, 60000));
    EXPECT_EQ (p.addReview.getButtonText(), "Add Review...");

    p.buttonClicked (&p.addReview);
    auto& form = *p.addReviewDialog;
    ASSERT_NE (form.getFrame(), nullptr);
    ASSERT_TRUE (form.getFrame()->isShown());
    EXPECT_EQ (form.getFrame()->getTitle(), "Write Review for Product 8");
    EXPECT_TRUE (form.titleField.isEmpty());
    EXPECT_EQ (form.getRating(), 0);

    // Quotes, a backslash, a control character and a four-byte emoji: characters that break a body
    // put together without proper JSON escaping.
    const auto title = juce::String ("Say \"hi\" \\ ") + juce::String::charToString (7)
                     + juce::String::fromUTF8 (" \xf0\x9f\x8e\xb9");
    form.titleField.setText (title, true);
    form.bodyField.setText ("First line\nsecond line", true);
    // Stars count from index 0, so the third one gives a rating of 3.
    form.mouseUp (eventAt (form.stars[2], { 4, 4 }));
    // A disabled button ignores a click, so the submit button has to become enabled first.
    ASSERT_TRUE (waitFor ([&] { return form.submit.isEnabled(); }, 60000));
    form.submit.triggerClick();

    ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/reviews").size() == 1; }, 60000));
    EXPECT_FALSE (form.getFrame()->isShown());
    // The emoji goes as an escaped pair, which JUCE's own reader splits: read as the client reads.
    const auto body = ZephrinWeb::ParseJson (store->requestsTo ("/api/reviews")[0]["body"].toString());
    EXPECT_EQ ((int) body["product_id"], 8);
    EXPECT_EQ ((int) body["rating"], 3);
    EXPECT_EQ (body["title"].toString(), title);
    EXPECT_EQ (body["comment"].toString(), "First line\nsecond line");
    EXPECT_EQ (body["username"].toString(), "ana");

    // The store took it (it refuses what strict JSON refuses) and the page shows it on its own.
    ASSERT_TRUE (waitFor ([&] { return p.reviewList->getNumRows() == 2; }, 60000));
    EXPECT_EQ (p.addReview.getButtonText(), "Update Review...");
    // The new review follows ben's, so it is row 1.
    EXPECT_EQ (p.reviewList->getRow (1)->title.getText(), title);
    EXPECT_EQ (p.reviewList->getRow (1)->comments.getText(), "First line\nsecond line");
    EXPECT_EQ (p.numReviews.getText(), "(2)");

    // Writing again starts from that review.
    p.buttonClicked (&p.addReview);
    EXPECT_TRUE (form.getFrame()->isShown());
    EXPECT_EQ (form.titleField.getText(), title);
    EXPECT_EQ (form.bodyField.getText(), "First line\nsecond line");
    EXPECT_EQ (form.getRating(), 3);
    EXPECT_EQ (form.submit.getButtonText(), "Update");
}

TEST_F (ProductPageReviews, APageClosedOrDeletedWhileItsReviewsArriveIsLeftAlone)
{
    // Nothing pumps messages between opening and closing, so the announcement can't reach the page
    // before it closes.
    auto& closed = open<BuyModuleDialog> (ownedProduct ("12", "modules"));
    auto* closedList = closed.reviewList;
    EXPECT_TRUE (closed.OnDialogClose ("actionDlg"));
    // The client finishes the fetch without the page. Waiting for its announcement matters: before
    // it, an empty list would only mean that the reply was still on its way.
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PRODUCT_REVIEW + "12"); }, 60000));
    pumpMessages (200);
    EXPECT_EQ (closedList->getNumRows(), 0) << "a closed page no longer listens";

    // A page deleted with its fetch in flight.
    auto item = ownedProduct ("8", "modules");
    // Replaces the closed page, so closed and closedList are dangling from here on.
    open<BuyModuleDialog> (item);
    page.reset();
    ASSERT_TRUE (waitFor ([&] { return messages.contains (ZM_PRODUCT_REVIEW + "8"); }, 60000));
    pumpMessages (200);

    // Two thousand reviews fill a page that listens.
    ZephrinWeb::TProductReviews cached;
    // Product 12's reviews are cached since the first fetch, so the page opened next has all its
    // rows without any pumping.
    ASSERT_TRUE (web().GetProductReview ("12", cached, false));
    auto& open12 = open<BuyModuleDialog> (ownedProduct ("12", "modules"));
    EXPECT_EQ (open12.reviewList->getNumRows(), 2000);
    EXPECT_EQ (open12.numReviews.getText(), "(N/A)") << "Show takes the count from the catalog item";
    // Called directly instead of waiting for a broadcast; the page now takes the count from the
    // cached reviews, not from the catalog item's 0.
    open12.actionListenerCallback (ZM_PRODUCT_REVIEW + "12");
    EXPECT_EQ (open12.numReviews.getText(), "(2000)");
}
