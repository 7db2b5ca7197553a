/*
 * Fetches the signed-in user's record and notifications, and reports the notification setting and
 * read marks back to the server. A request is queued into a record; the two Thread_Handle methods
 * open it at state 1, read the reply at state 2 once a status code is there, then release it.
 * Replies end up in userInfo and notifications, which the getters copy out under the object's
 * lock. That lock is taken again by nested calls, so it has to stay re-entrant. ApplyUserInfo,
 * ApplyNotifications and haltSession take no lock themselves and rely on the handler that calls
 * them.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"

void ZephrinWeb::QueueUserInfo (bool usePost, const juce::String& body)
{
    const juce::ScopedLock sl (*this);

    if (zephWebVars.accessToken.isEmpty())
        return;

    // Reading the account and changing its settings share this one record, so both replies come
    // back through Thread_Handle_UserInfo and both must carry the user's data.
    QueueRecord (userInfoRequest, usePost ? "/api/me/settings" : "/api/me", usePost, body, BearerHeaders(),
                 rememberedParent.getComponent());
}

ZephrinWeb::TUserInfo ZephrinWeb::GetUserInfo()
{
    const juce::ScopedLock sl (*this);
    return userInfo;
}

juce::Array<ZephrinWeb::TNotification> ZephrinWeb::GetNotifications()
{
    const juce::ScopedLock sl (*this);
    return notifications;
}

void ZephrinWeb::UpdateShowNotifications (bool show)
{
    // Stays false when the preferences are gone, so the decision below then rests on the server's
    // last known value alone.
    bool awaiting = false;
    const auto prefsAlive = ZephrinPrefs::refCount > 0
                         && ZephrinPrefs::callIfAlive ([&awaiting] (ZephrinPrefs& prefs)
                            {
                                awaiting = prefs.settings.bAwaitingMessageFromServer;
                            });

    // Nothing is pending and the server already agrees, so storing the local wish is enough and no
    // request goes out.
    if (! awaiting && show == GetUserInfo().bAllowNotifications)
    {
        if (prefsAlive)
            ZephrinPrefs::callIfAlive ([show] (ZephrinPrefs& prefs) { prefs.settings.bLocalWantsNotifications = show; });

        return;
    }

    // Raised before the request is tried, and even when none can go out: while it is set,
    // ApplyUserInfo does not overwrite the stored wish with the server's value.
    if (prefsAlive)
        ZephrinPrefs::callIfAlive ([] (ZephrinPrefs& prefs) { prefs.settings.bAwaitingMessageFromServer = true; });

    juce::Logger::writeToLog ("Update Show Notifications to -> " + juce::String (show ? 1 : 0));

    const juce::ScopedLock sl (*this);

    if (zephWebVars.accessToken.isNotEmpty() && userInfoRequest.state == 0)
        QueueUserInfo (true, juce::String ("{\"notifications\": ") + (show ? "true" : "false") + "}");
}

// The id is taken by value, so it outlives the entry removed below even when the caller passes
// that entry's own id.
void ZephrinWeb::SetNotificationSeen (juce::String id)
{
    const juce::ScopedLock sl (*this);

    for (int i = 0; i < notifications.size(); ++i)
    {
        if (notifications.getReference (i).id != id)
            continue;

        if (notifications.getReference (i).bSeen)
            return;

        notifications.remove (i);
        // The server may still list this id as unread in its next reply; ApplyNotifications skips
        // settled ids, so it is not shown twice. This holds without a token too, though no read
        // mark is then sent.
        settledNotificationIds.addIfNotAlreadyThere (id);

        // Each seen id goes out in turn, so a second one does not overwrite the first.
        if (zephWebVars.accessToken.isNotEmpty())
        {
            pendingSeenIds.add (id);
            QueueNextSeenNotification();
        }

        return;
    }
}

// Unlike SetNotificationSeen, this tells the server nothing, removes every entry with the id, and
// settles the id even when the list does not hold it.
void ZephrinWeb::DropNotification (juce::String id)
{
    const juce::ScopedLock sl (*this);

    // Runs backwards because a removal shifts later entries down: removing index 2 moves entry 3
    // to 2, and that one has already been checked.
    for (int i = notifications.size(); --i >= 0;)
        if (notifications.getReference (i).id == id)
            notifications.remove (i);

    settledNotificationIds.addIfNotAlreadyThere (id);
}

void ZephrinWeb::QueueNextSeenNotification()
{
    const juce::ScopedLock sl (*this);

    // One id is under way at a time. With A being sent and B pending, this returns, and
    // Thread_Handle_Notifications calls it again once the record is back at state 0.
    if (seenNotificationRequest.state != 0 || pendingSeenIds.isEmpty() || zephWebVars.accessToken.isEmpty())
        return;

    const auto id = pendingSeenIds[0];
    pendingSeenIds.remove (0);
    seenNotificationRequest.errorText.clear();
    // The id becomes part of the path, so it is escaped: a space turns into %20.
    QueueRecord (seenNotificationRequest, "/api/notifications/" + juce::URL::addEscapeChars (id, false) + "/read",
                 true, {}, BearerHeaders(), rememberedParent.getComponent());
}

//==============================================================================
void ZephrinWeb::Thread_Handle_UserInfo()
{
    const juce::ScopedLock sl (*this);
    auto& record = userInfoRequest;

    if (record.state == 1)
    {
        juce::Logger::writeToLog ("Get User Info => " + record.url.toString (true));

        if (! OpenRecord (record))
        {
            juce::Logger::writeToLog ("Bad request for Get User Info -> Possibly bad access token or no internet");
            haltSession (juce::translate (STORE_NOT_REACHED));
            return;
        }
    }

    // No answer yet: the record keeps its state and a later call carries on from here.
    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    juce::Logger::writeToLog ("Get User info Status Code = " + juce::String (record.statusCode));
    juce::var reply;
    const auto readable = ReadJsonReply (record, reply);

    // Status 200 alone is not enough. ApplyUserInfo reads missing fields as empty text, so a reply
    // without a data object would blank the user's details.
    if (record.statusCode == 200 && readable && reply.getProperty ("data", {}).isObject())
    {
        record.parsedReply = reply;
        sessionProblem.clear();
        ApplyUserInfo (reply);
        passMessages.add (ZW_GOT_USER_INFO);
        ReleaseRecord (record);
        HandleNextAction();
        return;
    }

    // At 200 the fault lies in the body, so the text left by ReadJsonReply is kept; for other
    // codes the server's own message is used, if it sent one.
    if (record.statusCode == 200)
        record.errorText = "Error code: 200. " + (readable ? juce::String ("reply without data") : record.errorText);
    else
        record.errorText = "Error code: " + juce::String (record.statusCode) + ". "
                         + reply.getProperty ("message", {}).toString();

    juce::Logger::writeToLog ("Get User Info failed: " + record.errorText);

    if (record.statusCode == 401)
        OnBadAccessToken (record.askingComponent.getComponent());
    else
        haltSession (record.statusCode == 200 ? juce::translate (STORE_ACCOUNT_UNREADABLE)
                                              : juce::translate (STORE_DID_NOT_ANSWER).replace ("{status}", juce::String (record.statusCode)));

    // Released last, as the branches above still read the status and the asking component from the
    // record.
    ReleaseRecord (record);
}

// Call with the lock held, since GetSessionProblem reads the text under it. The text stays until a
// good user reply clears it.
void ZephrinWeb::haltSession (const juce::String& problem)
{
    // The rest of the session's requests wait, as without the user record they would be the
    // account's of nobody; the user hears why, and Refresh or the next start asks again.
    sessionProblem = problem;
    passMessages.add (ZW_USER_INFO_FAIL);
}

juce::String ZephrinWeb::GetSessionProblem()
{
    const juce::ScopedLock sl (*this);
    return sessionProblem;
}

void ZephrinWeb::ApplyUserInfo (const juce::var& reply)
{
    const auto data = reply.getProperty ("data", {});
    auto& u = userInfo;
    u.id = data.getProperty ("id", {}).toString();
    u.name = data.getProperty ("name", {}).toString();
    u.email = data.getProperty ("email", {}).toString();
    u.bOneClickPurchase = false;
    u.username = data.getProperty ("username", {}).toString();
    // A reply without this field counts as allowed. The value is set before the preferences are
    // compared, because UpdateShowNotifications reads it back through GetUserInfo.
    u.bAllowNotifications = data.hasProperty ("allow_notifications") ? (bool) data.getProperty ("allow_notifications", true)
                                                                      : true;

    const auto allow = u.bAllowNotifications;
    bool resend = false;
    bool localWants = true;

    if (ZephrinPrefs::refCount > 0)
        ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
        {
            auto& s = prefs.settings;
            localWants = s.bLocalWantsNotifications;

            // With no change pending the server's value wins. Otherwise the local wish is kept
            // until the server matches it: a wish of false with a reply of true leaves the flag
            // up, and a reply of false lowers it.
            if (! s.bAwaitingMessageFromServer)
                s.bLocalWantsNotifications = allow;
            else if (allow == localWants)
                s.bAwaitingMessageFromServer = false;
            else
                resend = true;
        });

    if (resend)
        UpdateShowNotifications (localWants);

    u.roles.clear();

    if (auto* roles = data.getProperty ("roles", {}).getArray())
        for (const auto& role : *roles)
            u.roles.add (role.toString());

    // Cleared before the check, so a reply without this array leaves no makers from an earlier
    // one.
    u.manufacturers.clear();

    if (auto* makers = data.getProperty ("manufacturers", {}).getArray())
        for (const auto& m : *makers)
            u.manufacturers.add ({ m.getProperty ("id", {}).toString(), m.getProperty ("name", {}).toString(),
                                   m.getProperty ("slug", {}).toString(), m.getProperty ("website", {}).toString() });

    u.bLoaded = true;
}

//==============================================================================
void ZephrinWeb::Thread_Handle_Notifications()
{
    const juce::ScopedLock sl (*this);

    {
        // Read marks come before the list, whose half of the method can return early. A failed
        // open here is only logged, and the list still gets its turn.
        auto& seen = seenNotificationRequest;

        if (seen.state == 0)
            QueueNextSeenNotification();

        if (seen.state == 1)
        {
            juce::Logger::writeToLog ("Seen Notification API => " + seen.url.toString (true));

            if (! OpenRecord (seen))
                juce::Logger::writeToLog ("Bad request for seenNotificationRequest Thread_Handle_Notifications -> "
                                          "Possibly bad access token or no internet");
        }

        // The body is not read; only the status matters. The next pending id waits for a later
        // call.
        if (seen.state == 2 && seen.inputStream != nullptr && seen.statusCode != 0)
        {
            juce::Logger::writeToLog ("RequestSeen Notification API Result Code = " + juce::String (seen.statusCode));

            if (seen.statusCode == 401)
                OnBadAccessToken (seen.askingComponent.getComponent());

            ReleaseRecord (seen);
        }
    }

    auto& record = notificationsRequest;

    if (record.state == 1)
    {
        juce::Logger::writeToLog ("Get Notifications API => " + record.url.toString (true));

        if (! OpenRecord (record))
        {
            juce::Logger::writeToLog ("Bad request for getNotificationsRequest Thread_Handle_Notifications -> "
                                      "Possibly bad access token or no internet");
            return;
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    juce::Logger::writeToLog ("Get Notifications API Result Code = " + juce::String (record.statusCode));

    if (record.statusCode == 200)
    {
        juce::var reply;

        // An unreadable reply leaves the present list as it was.
        if (ReadJsonReply (record, reply))
        {
            record.parsedReply = reply;
            ApplyNotifications (reply);
        }
        else
        {
            juce::Logger::writeToLog ("Get Notifications failed: " + record.errorText);
        }
    }
    else if (record.statusCode == 401)
    {
        OnBadAccessToken (record.askingComponent.getComponent());
    }

    ReleaseRecord (record);
}

void ZephrinWeb::ApplyNotifications (const juce::var& reply)
{
    if (! reply.hasProperty ("data"))
        return;

    // From here the reply replaces the whole list, so a data field that is not an array empties
    // it.
    notifications.clearQuick();

    if (auto* list = reply.getProperty ("data", {}).getArray())
    {
        for (const auto& item : *list)
        {
            if ((bool) item.getProperty ("has_read", false))
                continue;

            TNotification n;
            n.id = item.getProperty ("id", {}).toString();

            // Shown (its read mark may still be on its way) or dropped as unshowable: once is enough.
            if (settledNotificationIds.contains (n.id))
                continue;

            n.title = item.getProperty ("title", {}).toString();
            n.body = n.title;
            // A missing image_id becomes "0" and passes the check below, while an explicit null
            // becomes empty text and the entry is dropped.
            const auto image = item.getProperty ("image_id", 0);
            n.imageID = image.isVoid() ? juce::String() : image.toString();
            n.imageURL = item.getProperty ("image_url", {}).toString();
            // Only an absent link falls back to the web site; one that is present but empty stays
            // empty and fails the check below.
            n.link = item.hasProperty ("link") ? item.getProperty ("link", {}).toString() : GetWebSiteURL();
            n.manufacturerID = item.getProperty ("manufacturer_id", {}).toString();

            if (n.id.isNotEmpty() && n.imageID.isNotEmpty() && n.link.isNotEmpty())
                notifications.add (n);
        }
    }

    // Sent for any applied reply that leaves entries in the list, even when they are the same as
    // last time.
    if (! notifications.isEmpty())
        sendActionMessage (ZM_NOTIFICATION_RECEIVED);
}
