/*
 * Maintains an in-memory index of preset files and keeps it in step with the folders on disk. A
 * background thread walks the factory and user roots, matches files with tree nodes, drops entries
 * whose files are gone and saves the index and favourites files, while other callers look presets
 * up by index or identity. Value trees are shared handles, so lock covers the lists and the trees'
 * contents, rootLock the root path and a pending move, runLock the run flags. Once Load or a scan
 * has claimed the root, changing it means stopping the scanner, saving the old folder's lists and
 * loading the new one's.
 */
#include "presets/PresetDB.h"

#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/ZephrinToolTipManager.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "ui/foundation/AtomicFileWriter.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace
{
/** The text made a legal file name, or empty when that is no entry of its own in a folder: "",
    ".", ".." or longer than a file name may be. */
juce::String legalEntryName (const juce::String& text)
{
    // Separators are removed, not replaced, so "../x" comes out as "..x", one odd but harmless
    // entry name. JUCE shortens by characters while a file system counts bytes, so a name in a
    // multi-byte script can survive the shortening and still be too long; that is why the bytes
    // are counted on the next line.
    const auto legal = juce::File::createLegalFileName (text);
    return legal == "." || legal == ".." || legal.getNumBytesAsUTF8() > (size_t) MAX_FILE_NAME_BYTES ? juce::String() : legal;
}

/** The child of folder named by the text made legal, or none when that is not one plain entry
    directly inside folder. */
juce::File legalChild (const juce::File& folder, const juce::String& text)
{
    // Leading dots would hide the file or name a parent folder.
    const auto legal = legalEntryName (text).trim().trimCharactersAtStart (". ");

    // A name made of dots and spaces alone ends here: "..." is neither "." nor "..", so
    // legalEntryName lets it through, and the trimming then leaves nothing.
    if (legal.isEmpty())
        return {};

    // JUCE takes a name that begins with "~" for an absolute path, and getChildFile would then
    // answer with a place outside folder. Comparing both the parent and the name afterwards turns
    // such a result into no file at all.
    const auto child = folder.getChildFile (legal);
    return child.getParentDirectory() == folder && child.getFileName() == legal ? child : juce::File();
}

/** Whether a category or preset node's type can name one entry in its folder, as every name the
    scanner takes from a folder can: paths are made from these types. */
bool isPlainEntryName (const juce::String& name)
{
    // Deliberately looser than legalEntryName: a folder on disk may hold characters that
    // createLegalFileName strips, such as ":", and refusing those would drop entries the scanner
    // itself listed.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/');
}
// Checked against the file's size before the text is loaded whole into memory; a file of exactly
// this size is still read.
constexpr int maxFavoritesFileBytes = 16 * 1024 * 1024;
const juce::String favoritesFileName ("Favorites-And-Recents.xml");
const juce::String indexExtension (".presetdb");
// databaseFiles writes this type and readIndexFiles looks for it. With another name here, existing
// index files would count as unreadable, and Load deletes those.
const juce::Identifier collectionTreeType ("Collection_PresetTree");

/** What an index file may hold: far more than any user's presets need. */
CheckedTreeReader::Limits indexTreeLimits()
{
    // Variation names are the one array: texts, never nested.
    return { (size_t) 64 * 1024 * 1024, 2000000, 64, 1 };
}

/** Takes out of a preset tree read from an index file the categories and presets whose names
    would lead a path out of their folders: the file is outside input. */
void dropUnplainNodes (juce::ValueTree& presetTree, const juce::String& indexPath)
{
    // Both loops count down, so removing a child leaves the indexes still to be visited unchanged.
    // The handles refer to the caller's own tree, so the removals show there without anything
    // being returned.
    for (int c = presetTree.getNumChildren(); --c >= 0;)
    {
        auto category = presetTree.getChild (c);

        for (int p = category.getNumChildren(); --p >= 0;)
        {
            if (! isPlainEntryName (category.getChild (p).getType().toString()))
            {
                juce::Logger::writeToLog ("Dropped a preset entry that names no file of its own from " + indexPath);
                category.removeChild (p, nullptr);
            }
        }

        if (! isPlainEntryName (category.getType().toString()))
        {
            juce::Logger::writeToLog ("Dropped a category that names no folder of its own from " + indexPath);
            presetTree.removeChild (c, nullptr);
        }
    }
}

// Root paths are kept with a closing slash because they are joined to names by plain concatenation
// and used as prefixes. Without it "/a/Presets" would also be a prefix of "/a/Presets2/x"; with
// it, it is not.
juce::String withSlash (const juce::String& path)
{
    return path.endsWithChar ('/') ? path : path + "/";
}

/** A bounded read of a binary value tree from outside bytes: invalid for a missing, oversized,
    truncated or forged file. */
juce::ValueTree readTreeFile (const juce::File& file, const CheckedTreeReader::Limits& limits)
{
    // The size is looked at before the file is opened, so an oversized one costs no read. Failure
    // shows only as an invalid tree, whose properties read as void and whose children are none.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) limits.maxBytes)
        return {};

    juce::FileInputStream in (file);
    return in.openedOk() ? CheckedTreeReader::read (in, limits) : juce::ValueTree();
}

/** Whether the path is the category folder's file named after the key. */
bool isListedFile (const juce::String& location, const juce::String& categoryPrefix, const juce::Identifier& key)
{
    // Compares bytes in place, since joining strings for each node of a large category would be
    // costly. For the prefix "/p/Col/Cat/" (11 bytes) and the key "Warm" (4 bytes) the path must
    // have 11 + 4 + 14 = 29 bytes. Testing the length first also keeps the three comparisons
    // inside the path. The prefix must end with a slash, and case matters.
    static const juce::String extension (".zephrinpreset");
    const auto* path = location.toRawUTF8();
    const auto* prefix = categoryPrefix.toRawUTF8();
    const auto* name = key.getCharPointer().getAddress();
    const auto prefixBytes = std::strlen (prefix), nameBytes = std::strlen (name), extensionBytes = (size_t) extension.getNumBytesAsUTF8();

    return std::strlen (path) == prefixBytes + nameBytes + extensionBytes
        && std::memcmp (path, prefix, prefixBytes) == 0
        && std::memcmp (path + prefixBytes, name, nameBytes) == 0
        && std::memcmp (path + prefixBytes + nameBytes, extension.toRawUTF8(), extensionBytes) == 0;
}

/** A preset file's name without its extension, as bytes of the file's own path: the name its
    node carries. */
std::string_view fileKeyOf (const juce::File& file)
{
    // The result points into the file's own path string, so it lives only as long as that File
    // stays unchanged. "/p/Cat/Warm.Pad.zephrinpreset" gives "Warm.Pad", and a name whose only dot
    // comes first is returned whole. That agrees with getFileNameWithoutExtension, from which the
    // scanner names new nodes; if the two differed, a file would never find its node and would be
    // read as new at each pass.
    const std::string_view path (file.getFullPathName().toRawUTF8());
    const auto slash = path.rfind ('/');
    const auto name = slash == std::string_view::npos ? path : path.substr (slash + 1);
    const auto dot = name.rfind ('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr (0, dot);
}

juce::String newIdentity()
{
    return juce::Uuid().toString();
}
}

PresetDB* zePresetDB = nullptr;

PresetDB::PresetDB()
    : juce::Thread ("Preset Scanner")
{
    // The object registers itself in three places: this pointer, install and the catalogue's
    // installer. The destructor clears each one only where it still names this object, so a
    // database registered later keeps its place. The thread is not started here; StartScanner does
    // that.
    zePresetDB = this;
    // Module presets are stored in the same root as the collection folders, so a full pass has to
    // step over their folder by name.
    skipFolderNames.add (PD_MODULE_PRESET_FOLDER_NAME);
    userPresetRoot = withSlash (GetDefaultPresetFolder().getFullPathName());
    install (this);
    Catalog::presetInstaller = this;
}

PresetDB::~PresetDB()
{
    // The scanner looks for the stop between files; the database goes only once its run is over,
    // and without the lock held, which the run may need to finish the change it is applying.
    signalThreadShouldExit();
    // An idle run sleeps in wait (-1) and would not see the exit flag without being woken. The -1
    // given to stopThread waits without a limit; with a limit JUCE would kill the thread once it
    // ran out, possibly while it held a lock.
    notify();
    stopThread (-1);

    if (zePresetDB == this)
        zePresetDB = nullptr;

    if (get() == this)
        install (nullptr);

    // Clears the installer in one atomic step, and only if it still points here. A failed exchange
    // overwrites its expected value, so it needs this local variable, which has the interface's
    // pointer type.
    Catalog::TPresetInstaller* self = this;
    Catalog::presetInstaller.compare_exchange_strong (self, nullptr);
}

juce::File PresetDB::GetDefaultPresetFolder()
{
    return juce::File (ZephrinPrefs::GetZephrinAppFolder (false)).getChildFile ("Presets");
}

juce::String PresetDB::GetFactoryPresetFolder()
{
    // Stays false if the callback is not run, and the path is then built from the same area as
    // GetDefaultPresetFolder uses. The result ends with a slash.
    bool machineWide = false;
    ZephrinPrefs::callIfAlive ([&machineWide] (ZephrinPrefs& prefs) { machineWide = prefs.ShouldUseCommonMachineLevelArea(); });
    return ZephrinPrefs::GetZephrinAppFolder (machineWide) + FACTORY_PRESET_FOLDER + "/";
}

// Presets lie at root/collection/category/file, so the third parent is the root. It is judged by
// its folder name and by being an existing directory, not by equality with GetFactoryPresetFolder;
// the preset file itself need not exist.
bool PresetDB::IsFactoryPreset (juce::String presetPath)
{
    if (! juce::File::isAbsolutePath (presetPath))
        return false;

    const auto root = juce::File (presetPath).getParentDirectory().getParentDirectory().getParentDirectory();
    return root.getFullPathName().isNotEmpty() && root.isDirectory() && root.getFileName() == FACTORY_PRESET_FOLDER;
}

// Only the last three parts of the path count: "/u/Presets/Keys/Pads/Warm.zephrinpreset" is looked
// for as Keys/Pads/Warm.zephrinpreset below the factory folder. A path already in that folder
// finds itself, so HasFactoryPreset is true for factory files too, and callers that mean "a user
// file with a factory twin" test IsFactoryPreset first.
juce::String PresetDB::GetFactoryPresetPath (juce::String presetPath)
{
    if (! juce::File::isAbsolutePath (presetPath))
        return {};

    const juce::File file (presetPath);
    const auto category = file.getParentDirectory();
    const auto collection = category.getParentDirectory();
    const auto candidate = juce::File (GetFactoryPresetFolder()).getChildFile (collection.getFileName())
                                                                 .getChildFile (category.getFileName())
                                                                 .getChildFile (file.getFileName());
    return candidate.existsAsFile() ? candidate.getFullPathName() : juce::String();
}

bool PresetDB::HasFactoryPreset (juce::String presetPath)
{
    return GetFactoryPresetPath (presetPath).isNotEmpty();
}

juce::String PresetDB::GetPresetNameFromInsideFile (juce::File& file)
{
    const auto tree = readTreeFile (file, PresetManager::presetTreeLimits());
    // An unreadable file gives an invalid tree, which has no properties, so it falls back to the
    // file name in the same way as a preset without a stored name.
    return tree.hasProperty ("presetName") ? tree["presetName"].toString() : file.getFileNameWithoutExtension();
}

juce::String PresetDB::UsableFolderName (const juce::String& name)
{
    // The scanner passes over the module presets' folder: a collection there would be dropped
    // with its index at the next pass, and its files left behind.
    const auto legal = legalEntryName (name);
    // The comparison uses the legal form, so a name that becomes the module folder's name only
    // after characters were stripped is refused too. An empty result means the name is not usable.
    return legal == PD_MODULE_PRESET_FOLDER_NAME ? juce::String() : legal;
}

bool PresetDB::IsPresetFileOfARoot (const juce::String& path, bool orFactory) const
{
    if (! juce::File::isAbsolutePath (path) || ! path.endsWith (presetExtension))
        return false;

    // The file as it would be acted on: ".." already resolved.
    const auto root = juce::File (path).getParentDirectory().getParentDirectory().getParentDirectory();

    // The default folder counts even while another root is in use. Only a file exactly three
    // levels below a root passes: root/collection/category/file. Whether the file exists is not
    // asked here.
    return root == juce::File (GetRootFolder()) || root == GetDefaultPresetFolder()
        || (orFactory && root == juce::File (GetFactoryPresetFolder()));
}

bool PresetDB::DeleteUserPresetFile (const juce::String& path)
{
    if (! IsPresetFileOfARoot (path, false) || IsFactoryPreset (path))
    {
        juce::Logger::writeToLog ("Refused to delete a file outside the user preset folders: " + path);
        return false;
    }

    // JUCE reports success as well when there was no file to delete, so true means that the file
    // is gone, not that it was there before.
    return juce::File (path).deleteFile();
}

//==============================================================================
juce::String PresetDB::GetRootFolder() const
{
    // JUCE's critical sections are re-entrant, so SetUserPresetPath may call this with rootLock
    // already held. The answer always ends with a slash, whichever branch gives it.
    const juce::ScopedLock sl (rootLock);
    return userPresetRoot.isNotEmpty() ? userPresetRoot : withSlash (GetDefaultPresetFolder().getFullPathName());
}

bool PresetDB::CanSetUserPresetPathTo (juce::String path)
{
    // Only a plain absolute path: "~" would stand for the home folder itself.
    if (path.isEmpty() || ! path.startsWithChar ('/'))
        return false;

    const juce::File folder (path);
    const juce::File factory (GetFactoryPresetFolder());

    // The scanner would walk the whole file system or the kernel's own trees.
    if (folder == juce::File ("/"))
        return false;

    // Neither these trees nor folders below them are accepted as a root. The comparison goes
    // through juce::File, so a closing slash in the typed path makes no difference.
    for (const auto* system : { "/proc", "/sys", "/dev" })
        if (folder == juce::File (system) || folder.isAChildOf (juce::File (system)))
            return false;

    if (folder.getFullPathName().equalsIgnoreCase (factory.getFullPathName()))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset path to the factory preset folder!");
        return false;
    }

    if (folder.isAChildOf (factory))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset folder to be inside of the factory preset folder!");
        return false;
    }

    return folder.isDirectory();
}

// True means that the request was accepted, not that it is finished. With move set, the target is
// only noted in pendingMoveFolder; the next scanner run moves the presets, and a failure there is
// reported by moveFailedMessage. Without move, switchRoot changes the folder before this returns.
// Moving to the current root is accepted and does nothing.
bool PresetDB::SetUserPresetPath (juce::String path, bool move, bool rescan)
{
    if (! CanSetUserPresetPathTo (path))
        return false;

    path = withSlash (path);
    bool accepted = true;

    if (move)
    {
        const juce::ScopedLock sl (rootLock);
        const juce::File root (GetRootFolder());

        if (path != GetRootFolder() && juce::File (path).isAChildOf (root))
        {
            // The copy would land inside what it copies.
            juce::Logger::writeToLog ("Error: Cannot move presets into a folder inside the preset folder!");
            accepted = false;
        }
        else if (path != GetRootFolder())
        {
            if (juce::File (path).isDirectory())
                pendingMoveFolder = path;
            else
                accepted = false;
        }
    }
    else
    {
        // The folder may have vanished since the check above; the default folder then takes its
        // place.
        accepted = switchRoot (juce::File (path).isDirectory() ? path : withSlash (GetDefaultPresetFolder().getFullPathName()));
    }

    if (accepted && rescan)
        RequestRescan();

    return accepted;
}

bool PresetDB::switchRoot (const juce::String& folder)
{
    const auto previous = GetRootFolder();

    // Until Load or a scan has set holdsRoot, nothing in memory belongs to a folder, so there is
    // nothing to save or reload and the path alone is replaced.
    if (! holdsRoot || folder == previous)
    {
        const juce::ScopedLock sl (rootLock);
        userPresetRoot = folder;
        return true;
    }

    // The lists hold the previous folder's presets, favourites and recents: they go into that
    // folder's own files, and the new folder's own are read, so that going back brings them back.
    const bool wasScanning = stopScannerForChange();
    bool switched = false;

    {
        // Taken only after the scanner was asked to stop. The scanner needs this same lock to
        // finish its current step, so waiting for it with the lock held could last for ever.
        const juce::ScopedLock sl (lock);

        // Both refusals come before anything is cleared, so the old root stays in use with its
        // lists intact. A previous folder that no longer exists cannot take a save, and the switch
        // then goes ahead without one.
        if (IsScanning())
            juce::Logger::writeToLog ("Kept the preset folder " + previous + ": the scanner did not stop");
        else if (juce::File (previous).isDirectory() && ! Save())
            juce::Logger::writeToLog ("Kept the preset folder " + previous + ": its favourites and index files could not be saved");
        else
        {
            // The order matters: Load appends to these lists and reads from GetRootFolder.
            // Clearing later would throw away the new folder's entries, and changing the path
            // later would read the old folder again.
            collections.clear();
            favorites.clear();
            recentPresets.clear();
            pendingScanFolders.clear();
            waitingFavorites = {};
            movedAliases.clear();

            {
                // rootLock is taken inside lock here, as in Save and appendCollection. Code that
                // holds rootLock must therefore not go on to take lock, or two threads could wait
                // for each other.
                const juce::ScopedLock rl (rootLock);
                userPresetRoot = folder;
            }

            Load();
            switched = true;
        }
    }

    scanStopRequested = false;

    // A pass that was cut short is made again.
    if (wasScanning)
        RequestRescan();

    if (switched)
        sendActionMessage (PDB_UPDATE_EVERYTHING);

    return switched;
}

void PresetDB::StartScanner()
{
    {
        // The flags are set before the thread starts, so IsScanning is true as soon as this
        // returns and the new thread finds its work waiting on its first look.
        const juce::ScopedLock sl (runLock);
        scannerStarted = true;
        runActive = true;
        runWanted = true;
    }

    if (! isThreadRunning())
        startThread();

    // Wakes a thread that was already running and asleep. The event stays signalled until a wait
    // takes it, so a call that arrives just before run reaches its wait is not lost.
    notify();
}

void PresetDB::RequestRescan()
{
    const juce::ScopedLock sl (runLock);

    // A run in progress only needs the flag: scannerRun looks at it after each pass, and run looks
    // once more before it goes idle. Several requests during one pass merge into a single further
    // pass.
    if (runActive)
    {
        rescanRequested = true;
        return;
    }

    // Nothing is remembered before StartScanner, whose first run makes a pass in any case.
    if (! scannerStarted)
        return;

    // The new run makes a pass anyway: a request a stopped run left behind needs no second one.
    rescanRequested = false;
    runActive = true;
    runWanted = true;
    notify();
}

bool PresetDB::IsScanning() const
{
    const juce::ScopedLock sl (runLock);
    return runActive;
}

void PresetDB::run()
{
    // One thread for the life of the database, asleep between runs, so a request can always be
    // handed to it: deciding to end a run and seeing a request happen under one lock.
    while (! threadShouldExit())
    {
        bool go = false;

        {
            // The wish is read and cleared in one hold of the lock, so a request made while the
            // run is under way sets it afresh or goes into rescanRequested.
            const juce::ScopedLock sl (runLock);
            go = runWanted;
            runWanted = false;
        }

        if (! go)
        {
            wait (-1);
            continue;
        }

        scannerRun();

        const juce::ScopedLock sl (runLock);

        // scannerRun saves after its last look at the flag, and a request that arrives during that
        // save is picked up here. Since runActive is cleared under the same lock that
        // RequestRescan takes, a request either is seen now or finds the scanner idle and wakes
        // it.
        if (rescanRequested && ! shouldStopScanning())
        {
            rescanRequested = false;
            runWanted = true;
        }
        else
        {
            runActive = false;
        }
    }

    // Leaving the loop for good must also end the active state, even if another run was wanted, or
    // IsScanning would stay true with no thread behind it.
    const juce::ScopedLock sl (runLock);
    runActive = false;
}

void PresetDB::scannerRun()
{
    // From here on the lists belong to the current root, so switchRoot has to save and reload them
    // and may no longer just replace the path.
    holdsRoot = true;
    juce::String moveTo;

    {
        // The target is copied and the lock released again, because a move can take long and
        // GetRootFolder needs this lock on other threads.
        const juce::ScopedLock sl (rootLock);
        moveTo = pendingMoveFolder;
    }

    if (moveTo.isNotEmpty())
    {
        const bool moved = movePresets (moveTo);

        {
            const juce::ScopedLock sl (rootLock);

            if (! moved)
                juce::Logger::writeToLog ("Failed  to move presets to folder: " + moveTo);

            // Cleared after a failure as well, so a move that cannot succeed is not tried again by
            // each later run.
            pendingMoveFolder = {};
        }

        if (! moved)
        {
            // The run ends without a scan or a save; the lists keep what they held.
            sendActionMessage (moveFailedMessage);
            return;
        }
    }

    juce::Logger::writeToLog ("Scanning presets from folder : " + GetRootFolder());

    // Passes repeat within one run while requests keep arriving, and the save follows once after
    // the last of them. A stop also leads to that save, so what a cut-short pass found is kept.
    for (;;)
    {
        ScanPresets();

        const juce::ScopedLock sl (runLock);

        if (! rescanRequested || shouldStopScanning())
            break;

        rescanRequested = false;
    }

    Save();
}

//==============================================================================
void PresetDB::ScanPresets()
{
    // Together with passesFinished, which both ways out of this method raise, this tells how many
    // passes began and how many ended, whether complete or cut short.
    ++passesStarted;

    juce::StringArray queue;

    {
        const juce::ScopedLock sl (lock);
        queue = pendingScanFolders;
    }

    // An empty queue means a walk through both roots. Otherwise only the queued folders are
    // scanned, as user folders, and the steps that need complete knowledge, removing collections
    // and placing waiting favourites, are left out.
    const bool fullPass = queue.isEmpty();
    juce::StringArray visited;

    // Scans one collection folder. The lookup makes a collection if the name has none yet; the
    // record is then copied, so the disk work runs without the lock. The copy's tree handle refers
    // to the same nodes as the list, so only the changed flag has to be carried back.
    auto scanCollection = [this, &visited] (juce::File folder, bool factory)
    {
        const int index = GetCollectionFolderIndex (folder.getFileName());

        if (index < 0)
            return;

        TCollectionStruct copy;

        {
            const juce::ScopedLock sl (lock);

            // The index was found under an earlier hold of the lock and the list may have shrunk
            // since, so it is tested again here and once more after the scan.
            if (! juce::isPositiveAndBelow (index, collections.size()))
                return;

            copy = collections.getReference (index);
            // Collections noted here survive the clean-up at the end of a full pass, even if
            // nothing in them changed.
            visited.addIfNotAlreadyThere (copy.name);
        }

        // The tree is shared with the list: each change inside is made under the lock.
        const bool changed = ScanPresetFromFolder (folder, copy.presetTree, factory);

        const juce::ScopedLock sl (lock);

        if (juce::isPositiveAndBelow (index, collections.size()) && changed)
            collections.getReference (index).changed = true;
    };

    if (! fullPass)
    {
        for (int i = queue.size(); --i >= 0;)
        {
            if (shouldStopScanning())
                break;

            scanCollection (juce::File (queue[i]), false);

            const juce::ScopedLock sl (lock);

            // A folder leaves the queue only once it was scanned without a stop, so an interrupted
            // pass leaves the rest for the next run. It is removed by its text, not its position,
            // as the shared queue may have changed since it was copied.
            if (! shouldStopScanning())
                pendingScanFolders.removeString (queue[i]);
        }
    }
    else
    {
        // The factory root comes first. A collection folder of the same name in the user root
        // shares its record, so a user file of the same category and name then meets the factory
        // node and takes its place as an edited preset.
        for (const auto& root : { juce::File (GetFactoryPresetFolder()), juce::File (GetRootFolder()) })
        {
            const bool factory = root == juce::File (GetFactoryPresetFolder());

            for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findDirectories))
            {
                if (shouldStopScanning())
                    break;

                const auto folder = entry.getFile();

                if (skipFolderNames.contains (folder.getFileName()))
                    continue;

                scanCollection (folder, factory);
            }
        }
    }

    // A pass cut short has not seen all folders, so a collection missing from visited may simply
    // not have been reached. Going on would delete its index.
    if (shouldStopScanning())
    {
        ++passesFinished;
        return;
    }

    if (fullPass)
    {
        // A collection that was met in neither root has lost its folder, so its record and its
        // index file go. Counting down keeps the positions still to be visited valid.
        const juce::ScopedLock sl (lock);

        for (int i = collections.size(); --i >= 0;)
        {
            const auto name = collections.getReference (i).name;

            if (visited.contains (name))
                continue;

            // Records can share a name, and the first of that name is removed. With two records
            // "A" at 0 and 1, both unvisited, i = 1 removes position 0, the other moves down to 0,
            // and i = 0 removes that one.
            const int first = GetCollectionIndex (name);

            if (first < 0)
                continue;

            if (const auto path = collections.getReference (first).indexFile; juce::File::isAbsolutePath (path))
                juce::File (path).deleteFile();

            collections.remove (first);
        }
    }

    // Only after both roots were walked is it known which presets exist, so only then can a
    // waiting favourite be placed.
    if (fullPass)
        mergeWaitingFavorites();

    ++passesFinished;
    sendActionMessage (PDB_UPDATE_EVERYTHING);
}

// Works in two stages: first each category folder is listed, matched with its nodes and read where
// needed, then the whole tree is swept for nodes whose files are gone. Disk reads happen without
// the lock, tree changes under it. Returns true if a preset was added, replaced or removed, which
// is what marks the index for saving. A stop ends the reading early, but the sweep still runs.
bool PresetDB::ScanPresetFromFolder (juce::File& folder, juce::ValueTree& tree, bool factory)
{
    // Made once: an identifier made from text looks the text up in a pool shared by every thread.
    static const juce::Identifier idProperty ("id"), locationProperty ("location"), fileDateProperty ("file_date"),
                                  factoryProperty ("isfactorypreset"), fakeDeletedProperty ("bFakeDeleted");

    bool changed = false;

    // The files listed in this pass, by category and file name: these exist without another look.
    std::map<const void*, std::pair<juce::String, std::vector<const void*>>> listed;

    for (const auto& categoryEntry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        if (shouldStopScanning())
            break;

        const auto categoryFolder = categoryEntry.getFile();
        const juce::Identifier categoryName (categoryFolder.getFileName());
        juce::ValueTree category;

        {
            const juce::ScopedLock sl (lock);
            category = tree.getChildWithName (categoryName);

            if (! category.isValid())
            {
                category = juce::ValueTree (categoryName);
                tree.appendChild (category, nullptr);
            }
        }

        // Identifier text is pooled in JUCE, so equal names share one address and the address can
        // serve as the key. The reference stays good while later categories are added, because a
        // map does not move its entries.
        auto& seen = listed[categoryName.getCharPointer().getAddress()];
        seen.first = categoryFolder.getFullPathName() + "/";

        juce::Array<juce::File> files;
        juce::Array<juce::Time> times;

        for (const auto& entry : juce::RangedDirectoryIterator (categoryFolder, false, "*" + presetExtension, juce::File::findFiles))
        {
            files.add (entry.getFile());
            // The time noted at listing is also the one stored in the node. If the file is saved
            // again between listing and reading, the stored time is the older one, and the next
            // pass reads the file once more instead of missing the change.
            times.add (entry.getModificationTime());
        }

        juce::Logger::writeToLog ("Scan folder " + categoryName.toString() + " " + juce::String (files.size()) + " preset(s) found");

        // Every file is matched to its node under one hold of the lock and one look at each node;
        // only the files that need reading are read, with the lock released.
        struct Reading
        {
            // An index into files. An empty id marks a file without a node, which gets a new
            // identity; a replaced node hands its old one on, so favourites and recents that refer
            // to it keep working.
            int file;
            juce::String id;
            bool replace, edited;
        };

        std::vector<Reading> readings;

        {
            const juce::ScopedLock sl (lock);

            // The category's nodes by name, sorted once, so each file finds its node by a binary
            // search over the names' bytes, making and locking nothing per file.
            std::vector<std::pair<std::string_view, int>> nodes;
            nodes.reserve ((size_t) category.getNumChildren());

            for (int i = 0; i < category.getNumChildren(); ++i)
                nodes.emplace_back (category.getChild (i).getType().getCharPointer().getAddress(), i);

            // Stable, so nodes with equal names keep their tree order and the search lands on the
            // first, the one getChildWithName gives when a node is replaced. "Pad" (0), "Bass"
            // (1), "Pad" (2) sort to 1, 0, 2, and the key "Pad" finds 0.
            std::stable_sort (nodes.begin(), nodes.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
            seen.second.reserve (seen.second.size() + (size_t) files.size());

            for (int f = 0; f < files.size(); ++f)
            {
                const auto key = fileKeyOf (files.getReference (f));

                if (key.empty())
                    continue;

                const auto found = std::lower_bound (nodes.begin(), nodes.end(), key,
                                                     [] (const auto& entry, std::string_view k) { return entry.first < k; });

                if (found == nodes.end() || found->first != key)
                {
                    readings.push_back ({ f, {}, false, false });
                    continue;
                }

                // The name's bytes are the node type's own pooled text: its address stands for it.
                const auto node = category.getChild (found->second);
                seen.second.push_back (found->first.data());

                // A user file that meets a factory node replaces it whatever the dates say, and is
                // marked as edited. In the other cases the node is left alone if it is hidden as
                // deleted, so a deletion lasts; otherwise the file is read again only if it is
                // newer than the stored date. Stored 10:00 and listed 10:05 means a read, equal
                // times mean none. A date that cannot be parsed counts as 1970 and leads to a
                // read.
                if ((bool) node[factoryProperty] && ! factory)
                {
                    if (IsFactoryPreset (node[locationProperty].toString()))
                        readings.push_back ({ f, node[idProperty].toString(), true, true });
                }
                else if (! (bool) node[fakeDeletedProperty]
                         && juce::Time::fromISO8601 (node[fileDateProperty].toString()) < times[f])
                {
                    readings.push_back ({ f, node[idProperty].toString(), true, false });
                }
            }
        }

        for (const auto& reading : readings)
        {
            if (shouldStopScanning())
                break;

            const auto& file = files.getReference (reading.file);
            const auto keyText = file.getFileNameWithoutExtension();
            const auto fresh = readPresetNode (file, keyText, times[reading.file],
                                               reading.id.isNotEmpty() ? reading.id : newIdentity(), reading.edited, factory);

            const juce::ScopedLock sl (lock);

            // The old node goes even if the file turned out to be unreadable, so a damaged preset
            // leaves the list. Having no node afterwards, it is tried again at each later pass.
            if (reading.replace)
            {
                category.removeChild (category.getChildWithName (keyText), nullptr);
                changed = true;
            }

            if (fresh.isValid())
            {
                seen.second.push_back (fresh.getType().getCharPointer().getAddress());
                category.appendChild (fresh, nullptr);
                changed = true;
            }
        }
    }

    {
        const juce::ScopedLock rl (rootLock);

        if (userPresetRoot.isEmpty())
            userPresetRoot = withSlash (GetDefaultPresetFolder().getFullPathName());
    }

    const juce::ScopedLock sl (lock);
    // The sweep from here on runs under one hold of the lock, so no other thread sees the tree
    // half cleaned or shifts the indexes.
    const auto root = GetRootFolder();

    for (int c = tree.getNumChildren(); --c >= 0;)
    {
        auto category = tree.getChild (c);
        const auto seen = listed.find (category.getType().getCharPointer().getAddress());

        // A file listed in this pass exists; only the others cost a look at the disk. A location
        // in a listed folder below the root is below the root itself.
        auto* listedHere = seen != listed.end() && seen->second.first.startsWith (root) ? &seen->second : nullptr;

        // The addresses were collected in listing order, and the binary search below needs them
        // sorted.
        if (listedHere != nullptr)
            std::sort (listedHere->second.begin(), listedHere->second.end());

        for (int p = category.getNumChildren(); --p >= 0;)
        {
            const auto node = category.getChild (p);
            const auto& location = node[locationProperty].toString();
            const auto type = node.getType();

            // Both tests are needed: a node can bear the name of a listed file while its location
            // points elsewhere, and such a node must still go through the slower checks below.
            if (listedHere != nullptr
                && std::binary_search (listedHere->second.begin(), listedHere->second.end(), (const void*) type.getCharPointer().getAddress())
                && isListedFile (location, listedHere->first, type))
                continue;

            // Factory entries, hidden ones among them, are kept without a look at the disk; the
            // sweep is for user files.
            if ((bool) node[factoryProperty] || IsFactoryPreset (location))
                continue;

            // An entry stays only if its file exists below the current root, so entries that still
            // point into another folder are dropped along with those whose files are gone.
            if (location.isNotEmpty() && location.startsWith (root) && juce::File (location).existsAsFile())
                continue;

            category.removeChild (p, nullptr);
            changed = true;
        }

        // A folder without presets got a node in the first stage and loses it again here. No
        // change is flagged for that, since the index would hold nothing new.
        if (category.getNumChildren() == 0)
            tree.removeChild (c, nullptr);
    }

    return changed;
}

// Builds a node that has no parent yet, so it needs no lock until the caller appends it. The key,
// the file's name without extension, becomes the node's type; the name stored inside the preset is
// kept only as displayName. An invalid result means that the file could not be read.
juce::ValueTree PresetDB::readPresetNode (const juce::File& file, const juce::String& key, juce::Time modified,
                                          const juce::String& id, bool edited, bool factory)
{
    const auto preset = readTreeFile (file, PresetManager::presetTreeLimits());

    if (! preset.isValid())
    {
        juce::Logger::writeToLog ("Skipped a corrupted preset file: " + file.getFullPathName());
        return {};
    }

    juce::Array<juce::var> snaps;

    if (const auto snapshots = preset.getChildWithName ("snapshots"); snapshots.isValid())
    {
        // The stored count and the real children are both outside input, so the smaller one rules:
        // a count of 5 with 3 children reads 3, a count of 2 with 3 children reads 2, and a
        // missing count reads none. Unnamed snapshots are skipped.
        const int count = snapshots["num-snaps"];

        for (int i = 0; i < juce::jmin (count, snapshots.getNumChildren()); ++i)
            if (const auto name = snapshots.getChild (i)["name"].toString(); name.isNotEmpty())
                snaps.add (name);
    }

    juce::ValueTree node (key);
    node.setProperty ("id", id, nullptr);
    node.setProperty ("presetType", (int) preset.getProperty ("presetType", 0), nullptr);
    node.setProperty ("optionalKeywords", preset["optionalKeywords"].toString(), nullptr);
    node.setProperty ("displayName", preset.hasProperty ("presetName") ? preset["presetName"].toString() : key, nullptr);
    node.setProperty ("preset_File_Version", (int) preset.getProperty ("preset_File_Version", 0), nullptr);
    node.setProperty ("location", file.getFullPathName(), nullptr);
    node.setProperty ("snaps", snaps, nullptr);
    node.setProperty ("file_date", modified.toISO8601 (false), nullptr);
    // A mark stored in the preset itself outranks what the scanner concluded from finding a
    // factory node in its place.
    node.setProperty ("editedfactoryPreset", preset.hasProperty ("editedfactoryPreset") ? (bool) preset["editedfactoryPreset"] : edited, nullptr);
    node.setProperty ("isfactorypreset", factory, nullptr);
    return node;
}

//==============================================================================
juce::File PresetDB::favoritesFile() const
{
    return juce::File (GetRootFolder()).getChildFile (favoritesFileName);
}

juce::StringArray PresetDB::rootCacheFiles()
{
    // Search patterns relative to the root, not paths: the favourites file by its exact name, the
    // index files by their extension.
    return { favoritesFileName, "*" + indexExtension };
}

// Turns the unsaved state into bytes without writing anything. Each entry carries the position of
// its collection, or -1 for the favourites file, so the caller can clear the right changed flag
// after writing. Those positions hold only while lock is kept, which is why both callers take it
// first.
std::vector<PresetDB::DatabaseFile> PresetDB::databaseFiles()
{
    const juce::ScopedLock sl (lock);
    std::vector<DatabaseFile> files;

    for (int c = 0; c < collections.size(); ++c)
    {
        const auto& collection = collections.getReference (c);

        if (! collection.changed || ! juce::File::isAbsolutePath (collection.indexFile))
            continue;

        juce::ValueTree root ("Collection");
        root.setProperty ("Collection_ID", collection.id, nullptr);
        root.setProperty ("Collection_Name", collection.name, nullptr);
        // A value tree has one parent at most. Appending the live tree would tie it to this
        // short-lived root, so a copy goes in; a collection without a tree still gets an empty
        // one, as readIndexFiles refuses an index that lacks it.
        root.appendChild (collection.presetTree.isValid() ? collection.presetTree.createCopy() : juce::ValueTree (collectionTreeType), nullptr);

        juce::MemoryOutputStream bytes;
        root.writeToStream (bytes);
        files.push_back ({ { juce::File (collection.indexFile), bytes.getMemoryBlock() }, c });
    }

    juce::ValueTree stuff ("Stuff");

    // The favourites and recents of a folder the presets were moved into are written as they were
    // read until a full pass has placed them, so that the next load still finds them.
    const auto favoritesWaiting = waitingFavorites.getChildWithName ("Favorites");
    const auto recentsWaiting = waitingFavorites.getChildWithName ("RecentPresets");

    if (! favorites.isEmpty() || favoritesWaiting.getNumChildren() > 0)
    {
        juce::ValueTree list ("Favorites");

        // Besides the identity, the preset's name, category, collection and location are written,
        // so that resolveFavorite can find it by place if its identity has changed. A favourite
        // whose identity is not in the lists is passed over, so the numbers in the item names may
        // have gaps.
        for (int i = 0; i < favorites.size(); ++i)
        {
            TPresetStruct record;

            if (! GetPresetByID (favorites[i].id, record))
                continue;

            juce::ValueTree item ("f" + juce::String (i));
            item.setProperty ("id", favorites[i].id, nullptr);
            item.setProperty ("snapName", favorites[i].snapName, nullptr);
            item.setProperty ("name", record.name, nullptr);
            item.setProperty ("category", record.category, nullptr);
            item.setProperty ("collection", record.collection, nullptr);
            item.setProperty ("location", record.location, nullptr);
            list.appendChild (item, nullptr);
        }

        // These keep their old item names, so two children may both be called "f0". That does no
        // harm on loading, since Load walks the children in order and ignores their names.
        for (const auto& item : favoritesWaiting)
            list.appendChild (item.createCopy(), nullptr);

        stuff.appendChild (list, nullptr);
    }

    if (! recentPresets.isEmpty() || recentsWaiting.getNumChildren() > 0)
    {
        juce::ValueTree list ("RecentPresets");

        for (int i = 0; i < recentPresets.size(); ++i)
        {
            juce::ValueTree item ("r" + juce::String (i));
            item.setProperty ("presetID", recentPresets[i].presetID, nullptr);
            item.setProperty ("snapName", recentPresets[i].snapName, nullptr);
            item.setProperty ("timeUsed", recentPresets[i].timeUsed.toISO8601 (false), nullptr);
            list.appendChild (item, nullptr);
        }

        for (const auto& item : recentsWaiting)
            list.appendChild (item.createCopy(), nullptr);

        stuff.appendChild (list, nullptr);
    }

    // Written even with both lists empty: otherwise, removing the last favourite would leave the
    // old file in place and bring the favourite back at the next load.
    const auto text = stuff.toXmlString();
    files.push_back ({ { favoritesFile(), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) }, -1 });
    return files;
}

// Writes the files independently: one failure makes the result false, but the remaining files are
// still tried. Only collections whose own file was written lose their changed flag.
bool PresetDB::Save()
{
    const juce::ScopedLock sl (lock);
    juce::File (GetRootFolder()).createDirectory();
    bool whole = true;

    // Each file is written whole beside the old one and renamed over it: a crash or a full disk
    // leaves the previous file as it was, and the changed flag stays for the next save.
    for (const auto& pending : databaseFiles())
    {
        if (! AtomicFileWriter::write (pending.contents.file, pending.contents.bytes.getData(), pending.contents.bytes.getSize()))
            whole = false;
        else if (pending.collection >= 0)
            collections.getReference (pending.collection).changed = false;
    }

    return whole;
}

// Unlike Save, this hands the files over as one group, and the changed flags are cleared only
// after the whole group was replaced. On failure the flags stay as they were, so a later save
// writes the same collections again.
bool PresetDB::saveWholeOrNothing()
{
    const juce::ScopedLock sl (lock);

    if (! juce::File (GetRootFolder()).createDirectory())
        return false;

    const auto files = databaseFiles();
    std::vector<AtomicFileWriter::Contents> contents;

    for (const auto& pending : files)
        contents.push_back (pending.contents);

    if (AtomicFileWriter::replaceAll (contents).failed())
        return false;

    for (const auto& pending : files)
        if (pending.collection >= 0)
            collections.getReference (pending.collection).changed = false;

    return true;
}

void PresetDB::Load()
{
    // The collections must be read first, because recents and favourites are resolved against
    // them. Entries are appended to whatever the lists hold, so switchRoot empties them before
    // calling this.
    const juce::ScopedLock sl (lock);
    holdsRoot = true;
    collections.addArray (readIndexFiles (juce::File (GetRootFolder()), true));

    const auto stuff = readFavoritesFile (juce::File (GetRootFolder()));

    // One whose preset the index files do not list waits for the first full pass, which may find
    // it in its folder: an index cut short or deleted loses no favourite.
    auto keepWaiting = [this] (const juce::ValueTree& item, const juce::Identifier& list)
    {
        // Has the same shape as the favourites file, a "Stuff" tree with one child per list, so
        // databaseFiles can find the lists by the same names and write them back.
        if (! waitingFavorites.isValid())
            waitingFavorites = juce::ValueTree ("Stuff");

        waitingFavorites.getOrCreateChildWithName (list, nullptr).appendChild (item.createCopy(), nullptr);
    };

    for (const auto& item : stuff.getChildWithName ("RecentPresets"))
    {
        if (TRecentItem recent; resolveRecent (item, recent))
            recentPresets.add (recent);
        else
            keepWaiting (item, "RecentPresets");
    }

    for (const auto& item : stuff.getChildWithName ("Favorites"))
    {
        if (TFavItem favorite; resolveFavorite (item, favorite))
            favorites.add (favorite);
        else
            keepWaiting (item, "Favorites");
    }
}

juce::Array<PresetDB::TCollectionStruct> PresetDB::readIndexFiles (const juce::File& folder, bool removeUnreadable)
{
    juce::Array<TCollectionStruct> found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + indexExtension, juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto tree = readTreeFile (file, indexTreeLimits());

        TCollectionStruct record;
        record.indexFile = file.getFullPathName();
        record.id = tree["Collection_ID"].toString();
        record.name = tree["Collection_Name"].toString();
        record.folderName = UsableFolderName (record.name);
        record.presetTree = tree.getChildWithName (collectionTreeType);
        record.changed = false;

        // A tree that reads well is refused too if its collection name gives no usable folder,
        // since the record would have no place on disk to belong to.
        if (tree.isValid() && record.presetTree.isValid() && record.folderName.isNotEmpty())
        {
            dropUnplainNodes (record.presetTree, record.indexFile);
            found.add (record);
            continue;
        }

        // Only a cache: the next full pass rebuilds the collection from its folder.
        juce::Logger::writeToLog ("Skipped an unreadable preset index file: " + file.getFullPathName());

        // Load asks for removal. A caller that passes false leaves the folder untouched and merely
        // gets fewer records.
        if (removeUnreadable)
            file.deleteFile();
    }

    return found;
}

juce::ValueTree PresetDB::readFavoritesFile (const juce::File& folder)
{
    const auto file = folder.getChildFile (favoritesFileName);

    if (! file.existsAsFile())
        return {};

    std::unique_ptr<juce::XmlElement> xml;

    // A file over the limit leaves xml null and is reported like a malformed one. The invalid tree
    // returned then has no children, so Load simply finds nothing to resolve.
    if (file.getSize() <= maxFavoritesFileBytes)
        xml = juce::XmlDocument::parse (file.loadFileAsString());

    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("Skipped an unreadable favourites file: " + file.getFullPathName());
        return {};
    }

    return juce::ValueTree::fromXml (*xml);
}

bool PresetDB::resolveRecent (const juce::ValueTree& item, TRecentItem& out)
{
    const auto id = item["presetID"].toString();
    const auto time = item["timeUsed"].toString();
    TPresetStruct record;

    // A recent entry stores no place, only the identity, so there is no second way to find it.
    // Presets hidden as deleted do not count as found, and an entry without a time is refused.
    if (id.isEmpty() || time.isEmpty() || ! GetPresetByID (id, record) || record.bIsDeletedFactoryPreset)
        return false;

    out = { id, item["snapName"].toString(), juce::Time::fromISO8601 (time) };
    return true;
}

bool PresetDB::resolveFavorite (const juce::ValueTree& item, TFavItem& out)
{
    const juce::ScopedLock sl (lock);
    const auto id = item["id"].toString();
    const auto snapName = item["snapName"].toString();
    TPresetStruct record;

    // Identities are random and are made anew when a collection is rebuilt without its index, so a
    // stored one may match nothing although the preset is still there. The search by place below
    // covers that, and out then takes the preset's present identity.
    if (GetPresetByID (id, record))
    {
        out = { id, snapName };
        return true;
    }

    // Found by place: the same collection folder, category and preset file name.
    int collection = -1;

    for (int i = 0; i < collections.size() && collection < 0; ++i)
        if (collections.getReference (i).folderName == item["collection"].toString())
            collection = i;

    const int category = collection >= 0 ? GetCategoryIndex (collection, item["category"].toString(), false) : -1;
    const auto name = item["name"].toString();

    if (category < 0 || name.isEmpty())
        return false;

    // Nodes are named after their files, which a display name need not match: the stored
    // location's file name finds those.
    const auto categoryNode = collections.getReference (collection).presetTree.getChild (category);
    // A preset shown as "Warm Pad" may lie in warm_01.zephrinpreset. The node "Warm Pad" is tried
    // first, then "warm_01" from the stored location. If neither is found, indexOf gives -1 for
    // the invalid node and the item counts as unresolved.
    auto found = categoryNode.getChildWithName (name);

    if (const auto location = item["location"].toString(); ! found.isValid() && juce::File::isAbsolutePath (location))
        if (const auto key = juce::File (location).getFileNameWithoutExtension(); key.isNotEmpty())
            found = categoryNode.getChildWithName (key);

    const int preset = categoryNode.indexOf (found);

    if (preset < 0 || ! GetPresetInfo (collection, category, preset, record) || record.bIsDeletedFactoryPreset)
        return false;

    out = { record.presetID, snapName };
    return true;
}

void PresetDB::AddRecentPreset (juce::String presetID, juce::String snapName, juce::Time* timeUsed, bool notify)
{
    std::cerr << "AddRecentPreset -> " << presetID << " " << snapName << std::endl;
    const auto time = timeUsed != nullptr ? *timeUsed : juce::Time::getCurrentTime();

    {
        const juce::ScopedLock sl (lock);

        // An entry is the pair of preset and snapshot name, so two snapshots of one preset are two
        // entries. A known pair moves to the front with its new time, and the method returns
        // without a message even if notify is true.
        for (int i = 0; i < recentPresets.size(); ++i)
        {
            if (recentPresets.getReference (i).presetID == presetID && recentPresets.getReference (i).snapName == snapName)
            {
                recentPresets.remove (i);
                recentPresets.insert (0, { presetID, snapName, time });
                std::cerr << "Updated recent item with time only" << std::endl;
                return;
            }
        }

        recentPresets.insert (0, { presetID, snapName, time });
        // The list is newest first, so the cut takes the oldest. JUCE clips the range to the list,
        // and nothing happens while there are no more than maxRecents entries.
        recentPresets.removeRange (maxRecents, recentPresets.size());
    }

    std::cerr << "AddRecentPreset Inserted new item -> " << presetID << " " << snapName << std::endl;

    if (notify)
        sendActionMessage (PDB_UPDATE_EVERYTHING);
}

// Setting a state that already holds changes nothing in the list, though the message is sent all
// the same. Only memory changes here; the file follows at the next save. The message goes out
// after the lock is released.
void PresetDB::SetFavorite (juce::String id, juce::String snapName, bool on)
{
    {
        const juce::ScopedLock sl (lock);
        int found = -1;

        for (int i = 0; i < favorites.size() && found < 0; ++i)
            if (favorites.getReference (i).id == id && favorites.getReference (i).snapName == snapName)
                found = i;

        if (on && found < 0)
            favorites.add ({ id, snapName });
        else if (! on && found >= 0)
            favorites.remove (found);
    }

    sendActionMessage (PDB_UPDATE_EVERYTHING);
}

bool PresetDB::IsFavorite (juce::String id, juce::String snapName)
{
    const juce::ScopedLock sl (lock);

    for (const auto& item : favorites)
        if (item.id == id && item.snapName == snapName)
            return true;

    return false;
}

//==============================================================================
juce::String PresetDB::GetCollection (int index)
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (index, collections.size()) ? collections.getReference (index).name : juce::String();
}

// The first record with exactly this name, or -1. The index is good only while the caller holds
// lock, because a full pass may remove collections; AddPreset and DeletePreset hold it for the
// whole change.
int PresetDB::GetCollectionByName (juce::String name)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < collections.size(); ++i)
        if (collections.getReference (i).name == name)
            return i;

    return -1;
}

int PresetDB::GetCollectionIndex (juce::String name)
{
    return GetCollectionByName (name);
}

// Callers must have checked the name with UsableFolderName, since an empty folder name would stand
// for the root itself. The name is kept as given while folder and file use legal forms: "Keys:
// Soft" gets the folder "Keys Soft" and an index file of that name. The folder is made at once
// because the next full pass removes a collection for which it finds none.
int PresetDB::appendCollection (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    const auto root = GetRootFolder();

    TCollectionStruct record;
    record.folderName = UsableFolderName (name);
    record.name = name;
    record.indexFile = root + juce::File::createLegalFileName (name + indexExtension);
    record.id = newIdentity();
    record.presetTree = juce::ValueTree (collectionTreeType);
    record.changed = true;
    collections.add (record);

    juce::File (root + record.folderName).createDirectory();
    return collections.size() - 1;
}

// A lookup that creates: a usable name without a record gets a new collection and its folder, so
// -1 comes back only for refused names.
int PresetDB::GetCollectionFolderIndex (juce::String folderName)
{
    const juce::ScopedLock sl (lock);
    const auto legal = UsableFolderName (folderName);

    // "", "." and ".." would make the root itself, or its parent, a collection folder; the
    // scanner passes over the others the rule refuses.
    if (legal.isEmpty())
        return -1;

    // Stored folder names are legal forms: comparing the legal form finds the record a name made.
    for (int i = 0; i < collections.size(); ++i)
        if (collections.getReference (i).folderName == legal)
            return i;

    return appendCollection (folderName);
}

int PresetDB::GetCategoryIndex (int collection, juce::String category, bool create)
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (collection, collections.size()) || category.isEmpty())
        return -1;

    // The handle refers to the collection's own nodes, so appending to it below changes the
    // collection itself. The changed flag is not touched here; AddPreset sets it once its whole
    // entry is in place.
    auto tree = collections.getReference (collection).presetTree;

    if (! tree.isValid())
        return -1;

    const auto node = tree.getChildWithName (category);

    if (node.isValid())
        return tree.indexOf (node);

    if (! create)
        return -1;

    tree.appendChild (juce::ValueTree (category), nullptr);
    return tree.getNumChildren() - 1;
}

juce::String PresetDB::GetCategoryFolder (int collection, int category)
{
    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (collection, collections.size()) || ! collections.getReference (collection).presetTree.isValid())
        return {};

    const auto& record = collections.getReference (collection);
    const juce::File folder (GetRootFolder() + record.folderName);
    // An index that names no category, such as -1, gives an invalid node, and the answer is then
    // the collection's own folder.
    const auto node = record.presetTree.getChild (category);
    return node.isValid() ? folder.getChildFile (node.getType().toString()).getFullPathName() : folder.getFullPathName();
}

// Call this before a series of GetPresetInfo calls that share facts. Remembered answers depend on
// both roots, so they are dropped if either has changed or reuse is false. They also reflect the
// disk as it was when they were made, so pass false when files may have come or gone.
void PresetDB::PrepareFileFacts (PresetFileFacts& facts, bool reuse) const
{
    const auto roots = GetRootFolder() + "\n" + GetFactoryPresetFolder();
    facts.reuse = reuse && roots == facts.roots;

    if (! facts.reuse)
        facts.known.clear();

    facts.roots = roots;
}

bool PresetDB::GetPresetInfo (int collection, int category, int preset, TPresetStruct& out, PresetFileFacts* facts)
{
    // Made once: an identifier made from a text looks it up in the shared pool each time.
    static const juce::Identifier keywordsId ("optionalKeywords"), displayNameId ("displayName"), locationId ("location"),
                                  idId ("id"), presetTypeId ("presetType"), fakeDeletedId ("bFakeDeleted"), snapsId ("snaps");

    const juce::ScopedLock sl (lock);

    if (! juce::isPositiveAndBelow (collection, collections.size()))
        return false;

    const auto& record = collections.getReference (collection);
    const auto categoryNode = record.presetTree.getChild (category);
    const auto node = categoryNode.getChild (preset);

    if (! node.isValid())
        return false;

    out.category = categoryNode.getType().toString();
    out.collection = record.name;
    out.keywords = node[keywordsId].toString();
    out.name = node[displayNameId].toString();

    if (out.name.isEmpty())
        out.name = node.getType().toString();

    out.displayName = out.name;
    out.location = node[locationId].toString();

    // What the answers depend on in the database; the roots are checked once per read.
    juce::String factsKey;
    const std::pair<juce::String, bool>* known = nullptr;

    if (facts != nullptr)
    {
        // The key joins the database values the answers are worked out from, so an entry that was
        // moved or renamed misses its old answer. Without reuse the answers are still stored
        // below, ready for the next read.
        factsKey = out.location + "\n" + record.folderName + "\n" + out.category + "\n" + out.name;

        if (facts->reuse)
            if (const auto found = facts->known.find (factsKey); found != facts->known.end())
                known = &found->second;
    }

    if (known != nullptr)
    {
        out.location = known->first;
        out.bIsEditedFactoryPreset = known->second;
    }
    else
    {
        // A stored location that no longer leads to a file is replaced by a guess: the category
        // folder with the display name made legal, then the factory file in the same place. If
        // neither exists, the location ends up empty.
        if (! juce::File::isAbsolutePath (out.location) || ! juce::File (out.location).existsAsFile())
        {
            const auto candidate = juce::File (GetCategoryFolder (collection, category))
                                       .getChildFile (juce::File::createLegalFileName (out.name) + presetExtension);
            out.location = candidate.existsAsFile() ? candidate.getFullPathName() : GetFactoryPresetPath (candidate.getFullPathName());
        }

        // Edited means a file outside the factory folder that has a factory file of the same
        // collection, category and name. A factory file would find itself as its own twin, so it
        // is ruled out first.
        out.bIsEditedFactoryPreset = IsFactoryPreset (out.location) ? false : HasFactoryPreset (out.location);

        if (facts != nullptr)
            facts->known[factsKey] = { out.location, out.bIsEditedFactoryPreset };
    }

    out.presetID = node[idId].toString();
    const int type = node[presetTypeId];
    // A node without a type reads as 0 and is reported as 2; other values pass unchanged.
    out.presetType = (TPresetType) (type == 0 ? 2 : type);
    out.bIsDeletedFactoryPreset = (bool) node.getProperty (fakeDeletedId, false);

    if (const auto* snaps = node[snapsId].getArray())
        for (const auto& snap : *snaps)
            out.snapshotNames.add (snap.toString());

    return true;
}

bool PresetDB::GetPresetByID (juce::String id, TPresetStruct& out)
{
    // Held from the search to the end of GetPresetInfo, which takes it again; the lock is
    // re-entrant. Releasing it in between would let a scan shift the three indexes just found. The
    // search visits nodes one by one and stops at the first match.
    const juce::ScopedLock sl (lock);

    for (int c = 0; c < collections.size(); ++c)
    {
        const auto tree = collections.getReference (c).presetTree;

        for (int k = 0; k < tree.getNumChildren(); ++k)
        {
            const auto category = tree.getChild (k);

            for (int p = 0; p < category.getNumChildren(); ++p)
                if (category.getChild (p)["id"].toString() == id)
                    return GetPresetInfo (c, k, p, out);
        }
    }

    return false;
}

// Adds an entry or updates the one already there, so saving a preset over itself keeps a single
// node. It changes the tree only and does not write the preset file. An unusable collection name,
// an empty category or a new entry without an absolute location makes it return without adding a
// preset.
void PresetDB::AddPreset (TPresetStruct& preset)
{
    const juce::ScopedLock sl (lock);

    if (UsableFolderName (preset.collection).isEmpty())
        return;

    // A category is the folder its files lie in: the entry is listed under that folder's name, as
    // the scanner lists the file, however the name was typed (cut to a file name's length, or
    // without the characters a file name may not hold).
    if (IsPresetFileOfARoot (preset.location, false))
        preset.category = juce::File (preset.location).getParentDirectory().getFileName();

    int collection = GetCollectionByName (preset.collection);

    if (collection < 0)
        collection = appendCollection (preset.collection);

    const int category = GetCategoryIndex (collection, preset.category, true);

    if (category < 0)
        return;

    auto categoryNode = collections.getReference (collection).presetTree.getChild (category);
    const auto fileKey = juce::File::isAbsolutePath (preset.location) ? juce::File (preset.location).getFileNameWithoutExtension() : juce::String();
    juce::ValueTree node;

    // The file's name is tried first because the scanner names nodes that way; the display name is
    // a second chance for entries whose location does not match. A new node is made only from a
    // file name, or the next pass would not connect it with its file.
    if (fileKey.isNotEmpty())
        node = categoryNode.getChildWithName (fileKey);

    if (! node.isValid() && preset.name.isNotEmpty())
        node = categoryNode.getChildWithName (preset.name);

    if (! node.isValid())
    {
        if (fileKey.isEmpty())
            return;

        node = juce::ValueTree (fileKey);
    }

    juce::Array<juce::var> snaps;

    for (const auto& snap : preset.snapshotNames)
        snaps.add (snap);

    node.setProperty ("presetType", (int) preset.presetType, nullptr);
    node.setProperty ("optionalKeywords", preset.keywords, nullptr);
    node.setProperty ("id", preset.presetID, nullptr);
    node.setProperty ("preset_File_Version", 1, nullptr);
    node.setProperty ("displayName", preset.displayName, nullptr);
    node.setProperty ("location", preset.location, nullptr);
    node.setProperty ("snaps", snaps, nullptr);
    // Saving over a hidden or factory entry turns it into a visible user preset, so both marks go.
    node.setProperty ("isfactorypreset", false, nullptr);
    node.removeProperty ("bFakeDeleted", nullptr);

    preset.bIsDeletedFactoryPreset = false;
    preset.bIsEditedFactoryPreset = IsFactoryPreset (preset.location) ? false : HasFactoryPreset (preset.location);

    // The file's own time is stored, so the next pass sees an up-to-date entry and does not read
    // the file again. Without a file the time is 1970, and a file that appears later counts as
    // newer and is read.
    const juce::File file (juce::File::isAbsolutePath (preset.location) ? juce::File (preset.location) : juce::File());
    const auto modified = file.existsAsFile() ? file.getLastModificationTime() : juce::Time();
    node.setProperty ("file_date", modified.toISO8601 (false), nullptr);

    // A node found above is already in the tree; only a newly made one still needs a parent.
    if (! node.getParent().isValid())
        categoryNode.appendChild (node, nullptr);

    collections.getReference (collection).changed = true;
}

// Deletes a user file and then either hides or removes the entry, depending on whether a factory
// version exists. The record passed in supplies collection, category and identity, and is refilled
// with what the database holds. Returns false, with nothing deleted, if no such entry is listed.
bool PresetDB::DeletePreset (TPresetStruct& preset)
{
    {
        const juce::ScopedLock sl (lock);

        const int collection = GetCollectionByName (preset.collection);
        const int category = GetCategoryIndex (collection, preset.category, false);

        if (category < 0)
            return false;

        auto categoryNode = collections.getReference (collection).presetTree.getChild (category);
        int index = -1;

        for (int p = 0; p < categoryNode.getNumChildren() && index < 0; ++p)
            if (categoryNode.getChild (p)["id"].toString() == preset.presetID)
                index = p;

        if (index < 0 || ! GetPresetInfo (collection, category, index, preset))
            return false;

        const auto location = preset.location;

        if (location.isNotEmpty() && (preset.bIsEditedFactoryPreset || ! HasFactoryPreset (location)) && ! IsFactoryPreset (location))
            DeleteUserPresetFile (location);

        // If a factory version exists, the entry is hidden by a flag instead of removed: the next
        // pass would find the factory file without a node and list it again. For a user file with
        // a factory twin, the caller's record is also pointed at the factory file.
        bool factoryVersion = IsFactoryPreset (location);

        if (! factoryVersion && HasFactoryPreset (location))
        {
            factoryVersion = true;
            preset.location = GetFactoryPresetPath (location);
        }

        if (factoryVersion)
        {
            categoryNode.getChild (index).setProperty ("bFakeDeleted", true, nullptr);
            preset.bIsDeletedFactoryPreset = true;
        }
        else
        {
            categoryNode.removeChild (index, nullptr);
        }

        collections.getReference (collection).changed = true;
    }

    sendActionMessage (PDB_UPDATE_EVERYTHING);
    return true;
}

// Drops user entries that claim this location, ignoring case, and leaves the files themselves
// alone. The entry described by keepIfAt is spared, but only if collection, category and identity
// all match, so a stale copy of the same preset in another category still goes. The result tells
// whether anything was dropped; no message is sent.
bool PresetDB::ForgetPresetAt (const juce::String& location, const TPresetStruct& keepIfAt)
{
    const juce::ScopedLock sl (lock);
    bool forgotten = false;

    for (auto& collection : collections)
    {
        for (auto category : collection.presetTree)
        {
            for (int p = category.getNumChildren(); --p >= 0;)
            {
                const auto node = category.getChild (p);

                if (! node["location"].toString().equalsIgnoreCase (location) || (bool) node["isfactorypreset"])
                    continue;

                if (collection.name == keepIfAt.collection && category.getType().toString() == keepIfAt.category
                    && node["id"].toString() == keepIfAt.presetID)
                    continue;

                category.removeChild (p, nullptr);
                collection.changed = forgotten = true;
            }
        }
    }

    return forgotten;
}

// Made on demand, so callers can list or save without preparing it. Creation may fail, which is
// why GetModulePresetFiles tests the folder again.
juce::File PresetDB::GetModulePresetFolder()
{
    const auto root = GetRootFolder();
    const auto folder = juce::File::isAbsolutePath (root) ? juce::File (root).getChildFile (PD_MODULE_PRESET_FOLDER_NAME)
                                                          : GetDefaultPresetFolder().getChildFile (PD_MODULE_PRESET_FOLDER_NAME);

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File PresetDB::ModulePackageFolder (const juce::String& packageName)
{
    return legalChild (GetModulePresetFolder(), packageName);
}

juce::File PresetDB::ModulePresetFile (const juce::String& packageName, const juce::String& name)
{
    const auto folder = ModulePackageFolder (packageName);

    if (folder == juce::File())
        return {};

    // The extension is added before the name is made legal, so the length limits apply to the
    // complete file name. Shortening can cost the name its extension; such a file would not be
    // listed by GetModulePresetFiles, so it is refused on the next line. The empty file legalChild
    // gives for a bad name fails the same test.
    const auto file = legalChild (folder, name + MODULE_PRESET_EXTENSION);
    return file.getFileName().endsWith (MODULE_PRESET_EXTENSION) ? file : juce::File();
}

juce::Array<juce::File> PresetDB::GetModulePresetFiles (juce::String packageName)
{
    juce::Logger::writeToLog ("PresetDB::GetModulePresetFiles - enter");
    const auto presetFolder = GetModulePresetFolder();

    if (! presetFolder.isDirectory())
        return {};

    juce::Logger::writeToLog ("PresetDB::GetModulePresetFiles - moduleFolder = " + presetFolder.getFullPathName());
    const auto folder = ModulePackageFolder (packageName);

    if (folder == juce::File() || ! folder.isDirectory())
        return {};

    juce::Logger::writeToLog ("PresetDB::GetModulePresetFiles - Sub folder exists = " + packageName);
    return folder.findChildFiles (juce::File::findFiles, false, "*" + MODULE_PRESET_EXTENSION);
}

juce::StringArray PresetDB::GetModulePresets (juce::String packageName)
{
    juce::Logger::writeToLog ("PresetDB::GetModulePresets - enter");
    const auto files = GetModulePresetFiles (packageName);
    juce::Logger::writeToLog ("PresetDB::GetModulePresets - after GetModulePresetFiles()");
    juce::StringArray names;

    for (auto& file : files)
        names.add (file.getFileNameWithoutExtension());

    juce::Logger::writeToLog ("PresetDB::GetModulePresets - exit");
    return names;
}

bool PresetDB::LoadModulePreset (JavaModule* module, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (module == nullptr)
        return false;

    const auto package = module->GetPackageName();
    // GetModulePresets keeps the order of the files it lists, so a name's position is also the
    // position of its file.
    const int index = GetModulePresets (package).indexOf (name);
    const auto files = GetModulePresetFiles (package);

    if (index < 0 || index >= files.size())
        return false;

    juce::FileInputStream in (files.getReference (index));

    if (! in.openedOk())
        return false;

    const auto tree = JavaModule::ReadCheckedTree (in);

    if (! tree.isValid())
        return false;

    auto* rack = module->zephrinObjects != nullptr ? module->zephrinObjects->cabinetMgr : nullptr;
    auto* tips = rack != nullptr ? rack->toolTipManager.get() : nullptr;

    // Tips are suspended only after the file was read and found valid, so the early returns above
    // cannot leave them switched off. Without a rack or a tip manager the load goes on without
    // this step.
    if (tips != nullptr)
    {
        tips->suspendTips = true;
        tips->stopTimer (ZephrinToolTipManager::housekeepingTimerId);
    }

    // The flag is raised only around the load, so the module can tell a preset load from other
    // changes.
    module->loadingModulePreset = true;
    module->LoadFromPresetTree (tree);
    module->loadingModulePreset = false;

    if (tips != nullptr)
    {
        tips->suspendTips = false;

        // Starting a timer that already runs would restart its countdown, so one that was started
        // again during the load is left alone.
        if (! tips->isTimerRunning (ZephrinToolTipManager::housekeepingTimerId))
            tips->startTimer (ZephrinToolTipManager::housekeepingTimerId, ZephrinToolTipManager::housekeepingMs);
    }

    return true;
}

bool PresetDB::IsUsableModulePresetName (JavaModule* module, juce::String name)
{
    // Asks the same function that SaveModulePreset uses for its target, so a name accepted here
    // leads to a file there.
    return module != nullptr && ModulePresetFile (module->GetPackageName(), name) != juce::File();
}

bool PresetDB::SaveModulePreset (JavaModule* module, juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (module == nullptr)
        return false;

    // Worked out before the module is asked for its state, so a name that gives no file, or a
    // package folder that cannot be made, ends the save early and leaves the disk's old preset
    // untouched.
    const auto file = ModulePresetFile (module->GetPackageName(), name);

    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::ValueTree tree (MODULE_PRESET_TREE_TYPE);
    module->SaveToPresetTree (tree);

    // Through a temporary renamed into place: a save that the disk cuts short keeps the old preset.
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    return AtomicFileWriter::write (file, bytes.getData(), bytes.getDataSize());
}
