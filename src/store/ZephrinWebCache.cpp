#include "store/ZephrinWeb.h"

#include "store/Catalog.h"

namespace
{
/** Whether the file is a module file inside one of the catalog's module folders. */
bool isInstalledModuleFile (Catalog& catalog, const juce::File& file)
{
    for (const bool machineLevel : { false, true })
        if (file.isAChildOf (juce::File (catalog.GetLocalProductFolder ("Modules", machineLevel))))
            return true;

    return false;
}
}

void ZephrinWeb::DeleteCache (bool deleteModuleFiles, bool restartThread)
{
    if (catalog == nullptr)
        return;

    if (deleteModuleFiles)
    {
        juce::Logger::writeToLog ("Deleting all module files!");
        const juce::ScopedLock sl (catalog->lock);

        // Only the module files the catalog installed go: a catalog file is outside input, and
        // the folder above the modules holds the presets and the settings.
        for (auto& item : catalog->items)
        {
            if (item.productType != "modules" || ! juce::File::isAbsolutePath (item.filePath))
                continue;

            const juce::File file (item.filePath);

            if (isInstalledModuleFile (*catalog, file) && file.existsAsFile() && file.deleteFile())
                item.filePath = {};
        }

        juce::Logger::writeToLog ("Done deleting all module files!");
    }

    {
        const juce::ScopedLock sl (catalog->lock);
        catalog->bCatalogReceived = false;
        catalog->bOwnedReceived = false;
        juce::Logger::writeToLog ("Catalog::DeleteCache()");
        juce::File (catalog->GetProductCacheFolder ({})).deleteRecursively();
        catalog->catalogUpdateDate = {};
        catalog->WriteCatalog();
    }

    {
        const juce::ScopedLock sl (*this);
        zephWebVars.lastCatalogCheck = juce::Time();
        zephWebVars.lastProductCheck = juce::Time();
    }

    if (IsLoggedIn())
    {
        CancelDownloads (restartThread);
        Start (rememberedParent.getComponent(), true, true, true);
    }
}
