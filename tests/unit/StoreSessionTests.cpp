/*
 * Exercises the store client's session: checking a stored token, logging in with a password,
 * changing accounts, showing the log-in window and waking the worker thread. The client does its
 * requests on its own thread and reports through messages, so each test starts something, pumps
 * messages until the expected one arrives, and then compares the client's state with the requests
 * the local store recorded. Tests that run through a table rebuild the fixture or restart the
 * client for each case, since log-in state, messages and the login file would otherwise carry
 * over. Where nothing should happen, a fixed 300 ms of pumping gives an unwanted message or
 * request time to appear.
 */
#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "settings/ZephrinPrefs.h"
#include "store/LoginWindow.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/StoreStandIn.h"
#include "support/ZephrinWebTestAccess.h"

#include <sys/stat.h>

namespace
{
    // Leaves the password empty, as the client itself does once it holds a token.
    ZephrinWeb::TZephWebVars storedToken (const juce::String& user, const juce::String& token)
    {
        ZephrinWeb::TZephWebVars vars;
        vars.username = user;
        vars.accessToken = token;
        return vars;
    }

    // HTTP header names don't depend on case, so the comparison ignores it. A missing header gives
    // an empty string, which fails any comparison with an expected value.
    juce::String header (const juce::var& request, const juce::String& name)
    {
        if (auto* headers = request["headers"].getDynamicObject())
            for (auto& p : headers->getProperties())
                if (p.name.toString().equalsIgnoreCase (name))
                    return p.value.toString();

        return {};
    }


    // Searches the whole tree below root, because the frame need not be a direct child. Hidden
    // frames are not counted, so the result is the number of log-in windows the user would see.
    int countLoginFrames (juce::Component& root)
    {
        int count = 0;

        for (auto* child : root.getChildren())
        {
            if (auto* frame = dynamic_cast<SafeDialog*> (child))
                count += frame->isShown() && frame->getDialogId() == "login" ? 1 : 0;

            count += countLoginFrames (*child);
        }

        return count;
    }

    /** A component that stands for a plug-in window: the client asks for the log-in window over it. */
    struct Parent : public juce::Component
    {
        Parent() { setSize (800, 600); }
    };
}

/** The messages of the log-in and the token check; the session's later requests have their own. */
const juce::StringArray sessionMessages { "logging_in", "verifying_login", "logged_in", "login_failed", "no_internet",
                                          "refreshing_from_server" };

//==============================================================================
class StoreSession : public StoreStandInTest
{
protected:
    // Accepts more than the asked count, since a further request may arrive between two looks.
    bool requestsReach (const juce::String& path, int count = 1)
    {
        return waitFor ([&] { return store->requestsTo (path).size() >= count; });
    }
};

struct TokenCheckCase
{
    const char* name;
    int status;            // 0: the server cannot be reached
    bool loggedIn, verified;
    juce::StringArray expectedMessages;
    bool userInfoAsked;
};

TEST_F (StoreSession, StoredTokenCheckRepliesAsTable)
{
    // Only a 401 counts as a refusal of the token. A 404 is taken as a server without this check
    // and passes as verified; a 500 lets the session go on but leaves it unverified. Without a
    // connection the user is not logged in, yet the token is kept.
    const TokenCheckCase cases[] = {
        // The user-record request announces itself at once; the pass's own messages follow at its end.
        { "200", 200, true, true, { "refreshing_from_server", "verifying_login", "logged_in" }, true },
        { "401", 401, false, false, { "verifying_login", "login_failed" }, false },
        { "404 old server", 404, true, true, { "refreshing_from_server", "verifying_login" }, true },
        { "500 goes on unverified", 500, true, false, { "refreshing_from_server", "verifying_login" }, true },
        { "no connection", 0, false, false, { "no_internet" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new client is needed for each case, because the verified and logged-in flags of the
        // last one would hide a wrong result.
        ZephrinWeb::deleteInstance();
        messages.clear();
        ASSERT_TRUE (store->control (juce::JSON::parse (R"({"reset": true})")));
        StoreStandInTest::TearDown();
        StoreStandInTest::SetUp();

        // Port 1 on the local machine is expected to have no listener, so the connection is
        // refused at once and the test need not sit out a timeout.
        if (c.status == 0)
            pointClientAt ("http://127.0.0.1:1");
        else if (c.status != 200)
            store->control (StoreStandIn::fault ("/api/oauth/token/check", { { "status", c.status }, { "body", "{}" } }));

        // Created before Start, so that the line naming the remaining actions is captured.
        CapturingLogger log;
        web().SetZephWebVars (storedToken ("ana@example.com", "tok-ana-1"));
        web().Start (nullptr, true, true, true);

        ASSERT_TRUE (waitFor ([&] { return messages.size() >= c.expectedMessages.size(); }))
            << messages.joinIntoString (",");
        // got_user_info is sent when the user record has been read, so the state checks below must
        // wait for it. If no record should be asked for, the condition stays false and the call
        // just lets 300 ms pass.
        if (c.userInfoAsked)
            ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));
        else
            pumpMessagesUntil ([] { return false; }, 300);

        // Only the session's own messages: the catalog's requests and the notifications follow
        // the user record in the same pass.
        juce::StringArray seen;

        // Order and repeats survive the filter, so the joined comparison also fails if a message
        // comes twice or too early.
        for (const auto& m : messages)
            if (sessionMessages.contains (m))
                seen.add (m);

        EXPECT_EQ (seen.joinIntoString (","), c.expectedMessages.joinIntoString (","));
        EXPECT_EQ (web().IsLoggedIn(), c.loggedIn);
        EXPECT_EQ (web().IsTokenVerified(), c.verified);
        EXPECT_EQ (web().GetZephWebVars().accessToken.isNotEmpty(), c.status != 401);
        EXPECT_EQ (log.lines().joinIntoString ("\n").contains ("Actions remaining => getUserInfo,"), c.userInfoAsked);
        EXPECT_EQ (web().GetUserInfo().bLoaded, c.userInfoAsked);
    }
}

TEST_F (StoreSession, UserRecordRequestCarriesExactHeaders)
{
    web().SetZephWebVars (storedToken ("ana@example.com", "tok-ana-1"));
    web().Start (nullptr, true, true, true);
    // The user record is requested after the token check, so once it has arrived both requests are
    // on record.
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));

    const auto me = store->requestsTo ("/api/me");
    ASSERT_EQ (me.size(), 1);
    EXPECT_EQ (me[0]["method"].toString(), "GET");
    EXPECT_EQ (header (me[0], "Authorization"), "Bearer tok-ana-1");
    EXPECT_EQ (header (me[0], "Content-Type"), "application/json");
    EXPECT_EQ (header (me[0], "Accept"), "application/json");

    const auto check = store->requestsTo ("/api/oauth/token/check");
    ASSERT_EQ (check.size(), 1);
    EXPECT_EQ (check[0]["method"].toString(), "POST");
    // The token travels in the header, so the check posts nothing but an empty JSON object.
    EXPECT_EQ (check[0]["body"].toString(), "{}");

    const auto user = web().GetUserInfo();
    EXPECT_EQ (user.id, "17");
    EXPECT_EQ (user.name, "Ana Lind");
    EXPECT_EQ (user.roles, juce::StringArray ({ "customer", "maker" }));
    ASSERT_EQ (user.manufacturers.size(), 1);
    EXPECT_EQ (user.manufacturers[0].slug, "lind");
}

//==============================================================================
TEST_F (StoreSession, LogInSendsTheExactFormWithAClosedBoundary)
{
    web().LogIn (nullptr, "ana@example.com", "secret-one");
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); })) << messages.joinIntoString (",");

    const auto posts = store->requestsTo ("/oauth/token");
    ASSERT_EQ (posts.size(), 1);
    const auto contentType = header (posts[0], "Content-Type");
    ASSERT_TRUE (contentType.startsWith ("multipart/form-data; boundary=\"ZephrinFormBoundary"));
    // The boundary has a fixed beginning but its end differs, so it is read from the request and
    // used to build the expected body.
    const auto boundary = contentType.fromFirstOccurrenceOf ("boundary=\"", false, false).upToLastOccurrenceOf ("\"", false, false);

    // Each part ends with the delimiter that follows it, and the caller decides what that
    // delimiter means: a line break opens the next part, while "--" after the last one closes the
    // form.
    const auto part = [&] (const juce::String& name, const juce::String& value)
    {
        return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + boundary;
    };
    // The client's identification is taken from the default settings, so the test follows them if
    // they change.
    const PrefSettings defaults;
    const auto expected = "\r\n\r\n--" + boundary + "\r\n"
                        + part ("username", "ana@example.com") + "\r\n"
                        + part ("password", "secret-one") + "\r\n"
                        + part ("grant_type", "password") + "\r\n"
                        + part ("client_secret", defaults.StoreClientSecret) + "\r\n"
                        + part ("client_id", defaults.StoreClientID) + "\r\n"
                        + part ("scope", "*") + "--\r\n";
    // Compares the body byte by byte, including the empty lines before the first delimiter and the
    // closing "--" after the last; a check for single fields would miss a form left open.
    EXPECT_EQ (posts[0]["body"].toString(), expected);
    EXPECT_EQ (header (posts[0], "Authorization"), "Basic " + defaults.StoreBasicAuthCode);
    EXPECT_EQ (header (posts[0], "Accept"), "application/json");
    EXPECT_EQ (header (posts[0], "Cache-Control"), "no-cache");

    EXPECT_LT (messages.indexOf ("logging_in"), messages.indexOf ("logged_in"));
    EXPECT_TRUE (web().IsLoggedIn());
    EXPECT_EQ (web().GetZephWebVars().accessToken, "tok-ana-1");
    EXPECT_TRUE (web().GetZephWebVars().password.isEmpty()) << "the token stands for the password";
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }))
        << "the session goes on without a second check";
    // A token that has just been issued needs no check, so the session goes straight on to the
    // user record.
    EXPECT_TRUE (store->requestsTo ("/api/oauth/token/check").isEmpty());
}

TEST_F (StoreSession, AwkwardCredentialsTravelWhole)
{
    // A password holding CR LF and the fixed part of the boundary, an e-mail with "&#".
    const juce::String email = "a&#b@example.com", password = "x\r\n--ZephrinFormBoundary\r\ny";
    // In this raw string \r\n are JSON escapes that the parser decodes, while in the constants
    // above they are C++ escapes; both give the same password.
    store->control (juce::JSON::parse (R"({"user": "ana@example.com", "set": {"email": "a&#b@example.com", "password": "x\r\n--ZephrinFormBoundary\r\ny"}})"));

    web().LogIn (nullptr, email, password);
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in") || messages.contains ("login_failed"); }));
    EXPECT_TRUE (messages.contains ("logged_in")) << messages.joinIntoString (",");
}

struct LogInCase
{
    const char* name;
    juce::var fault;      // void: the stand-in answers as the store does
    const char* password;
    const char* message;
};

TEST_F (StoreSession, LogInOutcomesAsTable)
{
    // A status of 200 is not enough: the reply must be readable JSON with a token in it. The HTML
    // case contains the word access_token and the malformed one breaks off inside the token, so a
    // plain text search would accept them. The redirect leads to a closed port; following it would
    // end without a connection, and that has a different message.
    const LogInCase cases[] = {
        { "200 with token", {}, "secret-one", "logged_in" },
        { "401 wrong password", {}, "wrong-pass", "login_failed" },
        { "200 without token", StoreStandIn::fault ("/oauth/token", { { "status", 200 }, { "body", "{\"token_type\":\"Bearer\"}" } }), "secret-one", "login_failed" },
        { "HTML with 200", StoreStandIn::fault ("/oauth/token", { { "status", 200 }, { "type", "text/html" }, { "body", "<html>access_token</html>" } }), "secret-one", "login_failed" },
        { "malformed JSON", StoreStandIn::fault ("/oauth/token", { { "status", 200 }, { "body", "{\"access_token\": \"tok" } }), "secret-one", "login_failed" },
        { "redirect", StoreStandIn::fault ("/oauth/token", { { "status", 302 }, { "redirect", "http://127.0.0.1:1/oauth/token" } }), "secret-one", "login_failed" },
        { "5xx", StoreStandIn::fault ("/oauth/token", { { "status", 503 }, { "body", "{}" } }), "secret-one", "login_failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A full rebuild also takes away the login file and the fault of the case before.
        StoreStandInTest::TearDown();
        StoreStandInTest::SetUp();

        if (! c.fault.isVoid())
            ASSERT_TRUE (store->control (c.fault));

        web().LogIn (nullptr, "ana@example.com", c.password);
        ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in") || messages.contains ("login_failed"); }));

        // Runs backwards because remove() moves the later entries down. refreshing_from_server is
        // dropped too, since it belongs to the user record's request after a good log-in; what
        // remains is the start and the outcome.
        for (int i = messages.size(); --i >= 0;)
            if (! sessionMessages.contains (messages[i]) || messages[i] == "refreshing_from_server")
                messages.remove (i);

        EXPECT_EQ (messages[0], "logging_in");
        EXPECT_EQ (messages[1], juce::String (c.message));
        EXPECT_EQ (web().IsLoggedIn(), juce::String (c.message) == "logged_in");
        EXPECT_FALSE (web().IsLoggingIn());
        // The login file is written on success only, so a failed attempt leaves no account behind
        // for the next start.
        EXPECT_EQ (ZephrinWeb::GetUserLoginFile().existsAsFile(), juce::String (c.message) == "logged_in");
    }
}

TEST_F (StoreSession, LogInWithoutConnectionSaysNoInternet)
{
    pointClientAt ("http://127.0.0.1:1");
    web().LogIn (nullptr, "ana@example.com", "secret-one");
    ASSERT_TRUE (waitFor ([&] { return ! messages.isEmpty(); }));
    // The whole list is compared, so neither logging_in nor login_failed may appear: no connection
    // is not reported as a refusal.
    EXPECT_EQ (messages, juce::StringArray ("no_internet"));
    EXPECT_FALSE (web().IsLoggingIn());

    // The record is idle again: a second attempt goes out.
    pointClientAt (store->baseURL());
    web().LogIn (nullptr, "ana@example.com", "secret-one");
    EXPECT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));
}

TEST_F (StoreSession, AnotherAccountClearsModulesAndTheSameKeepsThem)
{
    // The catalog below is marked as Ana's, so her log-in counts as the same account and Ben's as
    // a change.
    for (const auto& [account, password, keeps] : { std::tuple { "ana@example.com", "secret-one", true },
                                                     std::tuple { "ben@example.com", "secret-two", false } })
    {
        SCOPED_TRACE (account);
        StoreStandInTest::TearDown();
        StoreStandInTest::SetUp();

        {
            const juce::ScopedLock sl (web().catalog->lock);
            // This address is what the log-in compares with. The module and the preset differ in
            // product type, because a change of account must remove the first and keep the second.
            web().catalog->catalogEmail = "ana@example.com";
            TCatItem module, preset;
            module.productID = "7";
            module.productType = "modules";
            preset.productID = "8";
            preset.productType = "presets";
            web().catalog->InsertItem (module);
            web().catalog->InsertItem (preset);
        }
        {
            // A slot busy with the module, without a stream, which the client's thread leaves alone.
            const juce::ScopedLock sl (web());
            auto* slot = web().downloadPool.slots[0];
            slot->state = 2;
            slot->download.id = "7";
        }

        // The catalog's requests after the log-in fail, so the sync changes nothing here.
        for (const auto path : { "/api/products", "/api/library" })
            ASSERT_TRUE (store->control (StoreStandIn::fault (path, { { "status", 500 }, { "body", "{}" } })));

        auto vars = web().GetZephWebVars();
        // Any real date will do here; it makes the return to an empty time visible.
        vars.lastCatalogCheck = juce::Time (2026, 1, 1, 0, 0);
        web().SetZephWebVars (vars);

        web().LogIn (nullptr, account, password);
        ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));

        TCatItem item;
        // For Ben, module 7 leaves the catalog, its download is dropped and the time of the last
        // catalog check is emptied. For Ana all three stay as they were. In both cases preset 8
        // remains and the catalog takes over the account just used.
        EXPECT_EQ (web().catalog->GetItemByID ("7", item) >= 0, keeps);
        EXPECT_GE (web().catalog->GetItemByID ("8", item), 0) << "other products stay";
        EXPECT_EQ (web().catalog->catalogEmail, juce::String (account));
        EXPECT_EQ (web().IsCurrentlyDownloading ("7"), keeps);
        EXPECT_EQ (web().GetZephWebVars().lastCatalogCheck == juce::Time(), ! keeps);
    }
}

TEST_F (StoreSession, TwoRejectionsInOnePassAskForOneWindow)
{
    Parent parent;
    // The token check itself still succeeds, so the session gets far enough to send both requests
    // that are refused here.
    store->control (StoreStandIn::fault ("/api/me", { { "status", 401 }, { "body", "{}" } }));
    store->control (StoreStandIn::fault ("/api/notifications", { { "status", 401 }, { "body", "{}" } }));

    web().SetZephWebVars (storedToken ("ana@example.com", "tok-ana-1"));
    web().Start (&parent, true, true, false);
    // Queue the notifications request beside the user record, so both may be refused in one pass.
    for (int i = 0; i < 5; ++i)
        web().HandleNextAction();

    ASSERT_TRUE (waitFor ([&] { return web().GetLoginWindow() != nullptr && web().GetLoginWindow()->IsShown(); }));
    // The wait above ends at the first window; this pause gives a second refusal time to open
    // another before they are counted.
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_TRUE (web().GetZephWebVars().accessToken.isEmpty());
    EXPECT_FALSE (web().IsLoggedIn());

    EXPECT_EQ (countLoginFrames (parent), 1);
}

TEST_F (StoreSession, FirstInterfaceWithoutALoginShowsTheWindow)
{
    Parent parent;
    // Stands for one open interface. The count is static and outlives the test, so it is set back
    // to 0 at the end.
    ZephrinWeb::refCount = 1;
    web().JoinSession (&parent);
    EXPECT_TRUE (waitFor ([&] { return web().GetLoginWindow() != nullptr && web().GetLoginWindow()->IsShown(); }));
    EXPECT_EQ (countLoginFrames (parent), 1);
    EXPECT_TRUE (store->requests().isEmpty()) << "nothing to check, nobody to log in";
    ZephrinWeb::refCount = 0;
}

TEST_F (StoreSession, CommandLineCredentialsLogInOverAStoredToken)
{
    // The login file names another account; the command line's wins and its password is not kept.
    web().LogIn (nullptr, "ana@example.com", "secret-one");
    // Waiting for the user record lets the first session settle and its login file be written
    // before the client is replaced.
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));
    restartClient();

    web().SetCommandLineLogin ("  Ben@Example.com ", "secret-two");
    web().Start (nullptr, true, true, true);
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));
    EXPECT_EQ (web().GetZephWebVars().username, "ben@example.com");
    EXPECT_EQ (web().GetZephWebVars().accessToken, "tok-ben-2");
    EXPECT_TRUE (web().GetZephWebVars().password.isEmpty());
    // One log-in request from each client: Ana's at the start and Ben's after the restart.
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 2);
}

TEST_F (StoreSession, TheFirstInterfaceChecksTheStoredLogInUnlessTheRunIsKeptOffTheStore)
{
    // The test folders keep every other test off the store with the same variable.
    struct Case { const char* name; const char* noStoreSession; bool joins; };
    // The value counts, not just the presence of the variable: "0" lets the session start just as
    // an unset variable does.
    const Case cases[] { { "kept off", "1", false }, { "variable 0", "0", true }, { "variable unset", nullptr, true } };
    const juce::String check ("/api/oauth/token/check");

    for (const auto& c : cases)
    {
        restartClient();
        // The store keeps its record across the rounds, so each round looks at the growth since
        // these counts and not at totals.
        const auto requestsBefore = store->requests().size();
        const auto checksBefore = store->requestsTo (check).size();
        web().SetZephWebVars (storedToken ("ana@example.com", "tok-ana-1"));

        // Must be settled before the interface is built, because its construction is what starts
        // the session. The last argument of setenv replaces an existing value.
        if (c.noStoreSession != nullptr)
            ::setenv ("ZEPHRIN_NO_STORE_SESSION", c.noStoreSession, 1);
        else
            ::unsetenv ("ZEPHRIN_NO_STORE_SESSION");

        {
            // The inner block ends the interface before the messages are cleared and the next
            // round restarts the client.
            ZephrinInterface iface (nullptr, "2.7.0", nullptr, {});

            if (c.joins)
            {
                EXPECT_TRUE (waitFor ([&] { return store->requestsTo (check).size() > checksBefore; })) << c.name;
                EXPECT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); })) << c.name;
            }
            else
            {
                pumpMessagesUntil ([] { return false; }, 300);
                EXPECT_EQ (store->requests().size(), requestsBefore) << c.name << ": no store traffic";
                EXPECT_EQ (web().GetLoginWindow(), nullptr) << c.name << ": no log-in window";
            }
        }

        // A got_user_info left over from this round would end the next round's wait too early.
        messages.clear();
    }

    ::setenv ("ZEPHRIN_NO_STORE_SESSION", "1", 1);
}

TEST_F (StoreSession, TheIdleWorkerWakesForEachNextRequestAndForTheStop)
{
    web().SetZephWebVars (storedToken ("ana@example.com", "tok-ana-1"));

    // Each request is queued while the worker sleeps with nothing in hand: only its wake-up
    // gets it answered.
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE (round);
        // If the worker were still busy, it could find the new request on its current pass, and a
        // missing wake-up would go unnoticed.
        ASSERT_TRUE (waitFor ([&] { return ZephrinWebTestAccess::workerIdle (web()); }));
        // Asks for the opposite of the current setting, so each round requests a real change.
        web().UpdateShowNotifications (! web().GetUserInfo().bAllowNotifications);
        // The store's record is not cleared between rounds, so the count to reach equals the round
        // number.
        ASSERT_TRUE (requestsReach ("/api/me/settings", round));
        // Waits for the round's last message before clearing, or it could arrive late and be
        // counted for the next round.
        ASSERT_TRUE (waitFor ([&] { return messages.contains ("got_user_info"); }));
        messages.clear();
    }

    // The stop is tried on a sleeping worker because one that is awake could notice the request to
    // end without being woken.
    ASSERT_TRUE (waitFor ([&] { return ZephrinWebTestAccess::workerIdle (web()); }));
    EXPECT_TRUE (ZephrinWebTestAccess::stopWorker (web())) << "the sleeping worker ends when told, without being killed";
    EXPECT_FALSE (web().isThreadRunning());
}
