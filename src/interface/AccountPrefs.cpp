/*
 * Shows the store account, two kept choices and the state of the software update, and passes the
 * user's clicks on to the store client, the preferences, the interface and the update checker.
 * Construction, a page update, a timer tick, a manual check and the store's log-in messages all
 * end in updateGuiItems, which reads the present state anew instead of relying on what the message
 * said. The store client and the update checker can both be absent, so they are looked up for each
 * use and tested. The page listens to the store from its construction until its destructor.
 */
#include "interface/AccountPrefs.h"

#include "core/ZephrinConstants.h"
#include "interface/SoftwareUpdater.h"
#include "interface/ZephrinInterface.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/UrlOpener.h"

namespace
{
    void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text,
                     juce::Justification justification, bool bold)
    {
        label.setName (name);
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
        label.setJustificationType (justification);
        label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    }

    // Gives the store client if it is in use or already exists, otherwise null, so that opening
    // this page does not by itself bring up a client. Callers must test the result.
    ZephrinWeb* client()
    {
        return ZephrinWeb::refCount > 0 || ZephrinWeb::mInstance != nullptr ? ZephrinWeb::getInstance() : nullptr;
    }

    /** The update checker reads the release from the store's catalog: without one from the store
        in this session (no connection, or a catalog kept from an earlier one) it has not checked. */
    bool storeAnswered (ZephrinWeb& web)
    {
        // No catalog at all counts as no answer, just like a catalog that was not received from
        // the store.
        if (web.catalog == nullptr)
            return false;

        // The flag is read under the catalog's own lock, which is released again on return; the
        // caller gets a copy that may be out of date by the next refresh.
        const juce::ScopedLock sl (web.catalog->lock);
        return web.catalog->bCatalogReceived;
    }
}

AccountPrefs::AccountPrefs (juce::Component* interfaceComp, ZephrinObjects* instanceObjects, SoftwareUpdater* updateChecker)
    : updateLoginButton (TRANS ("Update Login Info")),
      viewAccountButton (TRANS ("View Account Settings")),
      updateGroup ("new group", TRANS ("Software Update")),
      checkForUpdateButton (TRANS ("Check For Update")),
      downloadButton (TRANS ("Download")),
      interfaceComponent (interfaceComp),
      objects (instanceObjects),
      updater (updateChecker)
{
    setUpLabel (emailLabel, "User Name Label", TRANS ("Email:"), juce::Justification::centredRight, false);
    emailLabel.setBounds (16, 16, 80, 24);
    addAndMakeVisible (emailLabel);

    emailEditor.setName ("Email");
    emailEditor.setMultiLine (false);
    emailEditor.setReadOnly (true);
    emailEditor.setCaretVisible (false);
    emailEditor.setScrollbarsShown (false);
    emailEditor.setPopupMenuEnabled (false);
    emailEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    emailEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff31353a));
    emailEditor.setBounds (104, 16, 208, 24);
    addAndMakeVisible (emailEditor);

    updateLoginButton.setName ("Update Login");
    updateLoginButton.setBounds (104, 48, 208, 24);

    askBeforeUpdatingToggle.setName ("Ask Before Updating");
    askBeforeUpdatingToggle.setButtonText (TRANS ("Ask Before Downloading Updated Modules"));
    askBeforeUpdatingToggle.setBounds (16, 88, 400, 24);

    showNotificationsToggle.setName ("Show Notifications");
    showNotificationsToggle.setButtonText (TRANS ("Show Notifications From Quince Audio"));
    showNotificationsToggle.setBounds (16, 116, 432, 24);

    viewAccountButton.setName ("viewAccount");
    viewAccountButton.setBounds (21, 160, 200, 24);

    updateGroup.setName ("new group");
    updateGroup.setBounds (24, 208, 288, 128);
    addAndMakeVisible (updateGroup);

    checkForUpdateButton.setName ("check for update");
    checkForUpdateButton.setBounds (51, 232, 150, 24);

    setUpLabel (statusLabel, "Status Label", TRANS ("Status:"), juce::Justification::centredRight, false);
    statusLabel.setBounds (40, 260, 62, 24);
    addAndMakeVisible (statusLabel);

    setUpLabel (updateStatusLabel, "update status", "Update Not Found", juce::Justification::centredLeft, true);
    updateStatusLabel.setBounds (96, 260, 208, 24);
    // Greyed until updateGuiItems finds an update and enables it.
    updateStatusLabel.setEnabled (false);
    addAndMakeVisible (updateStatusLabel);

    downloadButton.setName ("downloadButton");
    downloadButton.setBounds (51, 288, 150, 24);

    // The two toggles are registered like the push buttons, so buttonClicked handles all six and
    // tells them apart by address.
    for (auto* button : std::initializer_list<juce::Button*> { &updateLoginButton, &askBeforeUpdatingToggle,
                                                              &showNotificationsToggle, &viewAccountButton,
                                                              &checkForUpdateButton, &downloadButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Without an update checker the group keeps its first texts.
    downloadButton.setVisible (false);

    setSize (450, 370);
    // Needs the children set up above. With no store client it returns at once, and the page keeps
    // the texts given here.
    updateGuiItems();

    if (auto* web = client())
        web->addActionListener (this);

    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        // No notification is sent: otherwise loading the kept choices would run buttonClicked,
        // which would write them back and report them to the store as if the user had clicked.
        showNotificationsToggle.setToggleState (prefs.settings.bLocalWantsNotifications, juce::dontSendNotification);
        askBeforeUpdatingToggle.setToggleState (prefs.settings.bAskToUpdateModules, juce::dontSendNotification);
    });
}

AccountPrefs::~AccountPrefs()
{
    stopTimer();

    // Looks at the instance directly and not through client(), which may call getInstance while
    // there is no instance; in that case there is nothing to detach from.
    if (ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->removeActionListener (this);
}

// Refreshes the account first and then the update group, the latter only while the update checker
// exists. Without a store client nothing changes, not even the update texts, since their meaning
// depends on the store's answer.
void AccountPrefs::updateGuiItems()
{
    auto* web = client();

    if (web == nullptr)
        return;

    // The false keeps the editor from reporting this as a change of its text.
    emailEditor.setText (web->GetZephWebVars().username, false);
    viewAccountButton.setEnabled (web->IsLoggedIn());

    if (auto* checker = getUpdater())
    {
        // There are three outcomes. With no answer HasUpdate is not asked, and the text says that
        // the check could not be made rather than that there is no update. With an answer and no
        // update, the text says so and stays grey with the download button hidden. With an answer
        // and an update, the text is enabled and the button appears.
        const auto answered = storeAnswered (*web);
        const auto found = answered && checker->HasUpdate();
        checkForUpdateButton.setEnabled (true);
        downloadButton.setVisible (found);
        updateStatusLabel.setEnabled (found);
        updateStatusLabel.setText (! answered ? "Could Not Check." : (found ? "Update Found!" : "No Update Found."),
                                   juce::dontSendNotification);
    }
}

// The reference is weak and holds the checker's listener base, so a deleted checker reads as null,
// and the cast passes that null on to the caller.
SoftwareUpdater* AccountPrefs::getUpdater() const
{
    return dynamic_cast<SoftwareUpdater*> (updater.get());
}

void AccountPrefs::actionListenerCallback (const juce::String& message)
{
    // Nothing is lost by ignoring messages while hidden, because the next refresh reads the
    // current state and not the message.
    if (! isShowing())
        return;

    // Failures refresh the page too, since the log-in state and the update text can differ after
    // them.
    if (message == ZW_RESULT_LOGGED_IN || message == ZW_RESULT_LOGIN_FAILED || message == ZW_RESULT_NO_INTERNET)
        updateGuiItems();
}

void AccountPrefs::OnClose()
{
    stopTimer();
}

void AccountPrefs::UpdatePrefPage()
{
    updateGuiItems();
}

void AccountPrefs::timerCallback()
{
    updateGuiItems();
}

// The store client is fetched once for all branches and may be null, so each branch that uses it
// tests it; the choices below are still kept without it.
void AccountPrefs::buttonClicked (juce::Button* button)
{
    auto* web = client();

    if (button == &updateLoginButton)
    {
        // The safe pointer gives null if the interface component has been deleted in the meantime.
        if (web != nullptr)
            web->DoLoginWindow (interfaceComponent.getComponent(), true);
    }
    else if (button == &askBeforeUpdatingToggle)
    {
        // JUCE flips a toggle before it tells its listeners, so this is the new choice: a click on
        // an unticked box reads true here.
        const auto ask = askBeforeUpdatingToggle.getToggleState();

        if (objects != nullptr)
            ZephrinInterface::SetShouldAskUserBeforeDownloadingModules (ask);
    }
    else if (button == &showNotificationsToggle)
    {
        const auto show = showNotificationsToggle.getToggleState();
        // The choice goes into the preferences first, whether or not there is a store client, and
        // the store is told afterwards.
        ZephrinPrefs::callIfAlive ([show] (ZephrinPrefs& prefs)
        {
            prefs.settings.bLocalWantsNotifications = show;
            prefs.settings.bAwaitingMessageFromServer = true;
        });

        if (web != nullptr)
            web->UpdateShowNotifications (show);
    }
    else if (button == &viewAccountButton)
    {
        if (web != nullptr)
            UrlOpener::OpenUrl (web->GetWebSiteURL() + "/my/settings");
    }
    else if (button == &checkForUpdateButton)
    {
        if (auto* checker = getUpdater())
        {
            checker->HasUpdate();
            // The result is shown by the common refresh, so a manual check ends in one of the same
            // three texts as any other.
            updateGuiItems();
        }
    }
    else if (button == &downloadButton)
    {
        // The button may still be visible from an earlier refresh when the checker is already
        // gone, hence the test.
        if (auto* checker = getUpdater())
            checker->DownloadInstallerInWebBrowser();
    }
}

void AccountPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void AccountPrefs::resized()
{
}
