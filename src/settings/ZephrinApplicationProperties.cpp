#include "settings/ZephrinApplicationProperties.h"

#include "ui/foundation/AtomicFileWriter.h"
#include "ui/foundation/UtilityFunctions.h"

namespace
{
/** The settings file, written through the atomic writer: JUCE's own save misses a write that a
    full disk cuts short at the end, and puts the cut file in place of the settings. Every change
    is written at once (a negative delay: only when asked); a failed save is logged and keeps the
    old file, and the change waits for the next save. */
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& file, const Options& options)
        : juce::PropertiesFile (file, options), doNotSave (options.doNotSave), writeAtOnce (options.millisecondsBeforeSaving >= 0)
    {
    }

    ~SettingsFile() override
    {
        saveIfNeededWhole();

        // JUCE's writer must not try again on the way out.
        setNeedsToBeSaved (false);
    }

    bool saveIfNeededWhole()
    {
        const juce::ScopedLock sl (getLock());
        return ! needsToBeSaved() || saveWhole();
    }

private:
    bool saveWhole()
    {
        const juce::ScopedLock sl (getLock());
        const auto& file = getFile();

        if (doNotSave || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
            return false;

        const auto text = createXml ("PROPERTIES")->toString();

        if (! AtomicFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

        setNeedsToBeSaved (false);
        return true;
    }

    void propertyChanged() override
    {
        sendChangeMessage();
        setNeedsToBeSaved (true);

        if (writeAtOnce)
            saveWhole();
    }

    const bool doNotSave, writeAtOnce;
};
}

ZephrinApplicationProperties::~ZephrinApplicationProperties()
{
    closeFiles();
}

void ZephrinApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
}

juce::File ZephrinApplicationProperties::getSettingsFile (const juce::PropertiesFile::Options& o)
{
    const auto folder = juce::File (GetUserFolder (false))
                            .getChildFile (o.folderName.isNotEmpty() ? o.folderName : o.applicationName);

    return o.filenameSuffix.startsWithChar ('.')
               ? folder.getChildFile (o.applicationName).withFileExtension (o.filenameSuffix)
               : folder.getChildFile (o.applicationName + "." + o.filenameSuffix);
}

juce::PropertiesFile* ZephrinApplicationProperties::getUserSettings()
{
    if (userProps == nullptr && options.applicationName.isNotEmpty())
        userProps = std::make_unique<SettingsFile> (getSettingsFile (options), options);

    return userProps.get();
}

bool ZephrinApplicationProperties::saveIfNeeded()
{
    return userProps == nullptr || static_cast<SettingsFile&> (*userProps).saveIfNeededWhole();
}

void ZephrinApplicationProperties::closeFiles()
{
    userProps.reset();
}
