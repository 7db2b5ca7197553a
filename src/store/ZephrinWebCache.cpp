#include "store/ZephrinWeb.h"

#include "store/Catalog.h"

namespace
{
/** Whether a path the catalog holds names a module file of the folder itself, where the installer
    writes them; the path comes from the catalog file, so a sub-folder or a way out does not count. */
bool namesModuleFileOf (const juce::File& folder, const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return false;

    // Compared as written: a path through ".." or "." has another parent.
    const juce::File file (path);
    return file.getFileName().endsWith (".module") && file.getParentDirectory() == folder;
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

        // Only the files the catalog installed: the user's own files and folders beside them stay.
        for (auto& item : catalog->items)
        {
            if (item.productType != "modules" || ! namesModuleFileOf (catalog->moduleFolder, item.filePath))
                continue;

            // A link is the user's own: the installer only writes plain files.
            const juce::File file (item.filePath);

            if (file.existsAsFile() && ! file.isSymbolicLink() && ! file.deleteFile())
                juce::Logger::writeToLog ("Could not delete module file " + item.filePath);

            // Gone, the product reads as missing and downloads again.
            if (! file.exists())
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
        // The pictures went with the cache: each may be asked for once more.
        arrivedPictureIds.clear();
        failedPictureIds.clear();
    }

    if (IsLoggedIn())
    {
        CancelDownloads (restartThread);
        Start (rememberedParent.getComponent(), true, true, true);
    }
}
