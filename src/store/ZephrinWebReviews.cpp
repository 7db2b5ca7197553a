/*
 * Fetches, caches and posts product reviews through two request records, one for reading and one
 * for posting. The public calls fill a record under the client lock and wake the worker; the
 * worker's handlers open it and deal with the reply once it is there. A successful post queues a
 * forced fetch, which brings the new review into the cache. Each refill raises the record's
 * serial, so a handler can tell when its request was replaced while it was busy.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"

namespace
{
    // Missing fields become empty strings and a rating of 0, as does everything in an element that
    // is not an object; the caller drops such entries.
    ZephrinWeb::TSingleProdReview reviewOf (const juce::var& element)
    {
        ZephrinWeb::TSingleProdReview review;
        review.title = element.getProperty ("title", {}).toString();
        review.rating = (int) element.getProperty ("rating", 0);
        review.comment = element.getProperty ("comment", {}).toString();
        review.username = element.getProperty ("username", {}).toString();
        review.created_at = element.getProperty ("created_at", {}).toString();
        return review;
    }
}

//==============================================================================
void ZephrinWeb::QueueReviewRecord (TProductReviewRequest& record, const juce::String& productID)
{
    // Common part of both kinds of request. The caller holds the lock and must still set bUsePost
    // and url before it wakes the worker. A request already waiting in the record is overwritten.
    record.askingComponent = rememberedParent.getComponent();
    record.inputStream.reset();
    record.state = 1;
    record.statusCode = 0;
    record.responseHeaders.clear();
    record.errorText.clear();
    record.productID = productID;
    record.extraHeaders = BearerHeaders();
    ++record.serial;
}

// True means a cached answer was copied out. False means nothing was copied: either a fetch was
// queued, whose arrival is announced by the ZM_PRODUCT_REVIEW message with the id, or the request
// was refused for want of a token or a store id.
bool ZephrinWeb::GetProductReview (juce::String productID, TProductReviews& reviews, bool forceRefresh)
{
    const juce::ScopedLock sl (*this);

    if (! forceRefresh)
    {
        // The last element is the latest reply.
        for (int i = productReviews.size(); --i >= 0;)
        {
            if (productReviews.getReference (i).product_id == productID)
            {
                reviews = productReviews.getReference (i);
                return true;
            }
        }
    }

    // The id goes into the address: store product ids only.
    if (zephWebVars.accessToken.isEmpty() || ! Catalog::IsStoreProductId (productID))
        return false;

    auto& record = productReviewsRequest;
    QueueReviewRecord (record, productID);
    record.bUsePost = false;
    record.url = juce::URL (GetBaseURL() + "/api/products/" + juce::URL::addEscapeChars (productID, false) + "/reviews");
    WakeWorker();
    return false;
}

// Looks in the cache only and sends nothing. The loops run to the end, so the latest match wins:
// with a rating of 3 in an older reply and 5 in a newer one, the 5 is returned. The pointer leads
// into the cache, so the copy must be made under the lock.
bool ZephrinWeb::GetReviewForUser (juce::String productID, juce::String username, TSingleProdReview& review)
{
    const juce::ScopedLock sl (*this);
    const TSingleProdReview* found = nullptr;

    for (const auto& cached : productReviews)
        if (cached.product_id == productID)
            for (const auto& r : cached.reviews)
                if (r.username == username)
                    found = &r;

    if (found == nullptr)
        return false;

    review = *found;
    return true;
}

// Returns a copy, so the caller can walk it without the lock while the worker adds replies. A
// product fetched twice appears twice, the older reply first.
juce::Array<ZephrinWeb::TProductReviews> ZephrinWeb::GetReviewCache()
{
    const juce::ScopedLock sl (*this);
    return productReviews;
}

void ZephrinWeb::PostReview (juce::String productID, juce::String title, juce::String comment, int rating)
{
    const juce::ScopedLock sl (*this);

    if (zephWebVars.accessToken.isEmpty())
        return;

    if (! Catalog::IsStoreProductId (productID))
    {
        juce::Logger::writeToLog ("PostReview: not a store product id");
        return;
    }

    const auto body = ReviewBody (productID, rating, title, userInfo.username, comment);
    auto& record = addReviewRequest;
    QueueReviewRecord (record, productID);
    record.bUsePost = true;
    record.url = juce::URL (GetBaseURL() + "/api/reviews").withPOSTData (body);
    juce::Logger::writeToLog ("PostReview json \r\n" + body);
    WakeWorker();
}

//==============================================================================
bool ZephrinWeb::OpenReviewRecord (TProductReviewRequest& record, const char* what)
{
    // Remembered because the lock is free while connecting. If this is 7 and a new call raises it
    // to 8 meanwhile, the reply belongs to the old request and is dropped.
    const auto serial = record.serial;
    juce::Logger::writeToLog (juce::String (what) + " => " + record.url.toString (true));
    const auto opened = OpenRecord (record);

    if (record.serial != serial)
    {
        // Replaced while it connected: that reply answers a request nobody waits for.
        record.inputStream.reset();
        // The finished open may have overwritten what the new request set, so state 1 is restored
        // and the next pass opens it. Callers see false with state 1, not 0, and log no failure.
        record.state = 1;
        record.statusCode = 0;
        record.responseHeaders.clear();
        return false;
    }

    return opened;
}

void ZephrinWeb::Thread_Handle_Review_Request()
{
    auto& record = productReviewsRequest;

    if (record.state == 1 && ! OpenReviewRecord (record, "Get Product Reviews"))
    {
        if (record.state == 0)
            juce::Logger::writeToLog ("Bad request for Thread_Handle_Review_Request -> Possibly bad access token or no internet");

        return;
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    const auto status = record.statusCode;
    // Serial and id are copied before the body is read, since a new request may refill the record
    // during the read.
    const auto serial = record.serial;
    const auto productID = record.productID;
    juce::Logger::writeToLog ("Get Product Reviews Status Code = " + juce::String (status));

    if (status == 200)
    {
        juce::var reply;
        const auto json = ReadJsonReply (record, reply);

        // Leaves without ReleaseRecord, which would discard the new request.
        if (record.serial != serial)
            return;   // a new request took the record while the reply was read

        // A body that is not JSON counts as a reply without reviews, so an empty entry is cached
        // and announced. The test depends on the exact text ReadJsonReply leaves in errorText.
        if (json || record.errorText == "reply is not JSON")
        {
            record.parsedReply = reply;

            // Cached under the id asked for: the reply's own id may be missing or another.
            TProductReviews reviews;
            reviews.product_id = productID;
            reviews.avg_rating = (double) reply.getProperty ("avg_rating", 0.0);
            // The store's own count; it can exceed the size of the list, because incomplete
            // reviews are left out below.
            reviews.num_reviews = (int) reply.getProperty ("num_reviews", 0);

            // The pointer outlives the temporary var, as JUCE vars share an array by reference
            // count and reply still holds it.
            if (auto* data = reply.getProperty ("data", {}).getArray())
            {
                for (const auto& element : *data)
                {
                    auto review = reviewOf (element);

                    if (review.title.isNotEmpty() && review.comment.isNotEmpty() && review.username.isNotEmpty())
                        reviews.reviews.add (std::move (review));
                }
            }

            juce::Logger::writeToLog ("Get Product Reviews: " + juce::String (reviews.reviews.size()) + " reviews of product " + productID);
            // Appended, not replaced: lookups rely on the newest reply being last. The log line
            // comes first because the move empties the list.
            productReviews.add (std::move (reviews));
            passMessages.add (ZM_PRODUCT_REVIEW + productID);
        }
        else
        {
            juce::Logger::writeToLog ("Get Product Reviews failed: " + record.errorText);
        }
    }

    ReleaseRecord (record);

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());
}

void ZephrinWeb::Thread_Handle_AddReview()
{
    auto& record = addReviewRequest;

    if (record.state == 1 && ! OpenReviewRecord (record, "Thread_Handle_AddReview"))
    {
        if (record.state == 0)
        {
            // Unlike a failed fetch, a post that could not be sent is flagged as a connection
            // failure.
            bConnectionFailure = true;
            juce::Logger::writeToLog ("Bad request for Thread_Handle_AddReview -> Possibly bad access token or no internet");
        }

        return;
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    const auto status = record.statusCode;
    juce::Logger::writeToLog ("AddReview Status Code = " + juce::String (status));

    if (status == 200 || status == 201)
    {
        TProductReviews scratch;
        // A forced call skips the cache and never writes to scratch. It uses the other record, so
        // the post being handled here is not disturbed.
        GetProductReview (record.productID, scratch, true);
    }
    else
    {
        const auto serial = record.serial;
        juce::var reply;
        ReadJsonReply (record, reply);

        if (record.serial != serial)
            return;

        // A void reply means nothing could be parsed, so the read error is logged instead.
        juce::Logger::writeToLog ("Error = " + (reply.isVoid() ? record.errorText : juce::JSON::toString (reply, true)));
    }

    ReleaseRecord (record);

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());
}
