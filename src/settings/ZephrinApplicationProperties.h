#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Names and opens the user's settings file.

    The file lives in the user's application-data folder (not JUCE's default Linux place), under
    the options' folder name, and is opened on first use.
*/
class ZephrinApplicationProperties
{
public:
    ZephrinApplicationProperties() = default;
    ~ZephrinApplicationProperties();

    /** Sets the file's options; call before the first getUserSettings. */
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);

    /** The settings file, opened on the first call; null only when the options name no
        application. */
    juce::PropertiesFile* getUserSettings();

    /** Writes the file now if a change is still waiting for its save. */
    bool saveIfNeeded();

    /** Saves a pending change and closes the file; the next getUserSettings opens it again. */
    void closeFiles();

    /** Where the options put the settings file. */
    static juce::File getSettingsFile (const juce::PropertiesFile::Options& options);

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userProps;

    JUCE_DECLARE_NON_COPYABLE (ZephrinApplicationProperties)
};
