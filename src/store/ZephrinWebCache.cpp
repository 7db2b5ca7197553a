#include "store/ZephrinWeb.h"

#include "store/Catalog.h"

void ZephrinWeb::DeleteCache (bool deleteModuleFiles, bool restartThread)
{
    if (catalog == nullptr)
        return;

    if (deleteModuleFiles)
    {
        juce::Logger::writeToLog ("Deleting all module files!");
        const juce::ScopedLock sl (catalog->lock);

        // The module folder only: the folder above it holds the presets, settings and cabinets.
        const auto folder = catalog->moduleFolder;
        folder.deleteRecursively();
        folder.createDirectory();

        for (auto& item : catalog->items)
            if (item.productType == "modules" && juce::File::isAbsolutePath (item.filePath)
                && juce::File (item.filePath).isAChildOf (folder))
                item.filePath = {};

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
