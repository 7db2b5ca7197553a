#include "interface/ZephrinInterface.h"

#include "core/JavaEngine.h"
#include "interface/BuyModuleDialog.h"
#include "interface/BuyPresetDialog.h"
#include "interface/AboutBox.h"
#include "interface/CustomToolbarButton.h"
#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/CustomToolbarButton.h"
#include "interface/ZephrinPreferencePanel.h"
#include "performance/ControlMappingManager.h"
#include "performance/MTK.h"
#include "performance/MappingHost.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "store/CartWindow.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/ControlContextMenu.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "settings/ZephrinPrefs.h"

#include "store/Catalog.h"
#include "store/ColorComponent.h"
#include "store/NotificationDialog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/AtomicFileWriter.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/StateImage.h"
#include "ui/foundation/UrlOpener.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <iostream>

namespace
{
// The rack view carries this component ID; dialogs find it the same way.
const juce::String rackViewComponentId ("CABINET_MGR");

juce::Component* findRackView (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == rackViewComponentId)
            return child;

        if (auto* found = findRackView (*child))
            return found;
    }

    return nullptr;
}

/** The temporaries of preset files saved into the categories that the loaded index lists. */
void removeStalePresetTemporaries (PresetDB& db)
{
    const juce::ScopedLock sl (db.getLock());

    for (int collection = 0; collection < db.collections.size(); ++collection)
    {
        const auto tree = db.collections.getReference (collection).presetTree;

        for (int category = 0; category < tree.getNumChildren(); ++category)
            AtomicFileWriter::removeStaleTemporaries (juce::File (db.GetCategoryFolder (collection, category)));
    }
}

std::optional<StateImage::RackZoom> rackZoomOf (ZephrinObjects& context)
{
    if (context.mainInterface == nullptr)
        return std::nullopt;

    auto& mainInterface = *context.mainInterface;
    auto zoom = juce::AffineTransform();

    if (auto* rackView = findRackView (mainInterface))
        zoom = rackView->getTransform();

    return StateImage::RackZoom { mainInterface.getTransform(), (std::abs (zoom.mat00) + std::abs (zoom.mat11)) * 0.5 };
}

bool askMainInterface (ZephrinObjects& context, const juce::String& dialogId, const juce::String& title, const juce::String& message)
{
    if (context.mainInterface == nullptr)
        return false;

    context.mainInterface->DoMsgBox (dialogId, title, message, SafeMsgDialog::QuestionIcon, true, {});
    return true;
}
}

ZephrinInterface::ZephrinInterface (ZephrinObjects* context, juce::String version,
                                    juce::AudioDeviceManager* deviceManager, juce::StringArray arguments)
    : toolbarFactory (context),
      mZephrinObjects (context),
      commandLine (std::move (arguments))
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    StateImage::rackZoomOf = rackZoomOf;
    MTK::presetMessagesOf = [] (ZephrinObjects& c) -> juce::ActionBroadcaster* { return c.presetManager; };
    IOModule::programChangeReceiver = OnProgramChangeFromAudio;
    ControlContextMenu::askMainInterface = askMainInterface;
    messageDialog = std::make_unique<SafeMsgDialog> (this, this);

    // A host may build the instance on a thread of its own: the message loop stands still while
    // the parts are made and joined.
    const juce::MessageManagerLock lock;

    // The look and feel is the default before any part makes a text editor: an editor keeps the
    // caret of the look and feel it was made with until it reaches a window.
    ZephrinLookAndFeel::Init();

    mVersion = std::move (version);
    JavaEngine::Log ("ZephrinInterface - 1");

    audioDeviceManager = deviceManager;
    bDirty = false;

    // Edits that the undo history does not see (a table's range knobs, the variations list)
    // mark the patch changed through this.
    MappingHost::patchChangedOf = [] (ZephrinObjects& context)
    {
        if (auto* ui = context.mainInterface)
        {
            ui->bIgnoreNextUndoChange = false;
            ui->bDirty = true;
        }
    };

    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface == nullptr)
        mZephrinObjects->mainInterface = this;

    JavaEngine::Log ("ZephrinInterface - 2");

    if (mZephrinObjects != nullptr)
    {
        // The rack registers itself in the context; its built-in panels come once it is shown.
        if (mZephrinObjects->cabinetMgr == nullptr)
            madeRack = std::make_unique<CabinetMgr> (mZephrinObjects, false);

        if (mZephrinObjects->presetManager == nullptr)
        {
            madePresetManager = std::make_unique<PresetManager> (mZephrinObjects, this);
            mZephrinObjects->presetManager = madePresetManager.get();
        }
    }

    auto* web = ZephrinWeb::getInstance();

    if (ZephrinWeb::refCount == 0)
        StartPresetDatabase();

    JavaEngine::Log ("ZephrinInterface - 3");

    if (mZephrinObjects != nullptr)
        SetCabinetMgr (mZephrinObjects->cabinetMgr);

    JavaEngine::Log ("ZephrinInterface - 4");

    if (madeRack != nullptr)
        madeRack->AddDefaultObjects();

    addAndMakeVisible (toolbar);
    tabbedPanel = std::make_unique<TabbedPanel> (mZephrinObjects);
    addAndMakeVisible (*tabbedPanel);

    JavaEngine::Log ("ZephrinInterface - 5");

    addAndMakeVisible (resizerBar);

    if (mZephrinObjects != nullptr && mZephrinObjects->presetManager != nullptr)
        mZephrinObjects->presetManager->addChangeListener (this);

    JavaEngine::Log ("ZephrinInterface - 6");
    bPendingFocus = true;
    triggerAsyncUpdate();

    applyAppProps();
    UpdateLibraryLocation();

    settingsPanel = std::make_unique<ZephrinPreferencePanel> (mZephrinObjects);
    showLastPrefPage();

    JavaEngine::Log ("ZephrinInterface -7");

    addKeyListener (commandManager.getKeyMappings());
    commandManager.registerAllCommandsForTarget (this);

    if (mCabinetMgr == nullptr)
        commandManager.setFirstCommandTarget (this);

    SetUpToolbar();
    refreshCartButton();

    ++ZephrinWeb::refCount;
    countedInWebClient = true;
    web->addActionListener (this);

    webStatusWindow = std::make_unique<WebStatusNoticeWindow> (this);
    webStatusWindow->addActionListener (this);

    if (mCabinetMgr != nullptr && mCabinetMgr->cartWindow != nullptr)
        mCabinetMgr->cartWindow->ListenToWebClient();

    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs) { prefs.addActionListener (this); });

    if (! commandLine.isEmpty())
        OnCommandLine (commandLine);

    // The first interface of the process reads the catalog, so a patch restored next finds the
    // installed modules.
    prepareCatalog (ZephrinWeb::refCount == 1);

    // The first interface takes the store's address, client keys and test-server flag from the
    // settings and starts the store session, unless this run is kept off the store.
    if (ZephrinWeb::refCount == 1)
    {
        ZephrinPrefs::callIfAlive ([web] (ZephrinPrefs& prefs) { web->ApplySettings (prefs.settings); });
        juce::Logger::writeToLog ("Zephrin Server -> " + web->GetBaseURL());

        if (! joinsStoreSession())
            juce::Logger::writeToLog ("No store session: ZEPHRIN_NO_STORE_SESSION is set");
        else if (! bSessionWaitsForPassword)
            web->JoinSession (this);
    }

    setLookAndFeel (ZephrinLookAndFeel::Init());
}

bool ZephrinInterface::joinsStoreSession()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_NO_STORE_SESSION", {}).trim();
    return value.isEmpty() || value == "0";
}

std::unique_ptr<CabinetMgr> ZephrinInterface::releaseMadeRack()
{
    return std::move (madeRack);
}

std::unique_ptr<PresetManager> ZephrinInterface::releaseMadePresetManager()
{
    return std::move (madePresetManager);
}

void ZephrinInterface::StartPresetDatabase()
{
    auto* db = PresetManager::presetDB;

    if (mZephrinObjects == nullptr || mZephrinObjects->presetManager == nullptr || db == nullptr || db->scannerStarted)
        return;

    ZephrinPrefs::callIfAlive ([db] (ZephrinPrefs& prefs)
    {
        if (auto* settings = prefs.appProperties != nullptr ? prefs.appProperties->getUserSettings() : nullptr)
            if (const auto folder = settings->getValue ("UserPresetFolder"); folder.isNotEmpty())
                db->SetUserPresetPath (folder, false, false);
    });

    // Saves that a crash cut short leave their temporaries beside the files they were to replace:
    // index files and favourites in the root, preset files in the category folders.
    AtomicFileWriter::removeStaleTemporaries (juce::File (db->GetRootFolder()));
    db->Load();
    removeStalePresetTemporaries (*db);
    db->StartScanner();
}

void ZephrinInterface::mouseUp (const juce::MouseEvent& e)
{
    // The rack takes no clicks on its empty area, so they fall through to the interface. Releases
    // heard as the rack's listener belong to the rack and its cabinets, which have their own menus.
    if (mCabinetMgr == nullptr || e.eventComponent != this)
        return;

    mCabinetMgr->UnselectAll();

    if (! KeyPredicates::isContextMenuRelease (e))
        return;

    ShowAddModuleMenu (e.getScreenPosition());
}

void ZephrinInterface::ShowAddModuleMenu (juce::Point<int> screenPoint)
{
    if (mCabinetMgr == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addSubMenu (juce::translate ("Add Module..."), CabinetMgr::CreateModulePopupMenu (Cabinet::addModuleItemBase), true);
    menu.addItem (mCabinetMgr->CommandMenuItem (Cabinet::addEmptyCabinetItem, CabinetMgr::addEmptyCabinet,
                                                juce::translate ("Add Empty Cabinet"), true));

    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 0, 0 })
                                             .withParentComponent (this);

    juce::Component::SafePointer<ZephrinInterface> self (this);
    juce::WeakReference<CabinetMgr> rack (mCabinetMgr);
    const int result = MenuPresenter::get().showMenu (menu, options);

    // The menu's loop may have seen the interface or its rack go.
    if (self == nullptr || rack == nullptr || rack.get() != mCabinetMgr)
        return;

    if (result != Cabinet::addEmptyCabinetItem && result < Cabinet::addModuleItemBase)
        return;

    // A chosen module comes with a cabinet of its own at the end of the rack.
    mCabinetMgr->undoManager.beginNewTransaction (juce::translate (UNDO_ADD_EMPTY_CABINET));
    mCabinetMgr->Add (-1, true);

    if (result >= Cabinet::addModuleItemBase)
        mCabinetMgr->AddModule (juce::String (result - Cabinet::addModuleItemBase));
}

void ZephrinInterface::SetCabinetMgr (CabinetMgr* rack)
{
    if (mCabinetMgr != nullptr)
    {
        mCabinetMgr->undoManager.removeChangeListener (this);
        mCabinetMgr->removeMouseListener (this);
        mCabinetMgr->showActionWindow = nullptr;
        mCabinetMgr->nextCommandTarget = nullptr;
        mCabinetMgr->bCabinetMenusEnabled = false;
        mCabinetMgr->commandManager = nullptr;

        if (auto* cart = mCabinetMgr->cartWindow.get())
            cart->removeActionListener (this);

        if (auto* mappings = mCabinetMgr->controlMappingManager.get())
            removeKeyListener (mappings);
    }

    commandManager.setFirstCommandTarget (nullptr);
    mCabinetMgrViewport.reset();
    mCabinetMgr = rack;

    if (mCabinetMgr == nullptr)
        return;

    mCabinetMgr->nextCommandTarget = this;
    mCabinetMgr->bCabinetMenusEnabled = true;
    mCabinetMgr->undoManager.addChangeListener (this);
    mCabinetMgr->RegisterCommands (commandManager);
    mCabinetMgr->addMouseListener (this, true);

    if (auto* cart = mCabinetMgr->cartWindow.get())
        cart->addActionListener (this);

    refreshCartButton();

    // Keys that no command takes drive the controls mapped to them.
    if (auto* mappings = mCabinetMgr->controlMappingManager.get())
        addKeyListener (mappings);

    mCabinetMgrViewport = std::make_unique<CabinetMgrViewport> (mCabinetMgr, mZephrinObjects);
    mCabinetMgrViewport->menuParent = this;
    mCabinetMgr->showActionWindow = [this] (TCatItem& item) { ShowActionWindow (item, nullptr, true); };
    mCabinetMgrViewport->addActionListener (this);
    addAndMakeVisible (*mCabinetMgrViewport);
    mCabinetMgrViewport->setBounds (getLocalBounds());

    // A stored zoom of 0 or less leaves the rack at 100 %.
    int stored = 100;
    ZephrinPrefs::callIfAlive ([&stored] (ZephrinPrefs& prefs) { stored = prefs.settings.DefaultZoom; });

    if (stored > 0)
    {
        const int zoom = juce::jlimit (CabinetMgrViewport::kMinZoom, CabinetMgrViewport::kMaxZoom, stored);
        mCabinetMgrViewport->zoomPercent = zoom;
        mCabinetMgrViewport->ZoomBy ((float) zoom / 100.0f, {});
    }

    resized();

    // Dialogs already shown stay above the rack.
    for (auto* child : getChildren())
        if (dynamic_cast<SafeDialog*> (child) != nullptr)
            child->toFront (false);
}

void ZephrinInterface::actionListenerCallback (const juce::String& message)
{
    if (message == ZOOM_CHANGE)
    {
        if (mCabinetMgrViewport == nullptr)
            return;

        zoomTooltip = juce::String (mCabinetMgrViewport->zoomPercent) + "%";

        if (zoomButton != nullptr)
            zoomButton->tooltipText = juce::translate ("Zoom") + " (" + zoomTooltip + ")";
    }
    else if (message == PREFS_CHANGED_MESSAGE)
    {
        ApplyPrefs();
        showLastPrefPage();
    }
    else if (message == WebStatusNoticeWindow::kShowMessage || message == WebStatusNoticeWindow::kHideMessage)
    {
        resized();
    }
    else if (message == SHOPPING_CART_CHANGED || message == ZM_CART_CONTENTS)
    {
        refreshCartButton();
    }
    else if (message == CATALOG_READY)
    {
        // The update question waits for the deferred work, after the other tasks.
        bPendingUpdateQuestion = true;
        triggerAsyncUpdate();
    }
    else if (message == ZW_RESULT_LOGIN_FAILED)
    {
        openLoginWindowIfNone();
    }
    else if (message == ZW_RESULT_NO_INTERNET)
    {
        // After Refresh or the worker's own report, or a refused log-in; the flags are the client's
        // and every interface hears this.
        if (auto* web = ZephrinWeb::mInstance)
        {
            const auto reported = web->reportNoInternet.exchange (false);
            const auto refused = web->bConnectionFailure.exchange (false);

            if (reported)
                web->DoLoginWindow (this, false);
            else if (refused)
                openLoginWindowIfNone();
        }
    }
    else if (message == ZM_NOTIFICATION_RECEIVED)
    {
        if (isShowing())
            ShowAnyNotifications();
    }
    else if (message == ZW_ALL_PRODUCTS_DOWNLOADED)
    {
        finishInstallIfAsked();
    }
    else if (message == INITIATED_USER_DOWNLOADS || message.startsWith (ZM_PRODUCT_DOWNLOADED)
             || message.startsWith (ZM_PRODUCT_DOWNLOAD_FAILED))
    {
        // A module file arrives unzipped, after which no batch-end message comes: the last
        // product of a run ends an installer's run as well.
        if (auto* web = ZephrinWeb::mInstance; web != nullptr && ! web->HasDownloadsPending())
            finishInstallIfAsked();
    }
}

void ZephrinInterface::finishInstallIfAsked()
{
    // Once: the end is heard from the client and from its catalog, by every interface.
    bool finish = false;
    ZephrinPrefs::callIfAlive ([&finish] (ZephrinPrefs& prefs) { finish = prefs.bFinishInstall.exchange (false); });

    if (! finish)
        return;

    juce::Logger::writeToLog ("All product downloads are done: the installer's run ends");

    // An installer reads the status: a product that did not install is a failed run, and named.
    juce::StringArray missing;

    if (auto* web = ZephrinWeb::mInstance; web != nullptr && web->catalog != nullptr)
        missing = web->catalog->DescribeOwnedDownloadFailures();

    for (const auto& line : missing)
    {
        juce::Logger::writeToLog (line);
        std::cerr << line << std::endl;
    }

    if (auto* app = juce::JUCEApplicationBase::getInstance(); app != nullptr && ! missing.isEmpty())
        app->setApplicationReturnValue (1);

    juce::MessageManager::getInstance()->stopDispatchLoop();
}

void ZephrinInterface::ApplyPrefs()
{
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        const auto& s = prefs.settings;
        tooltipWindow->SetTipDelay (s.tooltipDelayMils);

        if (auto* web = ZephrinWeb::mInstance; web != nullptr && web->catalog != nullptr)
        {
            const juce::ScopedLock catalogLock (web->catalog->lock);
            web->catalog->bAskBeforeUpdate = s.bAskToUpdateModules;
        }

        if (auto* engine = JavaEngine::mEngine; engine != nullptr && mZephrinObjects != nullptr)
            engine->SetNumberOfMixingThreads (mZephrinObjects, mixingThreadsFor (s.bUseMultipleThreadsForMixingV2, s.numThreadsForMixingV2));

        if (mCabinetMgr == nullptr)
            return;

        if (mCabinetMgr->cableMgr != nullptr)
            mCabinetMgr->cableMgr->OnPrefsChanged();

        mCabinetMgr->SetAllKnobsToStyle ((juce::Slider::SliderStyle) (int) s.KnobStyle);
    });
}

ZephrinInterface::~ZephrinInterface()
{
    // The instance takes its parts apart on the message thread, or in its stead once that
    // thread stops answering: a lock here could wait for ever.
    juce::PopupMenu::dismissAllActiveMenus();
    passwordReader.reset();

    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs) { prefs.removeActionListener (this); });

    notificationDialog.reset();

    if (auto* web = ZephrinWeb::mInstance)
    {
        web->removeActionListener (this);
        web->ClearFocusedInterface (this);

        if (web->catalog != nullptr)
            web->catalog->removeActionListener (this);
    }

    // Only the last interface of the process keeps the window's state.
    if (ZephrinWeb::refCount <= 1)
        SaveAppProps();

    if (mZephrinObjects != nullptr && mZephrinObjects->presetManager != nullptr)
        mZephrinObjects->presetManager->removeChangeListener (this);
    messageDialog.reset();
    modulePage.reset();
    presetPage.reset();

    removeKeyListener (commandManager.getKeyMappings());
    aboutBox.reset();
    favouriteButton.reset();
    toolbar.clear();

    // The rack belongs to the instance, which deletes it after the interface: only let go of it.
    // The table's value bars go with the side panel.
    if (auto* mappings = mCabinetMgr != nullptr ? mCabinetMgr->controlMappingManager.get() : nullptr)
        mappings->stopTimer();

    SetCabinetMgr (nullptr);
    tabbedPanel.reset();
    settingsPanel.reset();

    if (webStatusWindow != nullptr)
    {
        webStatusWindow->removeActionListener (this);
        webStatusWindow.reset();
    }

    if (countedInWebClient)
        --ZephrinWeb::refCount;

    // Parts made here that no owner took go in the instance's order: the rack, then the presets.
    if (madeRack != nullptr)
    {
        auto* rack = madeRack.get();
        madeRack.reset();

        if (mZephrinObjects != nullptr && mZephrinObjects->cabinetMgr == rack)
            mZephrinObjects->cabinetMgr = nullptr;
    }

    if (madePresetManager != nullptr)
    {
        if (mZephrinObjects != nullptr && mZephrinObjects->presetManager == madePresetManager.get())
            mZephrinObjects->presetManager = nullptr;

        madePresetManager.reset();
    }

    if (mZephrinObjects != nullptr && mZephrinObjects->mainInterface == this)
        mZephrinObjects->mainInterface = nullptr;

    // The look and feel outlives the interface only until the last instance deletes it.
    setLookAndFeel (nullptr);
}

void ZephrinInterface::DoMsgBox (juce::String name, juce::String title, juce::String message,
                                 SafeMsgDialog::AlertIconType icon, bool question, juce::String extra)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (question)
        messageDialog->showYesNoBox (name, icon, title, message, {}, {}, extra);
    else
        messageDialog->showMessageBox (name, icon, title, message, {}, extra);
}

bool ZephrinInterface::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (answerStoreDialog (dialogId, button) || answerDropDialog (dialogId, button))
        return true;

    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;
    const bool yes = button == SafeMsgDialog::YesButton;
    const auto userData = messageDialog->userData;

    if (dialogId == "newDoc")
    {
        if (yes)
            OpenSaveDialog();
        else if (button == SafeMsgDialog::NoButton && presets != nullptr)
            presets->ClearPreset();
    }
    else if (dialogId == "delete-item")
    {
        auto* web = ZephrinWeb::getInstance();

        if (yes && userData.toString().isNotEmpty() && web->catalog != nullptr)
            web->catalog->RemoveItem (userData.toString(), true);
    }
    else if (dialogId == "programChangeSwitchDirty")
    {
        if (yes)
        {
            OpenSaveDialog();
        }
        else if (button == SafeMsgDialog::NoButton && presets != nullptr)
        {
            // The patch goes only once the row's file reads as a preset, so a bad file leaves it.
            const int row = (int) userData;

            if (PresetManager::ReadsAsPreset (presets->FileOfRow (row)))
            {
                presets->ClearPreset();
                bIgnoreNextUndoChange = false;
                bDirty = false;
                presets->LoadPreset (row);
            }
        }
    }
    else if (dialogId == DEL_MODULE_FILES_DIALOG_ID)
    {
        if (yes)
            if (auto* web = ZephrinWeb::mInstance)
                web->DeleteCache (true, false);
    }
    else if (dialogId == UNLEARN_ALL_DIALOG_ID)
    {
        if (yes && mZephrinObjects != nullptr)
            if (auto* rack = mZephrinObjects->cabinetMgr)
                if (rack->controlMappingManager != nullptr)
                    rack->controlMappingManager->UnlearnAll (true);
    }
    else if (dialogId == "updateSoftwareNeeded")
    {
        // Through the opener, never a shell: only an http(s) address opens.
        if (yes)
            UrlOpener::OpenUrl (ZephrinWeb::getInstance()->GetWebSiteURL() + "/my/library");
    }
    else if (dialogId == "importPresetName")
    {
        answerImportQuestion (button);
    }

    return true;
}

void ZephrinInterface::ShowSettingsDialog()
{
    if (settingsPanel != nullptr)
        settingsPanel->ShowDialog();
}

void ZephrinInterface::showLastPrefPage()
{
    juce::String page;
    ZephrinPrefs::callIfAlive ([&page] (ZephrinPrefs& prefs) { page = prefs.settings.LastPrefPage; });

    if (settingsPanel != nullptr && page.isNotEmpty())
        settingsPanel->SelectPage (page);
}

void ZephrinInterface::RememberAudioState()
{
    lastAudioDeviceState.reset();

    if (audioDeviceManager != nullptr)
        if (auto state = audioDeviceManager->createStateXml())
            lastAudioDeviceState = std::make_unique<juce::XmlElement> (*state);
}
