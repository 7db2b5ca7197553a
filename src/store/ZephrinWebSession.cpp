/*
 * Signs the user in and keeps the session's token valid. Start lists the follow-up actions, then
 * either checks a token it has, logs in with a stored name and password, or asks for the login
 * window. The worker's handlers process the replies: a login stores its token and calls Start
 * again, while an accepted check goes on to the queued actions. A refused token is cleared and the
 * window is requested, with triggerAsyncUpdate carrying that request to the message thread.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "store/LoginWindow.h"

void ZephrinWeb::JoinSession (juce::Component* interfaceComponent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs) { ApplySettings (prefs.settings); });

    // Settings are applied on every join, but a session is started only while the count is 1, so a
    // later interface does not rebuild the queue or log in again.
    if (refCount == 1)
        Start (interfaceComponent, true, true, true);
}

void ZephrinWeb::Start (juce::Component* component, bool wantProducts, bool wantCatalog, bool verifyToken)
{
    juce::Logger::writeToLog ("ZephrinWeb::Start - enter");

    const juce::ScopedLock sl (*this);
    auto* parent = Reconcile (component);
    const auto sharedInstall = IsSharedInstallMode();

    bool machineLevel = false;
    ZephrinPrefs::callIfAlive ([&machineLevel] (ZephrinPrefs& prefs) { machineLevel = prefs.ShouldUseCommonMachineLevelArea(); });

    // Skipped for a command-line login, so that the login file cannot take its place.
    if (machineLevel && ! bCommandLineLogin)
        ReadSharedLoginInfo();

    // Rebuilt from scratch, so calling Start twice does not queue actions twice. In shared install
    // mode getUserInfo stays the only entry.
    actionQueue.clearQuick();
    actionQueue.add ("getUserInfo");

    if (! sharedInstall)
    {
        // A missing or empty catalog forces the combined fetch whatever the flags say. With a
        // filled catalog and only wantProducts set, the queue becomes getUserInfo,
        // getUserProducts, getCart, getNotifications.
        if ((wantProducts && wantCatalog) || catalog == nullptr || catalog->items.isEmpty())
            actionQueue.addArray ({ "getCatalogAndUserProductAtSameTime", "getUserStoreView", "getReviews" });
        else
        {
            if (wantProducts)
                actionQueue.add ("getUserProducts");

            if (wantCatalog)
                actionQueue.addArray ({ "getCatalog", "getUserStoreView", "getReviews" });
        }

        actionQueue.addArray ({ "getCart", "getNotifications" });
    }

    // The token lives in the login file: a session that has none yet looks there first.
    if (zephWebVars.accessToken.isEmpty() && ! bCommandLineLogin)
        ReadSharedLoginInfo();

    if (zephWebVars.accessToken.isNotEmpty())
    {
        juce::Logger::writeToLog ("Logged in as " + zephWebVars.username);

        // The queue starts on both paths: directly here, or from Thread_Handle_TokenCheck once the
        // check has been answered.
        if (verifyToken && ! bTokenVerified)
            QueueTokenCheck();
        else
            HandleNextAction();
    }
    else
    {
        zephWebVars.legacyLogin = false;
        zephWebVars.legacyLoginV2 = false;

        if (zephWebVars.username.isNotEmpty() && zephWebVars.password.isNotEmpty())
        {
            // Both values are non-empty here, so LogIn cannot reach its window branch, which gives
            // up the lock.
            LogIn (parent, zephWebVars.username, zephWebVars.password);
        }
        else if (parent != nullptr && ! bLoginWindowRequested)
        {
            // Keeps one window request pending however many callers ask; a successful login lowers
            // it.
            bLoginWindowRequested = true;
            loginRequest.askingComponent = parent;
            triggerAsyncUpdate();
        }
    }

    juce::Logger::writeToLog ("ZephrinWeb::Start - exit");
}

void ZephrinWeb::QueueTokenCheck()
{
    juce::Logger::writeToLog ("ZephrinWeb::VerifyAccessToken");
    const juce::ScopedLock sl (*this);
    QueueRecord (tokenCheckRequest, "/api/oauth/token/check", true, "{}", BearerHeaders(), rememberedParent.getComponent());
}

// Draws random boundaries until one occurs in none of the values, since a value containing it
// would end its form part early. Joining with a newline, which the boundary never contains, rules
// out a false match across two neighbouring values.
juce::String ZephrinWeb::MakeBoundaryFor (const juce::StringArray& values) const
{
    juce::Random random;

    for (;;)
    {
        auto boundary = "ZephrinFormBoundary" + juce::String::toHexString (random.nextInt64());

        if (! values.joinIntoString ("\n").contains (boundary))
            return boundary;
    }
}

// Each part ends with the delimiter that opens the next one, so the caller writes only the first
// delimiter itself. formBoundary must be set before the call.
juce::String ZephrinWeb::getFormStr (const juce::String& name, const juce::String& value) const
{
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + formBoundary + "\r\n";
}

void ZephrinWeb::LogIn (juce::Component* component, juce::String email, juce::String password)
{
    const juce::ScopedLock sl (*this);

    // A second call while a login is running, or after one succeeded, does nothing; the handler
    // lowers bLogInInProgress on every outcome.
    if (bLoggedIn || bLogInInProgress)
        return;

    auto* parent = Reconcile (component);
    zephWebVars.legacyLogin = false;
    zephWebVars.legacyLoginV2 = false;
    loginRequest.askingComponent = parent;

    bool writeShared = false;
    ZephrinPrefs::callIfAlive ([&writeShared] (ZephrinPrefs& prefs) { writeShared = prefs.bWriteSharedLogin; });

    // With bWriteSharedLogin set, or without a parent component, no window is offered and the
    // request goes out even with empty fields.
    if (! writeShared && parent != nullptr && (email.isEmpty() || password.isEmpty()))
    {
        // The window is shown on the message thread, whichever thread asked.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            // The lock is given up while the window is built and shown, so the worker is not held
            // up by it.
            const juce::ScopedUnlock su (*this);
            DoLoginWindow (parent, false);
        }
        else if (! bLoginWindowRequested)
        {
            bLoginWindowRequested = true;
            triggerAsyncUpdate();
        }

        return;
    }

    juce::Logger::writeToLog ("Log In : " + email);
    bLogInInProgress = true;
    loginRequest.email = email;
    loginRequest.password = password;

    // Must list every value placed in the body below, or the boundary could collide with the one
    // left out.
    const juce::StringArray values { email, password, "password", clientSecret, clientID, "*" };
    formBoundary = MakeBoundaryFor (values);

    // With boundary B the parts end in "--B" and a line break; cutting those two characters and
    // adding "--" and a new line break gives the closing "--B--".
    auto body = "\r\n\r\n--" + formBoundary + "\r\n"
              + getFormStr ("username", email)
              + getFormStr ("password", password)
              + getFormStr ("grant_type", "password")
              + getFormStr ("client_secret", clientSecret)
              + getFormStr ("client_id", clientID)
              + getFormStr ("scope", "*");

    // The last part ends with the closing delimiter, so the server knows the form is whole.
    body = body.dropLastCharacters (2) + "--\r\n";

    QueueRecord (loginRequest, "/oauth/token", true, body, LoginHeaders(), parent);
}

void ZephrinWeb::Thread_Handle_Login()
{
    auto& record = loginRequest;

    if (record.state == 1)
    {
        if (OpenRecord (record))
        {
            passMessages.add (ZW_LOGGING_IN);
        }
        else
        {
            // Lowered so that the user can try again; otherwise LogIn would refuse every later
            // attempt.
            bLogInInProgress = false;
            record.password.clear();
            passMessages.add (ZW_RESULT_NO_INTERNET);
            LogFailure ("Login", record);
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    juce::Logger::writeToLog ("Login Status Code = " + juce::String (record.statusCode));

    if (record.statusCode == 200)
    {
        juce::var reply;

        // A 200 whose body is unreadable or has no token leaves bLoggedIn false and is treated as
        // a failed login further down.
        if (ReadJsonReply (record, reply))
        {
            const auto token = reply.getProperty ("access_token", {}).toString();

            if (token.isNotEmpty())
            {
                zephWebVars.accessToken = token;
                zephWebVars.username = record.email;
                // The token stands for the password from now on; it is not kept.
                zephWebVars.password.clear();
                bCommandLineLogin = false;
                bLoggedIn = true;
                bTokenVerified = true;
                bLoginWindowRequested = false;
                WriteSharedLoginInfo();
            }
        }
        else
        {
            juce::Logger::writeToLog ("Login reply unusable: " + record.errorText);
        }
    }

    // Dropped whatever the outcome; the email stays, as the failure log below uses it.
    record.password.clear();

    if (bLoggedIn)
    {
        if (catalog != nullptr)
        {
            // Products, ownership and catalogEmail change under one hold of the catalog's lock, so
            // others who take it never see one account's name with another's products.
            const juce::ScopedLock catalogLock (catalog->lock);

            if (catalog->catalogEmail != zephWebVars.username)
            {
                juce::Logger::writeToLog ("New Login - cleared catalog of modules");
                catalog->ClearProductsOfType ("modules");
                // What the previous account owned is not this one's.
                catalog->ForgetOwnership();
                CancelDownloads (false);
                catalog->catalogEmail = zephWebVars.username;
                // A default juce::Time is the start of 1970, so the last check counts as long
                // past.
                zephWebVars.lastCatalogCheck = juce::Time();
            }
        }

        passMessages.add (ZW_RESULT_LOGGED_IN);
        juce::Logger::writeToLog ("Logged in: User " + zephWebVars.username + " logged in!");
        ReleaseRecord (record);
        bLogInInProgress = false;
        // The token was issued a moment ago, so no check is requested and Start goes straight to
        // the queued actions.
        Start (record.askingComponent.getComponent(), true, true, false);
        return;
    }

    // Reached by every reply that brought no token, including a 200; the shared login is cleared
    // too.
    ClearSharedLoginInfo();
    juce::Logger::writeToLog ("FAIL Login for User " + record.email + " due to : "
                              + juce::String (record.statusCode) + ". "
                              + record.responseHeaders.getAllKeys().joinIntoString (". "));
    passMessages.add (ZW_RESULT_LOGIN_FAILED);
    ReleaseRecord (record);
    bLogInInProgress = false;
}

void ZephrinWeb::Thread_Handle_TokenCheck()
{
    auto& record = tokenCheckRequest;

    if (record.state == 1)
    {
        if (OpenRecord (record))
        {
            passMessages.add (ZW_CHECKING_LOGIN);
        }
        else
        {
            passMessages.add (ZW_RESULT_NO_INTERNET);
            LogFailure ("Token Check", record);
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    const auto status = record.statusCode;
    juce::Logger::writeToLog ("Check Token Status Code = " + juce::String (status));
    // Released before the branches, which still read askingComponent and responseHeaders, so
    // ReleaseRecord must leave those two intact.
    ReleaseRecord (record);

    if (status == 200)
    {
        bLoggedIn = true;
        bTokenVerified = true;

        if (catalog != nullptr)
        {
            const juce::ScopedLock catalogLock (catalog->lock);

            // Only ownership is forgotten for another account; unlike after a login, the listed
            // modules stay.
            if (catalog->catalogEmail != zephWebVars.username)
                catalog->ForgetOwnership();

            catalog->catalogEmail = zephWebVars.username;
        }

        passMessages.add (ZW_RESULT_LOGGED_IN);
        WriteSharedLoginInfo();
        juce::Logger::writeToLog ("Verified login for : User " + zephWebVars.username + " logged in!");
        HandleNextAction();
    }
    else if (status == 401)
    {
        juce::Logger::writeToLog ("FAIL to verify Login for User " + zephWebVars.username + " due to : "
                                  + record.responseHeaders.getAllKeys().joinIntoString (". "));
        passMessages.add (ZW_RESULT_LOGIN_FAILED);
        bConnectionFailure = true;
        OnBadAccessToken (record.askingComponent.getComponent());
        ClearSharedLoginInfo();
    }
    else if (status == 404)
    {
        // An older server without the check.
        bLoggedIn = true;
        // Counts as verified, so a later Start does not ask this server again.
        bTokenVerified = true;
        juce::Logger::writeToLog ("Going to next action...b/c we are on an old server.");
        HandleNextAction();
    }
    else
    {
        // The server could not tell: go on with the token; a request it refuses answers 401.
        bLoggedIn = true;
        // bTokenVerified is not set here, so a later Start that wants verification sends the check
        // again.
        juce::Logger::writeToLog ("Token check inconclusive (status " + juce::String (status) + "), going on unverified.");
        HandleNextAction();
    }
}

// Shared end of the 401 replies, also for publishing and reviews. With the token cleared,
// StartPublishing and PostReview return early until a new login. Several refusals in a row lead to
// one window request.
void ZephrinWeb::OnBadAccessToken (juce::Component* component)
{
    const juce::ScopedLock sl (*this);
    zephWebVars.accessToken.clear();
    bLoggedIn = false;
    bTokenVerified = false;
    auto* parent = Reconcile (component);

    if (parent != nullptr && ! bLoginWindowRequested)
    {
        bLoginWindowRequested = true;
        loginRequest.askingComponent = parent;
        triggerAsyncUpdate();
    }
}

void ZephrinWeb::DoLoginWindow (juce::Component* component, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (loginWindow == nullptr)
        loginWindow = std::make_unique<LoginWindow>();

    if (loginWindow->IsShown())
        return;

    {
        const juce::ScopedLock sl (*this);

        // Tested again under the lock because the worker may have completed a login since the
        // window was requested; force skips this test.
        if (! force && bLoggedIn)
            return;

        // Must be false before the window appears, or LogIn would refuse what the user enters.
        bLoggedIn = false;
        loginRequest.askingComponent = component;
    }

    // Called after the block has given up the lock.
    loginWindow->Show (component);
}

juce::String ZephrinWeb::GetCleanComputerName()
{
    return CleanComputerName (juce::SystemStats::getComputerName());
}

// Removes a one-character suffix in brackets: "Studio (2)" loses "(2)" and is trimmed to "Studio".
// "Mac (10)" stays, as its last three characters are "10)". The length test leaves at least two
// characters before trimming, so "A(2)" is kept whole.
juce::String ZephrinWeb::CleanComputerName (juce::String name)
{
    if (name.length() >= 5 && name.getLastCharacters (3).matchesWildcard ("(?)", false))
        name = name.dropLastCharacters (3);

    return name.trim();
}
