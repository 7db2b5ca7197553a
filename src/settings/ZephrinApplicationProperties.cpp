#include "settings/ZephrinApplicationProperties.h"

#include "ui/foundation/UtilityFunctions.h"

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
        userProps = std::make_unique<juce::PropertiesFile> (getSettingsFile (options), options);

    return userProps.get();
}

bool ZephrinApplicationProperties::saveIfNeeded()
{
    return userProps == nullptr || userProps->saveIfNeeded();
}

void ZephrinApplicationProperties::closeFiles()
{
    userProps.reset();
}
