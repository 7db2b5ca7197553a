#include "interface/ZephrinInterface.h"

#include "core/JavaEngine.h"
#include "settings/ZephrinPrefs.h"
#include "store/NotificationDialog.h"

namespace
{
    const juce::String askToDownloadModuleDialogId { "askToDownloadModule" };

    Catalog* processCatalog()
    {
        auto* web = ZephrinWeb::mInstance;
        return web != nullptr ? web->catalog.get() : nullptr;
    }
}

void ZephrinInterface::prepareCatalog (bool firstInterface)
{
    auto* catalog = processCatalog();

    if (catalog == nullptr)
        return;

    softwareUpdater = std::make_unique<SoftwareUpdater> (mZephrinObjects, this, ProductZephrinModular, mVersion);
    catalog->addActionListener (this);

    bool ask = false;
    ZephrinPrefs::callIfAlive ([&, firstInterface] (ZephrinPrefs& prefs)
    {
        ask = prefs.settings.bAskToUpdateModules;

        // The first interface of the process reads the updater's settings.
        if (firstInterface && prefs.appProperties != nullptr)
            softwareUpdater->LoadAppProps (prefs.appProperties->getUserSettings());
    });

    {
        const juce::ScopedLock catalogLock (catalog->lock);
        catalog->bAskBeforeUpdate = ask;
    }

    // The first interface reads the catalog, so a patch restored next finds the installed modules.
    if (! firstInterface)
        return;

    catalog->SetProductBaseFolderName ("Zephrin");

    {
        const juce::ScopedLock catalogLock (catalog->lock);
        catalog->bEngineReady = JavaEngine::mEngine != nullptr && JavaEngine::mEngine->GetJavaVM() != nullptr;
        catalog->ReadCatalog();
    }

    // Saved cabinets made or removed outside this program are listed from their files.
    catalog->ScanFolderForLocalProducts ("cabinets");
}

void ZephrinInterface::onCatalogReady()
{
    if (softwareUpdater == nullptr)
        return;

    softwareUpdater->AskUserIfTheyWantToUpdate();
    SaveAppProps();
}

void ZephrinInterface::openLoginWindowIfNone()
{
    if (auto* web = ZephrinWeb::mInstance; web != nullptr && web->GetLoginWindow() == nullptr)
        web->DoLoginWindow (this, false);
}

void ZephrinInterface::ShowAnyNotifications()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (notificationDialog == nullptr)
        notificationDialog = std::make_unique<NotificationDialog> (mZephrinObjects);

    auto* web = ZephrinWeb::mInstance;

    if (web == nullptr)
        return;

    // A copy under the client's lock: its thread fills the list.
    auto unread = web->GetNotifications();

    if (! unread.isEmpty())
        notificationDialog->DoNotification (this, unread.getReference (0));
}

void ZephrinInterface::DoAskToDownloadModulesDialog (int count)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (count == 1)
        DoMsgBox (askToDownloadModuleDialogId, "Download Update?",
                  "There is an update to a module.  Would you like to download it?",
                  SafeMsgDialog::QuestionIcon, true, {});
    else
        DoMsgBox (askToDownloadModuleDialogId, "Download Updates?",
                  "There are updates to your modules.  Would you like to download them?",
                  SafeMsgDialog::QuestionIcon, true, {});
}

bool ZephrinInterface::answerStoreDialog (const juce::String& dialogId, int button)
{
    if (dialogId != askToDownloadModuleDialogId)
        return false;

    if (auto* catalog = processCatalog())
    {
        if (button == SafeMsgDialog::YesButton)
            catalog->DownloadAllPurchasedProducts (false);
        else if (button == SafeMsgDialog::NoButton)
            catalog->DownloadAllPurchasedProducts (true);
    }

    return true;
}

void ZephrinInterface::SetShouldAskUserBeforeDownloadingModules (bool ask)
{
    ZephrinPrefs::callIfAlive ([ask] (ZephrinPrefs& prefs) { prefs.settings.bAskToUpdateModules = ask; });

    if (auto* catalog = processCatalog())
    {
        const juce::ScopedLock catalogLock (catalog->lock);
        catalog->bAskBeforeUpdate = ask;
    }
}

void ZephrinInterface::focusGained (juce::Component::FocusChangeType)
{
    if (auto* web = ZephrinWeb::mInstance)
        web->SetFocusedInterface (this);
}

void ZephrinInterface::focusLost (juce::Component::FocusChangeType)
{
    if (auto* web = ZephrinWeb::mInstance)
        web->ClearFocusedInterface (this);
}

void ZephrinInterface::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    // A child that takes the focus makes this the focused interface; focus that left the
    // interface altogether forgets it.
    if (auto* web = ZephrinWeb::mInstance)
    {
        if (hasKeyboardFocus (true))
            web->SetFocusedInterface (this);
        else
            web->ClearFocusedInterface (this);
    }
}
