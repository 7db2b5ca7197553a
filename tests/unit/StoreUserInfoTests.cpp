/*
 * Feeds the store client prepared user and notification replies, then checks what it keeps,
 * whether it goes on to the next queued action and what it sends back. A test sets a reply for one
 * path, fills actionQueue and calls HandleNextAction; the reply arrives while messages are pumped.
 * Getters are therefore read only after a broadcast, a recorded request or a fixed wait. A session
 * is set before the first action, and again after each restart of the client.
 */
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

namespace
{
    juce::var faultReply (const juce::String& path, int status, const juce::String& body)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("path", path);
        object->setProperty ("status", status);
        object->setProperty ("body", body);
        object->setProperty ("count", 1);
        return juce::var (object);
    }
}

class StoreUserInfo : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        web().SetZephWebVars (anaSession());
    }

};

struct UserReplyCase
{
    const char* name;
    const char* reply;        // the "data" object, or a whole body with status
    int status;
    bool loaded;
    bool allowNotifications;
    int roles, manufacturers;
};

TEST_F (StoreUserInfo, RepliesAsTable)
{
    // Missing or mistyped optional fields do not reject the record: "roles": "admin" counts as
    // zero roles, and an absent allow_notifications counts as true. Only a failed status or a body
    // that is not valid JSON does.
    const UserReplyCase cases[] = {
        { "full record", nullptr, 200, true, true, 2, 1 },
        { "no allow_notifications: true", R"({"data": {"id": 3, "name": "N"}})", 200, true, true, 0, 0 },
        { "allow_notifications false", R"({"data": {"id": 3, "allow_notifications": false, "roles": ["a"]}})", 200, true, false, 1, 0 },
        { "roles not an array", R"({"data": {"id": 3, "roles": "admin", "manufacturers": 5}})", 200, true, true, 0, 0 },
        { "500 keeps the record", R"({"message": "down"})", 500, false, true, 0, 0 },
        { "HTML with 200", "<html><body>hello</body></html>", 200, false, true, 0, 0 },
        { "malformed JSON", R"({"data": {"id": )", 200, false, true, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new client per row keeps a record loaded by an earlier row from passing for this
        // one's.
        restartClient();
        web().SetZephWebVars (anaSession());

        if (c.reply != nullptr)
            ASSERT_TRUE (store->control (faultReply ("/api/me", c.status, c.reply)));

        // The second action is the probe: it is requested after a good reply and stays queued
        // after a bad one.
        web().actionQueue = { "getUserInfo", "getNotifications" };
        web().HandleNextAction();

        if (c.loaded)
        {
            ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));
            EXPECT_TRUE (waitFor ([&] { return ! store->requestsTo ("/api/notifications").isEmpty(); }))
                << "a good reply runs the next action";
        }
        else
        {
            ASSERT_TRUE (waitFor ([&] { return ! store->requestsTo ("/api/me").isEmpty(); }));
            // A failed reply sends no broadcast to wait for, so the test pumps a full 500 ms after
            // the request to let the reply be handled.
            pumpMessagesUntil ([] { return false; }, 500);
            EXPECT_FALSE (messages.contains ("got_user_info"));
            // getUserInfo has already left the queue, so a failed action is not put back.
            EXPECT_EQ (web().actionQueue, juce::StringArray ("getNotifications")) << "the queue waits";
        }

        const auto user = web().GetUserInfo();
        EXPECT_EQ (user.bLoaded, c.loaded);
        EXPECT_FALSE (user.bOneClickPurchase);
        EXPECT_EQ (user.bAllowNotifications, c.allowNotifications);
        EXPECT_EQ (user.roles.size(), c.roles);
        EXPECT_EQ (user.manufacturers.size(), c.manufacturers);
    }
}

// The item is placed inside the "data" array. The link is the one expected after any default is
// applied, and is not checked for rows that are not listed.
struct NotificationCase
{
    const char* name;
    const char* item;
    bool listed;
    const char* link;
};

TEST_F (StoreUserInfo, NotificationFilterAsTable)
{
    // Absent and null are different cases. Without a link the item is listed with the home page,
    // while a null or empty link drops it; a missing image_id is accepted, but a null one drops
    // the item.
    const NotificationCase cases[] = {
        { "complete", R"({"id": 1, "title": "T", "image_id": 9, "link": "https://x.example/a"})", true, "https://x.example/a" },
        { "read", R"({"id": 1, "title": "T", "image_id": 9, "link": "https://x.example/a", "has_read": true})", false, "" },
        { "empty id", R"({"id": "", "title": "T", "image_id": 9, "link": "https://x.example/a"})", false, "" },
        { "null image", R"({"id": 1, "title": "T", "image_id": null, "link": "https://x.example/a"})", false, "" },
        { "empty link", R"({"id": 1, "title": "T", "image_id": 9, "link": ""})", false, "" },
        { "null link", R"({"id": 1, "title": "T", "image_id": 9, "link": null})", false, "" },
        { "no link: the home page", R"({"id": 1, "title": "T", "image_id": 9})", true, "https://www.example.com" },
        { "no image id: 0", R"({"id": 1, "title": "T"})", true, "https://www.example.com" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartClient();
        web().SetZephWebVars (anaSession());
        ASSERT_TRUE (store->control (faultReply ("/api/notifications", 200, juce::String ("{\"data\": [") + c.item + "]}")));
        // Requests from earlier rows may still be recorded, so the wait below looks for growth:
        // with 2 already there, it ends at 3.
        const auto before = store->requestsTo ("/api/notifications").size();

        web().actionQueue = { "getNotifications" };
        web().HandleNextAction();
        ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/notifications").size() > before; }));

        if (c.listed)
        {
            ASSERT_TRUE (waitFor ([&] { return messages.contains ("notifications_received"); }));
            const auto list = web().GetNotifications();
            ASSERT_EQ (list.size(), 1);
            EXPECT_EQ (list[0].link, juce::String (c.link));
            // None of the items has a body, so the title stands in for it.
            EXPECT_EQ (list[0].body, list[0].title);
            EXPECT_FALSE (list[0].bSeen);
        }
        else
        {
            pumpMessagesUntil ([] { return false; }, 500);
            EXPECT_FALSE (messages.contains ("notifications_received"));
            EXPECT_TRUE (web().GetNotifications().isEmpty());
        }
    }
}

TEST_F (StoreUserInfo, TwoSeenNotificationsBothReachTheServer)
{
    web().actionQueue = { "getNotifications" };
    web().HandleNextAction();
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("notifications_received"); }));
    ASSERT_EQ (web().GetNotifications().size(), 2);

    // The calls follow each other without pumping, so the second must not be lost while the first
    // is still being sent. The id 999 is not in the list and must cause no request.
    web().SetNotificationSeen ("101");
    web().SetNotificationSeen ("102");
    web().SetNotificationSeen ("999");
    // Checked before any pumping: seen items leave the local list at once, without waiting for the
    // server.
    EXPECT_TRUE (web().GetNotifications().isEmpty());

    // Three requests are the fetch and two posts. The extra 300 ms would let an unwanted post for
    // 999 arrive and spoil the comparison below.
    ASSERT_TRUE (waitFor ([&] { return store->requests().size() >= 3; }));
    pumpMessagesUntil ([] { return false; }, 300);
    juce::StringArray paths;
    for (auto& r : store->requests())
        if (r["path"].toString().endsWith ("/read"))
            paths.add (r["method"].toString() + " " + r["path"].toString());

    EXPECT_EQ (paths, juce::StringArray ({ "POST /api/notifications/101/read", "POST /api/notifications/102/read" }));
}

TEST_F (StoreUserInfo, NotificationIdIsEscapedInThePath)
{
    ASSERT_TRUE (store->control (faultReply ("/api/notifications", 200,
                                             R"({"data": [{"id": "../x", "title": "T", "image_id": 1, "link": "https://x.example"}]})")));
    web().actionQueue = { "getNotifications" };
    web().HandleNextAction();
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("notifications_received"); }));

    web().SetNotificationSeen ("../x");
    ASSERT_TRUE (waitFor ([&] { return store->requests().size() >= 2; }));
    // The slash in the id becomes %2F, so the id stays one path segment. Unescaped, "../x" would
    // climb a level and could resolve to /api/x/read.
    EXPECT_EQ (store->requests().getLast()["path"].toString(), "/api/notifications/..%2Fx/read");
}

TEST_F (StoreUserInfo, NotificationChoiceIsSentOnlyWhenItDiffers)
{
    auto& settings = ZephrinPrefs::get()->settings;
    web().actionQueue = { "getUserInfo" };
    web().HandleNextAction();
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));
    // The steps below depend on the server's value being true: sending true is then no change, and
    // sending false is one.
    ASSERT_TRUE (web().GetUserInfo().bAllowNotifications);

    // The server's value already: only the local choice changes.
    settings.bLocalWantsNotifications = false;
    web().UpdateShowNotifications (true);
    EXPECT_TRUE (settings.bLocalWantsNotifications.load());
    EXPECT_FALSE (settings.bAwaitingMessageFromServer.load());

    // The first got_user_info would otherwise end the next wait before the new reply arrives.
    messages.clear();
    // The local choice already equals the value passed next, yet a request is expected, so the
    // comparison is with the server's record and not with this setting.
    settings.bLocalWantsNotifications = false;
    web().UpdateShowNotifications (false);
    EXPECT_TRUE (settings.bAwaitingMessageFromServer.load());
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));

    const auto posts = store->requestsTo ("/api/me/settings");
    // Exactly one post also confirms that the earlier call with true sent nothing.
    ASSERT_EQ (posts.size(), 1);
    EXPECT_EQ (posts[0]["method"].toString(), "POST");
    EXPECT_EQ (posts[0]["body"].toString(), "{\"notifications\": false}");
    EXPECT_TRUE (waitFor ([&] { return ! settings.bAwaitingMessageFromServer.load(); }))
        << "the server's echo of the same value ends the wait";
    EXPECT_FALSE (web().GetUserInfo().bAllowNotifications);
}
