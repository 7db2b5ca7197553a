#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/AccountPrefs.h"
#include "interface/SoftwareUpdater.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/LoginWindow.h"
#include "store/NotificationDialog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/StoreStandIn.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef KeyPress

namespace
{
    /** Types the text into the editor through its own key handler, a key at a time. */
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        // A juce::String is walked by code points, so a two-byte "é" arrives as one key press. The
        // text goes in at the caret beside what the editor already holds, which is why callers
        // that reuse a window clear its editors first.
        for (auto c : text)
            editor.keyPressed (juce::KeyPress (c, juce::ModifierKeys(), c));
    }

    // Empties the editor by selecting everything and deleting the selection, so the editor's own
    // key handling and change messages take part, as they would for a user. On an empty editor the
    // keys change nothing.
    void clearByKeys (juce::TextEditor& editor)
    {
        editor.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
        editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    }

    // Hands Return straight to the editor's key handler. The call comes back before the store has
    // answered, so callers pump the message loop before they look at the outcome.
    void pressReturn (juce::TextEditor& editor)
    {
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** Waits until the window has heard its editors' change messages, which the toolkit posts. */
    bool settled (LoginWindow& login)
    {
        return pumpMessagesUntil ([&login]
        {
            const auto email = login.emailEditor.getText();
            const auto enabled = LoginWindow::IsAcceptableEmail (email) && login.passwordEditor.getText().length() >= 5
                              && login.emailEditor.isEnabled();
            return login.resetLink.getAddress() == LoginWindow::ResetPageFor (email) && login.loginButton.isEnabled() == enabled;
        }, 5000);
    }

    // Writes a snapshot of the component into the test artefacts folder for a person to look at;
    // the pixels are not compared with anything.
    void savePng (juce::Component& component, const juce::String& name)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds());
        auto file = testArtefactsFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        // juce::FileOutputStream appends to an existing file, so a picture left by an earlier run
        // has to go first or the new one would land behind it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

/** A plug-in-sized window on the virtual screen, over which the client shows its log-in window. */
class StoreWindow : public StoreStandInTest
{
protected:
    void SetUp() override
    {
        StoreStandInTest::SetUp();
        // The toolkit asks the server for atoms a bare test server may not know: not fatal here.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        window = std::make_unique<juce::Component>();
        // Set on the parent before anything is added, as child components without a look and feel
        // of their own take it from here.
        window->setLookAndFeel (ZephrinLookAndFeel::Init());
        window->setBounds (100, 100, 900, 640);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        // Clicks are delivered through the peer, so no test may begin before the window has one
        // and is showing.
        ASSERT_TRUE (waitFor ([this] { return window->isShowing() && window->getPeer() != nullptr; }));
    }

    // The base class finishes while the window still exists, because the client's log-in window
    // may have been opened over it. The look and feel is detached and the window deleted before
    // the shared instance goes, since JUCE expects no component to be using a look and feel when
    // it is destroyed.
    void TearDown() override
    {
        StoreStandInTest::TearDown();
        window->setLookAndFeel (nullptr);
        window.reset();
        ZephrinLookAndFeel::deleteInstance();
    }

    /** Clicks the component's centre through the window's peer, as the pointer would. */
    void click (juce::Component& target)
    {
        // The peer takes positions relative to its own window. For the "Update Login" button at
        // (104, 48), 208 by 24, on a page placed at (20, 20), the local centre (104, 12) becomes
        // (228, 80).
        const auto at = window->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        auto* peer = window->getPeer();

        // A JUCE button normally acts on the release, so both halves are sent to the same point.
        // The short pump after each half lets whatever it posted be handled before the next step.
        for (const auto pressed : { true, false })
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            pumpMessages (20);
        }
    }

    // Opens the log-in window through the client and returns the client's own object, which the
    // fixture does not own. It waits for the window's own state as well as for the component to be
    // showing, because clicks need it on the screen. Called again on the same client, it can
    // return a window with earlier typing in it, so callers clear the fields.
    LoginWindow& showLogin()
    {
        web().DoLoginWindow (window.get(), false);
        auto* login = web().GetLoginWindow();
        EXPECT_NE (login, nullptr);
        EXPECT_TRUE (waitFor ([login] { return login->IsShown() && login->isShowing(); }));
        return *login;
    }

    // The top-level parent of what a test shows. Pages that are local to a test body are destroyed
    // when the body ends, before TearDown deletes this window.
    std::unique_ptr<juce::Component> window;
};

// One typed pair and whether Login must be enabled for it. The strings are UTF-8 bytes, so a
// password beyond ASCII has to be decoded with fromUTF8 before it is typed.
struct CredentialCase
{
    const char* email;
    const char* password;
    bool enabled;
};

// Types every pair into the same window, so the button is seen going off again after a valid pair,
// not just staying off. The bad addresses each break one thing: nothing before the "@", a dot
// right after it, no dot in the domain, a dot at the end, no "@" at all. The passwords sit on both
// sides of the limit of five characters.
TEST_F (StoreWindow, LoginButtonFollowsTheEmailAndPasswordRules)
{
    auto& login = showLogin();
    const CredentialCase cases[] = {
        { "a@b.c", "12345", true },
        { "a@b.c", "1234", false },
        { "@b.c", "12345", false },
        { "a@.c", "12345", false },
        { "a@bc", "12345", false },
        { "a@b.c.", "12345", false },
        { "ab.c", "12345", false },
        { "ana@example.com", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true },   // five characters, ten bytes
        { "ana@example.com", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.email) + " / " + juce::String::fromUTF8 (c.password));
        clearByKeys (login.emailEditor);
        clearByKeys (login.passwordEditor);
        type (login.emailEditor, c.email);
        type (login.passwordEditor, juce::String::fromUTF8 (c.password));
        // Both editors report their changes by posted messages, so the button and the link may
        // still belong to the previous pair until this returns true.
        ASSERT_TRUE (settled (login));
        EXPECT_EQ (login.emailEditor.getText(), juce::String (c.email));
        EXPECT_EQ (login.loginButton.isEnabled(), c.enabled);
        EXPECT_EQ (login.resetLink.getAddress(),
                   "https://www.example.com/password/reset?email=" + juce::URL::addEscapeChars (c.email, true));
    }
}

// Presses Return first with a password of four characters, when nothing may be sent, and then with
// a valid one. The two presses go to different editors, so both are shown to handle the key.
TEST_F (StoreWindow, ReturnLogsInWithTheEmailTrimmedAndLowerCased)
{
    auto& login = showLogin();
    type (login.emailEditor, "  Ana@Example.COM ");
    type (login.passwordEditor, "secr");
    ASSERT_TRUE (settled (login));
    pressReturn (login.passwordEditor);
    // A request that must not happen cannot be waited for, so the loop runs for a fixed time in
    // which a wrong one would reach the store.
    pumpMessages (200);
    EXPECT_TRUE (store->requestsTo ("/oauth/token").isEmpty()) << "Return does nothing while Login is disabled";

    clearByKeys (login.passwordEditor);
    type (login.passwordEditor, "secret-one");
    ASSERT_TRUE (settled (login));
    ASSERT_EQ (login.passwordEditor.getText(), "secret-one");
    ASSERT_TRUE (login.loginButton.isEnabled());
    pressReturn (login.emailEditor);
    // This state lasts only until the answer comes, so it has to be caught before the test waits
    // for "logged_in".
    EXPECT_TRUE (waitFor ([&] { return ! login.loginButton.isEnabled() && ! login.emailEditor.isEnabled(); }, 3000))
        << "the controls wait for the answer";

    ASSERT_TRUE (waitFor ([&] { return messages.contains ("logged_in"); }));
    // The body is a multipart form, where a blank line separates a field's header from its value.
    // Matching the line break on both sides of the value proves that the typed blanks are gone and
    // the capitals lowered.
    const auto body = store->requestsTo ("/oauth/token")[0]["body"].toString();
    EXPECT_TRUE (body.contains ("name=\"username\"\r\n\r\nana@example.com\r\n"));
    EXPECT_TRUE (body.contains ("name=\"password\"\r\n\r\nsecret-one\r\n"));
    EXPECT_TRUE (waitFor ([&] { return ! login.IsShown(); })) << "a successful log-in closes the window";
}

// Runs a refused password and a refused connection through the same steps. Each must show its own
// box, and afterwards the controls must be usable with both fields as typed, so the user can
// simply try again.
TEST_F (StoreWindow, FailuresShowTheirBoxesAndKeepTheTyping)
{
    struct Case { const char* name; bool reachable; const char* boxTitle; const char* text; };
    const Case cases[] = {
        { "wrong password", true, "Login Failed",
          "There was a problem logging in.  Please double check your email and password and try again." },
        { "no connection", false, "Internet Issue",
          "There was a problem logging in.  Please make sure you have an internet connection and that there aren't any firewalls blocking the software and try again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second case aims the client at a local port that is meant to refuse connections, so
        // the failure comes from the network and not from an answer of the store.
        pointClientAt (c.reachable ? store->baseURL() : juce::String ("http://127.0.0.1:1"));
        auto& login = showLogin();
        // The window keeps its typing after a failure, which is the very thing tested here, so the
        // next case would add to the old text without this.
        clearByKeys (login.emailEditor);
        type (login.emailEditor, "ana@example.com");
        clearByKeys (login.passwordEditor);
        type (login.passwordEditor, "wrong-pass");
        ASSERT_TRUE (settled (login));
        click (login.loginButton);

        ASSERT_TRUE (waitFor ([&] { return login.msgDialog.isOpen(); }));
        auto* frame = login.msgDialog.getFrame();
        ASSERT_NE (frame, nullptr);
        EXPECT_EQ (frame->getTitle(), juce::String (c.boxTitle));
        EXPECT_EQ (login.msgDialog.getMessage(), juce::String (c.text));
        EXPECT_EQ (login.msgDialog.getIconType(), SafeMsgDialog::WarningIcon);
        EXPECT_TRUE (login.loginButton.isEnabled());
        EXPECT_TRUE (login.emailEditor.isEnabled());
        EXPECT_EQ (login.emailEditor.getText(), "ana@example.com");
        EXPECT_EQ (login.passwordEditor.getText(), "wrong-pass");
        EXPECT_TRUE (login.IsShown());

        // triggerClick only posts the click, so the box is still open when it returns. The wait
        // below keeps the next case from finding this box and taking it for its own.
        if (auto* ok = login.msgDialog.getButton (SafeMsgDialog::OKButton))
            ok->triggerClick();

        ASSERT_TRUE (waitFor ([&] { return ! login.msgDialog.isOpen(); }));
    }
}

TEST_F (StoreWindow, LinksOpenThroughTheOpener)
{
    RecordingUrlOpener opener;
    auto& login = showLogin();
    // An unescaped "&" would end the query value and "#" would start a fragment, so the address
    // reaches the reset page whole only as "a%26%23b%40example.com".
    type (login.emailEditor, "a&#b@example.com");
    ASSERT_TRUE (settled (login));
    click (login.resetLink);
    click (login.createAccountButton);

    // Launches are kept in the order of the clicks: the reset link first, then the button for a
    // new account. Entry [1] of a launch holds the address.
    ASSERT_EQ (opener.launched.size(), 2);
    EXPECT_EQ (opener.launched[0][1], "https://www.example.com/password/reset?email=a%26%23b%40example.com");
    EXPECT_EQ (opener.launched[1][1], store->baseURL() + "/register");
}

// Pins the window's size and leaves a picture of it over its parent. The password is read back as
// text because the picture cannot show whether it was typed correctly.
TEST_F (StoreWindow, LoginWindowPicture)
{
    auto& login = showLogin();
    type (login.emailEditor, "ana@example.com");
    type (login.passwordEditor, "secret-one");
    ASSERT_TRUE (settled (login));
    EXPECT_EQ (login.getWidth(), 400);
    EXPECT_EQ (login.getHeight(), 350);
    EXPECT_EQ (login.passwordEditor.getText(), "secret-one");
    savePng (*window, "login-window.png");
    EXPECT_TRUE (testArtefactsFolder().getChildFile ("login-window.png").existsAsFile());
}

//==============================================================================
TEST_F (StoreWindow, AccountPageTextsAndBounds)
{
    // The page is neither added to the window nor shown, and it has no updater. What is checked is
    // therefore the state its constructor leaves for a client that is logged out.
    AccountPrefs page (window.get(), nullptr);
    struct Row { juce::Component* c; const char* name; const char* text; juce::Rectangle<int> bounds; };
    const Row rows[] = {
        { &page.emailLabel, "User Name Label", "Email:", { 16, 16, 80, 24 } },
        { &page.emailEditor, "Email", "", { 104, 16, 208, 24 } },
        { &page.updateLoginButton, "Update Login", "Update Login Info", { 104, 48, 208, 24 } },
        { &page.askBeforeUpdatingToggle, "Ask Before Updating", "Ask Before Downloading Updated Modules", { 16, 88, 400, 24 } },
        { &page.showNotificationsToggle, "Show Notifications", "Show Notifications From Quince Audio", { 16, 116, 432, 24 } },
        { &page.viewAccountButton, "viewAccount", "View Account Settings", { 21, 160, 200, 24 } },
        { &page.updateGroup, "new group", "Software Update", { 24, 208, 288, 128 } },
        { &page.checkForUpdateButton, "check for update", "Check For Update", { 51, 232, 150, 24 } },
        { &page.statusLabel, "Status Label", "Status:", { 40, 260, 62, 24 } },
        { &page.updateStatusLabel, "update status", "Update Not Found", { 96, 260, 208, 24 } },
        { &page.downloadButton, "downloadButton", "Download", { 51, 288, 150, 24 } },
    };

    EXPECT_EQ (page.getWidth(), 450);
    EXPECT_EQ (page.getHeight(), 370);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        EXPECT_EQ (r.c->getName(), juce::String (r.name));
        EXPECT_EQ (r.c->getBounds(), r.bounds);
        // juce::Component has no common way to read a text, so the concrete type decides. A
        // component of another type leaves this empty and fails its row, unless the row expects no
        // text, as the email editor's does while logged out.
        juce::String text;
        if (auto* b = dynamic_cast<juce::Button*> (r.c)) text = b->getButtonText();
        else if (auto* l = dynamic_cast<juce::Label*> (r.c)) text = l->getText();
        else if (auto* e = dynamic_cast<juce::TextEditor*> (r.c)) text = e->getText();
        else if (auto* g = dynamic_cast<juce::GroupComponent*> (r.c)) text = g->getText();
        EXPECT_EQ (text, juce::String (r.text));
    }

    EXPECT_FALSE (page.viewAccountButton.isEnabled()) << "logged out";
    EXPECT_FALSE (page.downloadButton.isVisible());
    EXPECT_TRUE (page.emailEditor.isReadOnly());
    EXPECT_TRUE (page.showNotificationsToggle.getToggleState());
    EXPECT_FALSE (page.askBeforeUpdatingToggle.getToggleState());
}

// Follows one page through a log-in, a changed setting, a return to the log-in window and a second
// log-in while the page is hidden. The steps depend on each other: the later ones need the session
// and the messages the earlier ones left.
TEST_F (StoreWindow, AccountPageFollowsTheSessionWhileShowing)
{
    RecordingUrlOpener opener;
    AccountPrefs page (window.get(), nullptr);
    window->addAndMakeVisible (page);
    page.setTopLeftPosition (20, 20);

    web().LogIn (nullptr, "ana@example.com", "secret-one");
    ASSERT_TRUE (waitFor ([&] { return page.viewAccountButton.isEnabled(); }));
    EXPECT_EQ (page.emailEditor.getText(), "ana@example.com");
    savePng (page, "account-page.png");

    click (page.viewAccountButton);
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_EQ (opener.launched[0][1], "https://www.example.com/my/settings");

    // Notifications off: the choice goes to the store at once and an answer is awaited.
    ASSERT_TRUE (waitFor ([&] { return web().GetUserInfo().bLoaded; }));
    click (page.showNotificationsToggle);
    // click pumps the loop twice for 20 ms, in which a quick store may already have received the
    // choice and answered. So either the flag is still up or the request is already on record;
    // asking for the flag alone would depend on timing.
    EXPECT_TRUE (ZephrinPrefs::get()->settings.bAwaitingMessageFromServer.load()
                 || ! store->requestsTo ("/api/me/settings").isEmpty());
    EXPECT_FALSE (ZephrinPrefs::get()->settings.bLocalWantsNotifications.load());
    ASSERT_TRUE (waitFor ([&] { return ! store->requestsTo ("/api/me/settings").isEmpty(); }));
    EXPECT_EQ (store->requestsTo ("/api/me/settings")[0]["body"].toString(), "{\"notifications\": false}");

    // "Update Login Info" while logged in shows the log-in window anyway.
    click (page.updateLoginButton);
    ASSERT_TRUE (waitFor ([&] { return web().GetLoginWindow() != nullptr && web().GetLoginWindow()->IsShown(); }));
    // Opening the window this way ends the session, so the page has to go back to its logged-out
    // state once it is refreshed.
    EXPECT_FALSE (web().IsLoggedIn());
    page.UpdatePrefPage();
    EXPECT_FALSE (page.viewAccountButton.isEnabled());

    // Hidden, the page does not refresh on the client's messages.
    page.setVisible (false);
    auto* login = web().GetLoginWindow();
    // Only the password is filled in: the window must already hold the account's address, or Login
    // would stay disabled and the click below would do nothing.
    login->passwordEditor.setText ("secret-one");
    ASSERT_TRUE (settled (*login));
    click (login->loginButton);
    // The messages pile up over the whole test, so "logged_in" is already there from the first
    // log-in. Only a count of 2 proves the second one.
    const auto loggedInCount = [this]
    {
        int n = 0;
        for (auto& m : messages)
            n += m == "logged_in" ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (waitFor ([&] { return loggedInCount() == 2; }));
    // Gives a wrong refresh time to happen before the page is checked. The page catches up only
    // once it is visible and UpdatePrefPage is called.
    pumpMessages (100);
    EXPECT_FALSE (page.viewAccountButton.isEnabled()) << "no refresh while hidden";
    page.setVisible (true);
    page.UpdatePrefPage();
    EXPECT_TRUE (page.viewAccountButton.isEnabled());
}

//==============================================================================
namespace
{
    /** Puts this program's store product ("156" on this system) into the catalog. */
    /** The store's catalog of this session offers the program's release; without fromStore the
        entry is one kept from an earlier session. */
    void offerRelease (const juce::String& release, const juce::String& downloadURL = {}, bool fromStore = true)
    {
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        // Held over the whole replacement, so that a thread which takes the same lock cannot find
        // the catalog between the removal and the insertion, without the product.
        const juce::ScopedLock sl (catalog.lock);
        // Removing the old entry first makes each call replace the offer, so a test can go through
        // many releases with one catalog.
        catalog.RemoveItem ("156", false, false);
        TCatItem item;
        item.productID = "156";
        item.name = "Zephrin Zaviviv";
        item.release_build = release;
        item.downloadURL = downloadURL;
        catalog.InsertItem (item);
        // This flag, not the entry, tells a catalog received in this session from one that was
        // merely kept. The account page needs it to choose between "No Update Found." and "Could
        // Not Check."
        catalog.bCatalogReceived = fromStore;
    }

    // The page that opens when the catalog has no entry for the product, or one whose download
    // address is empty or not accepted.
    const juce::String fallbackPage { "https://www.example.com/products/zephrin-modular/download" };
}

// Offers one release after another to an updater that runs 2.7.0. The updater is made before the
// offers, so HasUpdate has to look into the catalog at each call.
TEST_F (StoreWindow, AnUpdateIsANewerReleaseComparedPartByPart)
{
    SoftwareUpdater updater (nullptr, window.get(), ProductZephrinModular, "2.7.0");
    EXPECT_EQ (updater.productID, "156") << "the other systems' id";
    EXPECT_FALSE (updater.HasUpdate()) << "the product is not in the catalog";

    struct Case { const char* release; bool update; };

    for (const auto& c : { Case { "2.7.1", true }, Case { "2.8.0", true }, Case { "3.0.0", true }, Case { "2.10.0", true },
                           Case { "2.7.2-beta", true }, Case { "2.7.0", false }, Case { "2.6.9", false }, Case { "2.7", false },
                           Case { "2.7.0.1", false }, Case { "", false }, Case { "x.y.z", false }, Case { "1.99.99", false },
                           Case { "99999999999.0.0", false }, Case { "2.7.99999999999", false }, Case { "2147483648.0.0", false },
                           Case { "999999999.0.0", true } })
    {
        offerRelease (c.release);
        EXPECT_EQ (updater.HasUpdate(), c.update) << c.release;
    }

    // Here the running version has the odd part. "2.7.x" is taken as 2.7.0, so 2.7.1 is newer
    // because 1 > 0.
    SoftwareUpdater unreadable (nullptr, window.get(), ProductZephrinModular, "2.7.x");
    offerRelease ("2.7.1");
    EXPECT_TRUE (unreadable.HasUpdate()) << "\"x\" reads as 0";
}

// Goes through the question's life with one updater: asked, answered Yes, held back by the
// interval, asked again, answered No with the box ticked, then silent for good. Moving
// lastUpdateAskTime stands for the passing of days.
TEST_F (StoreWindow, TheUpdateQuestionComesAtMostOnceInSixDaysUntilTheUserSaysNoMore)
{
    RecordingUrlOpener opener;
    offerRelease ("2.8.0", "https://www.example.com/files/zephrin-2.8.0.tar.gz");
    SoftwareUpdater updater (nullptr, window.get(), ProductZephrinModular, "2.7.0");
    // In milliseconds, 518,400,000, the unit of juce::Time::currentTimeMillis, so it can be
    // subtracted from the present time directly.
    const auto sixDays = (juce::int64) 6 * 86400 * 1000;

    updater.AskUserIfTheyWantToUpdate();
    ASSERT_TRUE (waitFor ([&] { return updater.msgDialog.isOpen() && updater.msgDialog.isShowing(); }));
    EXPECT_EQ (updater.msgDialog.getMessage(),
               "A new update of Zephrin Zaviviv is available. Would you like to download the update?");
    EXPECT_EQ (updater.msgDialog.getFrame()->getDialogId(), "update");
    EXPECT_TRUE (updater.msgDialog.checkBox.isVisible());
    EXPECT_FALSE (updater.msgDialog.checkBox.getToggleState());
    EXPECT_EQ (updater.msgDialog.checkBox.getButtonText(), "Do not ask to update again");
    // Asking stamps the time at once, before any answer. The minute of tolerance covers a slow
    // machine between the stamp and this check.
    EXPECT_NEAR ((double) updater.lastUpdateAskTime, (double) juce::Time::currentTimeMillis(), 60000.0);
    savePng (*window, "update-question.png");

    // Yes, unticked: the store's download page opens and the question stays allowed.
    click (*updater.msgDialog.getButton (SafeMsgDialog::YesButton));
    ASSERT_TRUE (waitFor ([&] { return ! updater.msgDialog.isOpen(); }));
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_EQ (opener.launched[0][1], "https://www.example.com/files/zephrin-2.8.0.tar.gz");
    EXPECT_TRUE (updater.bAllowAskDialog);

    // Within six days: no question; six days and one second later: asked again.
    updater.lastUpdateAskTime = juce::Time::currentTimeMillis() - sixDays + 60000;
    // One minute is still missing from the six days, enough that a slow run does not cross the
    // limit by itself.
    updater.AskUserIfTheyWantToUpdate();
    pumpMessages (100);
    EXPECT_FALSE (updater.msgDialog.isOpen());

    updater.lastUpdateAskTime = juce::Time::currentTimeMillis() - sixDays - 1000;
    updater.AskUserIfTheyWantToUpdate();
    ASSERT_TRUE (waitFor ([&] { return updater.msgDialog.isOpen() && updater.msgDialog.isShowing(); }));

    // No, with the tick box ticked: never asked again, nothing opened.
    click (updater.msgDialog.checkBox);
    // The tick has to be in before the answer is given. Yes without a tick left the question
    // allowed, so the change below comes from the box.
    ASSERT_TRUE (updater.msgDialog.checkBox.getToggleState());
    click (*updater.msgDialog.getButton (SafeMsgDialog::NoButton));
    ASSERT_TRUE (waitFor ([&] { return ! updater.msgDialog.isOpen(); }));
    EXPECT_FALSE (updater.bAllowAskDialog);
    EXPECT_EQ (opener.launched.size(), 1);

    // With the last question at time 0 the interval has long passed, so only bAllowAskDialog can
    // still hold the question back.
    updater.lastUpdateAskTime = 0;
    updater.AskUserIfTheyWantToUpdate();
    pumpMessages (100);
    EXPECT_FALSE (updater.msgDialog.isOpen());

    // The two keys survive in the settings file.
    juce::PropertiesFile::Options options;
    options.applicationName = "UpdaterKeys";
    juce::PropertiesFile props (home().getChildFile ("updater.settings"), options);
    // juce::Time counts months from 0, so the 2 here is March. A fixed time makes the stored text
    // and the value read back comparable exactly.
    updater.lastUpdateAskTime = juce::Time (2026, 2, 3, 4, 5, 6).toMilliseconds();
    updater.SaveAppProps (&props);
    SoftwareUpdater reread (nullptr, window.get(), ProductZephrinModular, "2.7.0");
    reread.LoadAppProps (&props);
    EXPECT_EQ (reread.lastUpdateAskTime, updater.lastUpdateAskTime);
    EXPECT_FALSE (reread.bAllowAskDialog);
    EXPECT_EQ (props.getValue ("lastUpdateAsk"), juce::Time (updater.lastUpdateAskTime).toISO8601 (false));
}

TEST_F (StoreWindow, TheDownloadPageOpensOnlyOnTheStoresHosts)
{
    RecordingUrlOpener opener;
    SoftwareUpdater updater (nullptr, window.get(), ProductZephrinModular, "2.7.0");

    updater.DownloadInstallerInWebBrowser();
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_EQ (opener.launched[0][1], fallbackPage) << "the product is not in the catalog";

    struct Case { const char* url; juce::String opened; };

    for (const auto& c : { Case { "https://www.example.com/d/z.tar.gz", "https://www.example.com/d/z.tar.gz" },
                           Case { "https://staging.example.com/d/z.tar.gz", "https://staging.example.com/d/z.tar.gz" },
                           Case { "", fallbackPage },
                           Case { "file:///etc/passwd", fallbackPage },
                           Case { "http://www.example.com/d/z.tar.gz", fallbackPage },
                           Case { "https://downloads.elsewhere.example.org/z.tar.gz", fallbackPage },
                           Case { "https://www.example.com.elsewhere.org/z", fallbackPage },
                           Case { "javascript:alert(1)", fallbackPage } })
    {
        // Emptied for each case, so that a size of 1 and entry [0] speak of this case's launch
        // alone.
        opener.launched.clear();
        offerRelease ("2.8.0", c.url);
        updater.DownloadInstallerInWebBrowser();
        ASSERT_EQ (opener.launched.size(), 1) << c.url;
        EXPECT_EQ (opener.launched[0][1], c.opened) << c.url;
    }
}

TEST_F (StoreWindow, TheAccountPagesUpdateGroupAsksTheUpdater)
{
    RecordingUrlOpener opener;
    SoftwareUpdater updater (nullptr, window.get(), ProductZephrinModular, "2.7.0");
    // Offered before the page is made, as the page shows the updater's finding from the start,
    // without a click on the button.
    offerRelease ("2.7.0");
    AccountPrefs page (window.get(), nullptr, &updater);
    window->addAndMakeVisible (page);
    page.setTopLeftPosition (20, 20);

    EXPECT_EQ (page.updateStatusLabel.getText(), "No Update Found.");
    EXPECT_FALSE (page.updateStatusLabel.isEnabled());
    EXPECT_FALSE (page.downloadButton.isVisible());

    offerRelease ("2.8.0", "https://www.example.com/d/z.tar.gz");
    // The newer release is already in the catalog; the click makes the page look again and show
    // the download button, which has to be visible before it can be clicked.
    click (page.checkForUpdateButton);
    EXPECT_EQ (page.updateStatusLabel.getText(), "Update Found!");
    EXPECT_TRUE (page.updateStatusLabel.isEnabled());
    ASSERT_TRUE (page.downloadButton.isVisible());
    savePng (page, "account-page-update.png");

    click (page.downloadButton);
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_EQ (opener.launched[0][1], "https://www.example.com/d/z.tar.gz");
}

TEST_F (StoreWindow, CheckForUpdateWithTheStoreUnreachableSaysItCouldNotCheck)
{
    // A stored log-in and a store that refuses connections; the catalog kept from an earlier
    // session still lists this release.
    const auto address = store->baseURL();
    store.reset();
    pointClientAt (address);
    // The kept entry names the very release that is running, which would otherwise read as "No
    // Update Found." Passing false is what makes the difference in the label below.
    offerRelease ("2.7.0", {}, false);
    SoftwareUpdater updater (nullptr, window.get(), ProductZephrinModular, "2.7.0");
    AccountPrefs page (window.get(), nullptr, &updater);
    window->addAndMakeVisible (page);
    page.setTopLeftPosition (20, 20);

    web().SetZephWebVars (anaSession());
    web().Start (window.get(), true, true, true);
    // The client must have found out that the store is unreachable before the check is made, or
    // the page would be asked too early.
    ASSERT_TRUE (waitFor ([this] { return messages.contains (ZW_RESULT_NO_INTERNET); })) << messages.joinIntoString (",");

    click (page.checkForUpdateButton);
    EXPECT_EQ (page.updateStatusLabel.getText(), "Could Not Check.");
    EXPECT_FALSE (page.updateStatusLabel.isEnabled());
    EXPECT_FALSE (page.downloadButton.isVisible());
    savePng (page, "account-page-no-store.png");
}

//==============================================================================
namespace
{
/** The instance's main interface filling the plug-in window, on the client the stand-in serves. */
class StoreInterface : public StoreWindow
{
protected:
    void TearDown() override
    {
        // The instance deletes its rack after its interface.
        ui.reset();
        // Released before the base class takes down the window and the client. The instance
        // context stays, since both the rack and the interface were given a pointer to it.
        rack.reset();
        StoreWindow::TearDown();
    }

    /** Builds the interface; with session, it starts the store session as a process's first
        window does. */
    ZephrinInterface& makeInterface (bool session, const juce::StringArray& arguments = {})
    {
        // The variable is absent only while the interface is built; it is set again right after,
        // so that nothing made later starts a store session by accident.
        if (session)
            ::unsetenv ("ZEPHRIN_NO_STORE_SESSION");

        // Each interface gets a fresh instance context, as each plug-in instance has its own.
        objects = std::make_unique<ZephrinObjects>();
        // The rack and the interface are given a raw pointer to the context, hence this order. A
        // second call in one test must follow restartAll, because the context is replaced first,
        // while an old rack and interface would still have been given the former one.
        rack = std::make_unique<CabinetMgr> (objects.get(), false);
        ui = std::make_unique<ZephrinInterface> (objects.get(), "2.7.0", nullptr, arguments);
        ::setenv ("ZEPHRIN_NO_STORE_SESSION", "1", 1);
        window->addAndMakeVisible (*ui);
        ui->setBounds (window->getLocalBounds());
        EXPECT_TRUE (waitFor ([this] { return ui->isShowing(); }));
        return *ui;
    }

    /** Ends this interface and the client, and starts a fresh client, as a new process would. */
    void restartAll()
    {
        // The interface goes before the rack it works on, and both before the client whose
        // messages the interface reacts to.
        ui.reset();
        rack.reset();
        restartClient();
    }

    /** A picture of the given size in the catalog's picture cache under the id. */
    static void cachePicture (const juce::String& id, int w, int h, juce::Colour colour)
    {
        // The size matters to the tests: the notification dialog takes its bounds from the
        // picture. The file is named by the id alone, so a second call with the same id replaces
        // the picture.
        juce::Image picture (juce::Image::ARGB, w, h, true);
        juce::Graphics (picture).fillAll (colour);
        const auto folder = Catalog::GetImageCacheFolder();
        folder.createDirectory();
        auto file = folder.getChildFile (id + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    /** Logs Ana in with her stored token and asks the store for her unread notifications. */
    void fetchNotifications()
    {
        // Sets the session's variables directly, so no log-in request is made and the log-in
        // window is not involved.
        ZephrinWeb::TZephWebVars vars;
        vars.username = "ana@example.com";
        vars.accessToken = "tok-ana-1";
        web().SetZephWebVars (vars);
        {
            // The queue belongs to the client and is guarded by the client's own lock. Replacing
            // it whole makes the list of notifications the next thing asked for.
            const juce::ScopedLock sl (web());
            web().actionQueue = juce::StringArray ("getNotifications");
        }
        // Called after the lock is released. The list comes later, announced by
        // "notifications_received", so callers have to wait for an effect and not look at once.
        web().HandleNextAction();
    }

    // The paths of the read marks in the order the store received them. The store's record grows
    // over a test, so the count goes from 1 to 2 with the second notification shown.
    juce::StringArray seenPaths()
    {
        juce::StringArray paths;

        for (auto& r : store->requests())
            if (r["path"].toString().endsWith ("/read"))
                paths.add (r["path"].toString());

        return paths;
    }

    // Declared in the order of dependence. Members are destroyed in reverse, so the context
    // outlives the rack and the rack outlives the interface even if TearDown did not run.
    std::unique_ptr<ZephrinObjects> objects;
    std::unique_ptr<CabinetMgr> rack;
    std::unique_ptr<ZephrinInterface> ui;
};
}

TEST_F (StoreInterface, ARefusedLogInOfTheCommandLineOpensTheLogInWindowOverTheInterface)
{
    // The standalone program is started with a user and, from the environment, a wrong password.
    ::setenv ("ZEPHRIN_PASSWORD", "wrong-pass", 1);
    // "-pass" stands without a value because the password comes from the environment variable,
    // which is needed only until the interface has been built and is removed straight after.
    auto& iface = makeInterface (true, { "-user", "ana@example.com", "-pass" });
    ::unsetenv ("ZEPHRIN_PASSWORD");

    ASSERT_TRUE (waitFor ([this] { return web().GetLoginWindow() != nullptr && web().GetLoginWindow()->IsShown(); }))
        << messages.joinIntoString (",");
    EXPECT_TRUE (messages.contains ("login_failed"));
    // Nothing in the test opened this window; it is the interface's reaction to the refused
    // log-in, so its parent must be the interface and its email the one from the command line.
    auto& login = *web().GetLoginWindow();
    EXPECT_EQ (login.parentComponent.getComponent(), &iface);
    EXPECT_TRUE (iface.isParentOf (&login)) << "shown inside the interface's window";
    EXPECT_EQ (login.emailEditor.getText(), "ana@example.com");
    EXPECT_FALSE (login.msgDialog.isOpen()) << "the refusal that opened the window is no failure of it";

    // The person types the right password and logs in: the session goes on.
    clearByKeys (login.passwordEditor);
    type (login.passwordEditor, "secret-one");
    ASSERT_TRUE (settled (login));
    click (login.loginButton);

    ASSERT_TRUE (waitFor ([&] { return ! login.IsShown() && messages.contains ("got_user_info"); }))
        << messages.joinIntoString (",");
    EXPECT_TRUE (web().IsLoggedIn());
    EXPECT_EQ (web().GetZephWebVars().accessToken, "tok-ana-1");
    // One request was the refused log-in of the command line, the other the one typed here, so
    // nothing was retried in between.
    EXPECT_EQ (store->requestsTo ("/oauth/token").size(), 2);
}

// Sends the client's messages by hand and checks when the interface opens the log-in window: for a
// refusal if the client has no window yet, or for a lost connection if a refusal was noted before
// it. A window made earlier, even a closed one, leaves the matter to that window.
TEST_F (StoreInterface, TheInterfaceOpensTheLogInWindowForARefusalOnlyWhenTheClientHasNone)
{
    struct Case
    {
        const char* name;
        bool windowBefore;          // the client made (and closed) its window earlier
        bool refusedCheck;          // the client's flag of a refused log-in is set
        const char* message;
        bool opens;
    };

    const Case cases[] = {
        { "a refused log-in", false, false, "login_failed", true },
        { "a refused log-in with a window made earlier", true, false, "login_failed", false },
        { "no connection after a refused check", false, true, "no_internet", true },
        { "no connection alone", false, false, "no_internet", false },
        { "some other message", false, true, "logging_in", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh client has no log-in window, which the cases without windowBefore rely on; one
        // left from the previous case would change the outcome.
        restartAll();
        auto& iface = makeInterface (false);

        if (c.windowBefore)
        {
            web().DoLoginWindow (&iface, false);
            ASSERT_TRUE (waitFor ([this] { return web().GetLoginWindow()->IsShown(); }));
            // Closing hides the window but the client keeps the object, which is the state this
            // case needs.
            web().GetLoginWindow()->dialog->CloseDialog();
        }

        web().bConnectionFailure = c.refusedCheck;
        web().sendActionMessage (c.message);
        // The result is not used here, as the check follows below. Where a window must open the
        // wait is long and ends early; where none may open, 300 ms are given for a wrong one to
        // appear.
        pumpMessagesUntil ([this] { return web().GetLoginWindow() != nullptr && web().GetLoginWindow()->IsShown(); }, c.opens ? 20000 : 300);

        auto* login = web().GetLoginWindow();
        EXPECT_EQ (login != nullptr && login->IsShown(), c.opens);

        if (c.opens)
            EXPECT_EQ (login->parentComponent.getComponent(), &iface);

        // Only "no_internet" uses the flag up: set and followed by that message it ends false,
        // while with "logging_in" it stays true.
        EXPECT_EQ (web().bConnectionFailure.load(), c.refusedCheck && juce::String (c.message) != "no_internet")
            << "the flag is cleared by the message it was kept for";
    }
}

TEST_F (StoreInterface, EachUnreadNotificationAppearsOnceOverTheInterfaceAndIsMarkedRead)
{
    RecordingUrlOpener opener;
    // With both pictures already in the cache the dialog does not have to wait for a download, so
    // this test is about order and read marks alone.
    cachePicture ("5", 320, 120, juce::Colours::darkcyan);
    cachePicture ("6", 200, 90, juce::Colours::darkorange);
    auto& iface = makeInterface (false);

    fetchNotifications();
    ASSERT_TRUE (waitFor ([&] { return iface.notificationDialog != nullptr && iface.notificationDialog->IsShown(); }))
        << messages.joinIntoString (",");

    auto& dialog = *iface.notificationDialog;
    EXPECT_EQ (dialog.frame->getTitle(), "New filter");
    EXPECT_EQ (dialog.frame->getDialogId(), "notificationDlg");
    EXPECT_TRUE (iface.isParentOf (&dialog));
    // A margin of 5 on the left and top, then the picture in its own size. The dialog adds the
    // same margin on the right, 5 + 320 + 5 = 330.
    EXPECT_EQ (dialog.imageView->getBounds(), juce::Rectangle<int> (5, 5, 320, 120));

    // The text repeats the title below the picture, as wide as the picture.
    juce::AttributedString text;
    // The text's height depends on the fonts of the machine, so the test lays the text out itself
    // and uses the result instead of a fixed number.
    text.append ("New filter", juce::Font());
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (text, 320.0f);
    const auto t = (int) layout.getHeight();
    EXPECT_TRUE (dialog.description.isVisible());
    EXPECT_EQ (dialog.description.getText(), "New filter");
    // The text starts at 5 + 120 + 5 = 130 and is t + 15 high, so it ends at 145 + t, which is the
    // dialog's full height of 120 + t + 25.
    EXPECT_EQ (dialog.description.getBounds(), juce::Rectangle<int> (5, 130, 320, t + 15));
    EXPECT_EQ (dialog.getBounds().getWidth(), 330);
    EXPECT_EQ (dialog.getBounds().getHeight(), 120 + t + 25);
    savePng (*window, "notification.png");

    ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 1; }));
    EXPECT_EQ (seenPaths()[0], "/api/notifications/101/read") << "read when shown";

    // A click on the picture opens the link and leaves the notification up; one on the text does not.
    click (*dialog.imageView);
    click (dialog.description);
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_EQ (opener.launched[0][1], "https://www.example.com/p/1");
    EXPECT_TRUE (dialog.IsShown());

    // Closed; the next fetch brings only the one not yet read.
    click (*dialog.frame->getCloseButton());
    ASSERT_TRUE (waitFor ([&] { return ! dialog.IsShown(); }));
    messages.clear();
    fetchNotifications();
    // The interface uses the same dialog object again, so being shown is not enough; the title
    // tells that it is the second notification.
    ASSERT_TRUE (waitFor ([&] { return dialog.IsShown() && dialog.frame->getTitle() == "Sale"; }));
    EXPECT_EQ (dialog.imageView->getBounds(), juce::Rectangle<int> (5, 5, 200, 90));
    ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 2; }));
    EXPECT_EQ (seenPaths()[1], "/api/notifications/102/read");

    click (*dialog.frame->getCloseButton());
    ASSERT_TRUE (waitFor ([&] { return ! dialog.IsShown(); }));
    fetchNotifications();
    // The third list has arrived at the store, and the fixed time after it lets a notification
    // that should not come show itself.
    ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/notifications").size() == 3; }));
    pumpMessages (200);
    EXPECT_FALSE (dialog.IsShown()) << "nothing left unread";
    EXPECT_EQ (seenPaths().size(), 2);
}

// Asks for notifications twice more while one is up. The dialog must keep its content, and the
// waiting one must stay unmarked, or the user would lose it without having seen it.
TEST_F (StoreInterface, ANotificationUpStaysWhenTheNextArrivalOrFirstShowAsksAgain)
{
    cachePicture ("5", 320, 120, juce::Colours::darkcyan);
    cachePicture ("6", 200, 90, juce::Colours::darkorange);
    auto& iface = makeInterface (false);

    fetchNotifications();
    ASSERT_TRUE (waitFor ([&] { return iface.notificationDialog != nullptr && iface.notificationDialog->IsShown(); }));
    auto& dialog = *iface.notificationDialog;
    ASSERT_EQ (dialog.frame->getTitle(), "New filter");

    // The window's first show and a later arrival both ask; a busy machine can bring them in
    // either order after the list came.
    iface.ShowAnyNotifications();
    web().sendActionMessage ("notifications_received");
    pumpMessages (200);
    EXPECT_EQ (dialog.frame->getTitle(), "New filter");
    ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 1; }));
    pumpMessages (200);
    EXPECT_EQ (seenPaths().size(), 1) << "the second is not marked read unseen";
}

TEST_F (StoreInterface, ANotificationWaitsForItsPictureAndIsNotShownWhileTheWindowIsHidden)
{
    // No picture is put into the cache here, so the interface has to obtain one before it can show
    // anything.
    auto& iface = makeInterface (false);

    // Hidden: the notification waits in the client's list.
    iface.setVisible (false);
    fetchNotifications();
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("notifications_received"); }));
    pumpMessages (100);
    EXPECT_EQ (iface.notificationDialog, nullptr);
    // Both stay in the client's list, because an interface that is hidden takes nothing out of it.
    EXPECT_EQ (web().GetNotifications().size(), 2);

    // Shown, with no picture in the cache: the picture is asked for and the dialog waits for it.
    iface.setVisible (true);
    iface.ShowAnyNotifications();
    // The dialog object exists as soon as a notification is taken up, before its picture is there,
    // so existing and being shown are checked apart.
    ASSERT_NE (iface.notificationDialog, nullptr);
    auto& dialog = *iface.notificationDialog;
    EXPECT_FALSE (dialog.IsShown());

    // The client asks in its next pass, after whatever else it has in hand: slow in a sanitized build.
    ASSERT_TRUE (waitFor ([this] { return ! store->requestsTo ("/api/images/5").isEmpty(); }, 60000))
        << "the picture is asked of the store";
    pumpMessages (100);
    EXPECT_EQ (store->requestsTo ("/api/images/5").size(), 1) << "asked once";

    // The message carries the picture's id behind its prefix, and the dialog must react to its own
    // id, "5", only.
    web().sendActionMessage (ZM_IMAGE_DOWNLOADED + "6");
    pumpMessages (100);
    EXPECT_FALSE (dialog.IsShown()) << "another picture's arrival changes nothing";

    // The file has to be in the cache before the message is sent, as the message is the sign to go
    // and read it.
    cachePicture ("5", 64, 48, juce::Colours::darkcyan);
    web().sendActionMessage (ZM_IMAGE_DOWNLOADED + "5");
    ASSERT_TRUE (waitFor ([&] { return dialog.IsShown(); }));
    EXPECT_EQ (dialog.frame->getTitle(), "New filter");
    ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 1; }));
    EXPECT_EQ (web().GetNotifications().size(), 1) << "the shown one left the list";
}

namespace
{
    /** Ana's two notifications with the given picture ids and the second's link. */
    juce::var twoNotifications (const juce::var& firstImageId, const juce::String& secondLink)
    {
        auto notes = juce::JSON::parse (R"([
            { "id": 101, "title": "New filter", "link": "https://www.example.com/p/1", "has_read": false },
            { "id": 102, "title": "Sale", "image_id": 66, "has_read": false } ])");
        // The parsed text leaves out the first picture id and the second link, so callers decide
        // on them. An empty var makes a notification without a picture id; the second always uses
        // picture 66, which callers put into the cache.
        notes[0].getDynamicObject()->setProperty ("image_id", firstImageId);
        notes[1].getDynamicObject()->setProperty ("link", secondLink);
        // The list is stored under the user's address. The returned var holds a counted reference
        // to the object, so it needs no delete.
        auto* perUser = new juce::DynamicObject();
        perUser->setProperty ("ana@example.com", notes);
        return juce::var (perUser);
    }

    /** The first bytes of a PNG: a signature and a header that states a sane size, and no pixels. */
    juce::MemoryBlock pngWithoutPixels()
    {
        juce::Image picture (juce::Image::RGB, 40, 30, true);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (picture, out);
        // A PNG begins with an 8-byte signature and a 25-byte header chunk: 4 for the length, 4
        // for the type, 13 of data and 4 of checksum, 33 in all. Cutting there leaves a believable
        // size with nothing to draw.
        return juce::MemoryBlock (out.getData(), 33);
    }
}

// In each case the first notification can never be drawn, for lack of a usable id or a usable
// picture. It must not block the second, must not be marked read, and must not return when the
// store lists it again.
TEST_F (StoreInterface, ANotificationThatCanNeverShowIsDroppedUnmarkedAndTheNextOneShows)
{
    struct Case
    {
        const char* name;
        juce::var imageId;
        const char* served;     // "text": bytes that are no picture; "header": a PNG without pixels
    };

    const Case cases[] = {
        { "no picture id", juce::var(), nullptr },
        { "a picture id no cache file can have", "../x", nullptr },
        { "a picture that is no picture", 51, "text" },
        { "a picture header without pixels", 52, "header" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartAll();
        // The second notification's picture is ready from the start, so only the first one can
        // hold the dialog up.
        cachePicture ("66", 120, 60, juce::Colours::darkorange);

        auto* data = new juce::DynamicObject();
        data->setProperty ("notifications", twoNotifications (c.imageId, "https://www.example.com/p/2"));

        if (c.served != nullptr)
        {
            // The 20 bytes are exactly the text without its closing zero.
            const auto bytes = juce::String (c.served) == "text" ? juce::MemoryBlock ("not a picture at all", 20) : pngWithoutPixels();
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("file", servedFile ("picture-" + c.imageId.toString(), bytes));
            entry->setProperty ("type", "image/png");
            auto* images = new juce::DynamicObject();
            images->setProperty (c.imageId.toString(), juce::var (entry));
            data->setProperty ("images", juce::var (images));
        }

        auto* command = new juce::DynamicObject();
        // The store starts afresh for each case, so the counts of read marks and requests below
        // belong to this case alone.
        command->setProperty ("reset", true);
        command->setProperty ("data", juce::var (data));
        ASSERT_TRUE (store->control (juce::var (command)));

        auto& iface = makeInterface (false);
        fetchNotifications();
        ASSERT_TRUE (waitFor ([&] { return iface.notificationDialog != nullptr && iface.notificationDialog->IsShown(); }))
            << messages.joinIntoString (",");
        EXPECT_EQ (iface.notificationDialog->frame->getTitle(), "Sale");
        ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 1; }));
        EXPECT_EQ (seenPaths()[0], "/api/notifications/102/read") << "the one never shown gets no read mark";
        EXPECT_TRUE (web().GetNotifications().isEmpty());

        // One request shows that the unusable picture was fetched but not asked for again. The
        // cases without a usable id serve nothing, so there is no request to count.
        if (c.served != nullptr)
            EXPECT_EQ (store->requestsTo ("/api/images/" + c.imageId.toString()).size(), 1);

        // The store still lists it unread; it does not come back in this session.
        click (*iface.notificationDialog->frame->getCloseButton());
        messages.clear();
        fetchNotifications();
        // The first list was asked for before the dialog opened, so a count of 2 means that the
        // store was asked for the list again.
        ASSERT_TRUE (waitFor ([&] { return store->requestsTo ("/api/notifications").size() == 2; }));
        pumpMessages (300);
        EXPECT_FALSE (iface.notificationDialog->IsShown());
        EXPECT_EQ (seenPaths().size(), 1);
    }
}

TEST_F (StoreInterface, ANotificationIsShownOnceEvenWhenItsReadMarkDidNotReachTheStore)
{
    RecordingUrlOpener opener;
    cachePicture ("61", 100, 50, juce::Colours::darkcyan);
    cachePicture ("66", 120, 60, juce::Colours::darkorange);
    auto* data = new juce::DynamicObject();
    data->setProperty ("notifications", twoNotifications (61, "file:///etc/passwd"));
    auto* command = new juce::DynamicObject();
    command->setProperty ("data", juce::var (data));
    ASSERT_TRUE (store->control (juce::var (command)));
    // The store answers the read mark of 101 with status 500. The request is still recorded, so
    // seenPaths shows the attempt although the mark did not take effect.
    ASSERT_TRUE (store->control (StoreStandIn::fault ("/api/notifications/101/read", { { "status", 500 } })));
    auto& iface = makeInterface (false);

    fetchNotifications();
    ASSERT_TRUE (waitFor ([&] { return iface.notificationDialog != nullptr && iface.notificationDialog->IsShown(); }));
    auto& dialog = *iface.notificationDialog;
    EXPECT_EQ (dialog.frame->getTitle(), "New filter");
    ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 1; }));
    click (*dialog.frame->getCloseButton());
    ASSERT_TRUE (waitFor ([&] { return ! dialog.IsShown(); }));

    // The store kept 101 unread; the next list shows the other one.
    fetchNotifications();
    // This list contains 101 again, as unread. The client has to know for itself that it was
    // shown, since the store cannot tell it.
    ASSERT_TRUE (waitFor ([&] { return dialog.IsShown(); }));
    EXPECT_EQ (dialog.frame->getTitle(), "Sale");

    // Its link is no web address: a click on the picture opens nothing.
    click (*dialog.imageView);
    EXPECT_TRUE (opener.launched.isEmpty());
    EXPECT_TRUE (dialog.IsShown());
}

// The list arrives while there is no interface to show it, so it must wait in the client until a
// window appears.
TEST_F (StoreInterface, NotificationsThatCameBeforeTheWindowWasSeenAppearAtItsFirstShow)
{
    cachePicture ("5", 80, 40, juce::Colours::darkcyan);
    fetchNotifications();
    ASSERT_TRUE (waitFor ([&] { return messages.contains ("notifications_received"); }));
    ASSERT_EQ (web().GetNotifications().size(), 2);

    // As the first window of the process.
    ZephrinInterface::bInterfaceHasBeenSeen = false;
    // The flag reset above is static and shared by all interfaces of the process, so one made
    // earlier could have set it. With it false, this interface counts as the first to be seen and
    // asks for waiting notifications itself.
    auto& iface = makeInterface (false);
    ASSERT_TRUE (waitFor ([&] { return iface.notificationDialog != nullptr && iface.notificationDialog->IsShown(); }));
    EXPECT_EQ (iface.notificationDialog->frame->getTitle(), "New filter");
    ASSERT_TRUE (waitFor ([&] { return seenPaths().size() == 1; }));
    EXPECT_EQ (seenPaths()[0], "/api/notifications/101/read");
}

TEST_F (StoreInterface, WithoutTextTheNotificationIsAsTallAsItsPicture)
{
    cachePicture ("71", 150, 70, juce::Colours::darkcyan);
    auto& iface = makeInterface (false);

    // Built by hand without a title, and shown in a dialog of the test's own, so neither the store
    // nor the client's list takes part.
    ZephrinWeb::TNotification quiet;
    quiet.id = "201";
    quiet.imageID = "71";
    quiet.link = "https://www.example.com/q";
    NotificationDialog dialog (nullptr);
    dialog.DoNotification (&iface, quiet);

    ASSERT_TRUE (waitFor ([&] { return dialog.IsShown(); }));
    EXPECT_FALSE (dialog.description.isVisible());
    EXPECT_EQ (dialog.imageView->getBounds(), juce::Rectangle<int> (5, 5, 150, 70));
    // The width still has its margins, 5 + 150 + 5 = 160, while the height is the picture's 70
    // alone, with no room kept for a text.
    EXPECT_EQ (dialog.getWidth(), 160);
    EXPECT_EQ (dialog.getHeight(), 70);
    savePng (*window, "notification-without-text.png");
}
