/*
 * Serves store requests on one worker thread that other code feeds through request records.
 * QueueRecord fills a record and sets its state to 1, OpenRecord connects it (state 2),
 * ReadJsonReply takes the reply and ReleaseRecord returns it to 0 for the next use. The client's
 * own lock guards records, settings and login data, and is given up while a connection opens or a
 * body is read. A second lock, streamLock, guards the pointer through which StopWorker ends a
 * stalled transfer. Messages gathered during a pass go out together in EndPass, after which the
 * worker polls again soon or sleeps until it is woken.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"
#include "settings/PrefSettings.h"
#include "settings/ZephrinPrefs.h"
#include "store/LoginWindow.h"

#include <cstring>

ZephrinWeb* ZephrinWeb::mInstance = nullptr;
int ZephrinWeb::refCount = 0;

const juce::String ZephrinWeb::kAccessTokenPlaceholder { "{ACCESS TOKEN}" };
const juce::String ZephrinWeb::kAuthCodePlaceholder { "{AUTH_CODE}" };
const juce::String ZephrinWeb::kImageUnusable { "unusable_image_" };

namespace
{
    // Holds a placeholder instead of a token, so the set can be constant; BuildHeaders puts in the
    // token that is current when the request is queued.
    const juce::String bearerHeaderSet { "Authorization: Bearer {ACCESS TOKEN}\r\n"
                                         "Content-Type: application/json\r\n"
                                         "Accept: application/json\r\n" };
}

ZephrinWeb::ZephrinWeb()
    : juce::Thread ("Internet Monitor"),
      catalog (std::make_unique<Catalog>())
{
    // Everything the worker may touch is set up before startThread: run() can begin before the
    // constructor returns.
    downloadPool.owner = this;
    const PrefSettings defaults;
    ApplySettings (defaults);
    addActionListener (catalog.get());
    startThread();
}

// The order matters: weak references and the pending update go first, so no callback reaches a
// half-destroyed client, then the worker stops, and after that the things it uses are taken down.
ZephrinWeb::~ZephrinWeb()
{
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();
    StopWorker();
    CancelDownloads (false);
    loginWindow.reset();
    // The catalog is a member and dies after this body, so it must leave the listener list while
    // it still exists.
    removeActionListener (catalog.get());

    if (mInstance == this)
        mInstance = nullptr;
}

// Returns false if the thread did not end by itself within five seconds.
bool ZephrinWeb::StopWorker()
{
    // The flag must be raised before the stream is cancelled. The worker checks it under
    // streamLock before it publishes a stream, so it either sees the flag and gives up, or has
    // published a stream that the cancel below reaches.
    signalThreadShouldExit();

    {
        // A stalled transfer would hold the thread until its time-out: end it now.
        const juce::ScopedLock sl (streamLock);

        if (currentStream != nullptr)
            currentStream->cancel();
    }

    notify();
    return stopThread (5000);
}

void ZephrinWeb::WakeWorker()
{
    // The event stays set when the worker is busy, so a request never waits for a wake-up.
    notify();
}

// Decides whether the worker polls or sleeps without limit, so a record missing from these lists
// could be left half served until something else wakes the thread. The caller holds the client
// lock. Queued actions do not count here: HandleNextAction has to turn them into records first.
bool ZephrinWeb::HasWorkInHand() const
{
    const std::initializer_list<const TURLRequest*> records { &loginRequest, &tokenCheckRequest, &userInfoRequest,
                                                             &seenNotificationRequest, &notificationsRequest, &catalogRequest,
                                                             &userProductsRequest, &storeViewRequest, &ratingsRequest,
                                                             &publishRequest, &cartRequest, &buyRequest,
                                                             &productReviewsRequest, &addReviewRequest };

    for (const auto* record : records)
        if (record->state != 0)
            return true;

    // Downloads, prepare calls and media transfers, and what waits for a slot or the hand-off.
    const std::initializer_list<const TURLRequest*> transfers { &prepareRequest, &imageRequest, &soundRequest };

    for (const auto* record : transfers)
        if (record->state != 0)
            return true;

    for (const auto* slot : downloadPool.slots)
        if (slot->state != 0)
            return true;

    if (! downloadPool.waiting.isEmpty() || ! finishedDownloads.isEmpty()
        || ! prepareRequest.pendingIDs.isEmpty())
        return true;

    // Seen ids wait for a token; without one they are no work.
    return ! pendingSeenIds.isEmpty() && zephWebVars.accessToken.isNotEmpty();
}

// The first call builds the client and thereby starts its thread. The pointer has no lock; it
// relies on the message thread being the one that creates and deletes.
ZephrinWeb* ZephrinWeb::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (mInstance == nullptr)
        mInstance = new ZephrinWeb();

    return mInstance;
}

void ZephrinWeb::deleteInstance()
{
    // Deleting waits for the worker to stop, which can take up to five seconds. A later
    // getInstance would build a new client.
    JUCE_ASSERT_MESSAGE_THREAD
    delete mInstance;
    mInstance = nullptr;
}

//==============================================================================
void ZephrinWeb::ApplySettings (const PrefSettings& s)
{
    const juce::ScopedLock sl (*this);
    productionBaseURL = s.StoreServiceURL.trimCharactersAtEnd ("/");
    stagingBaseURL = s.StoreStagingServiceURL.trimCharactersAtEnd ("/");
    productionWebSiteURL = s.StoreWebSiteURL.trimCharactersAtEnd ("/");
    stagingWebSiteURL = s.StoreStagingWebSiteURL.trimCharactersAtEnd ("/");
    clientID = s.StoreClientID;
    clientSecret = s.StoreClientSecret;
    basicAuthCode = s.StoreBasicAuthCode;
    // Keeps zero and negative values from the connection, where JUCE reads them as the system
    // default and as no time-out at all. A setting of 0 becomes 100 ms, one of 3600000 becomes
    // 600000.
    timeoutMs = juce::jlimit (100, 600000, (int) s.StoreTimeoutMs);
    // Both sets of addresses stay stored; this flag picks one each time GetBaseURL or
    // GetWebSiteURL is called.
    bUseTestServer = s.UseTestServer;
}

void ZephrinWeb::SetZephWebVars (TZephWebVars vars)
{
    const juce::ScopedLock sl (*this);
    // Replaces the login data as a whole, so fields the caller left empty are emptied here too.
    zephWebVars = std::move (vars);
    // Seen ids that waited for a token may go out now.
    WakeWorker();
}

ZephrinWeb::TZephWebVars ZephrinWeb::GetZephWebVars()
{
    // Hands out a copy, which the caller can read without the lock.
    const juce::ScopedLock sl (*this);
    return zephWebVars;
}

void ZephrinWeb::SetCommandLineLogin (const juce::String& user, const juce::String& password)
{
    const juce::ScopedLock sl (*this);

    // A blank name leaves the stored login and its token untouched.
    if (user.trim().isEmpty())
        return;

    // The name is normalised, " User1 " becoming "user1", but the password is kept exactly as
    // given, since spaces and case count there.
    zephWebVars.username = user.trim().toLowerCase();
    zephWebVars.password = password;
    // Another account than the stored token's: log in afresh.
    zephWebVars.accessToken.clear();
    bCommandLineLogin = true;
}

bool ZephrinWeb::IsAllowedServiceURL (const juce::String& address)
{
    const juce::URL url (address);

    // JUCE calls any non-empty address well formed, so spaces and line breaks are looked for
    // separately, in the raw text.
    if (! url.isWellFormed() || address.containsAnyOf (" \r\n\t"))
        return false;

    const auto scheme = url.getScheme().toLowerCase();

    if (scheme == "https")
        return true;

    if (scheme != "http")
        return false;

    // The IPv6 loopback is listed with and without brackets, so either form of the host part
    // matches.
    const auto host = url.getDomain().toLowerCase();
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// Returns empty text for an address that is not allowed. A request built on it is a bare path
// without a scheme, which MyCreateInputStream then refuses, so it fails there with status 0.
juce::String ZephrinWeb::GetBaseURL()
{
    const juce::ScopedLock sl (*this);
    const auto& url = bUseTestServer ? stagingBaseURL : productionBaseURL;
    return IsAllowedServiceURL (url) ? url : juce::String();
}

juce::String ZephrinWeb::GetWebSiteURL()
{
    const juce::ScopedLock sl (*this);
    const auto& url = bUseTestServer ? stagingWebSiteURL : productionWebSiteURL;
    return IsAllowedServiceURL (url) ? url : juce::String();
}

bool ZephrinWeb::IsSharedInstallMode() const
{
    // Stays false if the callback does not run.
    bool shared = false;
    ZephrinPrefs::callIfAlive ([&shared] (ZephrinPrefs& prefs)
    {
        shared = prefs.ShouldUseCommonMachineLevelArea() && ! prefs.bWriteSharedLogin;
    });
    return shared;
}

juce::Component* ZephrinWeb::Reconcile (juce::Component* component)
{
    // A null argument keeps the component remembered earlier. The result can still be null, so
    // callers have to check it.
    if (component != nullptr)
        rememberedParent = component;

    return rememberedParent.getComponent();
}

//==============================================================================
juce::String ZephrinWeb::BuildHeaders (const juce::String& set) const
{
    // Reads the token and the authorisation code, so the client lock should be held. The result is
    // fixed text: a record queued before a token change still goes out with the old token.
    return set.replace (kAccessTokenPlaceholder, zephWebVars.accessToken)
              .replace (kAuthCodePlaceholder, basicAuthCode);
}

juce::String ZephrinWeb::BearerHeaders() const
{
    return BuildHeaders (bearerHeaderSet);
}

juce::String ZephrinWeb::LoginHeaders() const
{
    // The boundary named here must be the one that divides the form body, or the server cannot
    // split its parts.
    return BuildHeaders ("Accept: application/json\r\n"
                         "Content-Type: multipart/form-data; boundary=\"" + formBoundary + "\"\r\n"
                         "Authorization: Basic {AUTH_CODE}\r\n"
                         "Cache-Control: no-cache\r\n");
}

// Puts a request into a record for the worker. A record still waiting in state 1 is overwritten,
// so the latest request wins; one in state 2 is left alone and the new request is dropped without
// notice. The lock is re-entrant, so callers may hold it already.
void ZephrinWeb::QueueRecord (TURLRequest& record, const juce::String& pathAndQuery, bool usePost,
                              const juce::String& body, const juce::String& headers, juce::Component* asking)
{
    const juce::ScopedLock sl (*this);

    // A connected record is being read by the worker; its reply comes first.
    if (record.state == 2)
        return;

    record.askingComponent = asking;
    record.inputStream.reset();
    record.state = 1;
    record.statusCode = 0;
    record.responseHeaders.clear();
    record.bUsePost = usePost;
    // With state already 1 the record is incomplete until the end of this method; the lock held
    // throughout keeps the worker from opening it early.
    record.url = juce::URL (GetBaseURL() + pathAndQuery);

    // A POST without a body keeps the address as it is: the framework copies an empty body
    // from a null pointer.
    if (usePost && body.isNotEmpty())
        record.url = record.url.withPOSTData (body);

    record.extraHeaders = headers;
    WakeWorker();
}

//==============================================================================
bool ZephrinWeb::postDataSendProgress (juce::WebInputStream&, int bytesSent, int totalBytes)
{
    // Called by connect() while a body is being sent. Returning false breaks off the upload,
    // either because the publish callback asked for it or because the thread has to stop.
    if (publishUploading && ! MyPublishProgressCallback (this, bytesSent, totalBytes))
        return false;

    return ! threadShouldExit();
}

// Connects and blocks until the reply headers arrive or the time-out passes, so it must not run
// under the client lock. Returns null for a refused address, a stop or a connection without a
// status. An HTTP error such as 404 is no failure here: the stream comes back and the caller
// judges the status.
std::unique_ptr<juce::WebInputStream> ZephrinWeb::MyCreateInputStream (const juce::URL& url, bool usePost,
                                                                       const juce::String& extraHeaders,
                                                                       juce::StringPairArray* responseHeaders,
                                                                       int* statusCode)
{
    // The check is repeated at this point so that it covers whatever address a caller passes, not
    // just those from GetBaseURL.
    if (! IsAllowedServiceURL (url.toString (false)))
    {
        juce::Logger::writeToLog ("Refused store address " + url.toString (false));
        return {};
    }

    auto stream = std::make_unique<juce::WebInputStream> (url, usePost);
    // Redirects are not followed: a 302 comes back as a status, and the authorisation headers do
    // not travel on to an address that was not checked.
    stream->withExtraHeaders (extraHeaders)
           .withConnectionTimeout (timeoutMs)
           .withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (streamLock);

        // Checked under streamLock together with the assignment below; between two separate steps
        // a stop could slip through and find no stream to cancel.
        if (threadShouldExit())
            return {};

        currentStream = stream.get();
    }

    const auto connected = stream->connect (this);

    {
        const juce::ScopedLock sl (streamLock);
        // Must be cleared before the stream can be destroyed, or StopWorker would cancel through a
        // dangling pointer.
        currentStream = nullptr;
    }

    // Status and headers are handed out before the failure test, so the caller can log them even
    // when it gets no stream.
    if (statusCode != nullptr)
        *statusCode = stream->getStatusCode();

    if (responseHeaders != nullptr)
        *responseHeaders = stream->getResponseHeaders();

    if (! connected || stream->getStatusCode() == 0 || threadShouldExit())
        return {};

    return stream;
}

// Reads to the end and then decides whether the body is complete. On failure the text may hold the
// part that arrived, so the return value has to be checked.
bool ZephrinWeb::ReadWholeBody (juce::WebInputStream& stream, juce::String& text, juce::String& error)
{
    juce::MemoryOutputStream body;
    juce::HeapBlock<char> buffer (8192);

    {
        const juce::ScopedLock sl (streamLock);

        if (threadShouldExit())
        {
            error = "stopped";
            return false;
        }

        currentStream = &stream;
    }

    bool tooLong = false;

    for (;;)
    {
        // Zero means the end and a negative value an error; both end the loop, and the tests after
        // it tell them apart.
        const auto got = stream.read (buffer, 8192);

        if (got <= 0)
            break;

        // Tested before the block is stored, so the buffer does not grow past the limit. A body of
        // exactly kMaxReplyBytes still passes.
        if ((int64_t) body.getDataSize() + got > kMaxReplyBytes)
        {
            tooLong = true;
            break;
        }

        body.write (buffer, (size_t) got);
    }

    {
        const juce::ScopedLock sl (streamLock);
        currentStream = nullptr;
    }

    // Negative when the server did not declare a length, in which case completeness cannot be
    // checked. With 1000 declared and 600 received, the reply counts as cut short.
    const auto declared = stream.getTotalLength();

    // The causes are tested from the most specific on: a body given up as too long, or one
    // interrupted by a stop, would also miss its declared length and be reported wrongly.
    if (tooLong)
        error = "reply longer than " + juce::String (kMaxReplyBytes) + " bytes";
    else if (threadShouldExit())
        error = "stopped";
    else if (stream.isError())
        error = "connection broke off";
    else if (declared >= 0 && declared != (juce::int64) body.getDataSize())
        error = "reply cut short at " + juce::String ((juce::int64) body.getDataSize()) + " of "
              + juce::String (declared) + " bytes";
    else
        error.clear();

    text = body.toUTF8();
    return error.isEmpty();
}

bool ZephrinWeb::OpenRecord (TURLRequest& record)
{
    // Called with the client lock held; the connection opens without it.
    record.state = 2;
    // Copied while the lock is held, because the record must not be read during the unlocked
    // connection.
    const auto url = record.url;
    const auto usePost = record.bUsePost;
    const auto headers = record.extraHeaders;
    record.inputStream.reset();

    std::unique_ptr<juce::WebInputStream> stream;
    juce::StringPairArray replyHeaders { false };
    int status = 0;

    {
        // Gives up one level of a re-entrant lock. The caller must hold it exactly once, or the
        // message thread stays locked out for the whole connection.
        const juce::ScopedUnlock su (*this);
        stream = MyCreateInputStream (url, usePost, headers, &replyHeaders, &status);
    }

    record.statusCode = status;
    record.responseHeaders = replyHeaders;
    record.inputStream = std::move (stream);

    // A failed connection frees the record at once. Its status code stays readable, and is 0 if no
    // reply came.
    if (record.inputStream == nullptr)
        record.state = 0;

    return record.inputStream != nullptr;
}

// Takes the stream out of the record and turns the body into JSON. The record stays in state 2 on
// success and on failure alike, so the caller must still release it. Call it with the client lock
// held once.
bool ZephrinWeb::ReadJsonReply (TURLRequest& record, juce::var& reply)
{
    juce::String text;
    juce::String error;
    auto stream = std::move (record.inputStream);
    bool whole = false;

    if (stream != nullptr)
    {
        // A slow body or a long parse must not hold up the message thread's calls: both run
        // without the lock. The record is connected (state 2), so nobody queues anew on it meanwhile.
        const juce::ScopedUnlock su (*this);
        whole = ReadWholeBody (*stream, text, error);
        stream.reset();

        if (whole)
            reply = ParseJson (text);
    }

    if (! whole)
    {
        record.errorText = error;
        reply = juce::var();
        return false;
    }

    // A bare value such as 5 or "ok" is refused like broken JSON: callers get an object or an
    // array.
    if (! reply.isObject() && ! reply.isArray())
    {
        record.errorText = "reply is not JSON";
        return false;
    }

    return true;
}

namespace
{
    /** Copies JSON text, handing each escape (the character after a backslash, with the text
        after it) to rewrite, which appends a replacement and returns true, or returns false to
        keep the escape. Escapes are read in pairs, so an escaped backslash never starts one.
        The text between escapes is copied in runs (a backslash byte is never part of a longer
        UTF-8 sequence): a String appended one character at a time is measured anew each time,
        which grows with the square of a page's length. */
    template <typename Rewrite>
    juce::String rewriteJsonEscapes (const juce::String& json, Rewrite&& rewrite)
    {
        const auto* start = json.toRawUTF8();
        const auto* const end = start + json.getNumBytesAsUTF8();
        juce::MemoryOutputStream out ((size_t) (end - start) + 8);

        for (const char* p = start; p < end;)
        {
            const auto* slash = static_cast<const char*> (std::memchr (p, '\\', (size_t) (end - p)));

            // No further escape, or a lone backslash as the last byte: the rest is copied
            // unchanged.
            if (slash == nullptr || slash + 1 >= end)
            {
                out.write (p, (size_t) (end - p));
                break;
            }

            out.write (p, (size_t) (slash - p));
            juce::CharPointer_UTF8 after (slash + 1);
            const auto next = after.getAndAdvance();

            if (! rewrite (next, after, out))
                out << "\\" << juce::String::charToString (next);

            // The rewriter gets this pointer by reference and may have moved it past text that it
            // replaced.
            p = after.getAddress();
        }

        return out.toUTF8();
    }

    // Returns -1 at the first character that is no hex digit. The terminating zero is none either,
    // so a short text is not read past its end. For "d83d" the value grows 13, 216, 3459, 55357.
    // The pointer is a copy, so the caller's does not move.
    int fourHexDigits (juce::CharPointer_UTF8 p)
    {
        int value = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

            if (digit < 0)
                return -1;

            value = (value << 4) + digit;
        }

        return value;
    }
}

juce::var ZephrinWeb::ParseJson (const juce::String& text)
{
    // JUCE's reader turns the escaped halves of a character beyond U+FFFF (an emoji, as most
    // servers write it) into two broken characters: such pairs are put back together first.
    if (! text.containsIgnoreCase ("\\ud"))
        return juce::JSON::parse (text);

    return juce::JSON::parse (rewriteJsonEscapes (text, [] (juce::juce_wchar next, juce::CharPointer_UTF8& p, juce::MemoryOutputStream& out)
    {
        const auto high = next == 'u' ? fourHexDigits (p) : -1;

        // Escapes that are not the first half of a pair are kept, including those for which high
        // is -1.
        if (high < 0xd800 || high > 0xdbff)
            return false;

        const auto after = p + 4;

        // A first half with no second escape behind it stays as it was. The order of the tests
        // keeps the second one from reading past the end of the text.
        if (*after != '\\' || *(after + 1) != 'u')
            return false;

        const auto low = fourHexDigits (after + 2);

        if (low < 0xdc00 || low > 0xdfff)
            return false;

        out << juce::String::charToString ((juce::juce_wchar) (0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00)));
        // Skips the four digits of the first half and the six characters of the second, so the
        // latter is not read again as an escape.
        p = after + 6;
        return true;
    }));
}

juce::String ZephrinWeb::ReviewBody (const juce::String& productID, int rating, const juce::String& title,
                                     const juce::String& username, const juce::String& comment)
{
    auto* body = new juce::DynamicObject();
    // Sent as a number, not as text. An id that does not start with digits becomes 0.
    body->setProperty ("product_id", productID.getLargeIntValue());
    body->setProperty ("rating", rating);
    body->setProperty ("title", title);
    body->setProperty ("username", username);
    body->setProperty ("comment", comment);

    // JUCE writes U+0007 as "\a", which JSON lacks.
    return rewriteJsonEscapes (juce::JSON::toString (juce::var (body), true), [] (juce::juce_wchar next, juce::CharPointer_UTF8&, juce::MemoryOutputStream& out)
    {
        // A typed "C:\audio" is not affected: JUCE writes its backslash doubled, and the pair is
        // consumed as one escape before the "a" is reached.
        if (next != 'a')
            return false;

        out << "\\u0007";
        return true;
    });
}

void ZephrinWeb::ReleaseRecord (TURLRequest& record)
{
    // From here QueueRecord accepts the record again. Status code and error text stay for whoever
    // reads them afterwards.
    record.state = 0;
    record.inputStream.reset();
}

void ZephrinWeb::LogFailure (const juce::String& what, TURLRequest& record)
{
    // Header values may carry cookies or tokens: only their names go into the log.
    juce::Logger::writeToLog (what + " err status code: " + juce::String (record.statusCode));
    juce::Logger::writeToLog (what + " err response headers: "
                              + record.responseHeaders.getAllKeys().joinIntoString (", "));
}

//==============================================================================
void ZephrinWeb::run()
{
    // The lock is taken anew for separate groups of handlers, which lets the message thread in
    // between them, and the exit flag is tested between groups so that a stop does not wait for a
    // whole pass.
    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock sl (*this);
            Thread_Handle_Login();
        }

        if (threadShouldExit())
            return;

        {
            const juce::ScopedLock sl (*this);
            Thread_Handle_TokenCheck();
            Thread_Handle_PrepareModules();
        }

        if (threadShouldExit())
            return;

        {
            const juce::ScopedLock sl (*this);
            Thread_Handle_Paged (catalogRequest, 0);
            Thread_Handle_Paged (userProductsRequest, 1);
            Thread_Handle_Paged (storeViewRequest, 2);
        }

        if (threadShouldExit())
            return;

        // These calls run without the client lock held by run(), unlike the groups in braces.
        Thread_Handle_Media (true);
        Thread_Handle_Media (false);
        Thread_Handle_File_Downloads();

        if (threadShouldExit())
            return;

        Thread_Handle_UserInfo();

        if (threadShouldExit())
            return;

        {
            const juce::ScopedLock sl (*this);
            Thread_Handle_BuyProduct();
            Thread_Handle_Publishing();
            Thread_Handle_Review_Request();
            Thread_Handle_AddReview();
            Thread_Handle_GetLatestReviews();
            Thread_Handle_CartRequest();
        }

        if (threadShouldExit())
            return;

        Thread_Handle_Notifications();
        const auto installedZip = Thread_Handle_FinishedDownloads();
        // Comes before the jump to the next pass, so the messages of this one are not held back by
        // an installation.
        EndPass();

        // A pass that installed a zipped product goes on at once.
        if (installedZip)
            continue;

        bool busy = false;

        {
            // A request queued after this block is not lost: its notify() leaves the event set,
            // and the wait below returns at once.
            const juce::ScopedLock sl (*this);
            busy = HasWorkInHand();
            workerIdle = ! busy;
        }

        // A transfer in hand is read on the next pass; with nothing in hand the worker sleeps
        // until a request or the stop wakes it.
        wait (busy ? 50 : -1);
        workerIdle = false;
    }
}

void ZephrinWeb::EndPass()
{
    if (passMessages.contains (ZW_RESULT_NO_INTERNET))
        reportNoInternet = true;

    // Sent without the client lock. JUCE delivers action messages later on the message thread, so
    // listeners do not run inside this loop.
    for (const auto& message : passMessages)
        sendActionMessage (message);

    passMessages.clear();
}

//==============================================================================
void ZephrinWeb::HandleNextAction()
{
    juce::String action;

    {
        const juce::ScopedLock sl (*this);

        // Without a token the queue is left as it is, so its actions can run after a login.
        if (zephWebVars.accessToken.isEmpty())
        {
            OnBadAccessToken (rememberedParent.getComponent());
            return;
        }

        if (actionQueue.isEmpty())
            return;

        juce::Logger::writeToLog ("Actions remaining => " + actionQueue.joinIntoString (","));
        // One action is taken per call. It is removed under the lock but carried out after its
        // release, so the lock is not held across the whole request.
        action = actionQueue[0];
        actionQueue.remove (0);
    }

    if (action == "getCatalogAndUserProductAtSameTime")
    {
        UpdateCatalog (nullptr);
        GetUserProducts (nullptr);
    }
    else if (action == "getCatalog")
    {
        UpdateCatalog (nullptr);
    }
    else if (action == "getUserProducts")
    {
        GetUserProducts (nullptr);
    }
    else if (action == "getUserStoreView")
    {
        GetUserStoreView();
    }
    else if (action == "getReviews")
    {
        GetLatestReviews();
    }
    else if (action == "getUserInfo")
    {
        // If a user info request is already under way, this action is dropped and no refresh
        // message is sent.
        if (userInfoRequest.state == 0)
        {
            QueueUserInfo (false, {});
            sendActionMessage (ZW_REFRESHING_FROM_SERVER);
        }
    }
    else if (action == "getNotifications")
    {
        if (! IsSharedInstallMode())
        {
            // Held over both steps, so the cleared error text, the token in the headers and the
            // queued record belong together.
            const juce::ScopedLock sl (*this);
            notificationsRequest.errorText.clear();
            QueueRecord (notificationsRequest, "/api/notifications?has_read=false", false, {}, BearerHeaders(),
                         rememberedParent.getComponent());
        }
    }
    else if (action == "getCart")
    {
        RequestCart (cartGet, {});
    }
    // The other requests of the queue are served by parts of the client that are not built yet.
}

void ZephrinWeb::handleAsyncUpdate()
{
    juce::Component* parent = nullptr;

    {
        const juce::ScopedLock sl (*this);

        // The request may have been withdrawn or served between the trigger and this call.
        if (! bLoginWindowRequested)
            return;

        // The component that asked takes precedence and is remembered. If it is missing or gone,
        // the remembered one steps in as the asker.
        if (loginRequest.askingComponent != nullptr)
            rememberedParent = loginRequest.askingComponent.getComponent();
        else
            loginRequest.askingComponent = rememberedParent.getComponent();

        parent = rememberedParent.getComponent();
    }

    // The window is opened after the lock is released, so the worker is not blocked meanwhile.
    // Without a parent no window appears.
    if (parent != nullptr)
        DoLoginWindow (parent, false);

    const juce::ScopedLock sl (*this);
    // Cleared even if no window could be shown, so that a later request can start afresh.
    bLoginWindowRequested = false;
}

bool ZephrinWeb::OnDialogClose (juce::String)
{
    return true;
}

bool ZephrinWeb::OnSafeMsgButtonClicked (juce::String, int)
{
    return true;
}
