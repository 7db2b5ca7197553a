#pragma once

#include "store/Catalog.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <unordered_set>

class LoginWindow;
struct PrefSettings;

/** The process-wide store client. Public calls on the message thread fill request records under
    the client lock (the object itself); the worker thread "Internet Monitor" opens the connections,
    reads and applies the replies and broadcasts what it has done as action messages.

    Every request has a real time-out, follows no redirect, reaches only https addresses (or plain
    http on this computer) and reads at most a capped body; stopping the thread cancels an open
    transfer. No password or token is ever logged or written to the settings. */
class ZephrinWeb : public juce::WebInputStream::Listener,
                   public juce::ActionBroadcaster,
                   public juce::Thread,
                   public juce::CriticalSection,
                   public SafeDialogListener,
                   public juce::AsyncUpdater
{
public:
    ZephrinWeb();
    ~ZephrinWeb() override;

    /** The singleton, created on first use. */
    static ZephrinWeb* getInstance();

    /** Deletes the singleton; the last user of the process calls it. */
    static void deleteInstance();

    static ZephrinWeb* mInstance;

    /** The number of interfaces that use the client. */
    static int refCount;

    /** The largest reply body read; a longer one fails. */
    static constexpr int kMaxReplyBytes = 16 * 1024 * 1024;

    //==============================================================================
    /** The session's login data, handed over by the main interface and read back by it. */
    struct TZephWebVars
    {
        juce::String username;
        /** Kept in memory only, for an automatic log-in; never written anywhere. */
        juce::String password;
        juce::String accessToken;
        juce::Time lastCatalogCheck;
        juce::Time lastProductCheck;
        bool legacyLogin = true;
        bool legacyLoginV2 = true;
        bool thirdFlag = true;
    };

    /** The head of every request record. */
    struct TURLRequest
    {
        int state = 0;              // 0 idle, 1 queued, 2 connected
        int statusCode = 0;
        juce::URL url;
        juce::String extraHeaders;
        std::unique_ptr<juce::WebInputStream> inputStream;
        juce::StringPairArray responseHeaders { false };
        juce::String errorText;
        int currentPage = 0;
        int lastPage = 0;
        juce::var parsedReply;
        bool bUsePost = true;
        juce::Component::SafePointer<juce::Component> askingComponent;
    };

    /** A request answered page by page: the pages received and not yet handed over, in order. */
    struct TPagedRequest : public TURLRequest
    {
        juce::Array<juce::var> pages;
        /** The page the open request asked for. */
        int requestedPage = 0;
        /** Why the request last failed, in a few words for the user; empty from its next start. */
        juce::String failure;
    };

    /** What the catalog's update question is asked through: the main interface that has the
        keyboard focus. */
    struct TFocusedInterface
    {
        virtual ~TFocusedInterface() = default;
        virtual void DoAskToDownloadModulesDialog (int count) = 0;
    };

    /** The product publishing record: the create request's form, then the icon, the placeholder
        picture and the build file, one stage after the other. */
    struct TPublishRequest : public TURLRequest
    {
        /** The create request's form fields, filled by the starter. */
        juce::StringPairArray form;
        juce::String buildFile;
        juce::Image placeholderImage, iconImage;
        /** 1 create, 2 icon, 3 placeholder picture, 4 build file. */
        int stage = 1;
        std::atomic<bool> bCancelled { false };
        /** 0 to 1 over the four stages. */
        std::atomic<double> progress { 0.0 };
        bool bFinished = false;
        juce::String productID, editURL;
    };

    /** What a publish has come to, copied under the client lock. */
    struct TPublishStatus
    {
        int state = 0, stage = 0, statusCode = 0;
        double progress = 0.0;
        bool finished = false;
        juce::String productID, editURL, errorText;
    };

    struct TLoginRequest : public TURLRequest
    {
        juce::String email;
        juce::String password;
    };

    struct TManufacturerInfo
    {
        juce::String id, name, slug, website;
    };

    struct TUserInfo
    {
        bool bLoaded = false;
        juce::String id, name, email, username;
        bool bOneClickPurchase = false;
        juce::StringArray roles;
        bool bAllowNotifications = true;
        juce::Array<TManufacturerInfo> manufacturers;
    };

    struct TNotification
    {
        juce::String id, title, body, imageID, imageURL, link, manufacturerID;
        bool bSeen = false;
    };

    //==============================================================================
    /** Copies the store settings: addresses, client keys and the time-out. */
    void ApplySettings (const PrefSettings& settings);

    /** Hands over the session's login data. Message thread. */
    void SetZephWebVars (TZephWebVars vars);

    /** A copy of the session's login data, taken under the client lock. */
    TZephWebVars GetZephWebVars();

    /** Credentials given on the standalone's command line: used for the first log-in of the
        session, kept in memory only. */
    void SetCommandLineLogin (const juce::String& user, const juce::String& password);

    /** The service's base address as the staging switch picks it; empty when it is neither
        https nor plain http to this computer. */
    juce::String GetBaseURL();

    /** The store web site's address as the staging switch picks it (same rule). */
    juce::String GetWebSiteURL();

    /** The Java engine's API version when an engine runs, else 0; sent with product requests. */
    static int ApiVersion();

    /** Whether a client may send requests to the address: https, or http to a loopback host. */
    static bool IsAllowedServiceURL (const juce::String& url);

    /** What a main interface does with the client once it has counted itself: copies the store
        settings in and, as the first interface of the process, starts the session over itself. */
    void JoinSession (juce::Component* interfaceComponent);

    //==============================================================================
    /** Starts a session: queues the session's requests and checks the stored token, logs in with
        known credentials or asks for the log-in window. */
    void Start (juce::Component* component, bool wantProducts, bool wantCatalog, bool verifyToken);

    /** Queues a log-in with the store's password grant. */
    void LogIn (juce::Component* component, juce::String email, juce::String password);

    /** Clears the token and the logged-in state and asks for the log-in window. Any thread. */
    void OnBadAccessToken (juce::Component* component);

    /** Shows the log-in window over the component; with force also while logged in. */
    void DoLoginWindow (juce::Component* component, bool force);

    /** Starts the request of the first name in the action queue. */
    void HandleNextAction();

    /** One part of the log-in form, ending with the boundary line. */
    juce::String getFormStr (const juce::String& name, const juce::String& value) const;

    /** The computer's name without a trailing "(n)" of one character. */
    static juce::String GetCleanComputerName();

    /** The name without a trailing bracketed single character (names of 5 or more), trimmed. */
    static juce::String CleanComputerName (juce::String name);

    bool IsLoggedIn() const noexcept          { return bLoggedIn; }
    bool IsTokenVerified() const noexcept     { return bTokenVerified; }
    bool IsLoggingIn() const noexcept         { return bLogInInProgress; }

    /** The log-in window, created on first need. */
    LoginWindow* GetLoginWindow() const noexcept  { return loginWindow.get(); }

    //==============================================================================
    /** The shared login file: per user, or machine-wide when this run writes the shared login. */
    void WriteSharedLoginInfo();
    void ReadSharedLoginInfo();
    void ClearSharedLoginInfo();

    static juce::File GetUserLoginFile();
    static juce::File GetMachineLoginFile();

    //==============================================================================
    /** Queues the store's catalog, page 1; nothing without a token, in the shared install or
        while a catalog request is under way. */
    void UpdateCatalog (juce::Component* parent);

    /** Queues the user's library, page 1; without a token the log-in is asked for instead. */
    void GetUserProducts (juce::Component* parent);

    /** Queues the user's own prices, page 1. */
    void GetUserStoreView();

    /** Queues the ratings changed since the catalog's timestamp, abandoning one under way. */
    void GetLatestReviews();

    /** The pages received and not handed over yet, first first; the record's list is emptied. */
    juce::Array<juce::var> GetCatalogResults();
    juce::Array<juce::var> GetUserProductResults();
    juce::Array<juce::var> GetUserStoreViewResults();

    /** The results call of the catalog's mode (0 catalog, 1 library, 2 prices) with the record's
        page counters read right after it under the same hold of the client lock. */
    juce::Array<juce::var> TakePages (int mode, int& currentPage, int& lastPage);

    /** The most pages one request follows; a store that announces more is not believed. */
    static constexpr int kMaxPages = 10000;
    /** kMaxPages, lowered by tests. */
    std::atomic<int> maxPages { kMaxPages };

    /** Records the main interface with the keyboard focus; null, or another interface's pointer
        via ClearFocusedInterface, forgets it. */
    void SetFocusedInterface (TFocusedInterface* focused);
    void ClearFocusedInterface (TFocusedInterface* focused);

    /** Asks the focused main interface whether to download the updates; nothing without one. */
    void AskFocusedInterfaceToDownloadModules (int count);

    //==============================================================================
    /** Starts publishing a new product: creates it from the form, then uploads the icon, the
        placeholder picture and the build file. Nothing while a publish runs or without a token. */
    void StartPublishing (const juce::StringPairArray& form, const juce::File& buildFile,
                          const juce::Image& icon, const juce::Image& placeholder, juce::Component* asking);

    /** Stops the publish at its next progress report; the next pass drops it with "done". */
    void CancelPublishing();

    TPublishStatus GetPublishStatus();

    /** The upload progress of the publish request: context is the client. False stops the
        transfer (the publish was cancelled). */
    static bool MyPublishProgressCallback (void* context, int bytesSent, int totalBytes);

    //==============================================================================
    /** A copy of the user record. */
    TUserInfo GetUserInfo();

    /** Why the session stopped at the user record (a sentence for the user), after
        "user_getInfo_fail"; empty once a user record arrived. */
    juce::String GetSessionProblem();

    /** Why the last try of the catalog (mode 0) or the library (1) failed, in a few words for
        the user; empty while it has not failed since it was last asked for. */
    juce::String GetPagedFailure (int mode);

    /** The failed sync as a sentence for the user: the catalog's failure, else the library's;
        empty when neither failed. */
    juce::String GetSyncProblem();

    /** Set by the library's Refresh and whenever the worker reports "no_internet"; the main
        interface reads and clears it when it hears "no_internet", showing the log-in window. */
    std::atomic<bool> reportNoInternet { false };

    /** Records the user's notification choice and sends it to the store. */
    void UpdateShowNotifications (bool show);

    /** Marks the notification seen, drops it from the list and tells the store. */
    void SetNotificationSeen (juce::String id);

    /** A copy of the unread notifications. */
    juce::Array<TNotification> GetNotifications();

    /** Drops the notification from the list without marking it read: it can never be shown. */
    void DropNotification (juce::String id);

    //==============================================================================
    /** One written review of a product. */
    struct TSingleProdReview
    {
        juce::String title;
        int rating = 0;
        juce::String comment;
        /** The reviewer's public user name. */
        juce::String username;
        /** The store's text, unchanged. */
        juce::String created_at;
    };

    /** The reviews of one product as one reply gave them. */
    struct TProductReviews
    {
        /** The product that was asked for. */
        juce::String product_id;
        /** The complete reviews of the reply, in its order. */
        juce::Array<TSingleProdReview> reviews;
        double avg_rating = 0.0;
        /** The store's count; it need not equal the size of reviews. */
        int num_reviews = 0;
    };

    /** The product-reviews (GET) and add-review (POST) records. */
    struct TProductReviewRequest : public TURLRequest
    {
        juce::String productID;
        /** Counts the fillings, so the worker notices a request replaced while it had no lock. */
        juce::int64 serial = 0;
    };

    /** With forceRefresh false and the product cached: copies its latest reviews and returns true.
        Otherwise queues a fetch (with a token, for a store product id; one in flight is replaced)
        and returns false; the reply is announced as ZM_PRODUCT_REVIEW + productID. */
    bool GetProductReview (juce::String productID, TProductReviews& reviews, bool forceRefresh);

    /** The latest cached review of the product written by the user; false (review untouched)
        when there is none. */
    bool GetReviewForUser (juce::String productID, juce::String username, TSingleProdReview& review);

    /** Queues the posting of the logged-in user's review (replacing one not yet answered); after
        the store took it the product's reviews are fetched again. Nothing without a token or for
        an id that is not a store product id. */
    void PostReview (juce::String productID, juce::String title, juce::String comment, int rating);

    /** The review's JSON body: product id and rating as numbers, the texts as strings, U+0007
        written as JSON knows it. */
    static juce::String ReviewBody (const juce::String& productID, int rating, const juce::String& title,
                                    const juce::String& username, const juce::String& comment);

    /** A copy of the review cache, every reply in arrival order. */
    juce::Array<TProductReviews> GetReviewCache();

    //==============================================================================
    /** One transfer: a product file, a picture or a sound preview, in progress or finished. */
    struct TZephrinDownload
    {
        /** "product" in progress; finished as "zippedFile" (a zip reply) or "product";
            "image" and "sound" for pictures and previews. */
        juce::String type;
        juce::String id;
        /** "latest" or the item's compatible build. */
        juce::String build;
        /** The reply's announced file name; empty when none. */
        juce::String fileName;
        int percentDone = 0;
        juce::int64 bytesReceived = 0;
        /** The bytes received; may be longer than bytesReceived while the transfer runs. */
        juce::MemoryBlock data;
        TCatItem item;
        /** Came over https, so its bytes are the store's when no checksum is known. */
        bool bSecureTransfer = false;
    };

    /** One download slot: a request record carrying one product transfer at a time. */
    struct TDownloadFileRequestObj : public TURLRequest
    {
        TDownloadFileRequestObj()  { bUsePost = true; }

        /** Milliseconds since 1970; a queued slot does not connect before. */
        juce::int64 notBefore = 0;
        TZephrinDownload download;
        /** Tells transfers apart: a slot given a new item, cancelled or replaced while the worker
            reads without the lock is noticed by it. */
        juce::int64 serial = 0;
        /** When the slot took its item, for the bound on "still preparing" replies. */
        juce::int64 takenAt = 0;
    };

    /** The products waiting for a slot and the slots. All under the client lock. */
    struct TDownloadPool
    {
        TDownloadPool()  { SetMaxDownloads (3); }

        /** Whether the product waits or a busy slot holds it. */
        bool Downloading (juce::String productID);
        /** The ids that Downloading is true for. */
        std::unordered_set<juce::String> PooledIds() const;
        void BumpDownloadToFront (juce::String productID);
        /** The same as BumpDownloadToFront for each id in turn, in one pass over the waiting list. */
        void BumpDownloadsToFront (const juce::StringArray& productIDs);
        void RemoveProductFromDownload (juce::String productID);
        /** Replaces every slot with n new idle ones; transfers they held are dropped. */
        void SetMaxDownloads (int n);
        /** Ends every transfer and empties the waiting list; finished ones stay. */
        void CancelDownloads();

        juce::Array<TCatItem> waiting;
        juce::OwnedArray<TDownloadFileRequestObj> slots;
        int maxDownloads = 0;
        juce::int64 lastSerial = 0;
        /** The client whose thread may be reading a slot's stream: a dropped transfer's read is
            cancelled through it. */
        ZephrinWeb* owner = nullptr;
    };

    /** The prepare request: product ids the store is told to get ready, in batches. */
    struct TPrepareRequest : public TURLRequest
    {
        /** Ids not sent yet, in the caller's order. */
        juce::StringArray pendingIDs;
    };

    /** Tells the store which module builds to get ready, in requests of at most prepareBatchSize
        ids sent one after the other by the worker; ids given while a request is under way are
        sent after the ones already waiting. Nothing without a token or ids. Message thread. */
    void PrepareModulesForDownload (juce::StringArray productIDs);

    /** Whether a prepare request is queued or under way (downloads wait for it). */
    bool IsPreparing();

    /** Whether downloads are being prepared, wait, run, or finished without being handed over yet. */
    bool HasDownloadsPending();

    /** Whether a download waits, runs, or finished without being handed over; under the client's lock. */
    bool downloadsUnderWay() const;

    int prepareBatchSize = 250;

    /** Puts the product into the download pool, or moves its waiting download to the front. */
    void DownloadProduct (TCatItem item);

    /** The same for many, in order, under one hold of the lock; the items are moved into the pool. */
    void DownloadProducts (juce::Array<TCatItem> items);

    /** Whether a busy slot holds the product; the waiting list is not searched. */
    bool IsCurrentlyDownloading (juce::String productId);

    /** The progress, 0 to 100, of the first slot holding the product; 100 when none holds it. */
    int PercentDownloaded (juce::String productId);

    /** The product id of the first busy slot; empty when all are idle. */
    juce::String CurrentProductDownloading();

    /** The name of the first busy slot's product while it is under way; else empty. */
    juce::String CurrentDownloadingProduct();

    /** The picture queue: one transfer at a time; waitingIDs and waitingItems are pairs. */
    struct TDownloadImageRequestObj : public TURLRequest
    {
        juce::StringArray waitingIDs;
        TZephrinDownload download;
        juce::Array<TCatItem> waitingItems;
        juce::int64 serial = 0;
    };

    /** The sound preview queue; the sound being fetched stays first in waitingIDs until it ends. */
    struct TDownloadSoundRequestObj : public TURLRequest
    {
        juce::StringArray waitingIDs;
        TZephrinDownload download;
        juce::int64 serial = 0;
    };

    /** Queues a picture download (nothing without a token); one already waiting moves right
        behind the first waiting one. Its arrival is broadcast as ZM_IMAGE_DOWNLOADED + id. */
    void DownloadImage (juce::String imageId, TCatItem& item);

    /** The same for each id and the item at its index in turn, under one hold of the lock and in
        one pass over the waiting pictures; the items are moved into the queue. */
    void DownloadImages (const juce::StringArray& imageIds, juce::Array<TCatItem> items);

    /** What the client's transfers are busy with, read under its locks. */
    struct TWorkState
    {
        /** Products put into the current download batch, and those finished in it. */
        int productsQueued = 0, productsFinished = 0;
        /** Product transfers of the current batch that failed. */
        int productsFailed = 0;
        int imagesWaiting = 0, productsWaiting = 0, handOffsWaiting = 0;
        bool slotBusy = false;
        /** The product of the first busy slot: its id, and its name while under way. */
        juce::String currentID, currentName;
    };

    TWorkState GetWorkState();

    /** A cached picture did not decode: when it came in this session it is not asked for again
        in it, as the store would send the same bytes. */
    void NoteUndecodablePicture (const juce::String& imageId);

    /** Queues a sound preview; one already waiting moves right behind the one being fetched. */
    void DownloadSound (juce::String soundId);

    /** The largest picture and sound preview taken. */
    static constexpr juce::int64 kMaxImageBytes = 16 * 1024 * 1024;
    static constexpr juce::int64 kMaxSoundBytes = 32 * 1024 * 1024;

    /** Under the client lock. */
    TDownloadImageRequestObj imageRequest;
    TDownloadSoundRequestObj soundRequest;

    /** Empties the download pool and the busy slots; with restartThread the worker is stopped
        and started again. Transfers already finished are still installed. */
    void CancelDownloads (bool restartThread);

    /** The largest product file taken; a longer one fails without being read. */
    static constexpr juce::int64 kMaxProductBytes = 256 * 1024 * 1024;
    /** The bytes one slot reads per turn. */
    static constexpr int kChunkBytes = 32768;
    /** How long a build may stay "still preparing" (202) before its transfer fails. */
    std::atomic<juce::int64> maxPreparingMs { 10 * 60 * 1000 };
    /** How long a slot waits after a 202 before it asks again. */
    std::atomic<int> preparingRetryMs { 1000 };

    /** Under the client lock. */
    TDownloadPool downloadPool;

    /** Under the client lock. */
    TPrepareRequest prepareRequest;
    /** Finished transfers waiting for the hand-off, under the client lock. */
    juce::Array<TZephrinDownload> finishedDownloads;
    /** Product transfers that failed, with why in a few words for the user, waiting for the
        hand-off to tell the catalog; under the client lock. */
    juce::Array<std::pair<TCatItem, juce::String>> failedDownloads;
    /** Items put into the pool and products finished since the pool was last idle. */
    int numDownloadsQueued = 0, numDownloadsFinished = 0;
    /** Product transfers that failed since the pool was last idle. */
    int numDownloadsFailed = 0;

    /** Deletes the product cache (pictures, sounds, the catalog file, which is then written again
        from memory) and, with deleteModuleFiles, first the module files the catalog installed in
        the module folder in use, whose products then read as missing; nothing else. A logged-in
        session then starts again, so the files come back. */
    void DeleteCache (bool deleteModuleFiles, bool restartThread);

    /** The kinds of cart calls. */
    enum TCartRequestType : int
    {
        cartPrice = 0,
        cartGet = 1,
        cartAddIDs = 2,
        cartRemoveIDs = 3
    };

    /** The cart record: keeps the user's cart on the store in step. */
    struct TCartRequestObj : public TURLRequest
    {
        TCartRequestType requestType = cartGet;
        /** The store's formatted cart total from the last reply; empty until one sets it. */
        juce::String formattedPrice;
        /** The store cart's product ids, in its order, from the last get, add or remove reply. */
        juce::StringArray cartProductIDs;
        /** Adds and removals that arrived while a call was in flight, in arrival order. */
        juce::StringArray pendingAdds, pendingRemoves;
    };

    /** The order record: one order of one or more products at a time. */
    struct TBuyProductRequestObj : public TURLRequest
    {
        /** Ids waiting for the next order, each once, in the order added. */
        juce::StringArray productsToBuy;
        /** The ids of the order last sent, joined by ",". */
        juce::String currentOrderIDs;
        /** The result text of each order, keyed by its ids. */
        juce::HashMap<juce::String, juce::String> buyResults { 101 };
    };

    /** The most ids one cart call or order carries; the rest follow in the next. */
    static constexpr int kMaxIdsPerCall = 100;

    /** Queues a cart call, or keeps adds and removals for after the call in flight. Only store
        product ids (digits) are sent; nothing without an access token or in the shared install. */
    void RequestCart (TCartRequestType type, juce::StringArray productIDs);

    /** The store's formatted cart total; empty when none came. */
    juce::String GetCartPrice();

    /** A copy of the store cart's product ids, taken under the client lock. */
    juce::StringArray GetCartProductIDs();

    /** Orders the products (store product ids, each once); ids given while an order runs join
        the next one. The answer comes as "buying_Product_", then "bought_Product_" or
        "failed_To_Buy_Product_", each followed by the order's ids. */
    void OneClickBuy (juce::StringArray productIDs);

    /** Orders a free product into the user's library; nothing for a priced one. */
    void AddFreeItemToLibrary (TCatItem& item);

    /** The result text of the order with these ids: "Confirmation # : " and the number, or
        "Error : " and why; empty for an order not answered. */
    juce::String GetBuyResults (juce::String orderIDs);

    //==============================================================================
    bool postDataSendProgress (juce::WebInputStream& stream, int bytesSent, int totalBytes) override;
    void handleAsyncUpdate() override;
    bool OnDialogClose (juce::String id) override;
    bool OnSafeMsgButtonClicked (juce::String id, int button) override;
    void run() override;

    /** Opens a connection; null when none could be made. Worker thread. */
    std::unique_ptr<juce::WebInputStream> MyCreateInputStream (const juce::URL& url, bool usePost,
                                                               const juce::String& extraHeaders,
                                                               juce::StringPairArray* responseHeaders,
                                                               int* statusCode);

    /** Parses a reply's JSON text, with escaped characters beyond U+FFFF read whole. */
    static juce::var ParseJson (const juce::String& text);

    /** Reads the whole reply body as text; false (and why in error) when it broke off, was cut
        short or passed the cap. Worker thread. */
    bool ReadWholeBody (juce::WebInputStream& stream, juce::String& text, juce::String& error);

    //==============================================================================
    std::unique_ptr<Catalog> catalog;

    /** Set by the staging switch setting "UseTestServer". */
    std::atomic<bool> bUseTestServer { false };

    /** Set by a token check answered 401; the main interface reads and resets it. */
    std::atomic<bool> bConnectionFailure { false };

    /** The session's login data; under the client lock. */
    TZephWebVars zephWebVars;

    juce::String clientSecret, clientID, basicAuthCode;
    juce::String productionBaseURL, stagingBaseURL, productionWebSiteURL, stagingWebSiteURL;
    std::atomic<int> timeoutMs { 15000 };

    /** The cart and order records; under the client lock. */
    TCartRequestObj cartRequest;
    TBuyProductRequestObj buyRequest;

    /** Guards the recorded requests. */
    juce::CriticalSection requestLock;

    /** The queue of session requests, by name. */
    juce::StringArray actionQueue;

    /** The form boundary of the last log-in. */
    juce::String formBoundary { "ZephrinFormBoundary" };

    /** Broadcast, followed by the picture's id, when a picture came whole but cannot be kept, so
        whoever waits for it stops waiting. */
    static const juce::String kImageUnusable;

    static const juce::String kAccessTokenPlaceholder;
    static const juce::String kAuthCodePlaceholder;

private:
    friend class ZephrinWebTestAccess;

    juce::String BuildHeaders (const juce::String& set) const;
    juce::String LoginHeaders() const;
    juce::String BearerHeaders() const;
    juce::String MakeBoundaryFor (const juce::StringArray& values) const;
    void QueueRecord (TURLRequest& record, const juce::String& pathAndQuery, bool usePost,
                      const juce::String& body, const juce::String& headers, juce::Component* asking);
    void QueueTokenCheck();
    void QueueUserInfo (bool usePost, const juce::String& body);
    void QueueNextSeenNotification();
    juce::Component* Reconcile (juce::Component* component);
    bool IsSharedInstallMode() const;
    /** Ends the worker; false when it had to be killed. */
    bool StopWorker();
    /** Wakes the worker for work just queued; called with the work in place. */
    void WakeWorker();
    /** Whether any request is queued or in transfer; under the client lock. A record or queue that
        the pass serves belongs here, and whatever queues it calls WakeWorker, or the idle worker
        never sees it. */
    bool HasWorkInHand() const;

    /** Opens the record's connection (state 1 to 2 or 0); true when a stream was obtained. The
        lock is released while it opens. */
    bool OpenRecord (TURLRequest& record);
    /** Reads and parses the record's JSON reply; false for a broken, oversized or non-JSON body. */
    bool ReadJsonReply (TURLRequest& record, juce::var& reply);
    void ReleaseRecord (TURLRequest& record);

    void Thread_Handle_Login();
    void Thread_Handle_TokenCheck();
    void Thread_Handle_UserInfo();
    void Thread_Handle_Notifications();
    void Thread_Handle_Paged (TPagedRequest& record, int mode);
    void Thread_Handle_GetLatestReviews();
    void Thread_Handle_Review_Request();
    void Thread_Handle_AddReview();
    /** Opens a review record; false when it was replaced meanwhile (then left queued for its new
        request) or no stream came. The lock is held and released while it opens. */
    bool OpenReviewRecord (TProductReviewRequest& record, const char* what);
    /** Fills the head of a review record for a new request. The lock is held. */
    void QueueReviewRecord (TProductReviewRequest& record, const juce::String& productID);
    void Thread_Handle_CartRequest();
    void Thread_Handle_BuyProduct();
    /** The order's status other than 201 and 422, or no connection: a failure the dialogs hear. */
    void FailOrder (const juce::String& why);
    void Thread_Handle_Publishing();
    /** Queues the record as a GET for the remembered parent: state 1, no stream, no reply yet. */
    void StartGetRecord (TURLRequest& record);
    /** Starts the picture or sound record on the id with the bearer headers and wakes the thread. */
    void StartMediaRecord (TURLRequest& record, TZephrinDownload& download, const juce::String& type, const juce::String& id);
    void Thread_Handle_PrepareModules();
    /** Puts the next batch of pending ids into the prepare record's address. */
    void BuildPrepareBatch();
    void Thread_Handle_Media (bool image);
    /** One cycle of the picture or sound record; true when another cycle should follow. */
    bool ServeMediaCycle (bool image);
    /** Ends the record's transfer and starts its next one; true when one was started. */
    bool EndMediaTransfer (bool image);
    /** Empties the picture queue and ends its transfer. The lock is held. */
    void ResetImageRequest();
    /** No product waits, is finished or is in a slot. The lock is held. */
    bool ProductDownloadsQuiet();
    /** Opens a transfer's connection without the client lock, cancellable by its serial. */
    std::unique_ptr<juce::WebInputStream> ConnectTransfer (juce::int64 serial, const juce::URL& url, const juce::String& headers,
                                                           juce::StringPairArray& replyHeaders, int& status);
    /** Reads up to a chunk into chunkBuffer without the client lock, cancellable by its serial. */
    int ReadTransferChunk (juce::int64 serial, juce::WebInputStream& stream, int wanted, bool& broken);
    /** Appends what chunkBuffer got to the transfer, growing its block up to the total. */
    void AppendChunk (TZephrinDownload& download, int got, juce::int64 total);
    void Thread_Handle_File_Downloads();
    /** Serves one download slot; true when it took a new item. The lock is held. */
    bool ServeDownloadSlot (int index);
    /** Reads one chunk of the slot's reply; the lock is held and released around the read. */
    bool ReadDownloadChunk (int index);
    /** Ends the slot's transfer and gives it the next waiting item; true when it took one. A
        failure (why, for the user) is handed to the catalog to be remembered. */
    bool FinishDownloadSlot (int index, const juce::String& failure = {});
    /** Puts "done" on the pass message list, behind any work reported earlier in the pass, so
        the pass ends on it. */
    void AddDoneMessage();
    void TakeFrontItem (TDownloadFileRequestObj& slot, bool fromProducer);
    /** Installs the finished transfers and says what arrived; true when a zip was installed. */
    bool Thread_Handle_FinishedDownloads();
    /** Opens the publish record's prepared request with the upload progress reported. */
    bool OpenPublishRequest();
    void QueuePaged (TPagedRequest& record, int mode, juce::Component* asking);
    /** The path and query of a page of the catalog (0), the library (1) or the user's prices (2). */
    juce::String PagedURL (int mode, int page);
    void ApplyUserInfo (const juce::var& reply);
    /** The user record did not come: the queue stays halted and "user_getInfo_fail" is sent. */
    void haltSession (const juce::String& problem);
    void ApplyNotifications (const juce::var& reply);
    void LogFailure (const juce::String& what, TURLRequest& record);
    void EndPass();

    bool bLoggedIn = false;
    bool bTokenVerified = false;
    bool bLogInInProgress = false;
    bool bLoginWindowRequested = false;
    bool bCommandLineLogin = false;

    TUserInfo userInfo;
    juce::String sessionProblem;
    juce::StringArray passMessages;

    TLoginRequest loginRequest;
    TURLRequest tokenCheckRequest;
    TURLRequest userInfoRequest;
    TURLRequest seenNotificationRequest;
    TURLRequest notificationsRequest;
    /** Ids marked seen whose POST has not gone out yet, first first. */
    juce::StringArray pendingSeenIds;

    juce::Array<TNotification> notifications;
    /** Pictures that failed in this session, never asked for again in it, and pictures stored
        in it; under the client lock. */
    std::unordered_set<juce::String> failedPictureIds, arrivedPictureIds;
    /** Ids shown or dropped in this session, kept out of later lists. */
    juce::StringArray settledNotificationIds;
    /** Mirror of buyRequest.productsToBuy, so that many ids stay quick to add. */
    std::unordered_set<juce::String> productsToBuySet;

    TPagedRequest catalogRequest, userProductsRequest, storeViewRequest;
    TProductReviewRequest productReviewsRequest, addReviewRequest;
    /** Every reviews reply, in arrival order; readers take a product's last element. */
    juce::Array<TProductReviews> productReviews;
    TURLRequest ratingsRequest;
    TPublishRequest publishRequest;
    /** Set while a publish request is being sent, so its progress is reported. */
    std::atomic<bool> publishUploading { false };
    /** True while the worker waits, idle, for the next request or the stop. */
    std::atomic<bool> workerIdle { false };
    TFocusedInterface* focusedInterface = nullptr;

    juce::Component::SafePointer<juce::Component> rememberedParent;
    std::unique_ptr<LoginWindow> loginWindow;

    /** The stream the worker is opening or reading, so a stop can cancel it. */
    juce::CriticalSection streamLock;
    juce::WebInputStream* currentStream = nullptr;
    /** The serial of the transfer whose stream the worker opens or reads, 0 for none. */
    juce::int64 workerSlotSerial = 0;
    /** Cancels the worker's stream when it belongs to that transfer. */
    void CancelTransferStream (juce::int64 serial);
    /** The worker's buffer for one chunk. */
    juce::HeapBlock<char> chunkBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinWeb)
};
