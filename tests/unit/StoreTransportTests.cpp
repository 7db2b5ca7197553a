#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"

namespace
{
    juce::var command (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }
}

class StoreTransport : public StoreStandInTest
{
protected:
    /** Asks for the user record and waits until the request has reached the stand-in. */
    void askForUserRecord()
    {
        // Assigning the queue replaces it, so getUserInfo is the only action and no later request
        // can blur the result.
        web().SetZephWebVars (anaSession());
        web().actionQueue = { "getUserInfo" };
        web().HandleNextAction();
        // A failed ASSERT here leaves only this helper; the calling test still runs on.
        ASSERT_TRUE (waitFor ([&] { return ! store->requestsTo ("/api/me").isEmpty(); }));
    }

    /** Generous: an endless body fails only at the reply cap, 16 MiB read, which a sanitized build
        on a loaded machine took more than 30 s to reach. */
    bool userRecordFailed (CapturingLogger& log)
    {
        // Either wording counts as failure. The two-minute limit costs time only when neither
        // appears, as the wait ends on the first match.
        return waitFor ([&] { return log.lines().joinIntoString ("\n").contains ("Get User Info failed")
                                  || log.lines().joinIntoString ("\n").contains ("Bad request for Get User Info"); },
                        120000);
    }
};

TEST_F (StoreTransport, AddressRulesAsTable)
{
    // Plain http passes only for the loopback hosts, whatever the port. The name
    // 127.0.0.2.example.com starts like a loopback address but is a remote host, so a check on the
    // leading digits alone would wrongly accept it. The last row shows that https does not excuse
    // a space in the address.
    const std::pair<const char*, bool> cases[] = {
        { "https://api.example.com", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:1", true },
        { "http://api.example.com", false },
        { "http://127.0.0.2.example.com", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
        { "", false },
        { "https://api.example.com/a b", false },
    };

    for (const auto& [url, allowed] : cases)
        EXPECT_EQ (ZephrinWeb::IsAllowedServiceURL (url), allowed) << url;

    // A refused address is never contacted: the log-in reports no connection.
    pointClientAt ("http://api.example.com");
    web().LogIn (nullptr, "ana@example.com", "secret-one");
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("no_internet"); }));
}

struct StallCase
{
    const char* name;
    const char* fault;
};

TEST_F (StoreTransport, StalledRepliesFailWithinTheTimeOut)
{
    // Each row stops the reply at a different stage. In the short body, 12 characters are sent
    // against a length of 500, so the client waits for 488 that never come.
    const StallCase cases[] = {
        { "before headers", R"({"path": "/api/me", "stall": "headers"})" },
        { "mid-body", R"({"path": "/api/me", "stall": "body", "status": 200, "body": "{\"data\": {\"id\": 1}}", "after": 5})" },
        { "short body", R"({"path": "/api/me", "status": 200, "body": "{\"data\": {}}", "length": 500})" },
        { "endless body", R"({"path": "/api/me", "status": 200, "endless": true})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartClient();
        store->control (command (R"({"reset": true})"));
        ASSERT_TRUE (store->control (command (c.fault)));

        // Created anew for each case, so a failure line from the previous one cannot satisfy the
        // wait.
        CapturingLogger log;
        askForUserRecord();
        EXPECT_TRUE (userRecordFailed (log)) << log.lines().joinIntoString ("\n");
        // The mid-body case carries the start of a usable record, so this also shows that a
        // partial reply is not kept.
        EXPECT_FALSE (web().GetUserInfo().bLoaded);
        EXPECT_FALSE (messages.contains ("got_user_info"));
    }
}

TEST_F (StoreTransport, DeletingTheClientEndsAStalledTransferAtOnce)
{
    for (const auto* fault : { R"({"path": "/api/me", "stall": "headers"})",
                               R"({"path": "/api/me", "stall": "body", "status": 200, "body": "{\"data\": {}}", "after": 3})" })
    {
        SCOPED_TRACE (fault);
        restartClient();
        ASSERT_TRUE (store->control (command (fault)));

        // A long time-out, so only the cancel can end the transfer quickly.
        auto& settings = ZephrinPrefs::get()->settings;
        settings.StoreTimeoutMs = 60000;
        web().ApplySettings (settings);
        askForUserRecord();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        ZephrinWeb::deleteInstance();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
        settings.StoreTimeoutMs = 2000;
    }
}

TEST_F (StoreTransport, RedirectIsAFailureAndTheOtherHostHearsNothing)
{
    StoreStandIn other (home().getChildFile ("other"), StoreStandIn::defaultData());
    ASSERT_TRUE (other.isRunning());
    // The target is the same path on a running server, so a client that followed the redirect
    // would get a good record and leave a trace there.
    ASSERT_TRUE (store->control (command (R"({"path": "/api/me", "status": 302, "redirect": ")" + other.baseURL() + R"(/api/me"})")));

    CapturingLogger log;
    askForUserRecord();
    EXPECT_TRUE (userRecordFailed (log));
    // The condition is never true, so this pumps for the full 300 ms and gives a late second
    // request time to show up.
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_TRUE (other.requests().isEmpty());
    EXPECT_FALSE (web().GetUserInfo().bLoaded);
}

TEST_F (StoreTransport, SelfSignedCertificateIsRefused)
{
    StoreStandIn secure (home().getChildFile ("tls"), StoreStandIn::defaultData(), true);
    ASSERT_TRUE (secure.isRunning());
    EXPECT_TRUE (secure.baseURL().startsWith ("https://"));
    pointClientAt (secure.baseURL());

    web().LogIn (nullptr, "ana@example.com", "secret-one");
    // Waiting for either outcome lets an accepted certificate fail at the next check instead of
    // running into the time limit.
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("no_internet") || messages.contains ("logged_in"); }));
    EXPECT_EQ (messages, juce::StringArray ("no_internet"));
    EXPECT_FALSE (web().IsLoggedIn());
}

TEST_F (StoreTransport, SessionLogHoldsNoSecret)
{
    CapturingLogger log;
    // With a count of 1 only the first token request is refused; the second log-in below gets the
    // normal reply. Both paths thus end up in the same log.
    store->control (command (R"({"path": "/oauth/token", "count": 1, "status": 401, "body": "{}"})"));
    web().LogIn (nullptr, "ana@example.com", "secret-one");
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("login_failed"); }));

    web().LogIn (nullptr, "ana@example.com", "secret-one");
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));
    web().UpdateShowNotifications (false);
    restartClient();
    // No password is given after the restart, so the log also covers a start that does not go
    // through LogIn.
    web().Start (nullptr, true, true, true);
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));

    const PrefSettings defaults;
    const auto all = log.lines().joinIntoString ("\n");
    // Proves that the capture works: an empty log would pass all the absence checks below.
    EXPECT_TRUE (all.contains ("Log In : ana@example.com"));
    for (const auto& secret : { juce::String ("secret-one"), juce::String ("tok-ana-1"),
                                defaults.StoreBasicAuthCode, defaults.StoreClientSecret })
        EXPECT_FALSE (all.contains (secret)) << "the log shows " << secret;
}

TEST (StoreComputerName, BracketedCopyNumberIsDroppedAsTable)
{
    // A name of five or more characters loses its last three when they are a bracketed single
    // character, then is trimmed: "Studio Mac (2)" becomes "Studio Mac " and then "Studio Mac". In
    // "Studio (12)" the last three are "12)", which has no opening bracket.
    const std::pair<const char*, const char*> cases[] = {
        { "Studio Mac (2)", "Studio Mac" },
        { "ab(1)", "ab" },
        { "a(1)", "a(1)" },              // four characters: only trimmed
        { "Studio (12)", "Studio (12)" },  // two characters between the brackets stay
        { "  desk  ", "desk" },
        { "Desk (x)", "Desk" },
    };

    for (const auto& [name, clean] : cases)
        EXPECT_EQ (ZephrinWeb::CleanComputerName (name), juce::String (clean)) << name;
}

TEST_F (StoreTransport, StagingSwitchPicksTheStagingAddress)
{
    auto& settings = ZephrinPrefs::get()->settings;
    settings.StoreServiceURL = "http://127.0.0.1:1";
    settings.StoreStagingServiceURL = store->baseURL();
    settings.UseTestServer = true;
    web().ApplySettings (settings);
    EXPECT_EQ (web().GetBaseURL(), store->baseURL());
    EXPECT_EQ (web().GetWebSiteURL(), "https://staging.example.com");

    web().LogIn (nullptr, "ana@example.com", "secret-one");
    EXPECT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); })) << messages.joinIntoString (",");
    settings.UseTestServer = false;
}
