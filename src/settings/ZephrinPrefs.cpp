/*
 * Reads the user's choices from a settings file into one process-wide object and writes them back
 * when that object is destroyed. get() or addInstanceReference() builds it under the write lock,
 * and its constructor loads the file, moves old module properties to the global store and sets up
 * logging. Each addInstanceReference needs one releaseInstanceReference; the last of these takes
 * the pointer away under the same lock and then deletes the object, which saves. Other threads go
 * through callIfAlive, which holds the read lock for the whole call. LoadAppProps and SaveAppProps
 * must agree on key names and text formats.
 */
#include "settings/ZephrinPrefs.h"

#include "settings/GlobalProperties.h"
#include "settings/TimeStampLogger.h"
#include "ui/foundation/UtilityFunctions.h"

#include "ZephrinVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/utsname.h>

// Owns the object by hand: get() fills it and the last release empties it. It is atomic so that
// get() can read it without taking the lock once the object exists.
std::atomic<ZephrinPrefs*> ZephrinPrefs::mInstance { nullptr };
// Counts addInstanceReference calls only. An object made by a plain get() leaves this at 0, so
// callIfAlive still treats the settings as gone.
std::atomic<juce::int32> ZephrinPrefs::refCount { 0 };

namespace
{
// Stands before the keys of the last preset, as in "last-preset-name". Loading and saving both
// build their keys from it, so changing it would lose the stored preset.
const char* const lastPresetPrefix = "last-preset-";
const char* const legacyCountKey = "propertiesForModulesCount";

/** Held for reading while a thread uses the settings through callIfAlive, and for writing while
    the settings are created or taken away. */
juce::ReadWriteLock& lifetimeLock()
{
    // A local static is built on the first call, and C++ makes that thread-safe, so the lock is
    // ready however early a caller needs it.
    static juce::ReadWriteLock lock;
    return lock;
}

juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zephrin Zaviviv";
    options.filenameSuffix = ".settings";
    options.folderName = "Zephrin/Settings";
    options.commonToAllUsers = false;
    // Key names are case-sensitive, so "KnobStyle" and "knobstyle" would be two separate settings.
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Every change that alters a stored value rewrites the file at once.
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Undoes the comma join in SaveAppProps. "a,,b" gives "a", "" and "b", and "a," gives "a" and "",
// so positions in the list survive a save and a load. Empty text gives no names at all rather than
// one empty name.
juce::StringArray splitSnapshotNames (const juce::String& text)
{
    juce::StringArray names;

    if (text.isEmpty())
        return names;

    // Every piece counts, empty ones included.
    int start = 0;

    for (;;)
    {
        const auto comma = text.indexOfChar (start, ',');

        // No comma is left, so the rest of the text is the last piece; after a trailing comma that
        // piece is empty.
        if (comma < 0)
        {
            names.add (text.substring (start));
            return names;
        }

        names.add (text.substring (start, comma));
        start = comma + 1;
    }
}

juce::String boolText (bool value)
{
    return value ? "true" : "false";
}

// uname returns 0 on success; on failure the result is empty and the log line simply lacks the
// release.
juce::String kernelRelease()
{
    struct utsname names {};
    return ::uname (&names) == 0 ? juce::String (names.release) : juce::String();
}

/** The computer's name without a trailing copy marker such as "(2)". */
juce::String cleanComputerName (juce::String name)
{
    // The "?" stands for exactly one character, so "STUDIO(2)" becomes "STUDIO" while "STUDIO(12)"
    // stays as it is. A name under five characters, such as "A(2)", is also kept whole. The trim
    // below then removes the space left over from "STUDIO (2)".
    if (name.length() >= 5 && name.getLastCharacters (3).matchesWildcard ("(?)", false))
        name = name.dropLastCharacters (3);

    return name.trim();
}
}

//==============================================================================
ZephrinPrefs::ZephrinPrefs()
{
    // The options go in before LoadAppProps, because its getUserSettings call opens the file from
    // them.
    appProperties = std::make_unique<ZephrinApplicationProperties>();
    appProperties->setStorageParameters (settingsFileOptions());
    LoadAppProps();
}

ZephrinPrefs::~ZephrinPrefs()
{
    // Saving goes through appProperties, so it has to come before the reset that closes the file.
    SaveAppProps();
    appProperties.reset();
}

ZephrinPrefs* ZephrinPrefs::get()
{
    // The usual path once the settings exist: one atomic read and no lock.
    if (auto* existing = mInstance.load())
        return existing;

    const juce::ScopedWriteLock sl (lifetimeLock());

    // Two threads can both find null above. The one that gets the lock second must look again, or
    // it would build a second object and overwrite the first.
    if (auto* existing = mInstance.load())
        return existing;

    // The pointer is stored only after the constructor has finished, so no other thread sees
    // half-loaded settings. For the same reason nothing the constructor calls may use get(): it
    // would still find null and start building another object.
    mInstance = new ZephrinPrefs();
    return mInstance.load();
}

ZephrinPrefs* ZephrinPrefs::addInstanceReference()
{
    // Creating and counting are two steps, which is why this belongs on the message thread
    // together with releaseInstanceReference: a last release between them would delete the object
    // about to be returned.
    auto* prefs = get();
    ++refCount;
    return prefs;
}

void ZephrinPrefs::releaseInstanceReference()
{
    // fetch_sub returns the count before the subtraction. With two holders it gives 2 and the
    // object stays; with one it gives 1 and the code goes on to delete. The count falls before the
    // lock is taken, so a callIfAlive that starts now already sees 0 and declines.
    if (refCount.fetch_sub (1) > 1)
        return;

    // Declared outside the block so that it outlives the lock: the destructor, with its file
    // writing, runs when the function ends.
    std::unique_ptr<ZephrinPrefs> doomed;

    {
        // Waits for callIfAlive calls already under way, whose functions still use the object.
        const juce::ScopedWriteLock sl (lifetimeLock());
        doomed.reset (mInstance.exchange (nullptr));
    }

    // Saved and deleted outside the lock: nobody can reach the object any more.
}

bool ZephrinPrefs::callIfAlive (const std::function<void (ZephrinPrefs&)>& use)
{
    // Keeps the object alive, but does not make callers take turns: several threads may hold the
    // read lock at once, so a function passed in needs its own care with fields that are not
    // atomic.
    const juce::ScopedReadLock sl (lifetimeLock());

    if (refCount.load() <= 0)
        return false;

    auto* prefs = mInstance.load();

    if (prefs == nullptr)
        return false;

    // Runs with the lock held, so a slow function delays the last release and any creation of the
    // settings.
    use (*prefs);
    return true;
}

//==============================================================================
void ZephrinPrefs::LoadStoreSettings (juce::PropertiesFile& f)
{
    // A key missing from the file leaves its field as it was, while a key present with empty text
    // empties the field. SaveAppProps writes none of these keys, so changes made to the fields at
    // run time are not kept.
    auto& s = settings;
    s.StoreServiceURL = f.getValue ("StoreServiceURL", s.StoreServiceURL);
    s.StoreStagingServiceURL = f.getValue ("StoreStagingServiceURL", s.StoreStagingServiceURL);
    s.StoreWebSiteURL = f.getValue ("StoreWebSiteURL", s.StoreWebSiteURL);
    s.StoreStagingWebSiteURL = f.getValue ("StoreStagingWebSiteURL", s.StoreStagingWebSiteURL);
    s.StoreClientID = f.getValue ("StoreClientID", s.StoreClientID);
    s.StoreClientSecret = f.getValue ("StoreClientSecret", s.StoreClientSecret);
    s.StoreBasicAuthCode = f.getValue ("StoreBasicAuthCode", s.StoreBasicAuthCode);
    // Held within 100 to 600000, so a stored 0 becomes 100.
    s.StoreTimeoutMs = juce::jlimit (100, 600000, f.getIntValue ("StoreTimeoutMs", s.StoreTimeoutMs));
}

//==============================================================================
void ZephrinPrefs::LoadAppProps()
{
    auto* file = appProperties->getUserSettings();

    // Without a file the fields keep their initial values, and neither the migration nor the
    // logging setup below takes place.
    if (file == nullptr)
        return;

    auto& f = *file;
    auto& s = settings;

    // The second argument is what a missing key yields: a fixed value here, and for many settings
    // below the value the field already holds.
    s.PluginWindowWidth = f.getIntValue ("PluginWindowWidth", 1265);
    s.PluginWindowHeight = f.getIntValue ("PluginWindowHeight", 700);
    s.TabPanelWidth = f.getIntValue ("TabPanel Width", 600);
    s.ShowingPerform = f.getBoolValue ("Showing Perform", true);
    s.ShowingLibrary = f.getBoolValue ("Showing Library", true);
    s.ShowingCables = f.getBoolValue ("Showing Cables", true);

    const auto tempo = f.getValue ("LastStandaloneTempo", "120.0").getFloatValue();
    // An out-of-range tempo is replaced, not clamped: 500 becomes 120, not 450. Text that is no
    // number reads as 0 and gives 120 as well.
    s.LastStandaloneTempo = (tempo >= 1.0f && tempo <= 450.0f) ? tempo : 120.0f;

    s.AddUndoForControls = f.getBoolValue ("AddUndoForControls", s.AddUndoForControls);
    s.DoubleClickToEdit = f.getBoolValue ("DoubleClickToEdit", s.DoubleClickToEdit);
    s.LibraryOnLeft = f.getBoolValue ("LibraryOnLeft", s.LibraryOnLeft);
    s.DefaultZoom = f.getIntValue ("DefaultZoom", s.DefaultZoom);
    s.HiDefMode = f.getBoolValue ("HiDefMode", s.HiDefMode);
    s.MinCabinetWidth = f.getIntValue ("MinCabinetWidth", 600);
    // Saved as a bool, which the file holds as 1 or 0, so reading it as a number and testing
    // against zero gives the same choice back.
    s.HideStoreOnLib = f.getIntValue ("HideStoreOnLib", s.HideStoreOnLib ? 1 : 0) != 0;
    s.CabinetTheme = f.getValue ("CabinetTheme", "Mahogany Wood");
    s.LoggingOn = f.getBoolValue ("LoggingOn", s.LoggingOn);
    s.bAskToUpdateModules = f.getBoolValue ("bAskToUpdateModules", s.bAskToUpdateModules);
    s.bShowTooltipsOnMouseDown = f.getBoolValue ("bShowTooltipsOnMouseDown", s.bShowTooltipsOnMouseDown);
    // A stored 5 becomes 10 and a stored 5000 becomes 2000.
    s.tooltipDelayMils = juce::jlimit (kMinTooltipDelayMils, kMaxTooltipDelayMils, f.getIntValue ("tooltipDelayMils", s.tooltipDelayMils));
    s.bMouseWheelingOverControlsAdjustsValue = f.getBoolValue ("bMouseWheelingOverControlsAdjustsValue",
                                                               s.bMouseWheelingOverControlsAdjustsValue);
    s.LastPrefPage = f.getValue ("LastPrefPage", {});
    s.bUseMultipleThreadsForMixingV2 = f.getBoolValue ("bUseMultipleThreadsForMixingV2", s.bUseMultipleThreadsForMixingV2);
    // A count the settings page could never give, such as 0 or a thousand, is kept in bounds.
    s.numThreadsForMixingV2 = juce::jlimit (1, kMaxMixingThreads, f.getIntValue ("numThreadsForMixingV2", s.numThreadsForMixingV2));
    s.UseTestServer = f.getBoolValue ("UseTestServer", false);
    LoadStoreSettings (f);
    s.bProgramChangesChangePresets = f.getBoolValue ("bProgramChangesChangePresets", s.bProgramChangesChangePresets);
    s.bDelayPlayUntilMeasure = f.getBoolValue ("bDelayPlayUntilMeasure", s.bDelayPlayUntilMeasure);
    s.bAutoAlignNewCabinets = f.getBoolValue ("bAutoAlignNewCabinets", s.bAutoAlignNewCabinets);
    s.bShowTooltipsWhenAdjustingAControl = f.getBoolValue ("bShowTooltipsWhenAdjustingAControl",
                                                           s.bShowTooltipsWhenAdjustingAControl);
    s.bAllowDraggingOfModulesFromAnySpot = f.getBoolValue ("bAllowDraggingOfModulesFromAnySpot",
                                                           s.bAllowDraggingOfModulesFromAnySpot);

    // The file counts knob styles down from the default: 0, 1, 2 are styles 6, 5, 4.
    const auto storedKnobStyle = f.getIntValue ("KnobStyle", 0);

    // A stored 2 gives 6 - 2 = 4, which is Rotary. Any other number, such as 7, leaves the style
    // as it was.
    if (storedKnobStyle >= 0 && storedKnobStyle <= 2)
        s.KnobStyle = juce::Slider::RotaryVerticalDrag - storedKnobStyle;

    // Each of the three tabs has its own numbered keys, from "LibViewType0" to "LibViewType2".
    for (int tab = 0; tab < 3; ++tab)
    {
        s.LibViewType[tab] = f.getIntValue ("LibViewType" + juce::String (tab), 0);
        s.LibFilterType[tab] = f.getIntValue ("LibFilterType" + juce::String (tab), 0);
        s.LibSortType[tab] = f.getIntValue ("LibSortType" + juce::String (tab), 0);
    }

    s.bPinPresetDrop = f.getBoolValue ("bPinPresetDrop", false);
    s.ActiveLibTab = f.getIntValue ("ActiveLibTab", 0);
    s.LoadLastPresetStandalone = f.getBoolValue ("LoadLastPresetStandalone", true);
    s.LastPresetLoadedForStandalone = f.getValue ("LastPresetLoadedForStandalone", {});

    const juce::String prefix (lastPresetPrefix);
    auto& preset = s.lastPreset;
    preset.collection = f.getValue (prefix + "collection", {});
    preset.category = f.getValue (prefix + "category", {});
    preset.name = f.getValue (prefix + "name", {});
    preset.displayName = f.getValue (prefix + "displayName", {});
    preset.location = f.getValue (prefix + "location", {});
    preset.keywords = f.getValue (prefix + "keywords", {});
    preset.presetID = f.getValue (prefix + "presetID", {});
    preset.bIsEditedFactoryPreset = f.getBoolValue (prefix + "bIsEditedFactoryPreset", false);
    preset.bIsDeletedFactoryPreset = f.getBoolValue (prefix + "bIsDeletedFactoryPreset", false);
    preset.presetType = (TPresetType) f.getIntValue (prefix + "presetType", 0);
    preset.snapshotNames = splitSnapshotNames (f.getValue (prefix + "snapshotNames", {}));
    preset.mainPresetDisplayName = f.getValue (prefix + "mainPresetDisplayName", {});
    preset.mainPresetID = f.getValue (prefix + "mainPresetID", {});

    auto& c = s.cables;

    // Written so that a stored "nan" also lands inside 0..1.
    const auto transparency = (float) f.getDoubleValue ("TransparencyLevel", c.TransparencyLevel);
    // Every comparison with nan is false, so nan falls through to the final 0; jlimit would have
    // let it pass. Ordinary values are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    c.TransparencyLevel = transparency > 1.0f ? 1.0f : (transparency >= 0.0f ? transparency : 0.0f);

    // The settings page offers 0 to 1; "nan" also lands inside.
    const auto antensity = f.getDoubleValue ("Antensity", c.Antensity);
    c.Antensity = antensity > 1.0 ? 1.0 : (antensity >= 0.0 ? antensity : 0.0);
    c.b3DCables = f.getBoolValue ("3DCables", c.b3DCables);
    c.CableShadows = f.getBoolValue ("CableShadows", c.CableShadows);
    c.TransButCurModule = f.getBoolValue ("TransButCurModule", c.TransButCurModule);
    c.TransButCurJack = f.getBoolValue ("TransButCurJack", c.TransButCurJack);
    c.AnimateCables = f.getBoolValue ("AnimateCables", c.AnimateCables);
    c.CablesMoveAway = f.getBoolValue ("CablesMoveAway", c.CablesMoveAway);

    // The colour is stored as hex text, so a missing key is tested for here instead of passing a
    // default; the field then keeps its colour.
    if (f.containsKey ("CableColor"))
        c.CableColor = f.getValue ("CableColor").getHexValue32();

    c.RandomCableColor = f.getBoolValue ("RandomCableColor", c.RandomCableColor);
    c.HideCablesDuringModuleDrag = f.getBoolValue ("HideCablesDuringModuleDrag", c.HideCablesDuringModuleDrag);
    c.bDoJackPlatterAnimations = f.getBoolValue ("bDoJackPlatterAnimations", c.bDoJackPlatterAnimations);
    const auto thickness = f.getDoubleValue ("CableThickness", c.CableThickness);
    // The lower bound is 0.1, so 0.05 and nan both become 0.1, and 3 becomes 1.
    c.CableThickness = thickness > 1.0 ? 1.0 : (thickness >= 0.1 ? thickness : 0.1);

    s.RecordingFolder = f.getValue ("RecordingFolder", s.RecordingFolder);

    // Only an absolute path names a folder; anything else would land beside the host's files.
    if (juce::File::isAbsolutePath (s.RecordingFolder))
        juce::File (s.RecordingFolder).createDirectory();

    s.bShowVariations = f.getBoolValue ("bShowVariations", s.bShowVariations);
    s.bAskToSavePresets = f.getBoolValue ("bAskToSavePresets", s.bAskToSavePresets);
    s.bLocalWantsNotifications = f.getBoolValue ("bLocalWantsNotifications", s.bLocalWantsNotifications);
    s.bAwaitingMessageFromServer = f.getBoolValue ("bAwaitingMessageFromServer", s.bAwaitingMessageFromServer);

    MigrateLegacyModuleProperties (f);

    for (int tab = 0; tab < 3; ++tab)
    {
        // A missing value, or text that does not parse as XML, gives null, and nothing is changed
        // for that tab.
        if (auto xml = f.getXmlValue ("libpref" + juce::String (tab)))
        {
            const auto tree = juce::ValueTree::fromXml (*xml);

            if (tab < s.libpref.size())
                s.libpref.set (tab, tree);
            else
                s.libpref.add (tree);
        }
    }

    // Comes after LoggingOn has been read and applies it. Passing false for storeChoice leaves the
    // setting itself alone.
    EnableLogging (s.LoggingOn, false);
}

void ZephrinPrefs::MigrateLegacyModuleProperties (juce::PropertiesFile& f)
{
    // Older versions kept module properties in this file; they now live in the global store.
    const auto storedCount = f.getIntValue (legacyCountKey, 0);

    // A missing or empty count reads as 0, the normal case once the properties have been moved.
    if (storedCount <= 0)
        return;

    // Holds the store for the length of the move; the DestroyInstance at the end gives this hold
    // back. A userCount of 1 therefore means that nobody else is using it.
    GlobalProperties::AddInstance();
    auto* store = GlobalProperties::mGlobInstance;

    // Written alone, the store would replace whatever the property files already hold.
    if (store->userCount == 1)
        store->ReadProperties();

    // Each pair takes two keys of the file, which bounds a damaged count.
    const auto count = juce::jmin (storedCount, f.getAllProperties().size() / 2);

    for (int i = 0; i < count; ++i)
    {
        const auto keyName = "PropModulesKeys" + juce::String (i);
        const auto valueName = "PropModulesValues" + juce::String (i);
        const auto key = f.getValue (keyName);
        const auto value = f.getValue (valueName);

        // A pair with an empty half is passed over, and its keys stay in the file.
        if (key.isEmpty() || value.isEmpty())
            continue;

        // Only the first dash separates the two names: "Reverb-size-max" becomes "Reverb" and
        // "size-max". A key with no dash, or one that starts with a dash, is not handed to the
        // store, but its pair is still removed.
        const auto dash = key.indexOfChar ('-');

        if (dash >= 1)
            store->SetModuleGlobalProperty (key.substring (0, dash), key.substring (dash + 1), value);

        f.removeValue (keyName);
        f.removeValue (valueName);
    }

    // Writing has to come before DestroyInstance, while this function still holds the store.
    if (GlobalProperties::mGlobInstance != nullptr && GlobalProperties::mGlobInstance->userCount == 1)
        GlobalProperties::mGlobInstance->WriteProperties();

    GlobalProperties::DestroyInstance();
    f.removeValue (legacyCountKey);
}

void ZephrinPrefs::SaveAppProps()
{
    auto* file = appProperties->getUserSettings();

    if (file == nullptr)
        return;

    // Mirrors LoadAppProps key for key. A name spelt differently here, down to the space in
    // "TabPanel Width", would make the next load fall back to its default. Values equal to those
    // already stored do not cause the file to be rewritten.
    auto& f = *file;
    const auto& s = settings;

    f.setValue ("PluginWindowWidth", s.PluginWindowWidth);
    f.setValue ("PluginWindowHeight", s.PluginWindowHeight);
    f.setValue ("Showing Perform", s.ShowingPerform);
    f.setValue ("Showing Library", s.ShowingLibrary);
    f.setValue ("Showing Cables", s.ShowingCables);
    f.setValue ("TabPanel Width", s.TabPanelWidth);
    f.setValue ("LastStandaloneTempo", (double) s.LastStandaloneTempo);

    f.setValue ("AddUndoForControls", s.AddUndoForControls);
    f.setValue ("DoubleClickToEdit", s.DoubleClickToEdit);
    f.setValue ("DefaultZoom", s.DefaultZoom);
    f.setValue ("LibraryOnLeft", s.LibraryOnLeft);
    f.setValue ("HiDefMode", s.HiDefMode);
    f.setValue ("MinCabinetWidth", s.MinCabinetWidth);
    f.setValue ("HideStoreOnLib", s.HideStoreOnLib);
    f.setValue ("LoggingOn", s.LoggingOn);
    f.setValue ("tooltipDelayMils", s.tooltipDelayMils);
    f.setValue ("bAskToUpdateModules", s.bAskToUpdateModules);
    f.setValue ("bMouseWheelingOverControlsAdjustsValue", s.bMouseWheelingOverControlsAdjustsValue);
    f.setValue ("LastPrefPage", s.LastPrefPage);
    f.setValue ("bUseMultipleThreadsForMixingV2", s.bUseMultipleThreadsForMixingV2);
    f.setValue ("numThreadsForMixingV2", s.numThreadsForMixingV2);
    // load() takes the plain value out, since an atomic does not turn into a juce::var by itself.
    f.setValue ("bProgramChangesChangePresets", s.bProgramChangesChangePresets.load());
    f.setValue ("bDelayPlayUntilMeasure", s.bDelayPlayUntilMeasure.load());
    f.setValue ("bAutoAlignNewCabinets", s.bAutoAlignNewCabinets);
    f.setValue ("bShowTooltipsWhenAdjustingAControl", s.bShowTooltipsWhenAdjustingAControl);
    f.setValue ("bAllowDraggingOfModulesFromAnySpot", s.bAllowDraggingOfModulesFromAnySpot);
    f.setValue ("bShowTooltipsOnMouseDown", s.bShowTooltipsOnMouseDown);
    f.setValue ("bPinPresetDrop", s.bPinPresetDrop);
    f.setValue ("bAskToSavePresets", s.bAskToSavePresets.load());
    f.setValue ("bLocalWantsNotifications", s.bLocalWantsNotifications.load());
    f.setValue ("bAwaitingMessageFromServer", s.bAwaitingMessageFromServer.load());

    // The reverse of the mapping in LoadAppProps: Rotary is 2, horizontal drag is 1, and every
    // other style is stored as 0, which loads as vertical drag.
    const auto storedKnobStyle = s.KnobStyle == juce::Slider::Rotary ? 2
                               : s.KnobStyle == juce::Slider::RotaryHorizontalDrag ? 1
                               : 0;
    f.setValue ("KnobStyle", storedKnobStyle);

    for (int tab = 0; tab < 3; ++tab)
    {
        f.setValue ("LibViewType" + juce::String (tab), s.LibViewType[tab]);
        f.setValue ("LibFilterType" + juce::String (tab), s.LibFilterType[tab]);
        f.setValue ("LibSortType" + juce::String (tab), s.LibSortType[tab]);
    }

    f.setValue ("ActiveLibTab", s.ActiveLibTab);
    f.setValue ("LoadLastPresetStandalone", s.LoadLastPresetStandalone);
    f.setValue ("LastPresetLoadedForStandalone", s.LastPresetLoadedForStandalone);

    const juce::String prefix (lastPresetPrefix);
    const auto& preset = s.lastPreset;
    f.setValue (prefix + "collection", preset.collection);
    f.setValue (prefix + "category", preset.category);
    f.setValue (prefix + "name", preset.name);
    f.setValue (prefix + "displayName", preset.displayName);
    f.setValue (prefix + "location", preset.location);
    f.setValue (prefix + "keywords", preset.keywords);
    f.setValue (prefix + "presetID", preset.presetID);
    f.setValue (prefix + "bIsEditedFactoryPreset", preset.bIsEditedFactoryPreset);
    f.setValue (prefix + "bIsDeletedFactoryPreset", preset.bIsDeletedFactoryPreset);
    // Stored as a bare number, so renumbering the values of TPresetType would change the meaning
    // of existing files.
    f.setValue (prefix + "presetType", (int) preset.presetType);
    // splitSnapshotNames undoes this join. An empty list becomes empty text and loads as an empty
    // list again.
    f.setValue (prefix + "snapshotNames", preset.snapshotNames.joinIntoString (","));
    f.setValue (prefix + "mainPresetDisplayName", preset.mainPresetDisplayName);
    f.setValue (prefix + "mainPresetID", preset.mainPresetID);

    const auto& c = s.cables;
    f.setValue ("TransparencyLevel", (double) c.TransparencyLevel);
    f.setValue ("Antensity", c.Antensity);
    f.setValue ("3DCables", c.b3DCables);
    f.setValue ("CableShadows", c.CableShadows);
    f.setValue ("TransButCurModule", c.TransButCurModule);
    f.setValue ("TransButCurJack", c.TransButCurJack);
    f.setValue ("CablesMoveAway", c.CablesMoveAway);
    // Has to be hex text because loading uses getHexValue32: 0xff00ff00 is stored as "ff00ff00"
    // and comes back unchanged.
    f.setValue ("CableColor", juce::String::toHexString (c.CableColor));
    f.setValue ("AnimateCables", c.AnimateCables);
    f.setValue ("RandomCableColor", c.RandomCableColor);
    f.setValue ("CableThickness", c.CableThickness);
    f.setValue ("HideCablesDuringModuleDrag", c.HideCablesDuringModuleDrag);
    f.setValue ("bDoJackPlatterAnimations", c.bDoJackPlatterAnimations);

    f.setValue ("RecordingFolder", s.RecordingFolder);
    f.setValue ("bShowVariations", s.bShowVariations);

    // An empty count keeps the legacy migration from running again.
    f.setValue (legacyCountKey, juce::String());

    for (int tab = 0; tab < 3; ++tab)
    {
        const auto key = "libpref" + juce::String (tab);

        // A tab without a valid tree is stored as empty text, which replaces any older XML and
        // reads back as no tree. The XML object lives until the call returns, long enough for
        // setValue to turn it into text.
        if (tab < s.libpref.size() && s.libpref[tab].isValid())
            f.setValue (key, s.libpref[tab].createXml().get());
        else
            f.setValue (key, juce::String());
    }
}

//==============================================================================
void ZephrinPrefs::EnableLogging (bool on, bool storeChoice)
{
    if (on)
    {
        // JUCE has one current logger for the whole process. If one is already set it is left in
        // place, so switching logging on twice neither starts a second log nor repeats the header.
        if (juce::Logger::getCurrentLogger() == nullptr)
        {
            // The log starts before the header is written, because writeToLog sends its lines to
            // whichever logger is current at that moment.
            TimeStampLogger::startProcessLog (GetLogFolder());
            WriteLogHeader();
        }
    }
    else
    {
        TimeStampLogger::stopProcessLog();
    }

    // Shutting down passes false here. Otherwise stopping the log for the last instance would set
    // LoggingOn to false, and the save that follows would switch logging off for the next run.
    if (storeChoice)
        settings.LoggingOn = on;
}

void ZephrinPrefs::WriteLogHeader()
{
    using Stats = juce::SystemStats;
    const auto log = [] (const juce::String& line) { juce::Logger::writeToLog (line); };

    log ("Zephrin Zaviviv version = " ZEPHRIN_VERSION_STRING);
    log ("O/S = " + Stats::getOperatingSystemName() + " " + kernelRelease()
         + (Stats::isOperatingSystem64Bit() ? " (64 bits)" : " (32 bits)"));
    log ("Actual Computer Name = " + Stats::getComputerName());
    log ("Clean Computer Name = " + cleanComputerName (Stats::getComputerName()));
    log ("Host Name = " + Stats::getComputerName());
    log ("Display Language = " + Stats::getDisplayLanguage());
    log ("Num CPUS = " + juce::String (Stats::getNumCpus())
         + " # Physical CPUS = " + juce::String (Stats::getNumPhysicalCpus()));
    log ("CPU Speed = " + juce::String (Stats::getCpuSpeedInMegahertz()) + " MegaHz");
    log ("RAM = " + juce::String (Stats::getMemorySizeInMegabytes()) + " MB");
    log ("CPU Model = " + Stats::getCpuModel());
    log ("CPU Vendor = " + Stats::getCpuVendor());
    log ("SSE: " + boolText (Stats::hasSSE()) + ", SSE2: " + boolText (Stats::hasSSE2())
         + ", SSE3: " + boolText (Stats::hasSSE3()) + ", SSE41: " + boolText (Stats::hasSSE41())
         + ", SSE42: " + boolText (Stats::hasSSE42()) + ", MMX: " + boolText (Stats::hasMMX()));
    log ("Build = Linux x86-64");

    // The display list needs the GUI side of JUCE, which exists only on a message thread.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // getInstanceWithoutCreating can return null, and asking that way avoids creating a message
    // manager just for the log. On any other thread the header ends here, without the displays.
    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        return;

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;

    for (int n = 0; n < displays.size(); ++n)
    {
        const auto& display = displays.getReference (n);
        const auto area = display.totalArea;

        log ("Display " + juce::String (n) + " DPI = " + juce::String (display.dpi)
             + " & scale = " + juce::String (display.scale));
        // The four numbers are x, y, width and height, as in "Display 0  Size = 0 0 1920 1080
        // (MAIN)".
        log ("Display " + juce::String (n) + "  Size = " + juce::String (area.getX()) + " " + juce::String (area.getY())
             + " " + juce::String (area.getWidth()) + " " + juce::String (area.getHeight())
             + (display.isMain ? " (MAIN)" : ""));
    }
}

//==============================================================================
juce::String ZephrinPrefs::GetZephrinAppFolder (bool machineWide)
{
    return GetUserFolder (machineWide) + "/Zephrin/";
}

juce::String ZephrinPrefs::GetSharedApplicationFolder()
{
    return GetUserFolder (false) + "/RavodiZarid";
}

bool ZephrinPrefs::ShouldUseCommonMachineLevelArea() const
{
    // The path is RavodiZarid/Shared/init.data below the common documents folder. It is looked up
    // on each call, so a marker created while the program runs takes effect at once.
    const auto marker = getCommonDocumentsFolder().getChildFile ("RavodiZarid")
                                                  .getChildFile ("Shared")
                                                  .getChildFile ("init.data");

    // Only its presence counts; a folder of that name does not.
    if (marker.exists() && ! marker.isDirectory())
        return true;

    return bWriteSharedLogin;
}
