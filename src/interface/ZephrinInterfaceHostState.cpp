#include "interface/ZephrinInterface.h"

#include "core/CheckedTreeReader.h"
#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/CustomToolbarButton.h"
#include "interface/CustomToolbarToggle.h"
#include "library/ZephLibrary.h"
#include "performance/ControlMappingManager.h"
#include "performance/StoredNumbers.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
const juce::Identifier boringStuffNode ("boringStuff");
const juce::Identifier cableMgrNode ("cableMgr");
const juce::Identifier presetInfoNode ("presetInfo");
const juce::Identifier hostParametersNode ("hostParameters");

/** The view, grouping and sort keys of the three library tabs, in the order they are written. */
juce::Array<juce::Identifier> libraryTabKeys()
{
    juce::Array<juce::Identifier> keys;

    for (int type = 0; type < 3; ++type)
        for (const auto* key : { "LibViewType", "LibFilterType", "LibSortType" })
            keys.add (key + juce::String (type));

    return keys;
}

/** A stored size within the editor's limits; anything that is no number gives the default. */
int windowSizeOf (const juce::var& value, int fallback, int least)
{
    return (int) juce::jlimit ((double) least, (double) ZephrinInterface::kMaxWindowSize, StoredNumbers::toDouble (value, fallback));
}

/** Whether a path from a host block may become the quick-save target: a preset file inside the
    user or the factory preset root, nowhere else. */
bool isPresetFileInARoot (const juce::String& path, PresetDB* db)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! path.endsWithIgnoreCase (".zephrinpreset"))
        return false;

    const juce::File file (path);

    if (file.getFullPathName() != path)
        return false;

    juce::Array<juce::File> roots { PresetDB::GetDefaultPresetFolder(), juce::File (PresetDB::GetFactoryPresetFolder()) };

    if (db != nullptr && db->userPresetRoot.isNotEmpty() && juce::File::isAbsolutePath (db->userPresetRoot))
        roots.add (juce::File (db->userPresetRoot));

    for (const auto& root : roots)
        if (file.isAChildOf (root))
            return true;

    return false;
}
}

juce::ValueTree ZephrinInterface::CreatePluginStateTree()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::ValueTree root ("ZephrinState");

    // Written with or without an editor, so a project saved with the window closed keeps them.
    juce::ValueTree settings (boringStuffNode);
    writeBoringStuff (settings);
    root.appendChild (settings, nullptr);

    juce::ValueTree cableSettings (cableMgrNode);

    if (auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr)
    {
        cableSettings.setProperty ("TransparencyLevel", (double) cables->transparencyLevel, nullptr);
        cableSettings.setProperty ("RandomCableColor", cables->randomCableColor, nullptr);
        cableSettings.setProperty ("CableColor", cables->cableColor.toString(), nullptr);
    }

    root.appendChild (cableSettings, nullptr);

    juce::ValueTree presetInfo (presetInfoNode);

    if (auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr)
    {
        auto& loaded = presets->loadedPreset;
        presetInfo.setProperty ("file_location", loaded.location, nullptr);
        presetInfo.setProperty ("preset_ID", loaded.presetID, nullptr);
        presetInfo.setProperty ("mainPreset_ID", loaded.mainPresetID, nullptr);
        presetInfo.setProperty ("displayName", loaded.displayName, nullptr);
        presetInfo.setProperty ("mainPreset_DisplayName", loaded.mainPresetDisplayName, nullptr);

        // Hosts ask for the state often; that is no save of the user's, so the patch stays modified.
        presets->SavePreset (presetInfo, loaded, false);
    }

    root.appendChild (presetInfo, nullptr);

    // The host's automation values, those that no control drives among them; older blocks lack it.
    if (auto* mappings = mappingManager())
        root.appendChild (mappings->SaveParameterValues(), nullptr);

    return root;
}

ControlMappingManager* ZephrinInterface::mappingManager() const
{
    return mCabinetMgr != nullptr ? mCabinetMgr->controlMappingManager.get() : nullptr;
}

void ZephrinInterface::writeBoringStuff (juce::ValueTree& settings)
{
    auto* parent = getParentComponent();
    settings.setProperty ("Window Width", parent != nullptr ? parent->getWidth() : windowWidth, nullptr);
    settings.setProperty ("Window Height", parent != nullptr ? parent->getHeight() : windowHeight, nullptr);

    settings.setProperty ("Showing Perform", mCabinetMgr != nullptr && mCabinetMgr->IsPerformModuleShown(), nullptr);
    settings.setProperty ("Showing Library", IsLibraryShown(), nullptr);

    auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr;
    settings.setProperty ("Showing Cables", cables == nullptr || cables->cablesShown, nullptr);

    const auto* view = mCabinetMgrViewport.get();
    settings.setProperty ("Zoom Percent", view != nullptr ? view->zoomPercent : 100, nullptr);
    settings.setProperty ("ScrollX", view != nullptr ? view->getViewPositionX() : savedViewPosition.x, nullptr);
    settings.setProperty ("ScrollY", view != nullptr ? view->getViewPositionY() : savedViewPosition.y, nullptr);

    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;
    settings.setProperty ("CurrentCollection", presets != nullptr ? presets->CurrentCollection() : juce::String(), nullptr);
    settings.setProperty ("CurrentCategory", presets != nullptr ? presets->CurrentCategory (false) : juce::String(), nullptr);

    for (const auto& key : libraryTabKeys())
        if (keptBoringStuff.contains (key))
            settings.setProperty (key, keptBoringStuff[key], nullptr);

    // A library tab's own view, grouping and sort win over what the last block held.
    for (int type = 0; type < 3; ++type)
    {
        if (auto* tab = GetLibraryTab (type))
        {
            settings.setProperty ("LibViewType" + juce::String (type), (int) tab->viewType, nullptr);
            settings.setProperty ("LibFilterType" + juce::String (type), (int) tab->filterType, nullptr);
            settings.setProperty ("LibSortType" + juce::String (type), (int) tab->sortType, nullptr);
        }
    }

    settings.setProperty ("ActiveLibTab", tabbedPanel != nullptr ? tabbedPanel->getCurrentTabIndex()
                                                                  : (int) keptBoringStuff.getWithDefault ("ActiveLibTab", 0), nullptr);
}

void ZephrinInterface::applyLibraryTabSettings (int type, int view, int filter, int sort)
{
    auto* tab = GetLibraryTab (type);

    if (tab == nullptr)
        return;

    // Stored numbers are outside input: a view or grouping the tab has not is read as the first;
    // an unknown sort as the first one.
    tab->SetSortType (juce::isPositiveAndBelow (sort, (int) catSortNumTypes) ? (TCatSortType) sort : catSortNameAtoZ, false);
    tab->SetViewType (view == LIB_VIEW_TABLE ? LIB_VIEW_TABLE : LIB_VIEW_TILES);
    tab->SetFilterType (juce::isPositiveAndBelow (filter, (int) ZEPH_FILTER_NUM_TYPES) ? (TZephFilterTypes) filter : ZEPH_FILTER_NONE);
}

bool ZephrinInterface::writeLastBlock (juce::OutputStream& stream)
{
    const juce::ScopedLock lock (lastBlockLock);

    if (lastStateBlock.isEmpty())
        return false;

    stream.write (lastStateBlock.getData(), lastStateBlock.getSize());
    stream.flush();
    return true;
}

bool ZephrinInterface::writePendingBlock (juce::OutputStream& stream)
{
    juce::MemoryBlock bytes;

    {
        const juce::ScopedLock lock (lastBlockLock);
        bytes = lastStateBlock;
    }

    auto* mappings = mappingManager();
    juce::MemoryInputStream in (bytes, false);
    auto root = mappings != nullptr ? CheckedTreeReader::read (in, PresetManager::presetTreeLimits()) : juce::ValueTree();

    if (! root.isValid())
        return writeLastBlock (stream);

    // The host may have moved its parameters since it gave the block: they are kept as they are now.
    root.removeChild (root.getChildWithName (hostParametersNode), nullptr);
    root.appendChild (mappings->SaveParameterValues(), nullptr);
    root.writeToStream (stream);
    stream.flush();
    return true;
}

bool ZephrinInterface::SavePluginState (juce::OutputStream* stream, juce::String)
{
    if (stream == nullptr)
        return false;

    // A host must not lose the patch it gave because the engine is down: it gets that block back.
    if (! JavaEngine::GetOrCreate().IsEngineOK())
        return writeLastBlock (*stream);

    // A block not yet restored is the patch the host has: the rack does not hold it yet.
    bool pending = false;

    {
        const juce::ScopedLock lock (pendingLock);
        pending = bPendingStateLoad;
    }

    if (pending)
        return writePendingBlock (*stream);

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    juce::MemoryBlock block;

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        juce::MemoryOutputStream out (block, false);
        CreatePluginStateTree().writeToStream (out);
    }
    else
    {
        // The rack belongs to the message thread: the block is built there, never read unlocked
        // from the host's thread. A message thread that does not answer in time gets the last block.
        struct Request
        {
            juce::WaitableEvent done;
            juce::MemoryBlock bytes;
        };

        auto request = std::make_shared<Request>();
        auto self = selfForHostThreads;

        const bool posted = juce::MessageManager::callAsync ([request, self]
        {
            if (self != nullptr)
            {
                juce::MemoryOutputStream out (request->bytes, false);
                self->CreatePluginStateTree().writeToStream (out);
            }

            request->done.signal();
        });

        if (! posted || ! request->done.wait (kStateWaitMs) || request->bytes.isEmpty())
            return writeLastBlock (*stream);

        block = request->bytes;
    }

    if (block.isEmpty())
        return false;

    {
        const juce::ScopedLock lock (lastBlockLock);
        lastStateBlock = std::move (block);
    }

    return writeLastBlock (*stream);
}

bool ZephrinInterface::LoadPluginState (const void* data, int size, bool deferred)
{
    const auto bytes = data != nullptr ? (size_t) juce::jmax (0, size) : (size_t) 0;

    // A block no patch could fill is refused before a byte of it is copied or read.
    if (bytes > PresetManager::presetTreeLimits().maxBytes)
    {
        juce::Logger::writeToLog ("Host state: a block of " + juce::String ((juce::int64) bytes) + " bytes refused");
        return false;
    }

    if (! deferred)
    {
        juce::MemoryInputStream stream (data, bytes, false);
        return LoadPluginState (&stream);
    }

    // One copy, owned by the waiting stream; a block given before the message thread ran
    // replaces the one waiting.
    auto copy = std::make_unique<juce::MemoryInputStream> (data, bytes, true);

    // The last block first: a host asking meanwhile gets this one back.
    {
        const juce::ScopedLock lock (lastBlockLock);
        lastStateBlock.replaceAll (data, bytes);
    }

    {
        const juce::ScopedLock lock (pendingLock);
        pendingStateStream = std::move (copy);
        bPendingStateLoad = true;
    }

    // The host reads its parameters back as soon as this returns, before the patch is rebuilt.
    if (auto* mappings = mappingManager())
    {
        juce::MemoryInputStream stream (data, bytes, false);

        if (const auto root = CheckedTreeReader::read (stream, PresetManager::presetTreeLimits()); root.isValid())
            mappings->TakeSavedParameterValues (root.getChildWithName (hostParametersNode));
    }

    triggerAsyncUpdate();
    return true;
}

juce::MemoryBlock ZephrinInterface::getPendingState() const
{
    const juce::ScopedLock lock (pendingLock);

    if (pendingStateStream == nullptr)
        return {};

    return { pendingStateStream->getData(), pendingStateStream->getDataSize() };
}

bool ZephrinInterface::LoadPluginState (juce::InputStream* stream)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return stream != nullptr && applyPluginState (*stream, false);
}

bool ZephrinInterface::applyPluginState (juce::InputStream& stream, bool valuesTaken)
{
    // Outside bytes: read only what a bounded check finds to be one tree of a patch's size.
    const auto root = CheckedTreeReader::read (stream, PresetManager::presetTreeLimits());

    if (! root.isValid())
        return false;

    applyBoringStuff (root.getChildWithName (boringStuffNode));

    if (auto settings = root.getChildWithName (cableMgrNode); settings.isValid())
        applyCableSettings (settings);

    applyPresetInfo (root.getChildWithName (presetInfoNode));

    // The rebuilt patch bound its own parameters; the others take their saved values, unless the
    // host was given them with the block and may have moved them since.
    if (auto* mappings = mappingManager(); mappings != nullptr && ! valuesTaken)
        mappings->RestoreUnboundParameterValues (root.getChildWithName (hostParametersNode));

    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->setBounds (editor->getX(), editor->getY(), windowWidth, windowHeight);

    if (mCabinetMgr != nullptr && mCabinetMgr->HasMissingModules())
        DoMsgBox (MISSING_MODULES_DIALOG_ID, TRANS ("Some modules could not be loaded!"),
                  TRANS ("Some modules could not be loaded.  You may need to reload this project after all modules have been acquired."),
                  SafeMsgDialog::WarningIcon, false, {});

    return true;
}

void ZephrinInterface::applyBoringStuff (const juce::ValueTree& settings)
{
    const int width = windowSizeOf (settings["Window Width"], 1265, kMinWindowWidth);
    const int height = windowSizeOf (settings["Window Height"], 700, kMinWindowHeight);

    if (mCabinetMgr != nullptr)
        mCabinetMgr->ShowPerformModule (settings.getProperty ("Showing Perform", true));

    // The toolbar made before the restore still shows the panels as they were.
    if (showPerformToggle != nullptr)
        showPerformToggle->toggle.setToggleState (mCabinetMgr != nullptr && mCabinetMgr->IsPerformModuleShown(), juce::dontSendNotification);

    keptBoringStuff.clear();
    ShowLibraryPanel (settings.getProperty ("Showing Library", true));

    if (auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr)
    {
        const bool shown = settings.getProperty ("Showing Cables", true);

        if (cables->cablesShown != shown)
        {
            cables->cablesShown = shown;
            cables->UpdateOtherCablesIfNecessary (false, true);
            cables->RepaintLayers();
        }

        if (showCablesToggle != nullptr)
            showCablesToggle->toggle.setToggleState (cables->cablesShown, juce::dontSendNotification);
    }

    const int zoom = (int) juce::jlimit ((double) CabinetMgrViewport::kMinZoom, (double) CabinetMgrViewport::kMaxZoom,
                                         StoredNumbers::toDouble (settings["Zoom Percent"], 100.0));

    if (mCabinetMgrViewport != nullptr)
    {
        mCabinetMgrViewport->zoomPercent = zoom;
        mCabinetMgrViewport->ZoomBy ((float) zoom / 100.0f, {});
    }

    ZephrinPrefs::callIfAlive ([zoom] (ZephrinPrefs& prefs) { prefs.settings.DefaultZoom = zoom; });

    savedViewPosition = { StoredNumbers::toInt (settings["ScrollX"], 0), StoredNumbers::toInt (settings["ScrollY"], 0) };
    windowWidth = width;
    windowHeight = height;

    for (const auto& key : libraryTabKeys())
        if (settings.hasProperty (key))
            keptBoringStuff.set (key, StoredNumbers::toInt (settings[key], 0));

    for (int type = 0; type < 3; ++type)
    {
        const auto suffix = juce::String (type);
        applyLibraryTabSettings (type,
                                 StoredNumbers::toInt (settings["LibViewType" + suffix], 0),
                                 StoredNumbers::toInt (settings["LibFilterType" + suffix], 0),
                                 StoredNumbers::toInt (settings["LibSortType" + suffix], 0));
    }

    const auto activeTab = StoredNumbers::toInt (settings["ActiveLibTab"], 0);
    keptBoringStuff.set ("ActiveLibTab", activeTab);

    if (tabbedPanel != nullptr)
        tabbedPanel->setCurrentTabIndex (activeTab);

    if (auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr)
    {
        presets->SetCollection (settings["CurrentCollection"].toString());
        presets->SetCategory (settings["CurrentCategory"].toString());
    }
}

void ZephrinInterface::applyCableSettings (const juce::ValueTree& settings)
{
    auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr;

    if (cables == nullptr)
        return;

    cables->transparencyLevel = (float) juce::jlimit (0.0, 1.0, StoredNumbers::toDouble (settings["TransparencyLevel"], cables->transparencyLevel));
    cables->cableColor = juce::Colour::fromString (settings.getProperty ("CableColor", "ffffff00").toString());
    cables->randomCableColor = settings.getProperty ("RandomCableColor", cables->randomCableColor);
    cables->RepaintLayers();
}

void ZephrinInterface::applyPresetInfo (const juce::ValueTree& presetInfo)
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (presets == nullptr || ! presets->LoadPreset (presetInfo, true))
        return;

    auto& loaded = presets->loadedPreset;
    loaded.presetID = presetInfo.getProperty ("preset_ID", loaded.presetID).toString();
    loaded.mainPresetID = presetInfo.getProperty ("mainPreset_ID", loaded.mainPresetID).toString();
    loaded.displayName = presetInfo.getProperty ("displayName", loaded.displayName).toString();
    loaded.mainPresetDisplayName = presetInfo.getProperty ("mainPreset_DisplayName", loaded.mainPresetDisplayName).toString();

    // The location becomes the quick-save target: only a preset file in a preset root may be one.
    const auto location = presetInfo.getProperty ("file_location", loaded.location).toString();
    loaded.location = isPresetFileInARoot (location, presets->presetDB) ? location : juce::String();

    if (location.isNotEmpty() && loaded.location.isEmpty())
        juce::Logger::writeToLog ("Host state: preset location outside the preset folders ignored");

    // A browser that has read its list already marks the restored preset's row only if asked.
    presets->FindLoadedPresetRow();
}
