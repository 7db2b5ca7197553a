#pragma once

#include "store/Catalog.h"

#include <juce_events/juce_events.h>

#include <memory>

/** The process-wide store client; it owns the catalog and broadcasts what it has done. */
class ZephrinWeb : public juce::ActionBroadcaster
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

    std::unique_ptr<Catalog> catalog;

    /** Whether the product waits in the download pool or occupies an active download slot. */
    bool IsCurrentlyDownloading (juce::String productId);

    /** The progress, 0 to 100, of the active slot holding the product; 100 when none holds it. */
    int PercentDownloaded (juce::String productId);

    /** Queues a picture download. The store transfers are not part of this program yet: the
        request is recorded in requestedImages, and the sender of the finished download
        broadcasts ZM_IMAGE_DOWNLOADED followed by the id. */
    void DownloadImage (juce::String imageId, TCatItem& item);

    /** Moves the product's waiting download to the front of the pool. */
    void MoveDownloadToFront (juce::String productId);

    /** The kinds of cart calls. */
    enum TCartRequestType : int
    {
        cartPrice = 0,
        cartGet = 1,
        cartAddIDs = 2,
        cartRemoveIDs = 3
    };

    /** One queued cart call for the client's thread. */
    struct TCartCall
    {
        TCartRequestType type = cartGet;
        juce::StringArray ids;
    };

    /** Queues a cart call; nothing without an access token. */
    void RequestCart (TCartRequestType kind, juce::StringArray ids);

    /** Queues an order of a free product into the user's library, as a one-click purchase of its
        one id; nothing for a priced product or without an access token. */
    void AddFreeItemToLibrary (TCatItem& item);

    /** The session's access token; empty when nobody is logged in. Never logged. */
    juce::String accessToken;
    /** Cart calls waiting for the client's thread, under requestLock. */
    juce::Array<TCartCall> cartRequests;
    /** Orders waiting for the client's thread, each its product ids, under requestLock. */
    juce::Array<juce::StringArray> orderRequests;

    /** Guards the download pool, the active slots and the recorded requests. */
    juce::CriticalSection requestLock;
    /** Product ids waiting for a download slot, first served first. */
    juce::StringArray downloadPool;
    /** Product ids in active download slots, with their progress in percent. */
    juce::HashMap<juce::String, int> activeDownloads;
    juce::StringArray requestedImages;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinWeb)
};
