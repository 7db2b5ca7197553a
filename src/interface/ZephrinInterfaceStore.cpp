#include "interface/ZephrinInterface.h"

#include "core/JavaEngine.h"
#include "interface/BuyModuleDialog.h"
#include "interface/BuyPresetDialog.h"
#include "interface/ShoppingCartButton.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "store/CartWindow.h"
#include "settings/ZephrinPrefs.h"
#include "store/NotificationDialog.h"
#include "store/TCatItemFilter.h"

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

        if (PresetManager::presetDB != nullptr)
            ClearPresetPacksMissingFromFactoryFolder (*catalog, juce::File (PresetDB::GetFactoryPresetFolder()));
    }

    // Saved cabinets made or removed outside this program are listed from their files.
    catalog->ScanFolderForLocalProducts ("cabinets");
}

int ZephrinInterface::ClearPresetPacksMissingFromFactoryFolder (Catalog& catalog, const juce::File& factoryFolder)
{
    const juce::ScopedLock catalogLock (catalog.lock);
    TCatItemFilter packs;
    packs.wantProductType = "presets";
    juce::Array<TCatItem> items;
    catalog.GetItems (items, &packs);
    int cleared = 0;

    for (auto& item : items)
    {
        if (item.filePath.isEmpty() || ! juce::File::isAbsolutePath (item.filePath))
            continue;

        // An installed pack records its collection's folder, which stays behind empty: whatever
        // the record names, the pack is there only when its factory folder holds its presets.
        const juce::File file (item.filePath);

        if (! file.exists() || Catalog::HoldsAFile (factoryFolder.getChildFile (file.getFileName())))
            continue;

        // The next download pass fetches the pack again into the factory folder.
        juce::Logger::writeToLog ("Clearing preset '" + file.getFileName()
                                  + "' to redownload again, as it is missing in the new Factory Preset folder.");
        item.filePath.clear();
        catalog.UpdateItem (item, false);
        ++cleared;
    }

    return cleared;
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

    // One at a time: shown over the one up, which is already marked read, it would go unseen.
    if (web == nullptr || notificationDialog->IsShown())
        return;

    // A copy under the client's lock: its thread fills the list.
    auto unread = web->GetNotifications();

    if (! unread.isEmpty())
        notificationDialog->DoNotification (this, unread.getReference (0));
}

void ZephrinInterface::DoAskToDownloadModulesDialog (int count)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Asked while another box shows, the question is dropped, not kept for later.
    if (messageDialog != nullptr && messageDialog->isOpen())
        return;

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

void ZephrinInterface::ShowActionWindow (TCatItem& item, CookieCrumb* crumbs, bool defer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (defer)
    {
        if (pendingCrumb == nullptr)
            pendingCrumb = std::make_unique<CookieCrumb> (item);

        // A request without a trail starts a new one rather than taking the last request's.
        if (crumbs != pendingCrumb.get())
            pendingCrumb->entries.clearQuick();

        if (crumbs != nullptr && crumbs != pendingCrumb.get())
            pendingCrumb->entries.addArray (crumbs->entries);

        pendingItem = item;
        bPendingItemWindow = true;
        triggerAsyncUpdate();
        return;
    }

    // Copies: the item and trail may belong to a page deleted here.
    auto shown = item;
    const CookieCrumb trail = crumbs != nullptr ? CookieCrumb (*crumbs) : CookieCrumb (shown);
    presetPage.reset();
    modulePage.reset();

    if (shown.productType == "presets")
    {
        presetPage = std::make_unique<BuyPresetDialog> (mZephrinObjects);
        presetPage->SetCrumbTrail (trail);
        presetPage->Show (shown, this);
        return;
    }

    modulePage = std::make_unique<BuyModuleDialog> (mZephrinObjects);
    modulePage->SetCrumbTrail (trail);
    modulePage->Show (shown, this);
}

void ZephrinInterface::openPendingPage()
{
    if (! bPendingItemWindow)
        return;

    bPendingItemWindow = false;
    auto item = pendingItem;

    // A deferred request without a trail of its own opens with a trail of its product alone.
    if (pendingCrumb == nullptr || pendingCrumb->entries.isEmpty())
    {
        ShowActionWindow (item, nullptr, false);
        return;
    }

    CookieCrumb trail (*pendingCrumb);
    ShowActionWindow (item, &trail, false);
}

void ZephrinInterface::ShowCartButton (bool show)
{
    int cartIndex = -1, helpIndex = -1;

    for (int i = 0; i < toolbar.getNumItems(); ++i)
    {
        if (toolbar.getItemId (i) == TB_SHOW_CART)
            cartIndex = i;
        else if (toolbar.getItemId (i) == TB_HELP)
            helpIndex = i;
    }

    if (! show)
    {
        if (cartIndex >= 0)
        {
            if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (toolbar.getItemComponent (cartIndex)))
                broadcaster->removeChangeListener (this);

            toolbar.removeToolbarItem (cartIndex);
            toolbar.resized();
        }

        return;
    }

    if (cartIndex < 0)
    {
        const int before = toolbar.getNumItems();
        toolbar.addItem (toolbarFactory, TB_SHOW_CART, helpIndex);

        if (toolbar.getNumItems() == before)
            return;

        cartIndex = helpIndex >= 0 ? helpIndex : toolbar.getNumItems() - 1;
        toolbar.resized();

        if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (toolbar.getItemComponent (cartIndex)))
            broadcaster->addChangeListener (this);
    }

    if (auto* button = dynamic_cast<ShoppingCartButton*> (toolbar.getItemComponent (cartIndex)))
    {
        auto* cart = mCabinetMgr != nullptr ? mCabinetMgr->cartWindow.get() : nullptr;
        button->numItems = cart != nullptr ? cart->cartListModel->getNumRows() : 0;
        button->repaint();
    }
}

void ZephrinInterface::refreshCartButton()
{
    auto* cart = mCabinetMgr != nullptr ? mCabinetMgr->cartWindow.get() : nullptr;
    ShowCartButton (cart != nullptr && cart->cartListModel->getNumRows() > 0);
}
