#pragma once

#include "settings/PrefSettings.h"
#include "settings/ZephrinApplicationProperties.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** The settings of the process: one object shared by every plug-in instance, loaded from the
    settings file when it is created and saved to it when the last instance lets go.

    Code reads and writes the fields of `settings` directly. Plug-in instances hold it with
    addInstanceReference and releaseInstanceReference on the message thread. Code that may run
    on another thread after the last instance has gone uses callIfAlive, never get, so it can
    neither re-create the settings nor use them while they are being deleted.
*/
class ZephrinPrefs : public juce::ActionBroadcaster
{
public:
    ZephrinPrefs();
    ~ZephrinPrefs() override;

    /** The settings, created (and loaded) on first use; never null. */
    static ZephrinPrefs* get();

    /** Called by each plug-in instance when it is constructed: creates the settings if needed
        and counts the instance. */
    static ZephrinPrefs* addInstanceReference();

    /** Called by each plug-in instance when it is destroyed (after EnableLogging (false, false)
        when it is the last). The last one saves and deletes the settings, waiting for any
        callIfAlive that is under way. */
    static void releaseInstanceReference();

    /** Runs the function with the settings while an instance holds them, and returns true;
        returns false without running it otherwise, so the caller uses its own fallback. The
        settings cannot be deleted while the function runs. */
    static bool callIfAlive (const std::function<void (ZephrinPrefs&)>& use);

    /** Switches the usage log on or off; with storeChoice the choice also becomes "LoggingOn". */
    void EnableLogging (bool on, bool storeChoice);

    /** The application data folder, ending with "/": per user or machine-wide. */
    static juce::String GetZephrinAppFolder (bool machineWide);

    /** The maker's shared folder, without a trailing separator. */
    static juce::String GetSharedApplicationFolder();

    /** True when the data belongs in the machine-wide area: the shared marker file exists, or
        the program was started to write the shared login. Checked afresh on every call. */
    bool ShouldUseCommonMachineLevelArea() const;

    /** The bounds a stored tooltip delay and mixing-thread count are read within. */
    static constexpr int kMinTooltipDelayMils = 10;
    static constexpr int kMaxTooltipDelayMils = 2000;
    static constexpr int kMaxMixingThreads = 64;

    std::unique_ptr<ZephrinApplicationProperties> appProperties;
    PrefSettings settings;
    std::atomic<bool> bWriteSharedLogin { false };  // from "-write_shared_login"; never stored
    std::atomic<bool> bFinishInstall { false };     // from "-finish_install"; never stored

    static std::atomic<ZephrinPrefs*> mInstance;
    static std::atomic<juce::int32> refCount;

private:
    void LoadAppProps();
    void LoadStoreSettings (juce::PropertiesFile& file);
    void SaveAppProps();
    void MigrateLegacyModuleProperties (juce::PropertiesFile& file);
    void WriteLogHeader();

    JUCE_DECLARE_NON_COPYABLE (ZephrinPrefs)
};
