#pragma once

#include "presets/TPresetStruct.h"
#include "settings/CableSettings.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Every user setting of the process, read and written directly by the code that uses it.

    Fields are named after their settings keys (spaces dropped). The flags read on the audio
    thread or by the web client's worker are atomic; everything else belongs to the message
    thread. The settings file rules live in ZephrinPrefs.
*/
struct PrefSettings
{
    PrefSettings();

    bool AddUndoForControls = true;
    bool DoubleClickToEdit = true;
    bool HideStoreOnLib = false;
    juce::int32 DefaultZoom = 100;
    bool LibraryOnLeft = true;
    juce::int32 MinCabinetWidth = 600;
    juce::String CabinetTheme { "Mahogany Wood" };
    juce::int32 KnobStyle = juce::Slider::RotaryVerticalDrag;  // 4, 5 or 6 from the file
    bool LoggingOn = true;
    juce::int32 tooltipDelayMils = 700;
    bool HiDefMode = false;
    bool UseTestServer = false;
    // The store: service and web-site addresses (https; plain http only to this computer), the
    // client's keys and the time-out of each request. Read from the file, never written to it.
    juce::String StoreServiceURL { "https://api.ravodizarid.com" };
    juce::String StoreStagingServiceURL { "https://staging-api.ravodizarid.com" };
    juce::String StoreWebSiteURL { "https://www.ravodizarid.com" };
    juce::String StoreStagingWebSiteURL { "https://staging.ravodizarid.com" };
    juce::String StoreClientID { "zephrin-plugin-client1" };
    juce::String StoreClientSecret { "p7Rk2VwQx9LmT4aHs6NcB3dYf8GjZ1uE5oKiW0qX" };
    juce::String StoreBasicAuthCode;        // Base64 of the client id, ":" and the secret by default
    juce::int32 StoreTimeoutMs = 15000;
    bool bAskToUpdateModules = false;
    bool bShowTooltipsOnMouseDown = true;
    bool bShowTooltipsWhenAdjustingAControl = false;
    bool bMouseWheelingOverControlsAdjustsValue = false;
    bool bUseMultipleThreadsForMixingV2 = false;
    juce::int32 numThreadsForMixingV2 = 4;
    // Read on the audio thread.
    std::atomic<bool> bProgramChangesChangePresets { true };
    // Read on the audio thread.
    std::atomic<bool> bDelayPlayUntilMeasure { true };
    bool bAllowDraggingOfModulesFromAnySpot = false;
    juce::int32 PluginWindowHeight = 700;
    juce::int32 PluginWindowWidth = 1265;
    juce::int32 TabPanelWidth = 600;
    bool ShowingPerform = true;
    bool ShowingLibrary = true;
    bool ShowingCables = true;
    float LastStandaloneTempo = 120.0f;     // always within 1 to 450
    juce::String LastPrefPage;
    juce::int32 ActiveLibTab = 0;
    bool LoadLastPresetStandalone = true;
    juce::String LastPresetLoadedForStandalone;
    TPresetStruct lastPreset;               // keys "last-preset-" + field name
    juce::int32 LibViewType[3] {};          // per library tab
    juce::int32 LibFilterType[3] {};
    juce::int32 LibSortType[3] {};
    juce::String RecordingFolder;           // defaults to "Zephrin Zaviviv" in the documents folder
    bool bAutoAlignNewCabinets = false;
    bool bShowVariations = true;
    // Read on the audio thread.
    std::atomic<bool> bAskToSavePresets { true };
    bool bPinPresetDrop = false;
    // Read and written by the web client's worker thread.
    std::atomic<bool> bLocalWantsNotifications { true };
    // Read and written by the web client's worker thread.
    std::atomic<bool> bAwaitingMessageFromServer { false };
    CableSettings cables;
    juce::Array<juce::ValueTree> libpref;   // "libpref0" to "libpref2", owned by the library tabs

    JUCE_DECLARE_NON_COPYABLE (PrefSettings)
};
