#pragma once

#include "store/ZephrinWeb.h"

/** The web client's private records, for tests that must put a record in a state that only a
    transfer in flight would give it. */
class ZephrinWebTestAccess
{
public:
    static ZephrinWeb::TPublishRequest& publishRecord (ZephrinWeb& web)  { return web.publishRequest; }
    static ZephrinWeb::TUserInfo& userInfo (ZephrinWeb& web)             { return web.userInfo; }
    static bool workerIdle (ZephrinWeb& web)                            { return web.workerIdle; }
    static bool stopWorker (ZephrinWeb& web)                            { return web.StopWorker(); }

    /** Lets picture requests queue without any transfer: a token, and the picture record held
        busy without a stream, which the client's thread leaves alone. */
    static void holdImageQueue (ZephrinWeb& web)
    {
        auto vars = web.GetZephWebVars();
        vars.accessToken = "held-for-the-test";
        web.SetZephWebVars (vars);
        const juce::ScopedLock sl (web);
        web.imageRequest.state = 2;
    }

    /** The picture ids waiting in the held queue, first first. */
    static juce::StringArray queuedImages (ZephrinWeb& web)
    {
        const juce::ScopedLock sl (web);
        return web.imageRequest.waitingIDs;
    }

    /** A logged-in session whose user record has arrived, as the library sees it. */
    static void setLoggedIn (ZephrinWeb& web, bool loggedIn)
    {
        web.bLoggedIn = loggedIn;
        web.userInfo.bLoaded = loggedIn;
    }

    /** A product in the first download slot at that percentage; the slot is connected without a
        stream, which the client's thread leaves alone. */
    static void setDownloading (ZephrinWeb& web, const juce::String& productId, int percent)
    {
        const juce::ScopedLock sl (web);
        auto* slot = web.downloadPool.slots[0];
        slot->state = 2;
        slot->download.id = productId;
        slot->download.percentDone = percent;
    }

    /** The first download slot idle again, after setDownloading. */
    static void clearDownloading (ZephrinWeb& web)
    {
        const juce::ScopedLock sl (web);
        auto* slot = web.downloadPool.slots[0];
        slot->state = 0;
        slot->download.id = {};
        slot->download.percentDone = 0;
    }
};
