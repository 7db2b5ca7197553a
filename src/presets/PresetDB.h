#pragma once

#include "presets/PresetFileFacts.h"
#include "presets/TPresetStruct.h"
#include "rack/ModulePresetHost.h"
#include "store/Catalog.h"
#include "ui/foundation/AtomicFileWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <vector>

class JavaModule;

/** The process-wide database of the presets on disk: one preset tree per collection (collection,
    category, preset) from the user and factory roots, the favourites and the recents, and the
    module presets below "__Module_Presets__".

    The "Preset Scanner" thread brings the trees into line with the files; index files let a new
    process list every collection before it has read a preset file. One lock guards the lists and
    trees: every public operation holds it, and the scanner holds it only while it applies a
    change, never while it reads a file. Made by the first preset manager, deleted by the last. */
class PresetDB : public juce::Thread,
                 public juce::ActionBroadcaster,
                 public ModulePresetHost,
                 public Catalog::TPresetInstaller
{
public:
    struct TFavItem
    {
        juce::String id;
        juce::String snapName;
    };

    struct TRecentItem
    {
        juce::String presetID;
        juce::String snapName;
        juce::Time timeUsed;
    };

    struct TCollectionStruct
    {
        juce::ValueTree presetTree;
        juce::String folderName;
        juce::String name;
        juce::String indexFile;
        juce::String id;
        bool changed = true;
    };

    PresetDB();

    /** Stops the scanner and waits until its run has ended before anything is freed. */
    ~PresetDB() override;

    /** The per-user "Presets" folder. */
    static juce::File GetDefaultPresetFolder();

    /** A purchased preset pack becomes a factory collection of that name; its folder under the
        root, or empty when it cannot be found by the name afterwards. */
    juce::String ImportFactoryCollection (juce::ZipFile& archive, const juce::String& name) override;

    juce::String FactoryPresetRoot() override  { return GetFactoryPresetFolder(); }

    /** The factory preset root, ending in "/": in the machine-wide area when that is in use. */
    static juce::String GetFactoryPresetFolder();

    /** Whether the file exists three folders deep below a folder named "Factory Presets". */
    static bool IsFactoryPreset (juce::String presetPath);

    /** The factory file with the same collection, category and file name, or empty when none exists. */
    static juce::String GetFactoryPresetPath (juce::String presetPath);

    /** Whether a factory file stands behind the user preset at the path. */
    static bool HasFactoryPreset (juce::String presetPath);

    /** The preset's name as its file gives it ("presetName"), else the file name without extension. */
    static juce::String GetPresetNameFromInsideFile (juce::File& file);

    /** The folder that a collection or category name makes (the name made a legal file name), or
        empty when it can make no folder of its own: "", ".", "..", longer than a file name may
        be, or a folder the scanner passes over ("__Module_Presets__"). */
    static juce::String UsableFolderName (const juce::String& name);

    /** Whether the path names a preset file of a root (root / collection / category / file with
        the preset extension): of the user preset root or the default preset folder, and with
        orFactory also of the factory preset root. Index entries are outside input: a file
        operation they lead to acts only where this holds. */
    bool IsPresetFileOfARoot (const juce::String& path, bool orFactory) const;

    /** Deletes the user preset file that an entry names, only when it is a preset file of the user
        preset root or the default preset folder and no factory file; anything else is left alone
        and logged. True when deleted. */
    bool DeleteUserPresetFile (const juce::String& path);

    //==============================================================================
    /** The user preset root ending in "/", or the default preset folder when none is set. */
    juce::String GetRootFolder() const;

    /** Whether the folder may become the user preset root: it exists and is neither the factory
        root nor inside it. */
    static bool CanSetUserPresetPathTo (juce::String path);

    /** Makes the folder the user preset root at once, or with move after the next scanner run
        has copied the presets there; with rescan a rescan is requested. False when refused.
        Each folder keeps its own index, favourites and recents: once the lists hold a folder's
        presets, a change without a move saves them into that folder and reads the new folder's
        own, and is refused, with everything as it was, when they cannot be saved. */
    bool SetUserPresetPath (juce::String path, bool move, bool rescan);

    /** A new scanner pass: repeated by the running run, or a new run once the scanner has been
        started for the first time; before that, nothing. Never lost while a run ends. */
    void RequestRescan();

    /** Starts the first scanner run and lets later requests start runs. */
    void StartScanner();

    /** Whether a scanner run is under way (or about to start). */
    bool IsScanning() const;

    //==============================================================================
    /** Writes the index files of changed collections and "Favorites-And-Recents.xml", each through
        a temporary file renamed into place; false when one of them could not be written (logged),
        whose old file then stays. */
    bool Save();

    /** Reads the index files of the root and the favourites and recents. */
    void Load();

    /** Records a use; timeUsed null means now. At most 20 recents after an insertion. */
    void AddRecentPreset (juce::String presetID, juce::String snapName, juce::Time* timeUsed, bool notify);

    void SetFavorite (juce::String id, juce::String snapName, bool on);
    bool IsFavorite (juce::String id, juce::String snapName);

    //==============================================================================
    juce::String GetCollection (int index);
    int GetCollectionByName (juce::String name);
    int GetCollectionIndex (juce::String name);

    /** The collection of a folder, created with its folder when missing; -1 only for a name that
        makes no usable folder (UsableFolderName). */
    int GetCollectionFolderIndex (juce::String folderName);

    int GetCategoryIndex (int collection, juce::String category, bool create);
    juce::String GetCategoryFolder (int collection, int category);
    /** Starts a read of many presets: with reuse, the facts kept from the last read answer for
        presets whose entry is unchanged, unless a preset root has moved since; otherwise every
        preset is looked up on disk and the facts are kept anew. */
    void PrepareFileFacts (PresetFileFacts& facts, bool reuse) const;

    /** With facts, the file lookups are answered or kept there (PrepareFileFacts). */
    bool GetPresetInfo (int collection, int category, int preset, TPresetStruct& out, PresetFileFacts* facts = nullptr);
    bool GetPresetByID (juce::String id, TPresetStruct& out);

    /** Enters a preset just written at the record's location; sets the record's factory flags. */
    void AddPreset (TPresetStruct& preset);

    /** Deletes the preset named by collection, category and id; a factory file is never deleted. */
    bool DeletePreset (TPresetStruct& preset);

    /** Takes out the entry whose location names the file, keeping the file; false when none. */
    bool ForgetPresetAt (const juce::String& location, const TPresetStruct& keepIfAt);

    //==============================================================================
    /** Unpacks a preset archive into the collection of the folder name, with the scanner stopped.
        A user import writes the preset files into the user root (an archive's own collection folder
        dropped) and queues that folder for the next pass; a factory import extracts beside the
        collection's factory folder, swaps it in once every entry is out, and removes the user's
        byte-identical copies. Every entry is checked before anything is written: it must land inside
        the target, be no symbolic link, and keep within the entry, size and total caps.
        False, with nothing written, for a name that makes no folder or a refused archive; false
        too when no file was written. */
    bool ImportCollection (juce::ZipFile& archive, juce::String collectionName, bool factory);

    /** Deletes the user's edits of the collection's factory presets and brings its deleted factory
        presets back; with manageScanner the scanner is stopped before and restarted after. */
    void RestoreCollectionFromFactory (juce::String collectionName, bool manageScanner);

    /** Stops a scanner run for an import or restore and waits for it up to 10 s, logging the
        result; answers whether a run was under way. The thread itself stays for later runs.
        Never with the lock held. A caller that restores several collections brackets its loop
        with this and restartScannerAfterChange. */
    bool stopScannerForChange();

    /** Lets the scanner go on after an import or restore with a new pass. */
    void restartScannerAfterChange();

    /** An archive entry that passed the checks. */
    struct ArchiveEntry;

    /** What a preset archive may hold: a preset file's own size limit per entry. */
    static constexpr int maxArchiveEntries = 20000;
    static constexpr juce::int64 maxArchiveEntryBytes = (juce::int64) 512 * 1024 * 1024;
    static constexpr juce::int64 maxArchiveBytes = (juce::int64) 1024 * 1024 * 1024;

    //==============================================================================
    /** The module-preset folder below the preset root, created when missing. */
    juce::File GetModulePresetFolder() override;

    /** The ".modpreset" files of a package, in the order the file system lists them. */
    juce::Array<juce::File> GetModulePresetFiles (juce::String packageName) override;

    /** Their names without extension, in the same order. */
    juce::StringArray GetModulePresets (juce::String packageName) override;

    /** Applies the named preset of the module's package; false when it is missing or unreadable. */
    bool LoadModulePreset (JavaModule* module, juce::String name) override;

    /** Stores the module's state as the named preset; false when the name makes no file name or
        the file cannot be written. */
    bool SaveModulePreset (JavaModule* module, juce::String name) override;

    bool IsUsableModulePresetName (JavaModule* module, juce::String name) override;

    /** The folder of a package's presets, or none when the name cannot be one folder directly
        inside the module-preset folder. */
    juce::File ModulePackageFolder (const juce::String& packageName);

    /** The file of a named preset of a package, or none when the names cannot make a file inside
        the package's folder. */
    juce::File ModulePresetFile (const juce::String& packageName, const juce::String& name);

    //==============================================================================
    /** The database lock; held by every operation. */
    const juce::CriticalSection& getLock() const noexcept  { return lock; }

    /** Scanner passes begun and finished since the database was made. */
    int PassesStarted() const noexcept   { return passesStarted.load(); }
    int PassesFinished() const noexcept  { return passesFinished.load(); }

    juce::Array<TRecentItem> recentPresets;
    juce::Array<TFavItem> favorites;
    juce::StringArray skipFolderNames;
    juce::Array<TCollectionStruct> collections;
    std::atomic<bool> rescanRequested { false };
    std::atomic<bool> scannerStarted { false };

    /** The user preset root; empty means the default preset folder. With the pending move folder,
        read and changed under their own lock (GetRootFolder, SetUserPresetPath). */
    juce::String userPresetRoot;
    juce::String pendingMoveFolder;
    juce::StringArray pendingScanFolders;
    int userCount = 0;
    const juce::String presetExtension { ".zephrinpreset" };

    static constexpr int maxRecents = 20;

    /** The action message sent when a move of the presets could not be made. */
    static constexpr const char* moveFailedMessage = "pdb_move_failed";

private:
    void run() override;

    /** One run: the pending move, passes while rescans are asked for, the save. */
    void scannerRun();

    /** One pass over the queued folders, or over both roots. */
    void ScanPresets();

    /** Brings one collection's tree into line with its folder; true when a node was made,
        replaced or removed. */
    bool ScanPresetFromFolder (juce::File& folder, juce::ValueTree& tree, bool factory);

    /** Makes the node of a preset file, or an invalid tree when the file holds no readable preset. */
    juce::ValueTree readPresetNode (const juce::File& file, const juce::String& key, juce::Time modified,
                                    const juce::String& id, bool edited, bool factory);

    /** A new collection record for a name, appended, with its folder made; its index. */
    int appendCollection (const juce::String& name);

    /** Whether the scanner is to leave its pass: the database goes, or an import works. */
    bool shouldStopScanning() const  { return threadShouldExit() || scanStopRequested.load(); }

    bool importUserCollection (juce::ZipFile& archive, const juce::Array<ArchiveEntry>& entries,
                               const juce::String& folderName, int collection, bool created);
    bool importFactoryCollection (juce::ZipFile& archive, const juce::Array<ArchiveEntry>& entries,
                                  const juce::String& folderName, int collection);

    /** Takes the nodes of factory files out of a collection's tree, and categories left empty. */
    void removeFactoryNodes (int collection);

    /** Deletes user files below the collection folder that are byte-identical to their factory
        files, with the folders that leaves without files. */
    void removeRedundantUserCopies (const juce::String& folderName);

    juce::File favoritesFile() const;

    /** A file of the database and the collection whose index it is, or -1 for the favourites. */
    struct DatabaseFile
    {
        AtomicFileWriter::Contents contents;
        int collection;
    };

    /** What a save writes: the index files of changed collections, then the favourites file. */
    std::vector<DatabaseFile> databaseFiles();

    /** Writes what a save writes, every file or none; false, with the old files, on a failure. */
    bool saveWholeOrNothing();

    /** Makes the folder the root without a move (SetUserPresetPath); false when refused. */
    bool switchRoot (const juce::String& folder);

    /** Wildcards of the files directly in the root that the database writes from memory. */
    static juce::StringArray rootCacheFiles();

    /** The collections of the index files directly in a folder; with removeUnreadable, a file
        that holds no collection is deleted. */
    juce::Array<TCollectionStruct> readIndexFiles (const juce::File& folder, bool removeUnreadable);

    /** The tree of the favourites file in a folder, or an invalid tree when it is missing or unreadable. */
    static juce::ValueTree readFavoritesFile (const juce::File& folder);

    /** A stored favourite or recent whose preset is found: by identity, a favourite also by place. */
    bool resolveFavorite (const juce::ValueTree& item, TFavItem& out);
    bool resolveRecent (const juce::ValueTree& item, TRecentItem& out);

    /** Copies the presets into the folder, replacing none of its files, and makes it the root;
        false, with the folder as it was and the root unchanged, when the copy cannot finish. */
    bool movePresets (const juce::String& folder);

    /** Points every node at the copy of its file, takes in the target's own collections, and keeps
        the target's favourites and recents for the first full pass over it. */
    void adoptMovedPresets (const juce::File& target, const std::map<juce::String, juce::File>& placed,
                            const juce::Array<TCollectionStruct>& targetCollections, const juce::ValueTree& targetFavorites);

    /** Adds the waiting favourites and recents whose presets a full pass has listed; drops the rest. */
    void mergeWaitingFavorites();

    /** Favourites and recents whose presets are not listed yet, until a full pass has listed the
        root's presets: those of a folder the presets were moved into, and those a load could not
        find (their index files missing or unreadable). Saves write them as they were read. With
        them, the identities a moved-to folder's index gave presets that were there already. */
    juce::ValueTree waitingFavorites;
    std::map<juce::String, juce::String> movedAliases;

    juce::CriticalSection lock;

    /** Whether the lists hold the presets of the root: read from its files or scanned. */
    std::atomic<bool> holdsRoot { false };

    /** Guards the user preset root and the pending move folder; taken after the lock, never before. */
    juce::CriticalSection rootLock;

    /** Guards the run state below, so that a request can never fall between a run's last look at
        the flag and its end. */
    juce::CriticalSection runLock;
    bool runActive = false;
    bool runWanted = false;

    std::atomic<bool> scanStopRequested { false };
    std::atomic<int> passesStarted { 0 };
    std::atomic<int> passesFinished { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDB)
};

/** The process's database for code that has no preset manager; null while none exists. */
extern PresetDB* zePresetDB;
