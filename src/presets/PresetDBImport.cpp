#include "presets/PresetDB.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetFolderCopy.h"
#include "presets/PresetManager.h"
#include "ui/foundation/AtomicFileWriter.h"

/** Its index, its path as plain folder names below the target, and its declared size. */
struct PresetDB::ArchiveEntry
{
    int index = 0;
    juce::String path;
    juce::int64 size = 0;
    bool folder = false;
};

namespace
{
using CheckedEntry = PresetDB::ArchiveEntry;

const juce::String importLogPrefix ("PresetDB::ImportCollection");

/** The entry's path split into folder and file names, or empty when it is absolute or holds a
    name that is empty, "." or "..": such a path could reach outside the folder it is written to. */
juce::StringArray plainPathParts (const juce::String& entryName)
{
    auto path = entryName.replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.startsWithChar ('/'))
        return {};

    if (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    const auto parts = juce::StringArray::fromTokens (path, "/", {});

    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    return parts;
}

/** Every entry of the archive, checked before anything is written; a failed Result names the
    first entry that makes the whole archive unsafe. */
juce::Result checkArchive (juce::ZipFile& archive, juce::Array<CheckedEntry>& out)
{
    const int count = archive.getNumEntries();

    if (count > PresetDB::maxArchiveEntries)
        return juce::Result::fail ("the archive holds " + juce::String (count) + " entries");

    juce::int64 total = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry == nullptr)
            return juce::Result::fail ("an entry cannot be read");

        // The Unix file type rides in the upper half of the attributes: links, devices and pipes
        // have no place in a preset archive.
        const auto type = (entry->externalFileAttributes >> 16) & 0170000u;

        if (entry->isSymbolicLink || (type != 0 && type != 0100000u && type != 0040000u))
            return juce::Result::fail ("the entry " + entry->filename + " is no plain file or folder");

        const auto parts = plainPathParts (entry->filename);

        if (parts.isEmpty())
            return juce::Result::fail ("the entry " + entry->filename + " would lie outside the target folder");

        if (entry->uncompressedSize < 0 || entry->uncompressedSize > PresetDB::maxArchiveEntryBytes)
            return juce::Result::fail ("the entry " + entry->filename + " unpacks to " + juce::String (entry->uncompressedSize) + " bytes");

        total += entry->uncompressedSize;

        if (total > PresetDB::maxArchiveBytes)
            return juce::Result::fail ("the archive unpacks to more than " + juce::String (PresetDB::maxArchiveBytes) + " bytes");

        const bool folder = entry->filename.replaceCharacter ('\\', '/').endsWithChar ('/');
        out.add ({ i, parts.joinIntoString ("/"), entry->uncompressedSize, folder });
    }

    return juce::Result::ok();
}

/** Whether a folder between the target and the file, the file's own folder included, is a
    symbolic link that a write would follow out of the target. */
bool passesThroughLink (const juce::File& target, const juce::File& file)
{
    for (auto folder = file.getParentDirectory(); folder != target && folder.isAChildOf (target); folder = folder.getParentDirectory())
        if (folder.isSymbolicLink())
            return true;

    return false;
}

/** Writes one checked entry to a file inside the target through the atomic writer, so a failure,
    a full disk among them, keeps the file it would have replaced. The inflated bytes are counted
    as they come: an entry that gives more than its declared size, or less, fails; so does one
    that must be a preset and does not read as one. */
bool extractEntry (juce::ZipFile& archive, const CheckedEntry& entry, const juce::File& target, const juce::File& file,
                   bool mustBePreset = false)
{
    if (! file.isAChildOf (target) || passesThroughLink (target, file) || file.isDirectory()
        || ! file.getParentDirectory().createDirectory() || passesThroughLink (target, file))
        return false;

    std::unique_ptr<juce::InputStream> in (archive.createStreamForEntry (entry.index));

    if (in == nullptr)
        return false;

    const auto written = AtomicFileWriter::replace (file, [&in, &entry] (juce::OutputStream& out)
    {
        juce::int64 count = 0;
        juce::HeapBlock<char> buffer (65536);

        for (;;)
        {
            const auto got = in->read (buffer, 65536);

            if (got <= 0)
                return count == entry.size;

            count += got;

            if (count > entry.size || ! out.write (buffer, (size_t) got))
                return false;
        }
    }, [mustBePreset] (const juce::File& temporary)
    {
        return ! mustBePreset || PresetManager::ReadsAsPreset (temporary.getFullPathName());
    });

    return written.wasOk();
}

/** Whether a folder holds plain files directly inside it, hidden ones included. */
bool holdsFiles (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles) > 0;
}
}

//==============================================================================
bool PresetDB::stopScannerForChange()
{
    scanStopRequested = true;

    if (! IsScanning())
        return false;

    // The run looks for the stop between files; waiting with the lock held could keep it from
    // finishing the change it is applying.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (IsScanning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);

    juce::Logger::writeToLog (importLogPrefix + " thread was running - stopping stopped result:"
                              + (IsScanning() ? "false" : "true"));
    return true;
}

void PresetDB::restartScannerAfterChange()
{
    scanStopRequested = false;
    RequestRescan();
}

bool PresetDB::ImportCollection (juce::ZipFile& archive, juce::String collectionName, bool factory)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Logger::writeToLog (importLogPrefix + " - enter ( " + collectionName + " ) ");

    juce::Array<CheckedEntry> entries;

    if (const auto checked = checkArchive (archive, entries); checked.failed())
    {
        juce::Logger::writeToLog (importLogPrefix + " refused the archive: " + checked.getErrorMessage());
        return false;
    }

    int collection = -1;
    bool created = false;
    juce::String folderName;

    {
        const juce::ScopedLock sl (lock);
        const int before = collections.size();
        collection = GetCollectionFolderIndex (collectionName);
        created = collection >= before;

        if (collection >= 0)
            folderName = collections.getReference (collection).folderName;
    }

    if (collection < 0)
    {
        juce::Logger::writeToLog (importLogPrefix + " refused the collection name \"" + collectionName + "\"");
        return false;
    }

    const bool wasScanning = stopScannerForChange();
    bool imported = false;

    {
        const juce::ScopedLock sl (lock);
        imported = factory ? importFactoryCollection (archive, entries, folderName, collection)
                           : importUserCollection (archive, entries, folderName, collection, created);
    }

    restartScannerAfterChange();

    if (wasScanning)
        juce::Logger::writeToLog (importLogPrefix + "  - failed to unzip - but restarting thread");

    return imported;
}

juce::String PresetDB::ImportFactoryCollection (juce::ZipFile& archive, const juce::String& name)
{
    ImportCollection (archive, name, true);
    const int index = GetCollectionByName (name);
    const juce::ScopedLock sl (lock);

    if (index < 0 || index >= collections.size())
        return {};

    return GetRootFolder() + collections.getReference (index).folderName;
}

bool PresetDB::importUserCollection (juce::ZipFile& archive, const juce::Array<ArchiveEntry>& entries,
                                     const juce::String& folderName, int collection, bool created)
{
    // The first preset entry decides whether the archive carries a collection folder of its own.
    bool hasCollectionFolder = false;

    for (const auto& entry : entries)
    {
        if (entry.path.contains (presetExtension))
        {
            hasCollectionFolder = juce::StringArray::fromTokens (entry.path, "/", {}).size() == 3;
            break;
        }
    }

    juce::Logger::writeToLog (importLogPrefix + " zip contains collection = " + (hasCollectionFolder ? "true" : "false"));

    const juce::File target (GetRootFolder() + folderName);
    target.createDirectory();
    int written = 0;
    juce::Array<juce::File> madeFolders;

    for (const auto& entry : entries)
    {
        auto file = target.getChildFile (entry.path);

        if (entry.folder || file.getFileExtension() != presetExtension)
            continue;

        if (hasCollectionFolder)
            file = target.getChildFile (file.getParentDirectory().getFileName()).getChildFile (file.getFileName());

        // Only a preset in a category folder is ever listed.
        const auto category = file.getParentDirectory();

        if (category.getParentDirectory() != target)
            continue;

        if (! category.exists())
            madeFolders.addIfNotAlreadyThere (category);

        if (extractEntry (archive, entry, target, file, true))
            ++written;
    }

    // A category folder made for entries that were all unusable goes again.
    for (const auto& folder : madeFolders)
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();

    if (written == 0)
    {
        // Nothing came of it: a collection made for this import goes again.
        if (created && juce::isPositiveAndBelow (collection, collections.size()))
        {
            collections.remove (collection);
            target.deleteFile();
        }

        juce::Logger::writeToLog (importLogPrefix + " wrote no preset file into " + target.getFullPathName());
        return false;
    }

    pendingScanFolders.addIfNotAlreadyThere (target.getFullPathName());
    juce::Logger::writeToLog (importLogPrefix + " - Extracted to folder : " + target.getFullPathName());
    return true;
}

bool PresetDB::importFactoryCollection (juce::ZipFile& archive, const juce::Array<ArchiveEntry>& entries,
                                        const juce::String& folderName, int collection)
{
    // Unpacked beside the factory folder and swapped in whole: a bad archive leaves the old one.
    const juce::File factoryRoot (GetFactoryPresetFolder());
    const auto target = factoryRoot.getChildFile (folderName);
    const auto staging = factoryRoot.getSiblingFile (factoryRoot.getFileName() + " Import");
    const auto unpacked = staging.getChildFile (folderName);

    staging.deleteRecursively();

    if (! unpacked.createDirectory())
    {
        juce::Logger::writeToLog (importLogPrefix + " [factory] - could not make " + unpacked.getFullPathName());
        return false;
    }

    int written = 0;
    bool complete = true;

    for (const auto& entry : entries)
    {
        const auto file = unpacked.getChildFile (entry.path);

        if (entry.folder ? ! file.createDirectory() : ! extractEntry (archive, entry, unpacked, file))
        {
            complete = false;
            break;
        }

        written += entry.folder ? 0 : 1;
    }

    const auto old = staging.getChildFile ("Replaced");
    bool swapped = false;

    if (complete && written > 0 && factoryRoot.createDirectory())
    {
        const bool hadOld = target.exists();

        if (! hadOld || target.moveFileTo (old))
        {
            swapped = unpacked.moveFileTo (target);

            if (! swapped && hadOld)
                old.moveFileTo (target);
        }
    }

    staging.deleteRecursively();

    if (! swapped)
    {
        juce::Logger::writeToLog (importLogPrefix + " [factory] - kept " + target.getFullPathName()
                                  + (complete ? " (nothing to swap in)" : " (an entry failed to unpack)"));
        return false;
    }

    removeFactoryNodes (collection);
    juce::Logger::writeToLog (importLogPrefix + " [factory] - Extracted to folder " + target.getFullPathName());
    removeRedundantUserCopies (folderName);
    return true;
}

void PresetDB::removeFactoryNodes (int collection)
{
    if (! juce::isPositiveAndBelow (collection, collections.size()))
        return;

    auto& record = collections.getReference (collection);
    auto tree = record.presetTree;

    for (int c = tree.getNumChildren(); --c >= 0;)
    {
        auto category = tree.getChild (c);

        for (int p = category.getNumChildren(); --p >= 0;)
        {
            const auto node = category.getChild (p);
            auto location = node["location"].toString();

            if (location.isEmpty())
            {
                const auto candidate = juce::File (GetCategoryFolder (collection, c)).getChildFile (node.getType().toString() + presetExtension);

                if (! candidate.existsAsFile())
                    location = GetFactoryPresetPath (candidate.getFullPathName());
            }

            if (IsFactoryPreset (location))
                category.removeChild (p, nullptr);
        }

        if (category.getNumChildren() == 0)
            tree.removeChild (c, nullptr);
    }

    record.changed = true;
}

void PresetDB::removeRedundantUserCopies (const juce::String& folderName)
{
    const juce::File collectionFolder (GetRootFolder() + folderName);

    // Listed first: the loop deletes files and folders of the tree it walks.
    for (const auto& user : collectionFolder.findChildFiles (juce::File::findFiles, true, "*" + presetExtension))
    {
        const juce::File factoryFile (GetFactoryPresetPath (user.getFullPathName()));

        // The factory file itself is never deleted, whatever path leads to it.
        if (factoryFile == juce::File() || factoryFile == user || ! PresetFolderCopy::sameBytes (user, factoryFile))
            continue;

        juce::Logger::writeToLog ("Removed redundant factory preset => " + user.getFullPathName());
        user.deleteFile();

        const auto category = user.getParentDirectory();

        if (holdsFiles (category))
            continue;

        juce::Logger::writeToLog ("Removed redundant factory folder => " + category.getFullPathName());
        category.deleteFile();

        if (const auto parent = category.getParentDirectory(); ! holdsFiles (parent))
        {
            juce::Logger::writeToLog ("Removed redundant factory collection folder => " + parent.getFullPathName());
            parent.deleteFile();
        }
    }
}

void PresetDB::RestoreCollectionFromFactory (juce::String collectionName, bool manageScanner)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Logger::writeToLog ("PresetDB::RestoreCollectionFromFactory(" + collectionName + ")");

    if (manageScanner)
        stopScannerForChange();

    {
        const juce::ScopedLock sl (lock);
        const int collection = GetCollectionByName (collectionName);

        if (collection >= 0)
        {
            auto& record = collections.getReference (collection);
            bool changed = record.changed;

            for (auto category : record.presetTree)
            {
                for (int p = category.getNumChildren(); --p >= 0;)
                {
                    auto node = category.getChild (p);
                    TPresetStruct preset;
                    GetPresetByID (node["id"].toString(), preset);

                    if (IsFactoryPreset (preset.location) && ! preset.bIsDeletedFactoryPreset)
                        continue;

                    if (HasFactoryPreset (preset.location) && ! preset.bIsDeletedFactoryPreset)
                        DeleteUserPresetFile (preset.location);

                    node.setProperty ("isfactorypreset", false, nullptr);
                    node.removeProperty ("bFakeDeleted", nullptr);
                    // The next pass reads the file behind the node again: the factory file where
                    // the user's edit was deleted, under the same identity.
                    node.removeProperty ("file_date", nullptr);
                    changed = true;
                }
            }

            record.changed = changed;
        }
    }

    if (manageScanner)
        restartScannerAfterChange();
}
