#include "interface/ZephrinInterface.h"

#include "core/JavaEngine.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinPreferencePanel.h"
#include "library/ZephLibrary.h"
#include "performance/ControlMappingManager.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"

#include <utility>

namespace
{
juce::PropertiesFile* userSettingsOf (ZephrinPrefs& prefs)
{
    return prefs.appProperties != nullptr ? prefs.appProperties->getUserSettings() : nullptr;
}
}

std::function<bool()> ZephrinInterface::javaEngineStarted = []
{
    return JavaEngine::mEngine != nullptr && JavaEngine::mEngine->IsEngineOK();
};

int ZephrinInterface::clampedWindowSize (int stored, int screenSize, int minimum)
{
    // A stored size of 0 or below would give an editor of no size; the editor's limits hold.
    const int fitted = screenSize > 0 ? juce::jmin (stored, screenSize) : stored;
    return juce::jlimit (minimum, kMaxWindowSize, fitted);
}

ZephrinWeb::TZephWebVars ZephrinInterface::webVarsFrom (const juce::PropertiesFile& file, ZephrinWeb::TZephWebVars current)
{
    // An empty or unreadable time reads as the time 0. The token is never in the settings: the
    // client keeps the one it holds, or finds it in the login file when the session starts.
    const auto timeOf = [&file] (const char* key)
    {
        const auto text = file.getValue (key).trim();
        return text.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (text);
    };

    current.username = file.getValue ("username");
    current.password.clear();
    current.lastCatalogCheck = timeOf ("lastCatalogCheck");
    current.lastProductCheck = timeOf ("lastProductCheck");
    current.legacyLogin = file.getBoolValue ("legacyLogin", true);
    current.legacyLoginV2 = file.getBoolValue ("legacyLoginV2", true);
    current.thirdFlag = true;
    return current;
}

int ZephrinInterface::mixingThreadsFor (bool multipleThreads, int numThreads)
{
    // The Java side takes the count as it is: never below 0.
    return multipleThreads ? juce::jmax (0, numThreads - 1) : 0;
}

void ZephrinInterface::applyAppProps()
{
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        auto* file = userSettingsOf (prefs);

        if (file == nullptr)
            return;

        const auto& s = prefs.settings;

        if (mCabinetMgr != nullptr)
            mCabinetMgr->LoadAppProps (file);

        if (auto xml = file->getXmlValue ("Perform Mappings"))
        {
            auto tree = juce::ValueTree::fromXml (*xml);

            if (tree.isValid() && mCabinetMgr != nullptr && mCabinetMgr->controlMappingManager != nullptr)
                mCabinetMgr->controlMappingManager->Load (tree, false);
        }

        // The LV2 build step makes the processor without a display: sizes are then only kept in
        // the editor's limits.
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        const auto area = display != nullptr ? display->userArea : juce::Rectangle<int>();
        windowWidth = clampedWindowSize (s.PluginWindowWidth, area.getWidth(), kMinWindowWidth);
        windowHeight = clampedWindowSize (s.PluginWindowHeight, area.getHeight(), kMinWindowHeight);

        if (s.TabPanelWidth > 0 && tabbedPanel != nullptr)
            tabbedPanel->setSize (juce::jmin (s.TabPanelWidth, kMaxWindowSize), tabbedPanel->getHeight());

        tooltipWindow->SetTipDelay (s.tooltipDelayMils);

        if (mCabinetMgr != nullptr)
            mCabinetMgr->SetCaseSkin (s.CabinetTheme);

        // A file that never held a tab's keys leaves the tab as it starts.
        for (int type = 0; type < 3; ++type)
            if (file->containsKey ("LibViewType" + juce::String (type)))
                applyLibraryTabSettings (type, s.LibViewType[type], s.LibFilterType[type], s.LibSortType[type]);

        if (tabbedPanel != nullptr)
            tabbedPanel->setCurrentTabIndex (s.ActiveLibTab);

        if (auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr)
        {
            presets->SetCollection (file->getValue ("CurrentCollection"));
            presets->SetCategory (file->getValue ("CurrentCategory"));

            if (file->getIntValue ("NumRecentPresets") > 0)
                PresetManager::LoadProps (file);
        }

        // The first interface of the process hands the store client the session it left; later
        // ones join the live session, which an older copy in the file must not overwrite.
        if (auto* web = ZephrinWeb::mInstance; web != nullptr && ZephrinWeb::refCount == 0)
        {
            web->SetZephWebVars (webVarsFrom (*file, web->GetZephWebVars()));

            // More download slots when asked for; a later interface would drop the transfers in
            // flight with the slots, so only the first applies it.
            if (const auto slots = file->getIntValue ("NumConcurrentDownloads", 1); slots >= 2)
            {
                const juce::ScopedLock sl (*web);
                web->downloadPool.SetMaxDownloads (juce::jmin (slots, kMaxDownloadSlots));
            }
        }

        if (s.HiDefMode)
            UpdateDefinition();

        if (s.DefaultZoom > 0 && mCabinetMgrViewport != nullptr)
        {
            const int zoom = juce::jlimit (CabinetMgrViewport::kMinZoom, CabinetMgrViewport::kMaxZoom, (int) s.DefaultZoom);
            mCabinetMgrViewport->zoomPercent = zoom;
            prefs.settings.DefaultZoom = zoom;
            mCabinetMgrViewport->ZoomBy ((float) zoom / 100.0f, {});
        }

        if (mCabinetMgr != nullptr)
            mCabinetMgr->ShowPerformModule (s.ShowingPerform);

        ShowLibraryPanel (s.ShowingLibrary);

        if (auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr)
        {
            if (cables->cablesShown != s.ShowingCables)
            {
                cables->cablesShown = s.ShowingCables;
                cables->UpdateOtherCablesIfNecessary (false, true);
            }

            cables->OnPrefsChanged();
        }
    });
}

void ZephrinInterface::SaveAppProps()
{
    if (javaEngineStarted == nullptr || ! javaEngineStarted())
        return;

    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        auto* file = userSettingsOf (prefs);

        if (file == nullptr)
            return;

        if (mCabinetMgr != nullptr)
            mCabinetMgr->SaveAppProps (file);

        if (softwareUpdater != nullptr)
            softwareUpdater->SaveAppProps (file);

        if (mCabinetMgr != nullptr && mCabinetMgr->controlMappingManager != nullptr)
        {
            juce::ValueTree performer ("performer");
            mCabinetMgr->controlMappingManager->SaveAppMappings (performer);

            if (auto xml = performer.createXml())
                file->setValue ("Perform Mappings", xml.get());
        }

        auto& s = prefs.settings;
        s.PluginWindowWidth = windowWidth;
        s.PluginWindowHeight = windowHeight;
        s.ShowingPerform = mCabinetMgr != nullptr && mCabinetMgr->IsPerformModuleShown();
        s.ShowingLibrary = IsLibraryShown();

        if (auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr)
            s.ShowingCables = cables->cablesShown;

        // A session that never closed the dialog keeps the page stored before.
        if (settingsPanel != nullptr && settingsPanel->lastPageName.isNotEmpty())
            s.LastPrefPage = settingsPanel->lastPageName;

        if (tabbedPanel != nullptr)
        {
            s.TabPanelWidth = tabbedPanel->getWidth();
            s.ActiveLibTab = tabbedPanel->getCurrentTabIndex();
        }

        for (int type = 0; type < 3; ++type)
        {
            if (auto* tab = GetLibraryTab (type))
            {
                s.LibViewType[type] = (int) tab->viewType;
                s.LibFilterType[type] = (int) tab->filterType;
                s.LibSortType[type] = (int) tab->sortType;
            }
        }

        if (auto* db = PresetManager::presetDB)
        {
            const auto root = db->GetRootFolder();
            file->setValue ("UserPresetFolder", root.isNotEmpty() ? root : PresetDB::GetDefaultPresetFolder().getFullPathName());
        }

        if (auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr)
        {
            file->setValue ("CurrentCollection", presets->CurrentCollection());
            file->setValue ("CurrentCategory", presets->CurrentCategory (false));
        }

        // Written empty, so the import of the recent presets of older versions runs once.
        file->setValue ("NumRecentPresets", juce::String());

        if (auto* web = ZephrinWeb::mInstance)
        {
            const auto vars = web->GetZephWebVars();
            file->setValue ("username", vars.username);
            s.UseTestServer = web->bUseTestServer;
            file->setValue ("legacyLogin", vars.legacyLogin);
            file->setValue ("legacyLoginV2", vars.legacyLoginV2);
            file->setValue ("lastCatalogCheck", vars.lastCatalogCheck.toISO8601 (false));
            file->setValue ("lastProductCheck", vars.lastProductCheck.toISO8601 (false));
        }

        // The access token is never kept in the settings: it lives in the login file alone.
        file->removeValue ("accessToken");
        file->setValue ("CabinetTheme", s.CabinetTheme);

        if (audioDeviceManager != nullptr)
        {
            if (lastAudioDeviceState != nullptr)
                file->setValue ("audioDeviceSettings", lastAudioDeviceState.get());
            else if (auto state = audioDeviceManager->createStateXml())
                file->setValue ("audioDeviceSettings", state.get());
        }

        // The singleton writes its own fields when the last instance goes.
        file->setNeedsToBeSaved (true);

        if (prefs.appProperties->saveIfNeeded())
            prefs.appProperties->closeFiles();
    });
}

CommandLinePassword::Source ZephrinInterface::passwordSource = CommandLinePassword::readFromStandardInput;

void ZephrinInterface::OnCommandLine (const juce::StringArray& arguments)
{
    JavaEngine::Log ("ZephrinInterface::OnCommandLine() - enter");
    const int userIndex = arguments.indexOf ("-user", true);

    if (userIndex < 0)
    {
        // A path relative to where the program was started.
        if (const auto path = arguments[0].unquoted(); path.isNotEmpty())
            OnLoadFile (juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName());

        JavaEngine::Log ("ZephrinInterface::OnCommandLine() - exit");
        return;
    }

    ZephrinPrefs::callIfAlive ([&arguments] (ZephrinPrefs& prefs)
    {
        if (arguments.contains ("-write_shared_login", true))
            prefs.bWriteSharedLogin = true;

        if (arguments.contains ("-finish_install", true))
            prefs.bFinishInstall = true;
    });

    // "-pass" takes no value: arguments are readable by every user of the machine, so the
    // password comes from the environment or from standard input.
    const auto user = arguments[userIndex + 1];

    if (arguments.contains ("-pass", true) && user.isNotEmpty() && ! user.startsWithChar ('-'))
    {
        if (const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("ZEPHRIN_PASSWORD", {}); fromEnvironment.isNotEmpty())
        {
            useCommandLineLogin (user, fromEnvironment);
        }
        else if (passwordSource != nullptr)
        {
            // Read beside the message loop: the window shows while the user types.
            bSessionWaitsForPassword = true;
            juce::Component::SafePointer<ZephrinInterface> self (this);
            passwordReader = std::make_unique<CommandLinePassword> (user, passwordSource, [self, user] (juce::String password)
            {
                juce::MessageManager::callAsync ([self, user, password]
                {
                    if (self != nullptr)
                        self->takeCommandLinePassword (user, password);
                });
            });
        }
    }

    JavaEngine::Log ("ZephrinInterface::OnCommandLine() - exit");
}

void ZephrinInterface::useCommandLineLogin (const juce::String& user, const juce::String& password)
{
    if (password.isEmpty())
        return;

    JavaEngine::Log ("ZephrinInterface::OnCommandLine -> Using username and pass from command line. User=" + user);
    ZephrinWeb::getInstance()->SetCommandLineLogin (user, password);
}

void ZephrinInterface::takeCommandLinePassword (const juce::String& user, const juce::String& password)
{
    JUCE_ASSERT_MESSAGE_THREAD
    passwordReader.reset();
    useCommandLineLogin (user, password);

    // The session that waited for the password starts now, with it or, when none came, as usual.
    if (std::exchange (bSessionWaitsForPassword, false) && joinsStoreSession())
        if (auto* web = ZephrinWeb::mInstance; web != nullptr && ZephrinWeb::refCount == 1)
            web->JoinSession (this);
}
