/*
 * Fetches the store's lists page by page (catalog, owned products, the user's prices) and the
 * latest ratings. The request methods queue a record under the client lock; Thread_Handle_Paged
 * then checks each reply, adds it to the record's pages, announces it and opens the next page
 * until the last one, a cap or a failure ends the run. Listeners take the pages out through the
 * result getters, which empty the record, and read the reason for a failure separately. Where both
 * locks are needed, the client lock is taken before the catalog lock.
 */
#include "store/ZephrinWeb.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"

namespace
{
    // The log texts and messages that differ between the paged lists, so that one handler can
    // serve them all. The messages are held by address and not copied.
    struct PagedKind
    {
        const char* label;          // the request line's label
        const char* badRequest;     // the name in the "Bad request for" line
        const char* statusLabel;
        const juce::String* retrieving;
        const juce::String* success;
        const juce::String* fail;
    };

    // The rows stand in the order of the mode numbers: 0 catalog, 1 owned products, 2 store view.
    // PagedURL, TakePages and GetPagedFailure use the same numbers, so a row can't be moved alone.
    // A mode out of range is clamped, 5 to the last row.
    const PagedKind& kindOf (int mode)
    {
        static const PagedKind kinds[] = {
            { "Update Catalog => ", "updateCatalog", "Get Catalog Status Code = ",
              &ZW_RETRIEVING_CATALOG, &ZW_CATALOG_SUCCESS, &ZW_CATALOG_FAIL },
            { "Get User Products => ", "getUserProducts", "Get User products Status Code = ",
              &ZW_RETRIEVING_USER_PRODUCTS, &ZW_USER_PRODUCTS_SUCCESS, &ZW_USER_PRODUCTS_FAIL },
            { "Update User Store View => ", "updateStoreView", "Get User Store View Status Code = ",
              &ZW_RETRIEVING_USER_STORE_VIEW, &ZW_USER_STORE_VIEW_SUCCESS, &ZW_USER_STORE_VIEW_FAIL }
        };

        return kinds[juce::jlimit (0, 2, mode)];
    }
}

int ZephrinWeb::ApiVersion()
{
    // Read from an engine that runs; the store is not a reason to start one.
    auto* engine = JavaEngine::mEngine;
    // Without a running engine the addresses carry "api_version=0".
    return engine != nullptr ? engine->GetCachedAPIVersion() : 0;
}

//==============================================================================
juce::String ZephrinWeb::PagedURL (int mode, int page)
{
    const auto api = juce::String (ApiVersion());

    // Only the path and query are built here; for the later pages Thread_Handle_Paged puts
    // GetBaseURL() in front.
    if (mode == 1)
        return "/api/library?" + ZM_ECOSYSTEM_STRING + "&api_version=" + api + "&" + ZM_SERVER_API_STRING
             + "&" + "page=" + juce::String (page);

    const auto path = mode == 0 ? "/api/products" : "/api/me/product-prices";
    // The brackets are needed: path and "?" are both plain char pointers and can't be added to
    // each other.
    return path + ("?" + ZM_SERVER_API_STRING) + "&" + ZM_ECOSYSTEM_STRING + "&" + "api_version=" + api
         + "&page=" + juce::String (page);
}

// Starts a list at page 1, unless it is already being fetched: a second request then changes
// nothing and the running one goes on. Pages that nobody has taken yet are not cleared. The
// callers already hold the client lock, which may be taken again by the same thread.
void ZephrinWeb::QueuePaged (TPagedRequest& record, int mode, juce::Component* asking)
{
    const juce::ScopedLock sl (*this);

    if (record.state != 0)
        return;

    QueueRecord (record, PagedURL (mode, 1), false, {}, BearerHeaders(), asking);
    record.failure.clear();
    record.currentPage = 0;
    record.lastPage = 0;
    // The handler compares this with the page number in the reply, so it must match the page in
    // the address above.
    record.requestedPage = 1;
}

void ZephrinWeb::UpdateCatalog (juce::Component* parent)
{
    if (IsSharedInstallMode())
        return;

    const juce::ScopedLock sl (*this);
    auto* asking = Reconcile (parent);

    // Without a token this ends quietly, while GetUserProducts reports the missing token through
    // OnBadAccessToken.
    if (zephWebVars.accessToken.isEmpty())
        return;

    QueuePaged (catalogRequest, 0, asking);
}

// The one list request here that answers a missing token with OnBadAccessToken; the others just
// return.
void ZephrinWeb::GetUserProducts (juce::Component* parent)
{
    if (IsSharedInstallMode())
        return;

    const juce::ScopedLock sl (*this);
    auto* asking = Reconcile (parent);

    if (zephWebVars.accessToken.isEmpty())
    {
        OnBadAccessToken (asking);
        return;
    }

    QueuePaged (userProductsRequest, 1, asking);
}

void ZephrinWeb::GetUserStoreView()
{
    if (IsSharedInstallMode())
        return;

    const juce::ScopedLock sl (*this);

    if (zephWebVars.accessToken.isEmpty())
        return;

    QueuePaged (storeViewRequest, 2, rememberedParent.getComponent());
}

void ZephrinWeb::GetLatestReviews()
{
    if (IsSharedInstallMode())
        return;

    const juce::ScopedLock sl (*this);

    if (zephWebVars.accessToken.isEmpty())
        return;

    juce::String timestamp;

    if (catalog != nullptr)
    {
        // The date is copied out under the catalog's own lock, so that lock is free again before
        // the request is built. With no catalog the date stays empty.
        const juce::ScopedLock catalogLock (catalog->lock);
        timestamp = catalog->catalogUpdateDate;
    }

    // The timestamp's "+" of its UTC offset would reach the server as a space: it is escaped.
    auto& record = ratingsRequest;
    StartGetRecord (record);
    // Built without parsing, so the escaped query stays as written: a "+" goes out as "%2B".
    record.url = juce::URL::createWithoutParsing (GetBaseURL() + "/api/products/ratings?changes_since="
                                                 + juce::URL::addEscapeChars (timestamp, true));
    record.extraHeaders = BearerHeaders();
    WakeWorker();
}

// Hands the pages over by swapping, without a copy. The record is empty afterwards, so a page is
// delivered once and a second call gets only what came since.
juce::Array<juce::var> ZephrinWeb::GetCatalogResults()
{
    const juce::ScopedLock sl (*this);
    juce::Array<juce::var> out;
    out.swapWith (catalogRequest.pages);
    return out;
}

juce::Array<juce::var> ZephrinWeb::GetUserProductResults()
{
    const juce::ScopedLock sl (*this);
    juce::Array<juce::var> out;
    out.swapWith (userProductsRequest.pages);
    return out;
}

juce::Array<juce::var> ZephrinWeb::GetUserStoreViewResults()
{
    const juce::ScopedLock sl (*this);
    juce::Array<juce::var> out;
    out.swapWith (storeViewRequest.pages);
    return out;
}

// Empty while nothing has failed, and also after a 401, for which no text is set.
juce::String ZephrinWeb::GetPagedFailure (int mode)
{
    const juce::ScopedLock sl (*this);
    return mode == 0 ? catalogRequest.failure : (mode == 1 ? userProductsRequest.failure : storeViewRequest.failure);
}

// Gives one problem at a time, the catalog's before that of the owned products. The reason is
// already translated when it goes into "{why}"; failures of the store view are not reported here.
juce::String ZephrinWeb::GetSyncProblem()
{
    const juce::ScopedLock sl (*this);

    if (catalogRequest.failure.isNotEmpty())
        return juce::translate (STORE_CATALOG_FAILED).replace ("{why}", catalogRequest.failure);

    if (userProductsRequest.failure.isNotEmpty())
        return juce::translate (STORE_PRODUCTS_FAILED).replace ("{why}", userProductsRequest.failure);

    return {};
}

// Takes pages and counters under one lock, so they belong to the same moment; the getters lock
// again inside it, which the same thread may do. If three pages of five have come, currentPage is
// 3 and lastPage 5, and more will follow unless the run fails.
juce::Array<juce::var> ZephrinWeb::TakePages (int mode, int& currentPage, int& lastPage)
{
    const juce::ScopedLock sl (*this);
    auto pages = mode == 0 ? GetCatalogResults() : (mode == 1 ? GetUserProductResults() : GetUserStoreViewResults());
    auto& record = mode == 0 ? catalogRequest : (mode == 1 ? userProductsRequest : storeViewRequest);
    currentPage = record.currentPage;
    lastPage = record.lastPage;
    return pages;
}

//==============================================================================
void ZephrinWeb::SetFocusedInterface (TFocusedInterface* focused)
{
    // Only the pointer is kept, so an interface has to be taken out with ClearFocusedInterface
    // before it is destroyed.
    const juce::ScopedLock sl (*this);
    focusedInterface = focused;
}

void ZephrinWeb::ClearFocusedInterface (TFocusedInterface* focused)
{
    const juce::ScopedLock sl (*this);

    // Clears only its own entry: if B has taken the focus from A, a late call for A leaves B in
    // place.
    if (focusedInterface == focused)
        focusedInterface = nullptr;
}

void ZephrinWeb::AskFocusedInterfaceToDownloadModules (int count)
{
    JUCE_ASSERT_MESSAGE_THREAD
    TFocusedInterface* focused = nullptr;

    {
        // The pointer is read under the lock but called after it is released, so the dialog
        // doesn't keep the worker waiting for the client lock.
        const juce::ScopedLock sl (*this);
        focused = focusedInterface;
    }

    if (focused != nullptr)
        focused->DoAskToDownloadModulesDialog (count);
}

//==============================================================================
void ZephrinWeb::Thread_Handle_Paged (TPagedRequest& record, int mode)
{
    // Called with the client lock held; it is released to open connections and read bodies.
    const auto& kind = kindOf (mode);

    // Opens the page that record.url names, for the first page as well as for those that follow,
    // so that a failed connection is reported the same way in both cases.
    const auto openPage = [&]
    {
        juce::Logger::writeToLog (kind.label + record.url.toString (true));

        if (! OpenRecord (record))
        {
            juce::Logger::writeToLog (juce::String ("Bad request for ") + kind.badRequest
                                      + " -> Possibly bad access token or no internet");

            // Nothing more of this list comes: its listeners hear so instead of waiting for ever.
            record.failure = juce::translate (STORE_FAILED_UNREACHABLE);
            passMessages.addIfNotAlreadyThere (*kind.fail);
        }
    };

    if (record.state == 1)
    {
        passMessages.addIfNotAlreadyThere (*kind.retrieving);
        openPage();
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    juce::Logger::writeToLog (kind.statusLabel + juce::String (record.statusCode));

    // On shutdown the catalog and store view replies are dropped and the record is released below;
    // a reply with owned products is still read.
    if (threadShouldExit() && mode != 1)
    {
        // Stopping: the reply is not read.
    }
    else if (record.statusCode == 200)
    {
        juce::var reply;
        const auto readable = ReadJsonReply (record, reply);

        const auto fail = [&] (const juce::String& why)
        {
            record.failure = juce::translate (why);
            passMessages.addIfNotAlreadyThere (*kind.fail);
        };

        if (! readable || ! reply.isObject())
        {
            // A body that broke off, passed the cap or is no JSON object is no page: an empty
            // page would tell the listeners that the store has nothing.
            juce::Logger::writeToLog (juce::String ("Bad reply for ") + kind.badRequest + ": "
                                      + (readable ? juce::String ("not a JSON object") : record.errorText));
            // The reason is picked by the wording of errorText, so these texts must stay in step
            // with the ones ReadJsonReply sets. Whatever matches neither counts as a reply cut
            // short.
            fail (readable || record.errorText == "reply is not JSON" ? STORE_FAILED_NOT_JSON
                  : record.errorText.startsWith ("reply longer") ? STORE_FAILED_TOO_LONG : STORE_FAILED_CUT_SHORT);
        }
        else
        {
            // Without "meta" the reply is the last page.
            const auto meta = reply["meta"];
            // With no "meta" the page counts as the one asked for, so it passes the check below.
            const auto current = meta.isObject() ? Catalog::IntFromVar (meta["current_page"]) : record.requestedPage;
            const auto last = meta.isObject() ? Catalog::IntFromVar (meta["last_page"]) : current;

            // For example, page 2 was asked for and the reply says 1.
            if (current != record.requestedPage)
            {
                // A page other than the one asked for: paging on from it could go on forever.
                juce::Logger::writeToLog (juce::String ("Bad paging for ") + kind.badRequest + ": asked for page "
                                          + juce::String (record.requestedPage) + ", got " + juce::String (current));
                fail (STORE_FAILED_WRONG_PAGE);
            }
            else if (const auto* data = reply["data"].getArray(); data != nullptr && data->size() > Catalog::kMaxPageElements)
            {
                // The catalog leaves such a page out: the sync failed, and the user is told so.
                juce::Logger::writeToLog (juce::String ("Refused ") + kind.badRequest + " page " + juce::String (current)
                                          + ": " + juce::String (data->size()) + " elements");
                fail (STORE_FAILED_PAGE_TOO_LARGE);
            }
            else
            {
                record.parsedReply = reply;
                record.pages.add (reply);
                // Set only after the checks, so a refused page leaves the pages and counters as
                // they were.
                record.currentPage = current;
                // A last page below the current one means there are no more.
                record.lastPage = juce::jmax (current, last);
                passMessages.addIfNotAlreadyThere (*kind.success);

                // With a cap of 20 and 30 pages in the store, page 20 is still kept and announced;
                // then the run ends as failed, and the 20 pages can still be taken.
                if (record.currentPage < record.lastPage && record.currentPage >= maxPages)
                {
                    juce::Logger::writeToLog (juce::String ("Stopped ") + kind.badRequest + " after "
                                              + juce::String (maxPages.load()) + " pages");
                    record.failure = juce::translate (STORE_FAILED_TOO_MANY_PAGES);
                    passMessages.addIfNotAlreadyThere (*kind.fail);
                }
                else if (record.currentPage < record.lastPage)
                {
                    // The headers are built anew for each page, so a token renewed during a long
                    // run is used from the next page on.
                    record.requestedPage = record.currentPage + 1;
                    record.url = juce::URL (GetBaseURL() + PagedURL (mode, record.requestedPage));
                    record.extraHeaders = BearerHeaders();
                    openPage();

                    // Leaves before ReleaseRecord, which would drop the connection just opened for
                    // the next page.
                    if (record.state == 2)
                        return;   // the next pass reads it
                }
                else
                {
                    // Reached only with the last page, so a run that broke off doesn't count as a
                    // finished check.
                    if (mode == 0)
                        zephWebVars.lastCatalogCheck = juce::Time::getCurrentTime();
                    else if (mode == 1)
                        zephWebVars.lastProductCheck = juce::Time::getCurrentTime();

                    HandleNextAction();
                }
            }
        }
    }
    else
    {
        // A refused token is answered by the log-in window, not by a text.
        if (record.statusCode != 401)
            record.failure = juce::translate (STORE_FAILED_STATUS).replace ("{status}", juce::String (record.statusCode));

        passMessages.addIfNotAlreadyThere (*kind.fail);

        if (mode != 1)
        {
            juce::var ignored;
            ReadJsonReply (record, ignored);
            juce::Logger::writeToLog (juce::String (kind.badRequest) + " failed with status " + juce::String (record.statusCode));
        }
    }

    // Copied first, so the 401 test doesn't depend on what ReleaseRecord leaves in the record.
    const auto status = record.statusCode;
    ReleaseRecord (record);

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());
}

// Fetches the ratings changed since the catalog's date in a single reply, without pages. A reply
// that can't be read is left out and the catalog keeps the ratings it has.
void ZephrinWeb::Thread_Handle_GetLatestReviews()
{
    auto& record = ratingsRequest;

    if (record.state == 1)
    {
        juce::Logger::writeToLog ("Get Latest Reviews => " + record.url.toString (true));

        if (! OpenRecord (record))
        {
            juce::Logger::writeToLog ("Bad request for Thread_Handle_GetLatestReviews -> Possibly bad access token or no internet");
            return;
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    juce::Logger::writeToLog ("Get Latest Reviews Status Code = " + juce::String (record.statusCode));

    if (record.statusCode == 200)
    {
        juce::var reply;

        if (ReadJsonReply (record, reply) && catalog != nullptr)
            catalog->UpdateCatalogReviews (reply);   // client lock first, catalog lock second
    }

    // Called whatever the status was, so a refused ratings request doesn't hold up the next
    // action.
    HandleNextAction();
    const auto status = record.statusCode;
    ReleaseRecord (record);

    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());
}
