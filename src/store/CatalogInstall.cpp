/*
 * Installs downloaded products, pictures and sounds on disk and keeps the list of downloads that
 * failed. A product stream is read into memory under a size limit; the memory overload then looks
 * up the item, checks its bytes and picks an installer by product type. Installers set the item's
 * path and build on success, or give a reason and a refused flag on failure. The outcome is
 * recorded under the catalog's lock and the catalog is written. Refusals of the bytes outlive a
 * restart in an XML file, while other failures stay in memory.
 */
#include "store/Catalog.h"

#include "core/CheckedTreeReader.h"
#include "core/ZephrinConstants.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/AtomicFileWriter.h"
#include "ui/foundation/PictureBytes.h"

#include <juce_cryptography/juce_cryptography.h>

#include <unordered_map>

// Null until a preset database is registered; installPresetPack fails without refusing the bytes
// while it is.
std::atomic<Catalog::TPresetInstaller*> Catalog::presetInstaller { nullptr };

namespace
{
/** Reads a zip entry whole, refusing more than budget bytes; false when it broke or was too long. */
bool readEntry (juce::ZipFile& zip, int index, juce::int64& budget, juce::MemoryBlock& out)
{
    // An honest header of a huge entry is refused at once; a lying one when the bytes pass it.
    if (const auto* entry = zip.getEntry (index); entry == nullptr || entry->uncompressedSize > budget)
        return false;

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));

    if (stream == nullptr)
        return false;

    juce::MemoryOutputStream bytes (out, false);
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto got = stream->read (buffer, 65536);

        if (got <= 0)
            break;

        // The budget is the caller's and shrinks with each block, so several entries can share
        // one. With 100000 left, a first block of 65536 leaves 34464, and a second full block is
        // refused before it is stored.
        if (got > budget)
            return false;

        budget -= got;
        bytes.write (buffer, (size_t) got);
    }

    // A memory stream grows its block ahead of the bytes written; flushing trims it to the true
    // length, which callers write out.
    bytes.flush();
    // A broken entry stops giving bytes before its end, so a loop that merely ended is no proof of
    // a whole entry.
    return stream->isExhausted();
}

// The size is tested first in these three checks, so memcmp cannot read past a short block.
bool isPng (const juce::MemoryBlock& b)   { return b.getSize() >= 8 && std::memcmp (b.getData(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg (const juce::MemoryBlock& b)  { return b.getSize() >= 3 && std::memcmp (b.getData(), "\xff\xd8\xff", 3) == 0; }
bool isGif (const juce::MemoryBlock& b)   { return b.getSize() >= 6 && (std::memcmp (b.getData(), "GIF87a", 6) == 0 || std::memcmp (b.getData(), "GIF89a", 6) == 0); }

constexpr juce::int64 maxImageBytes = 16 * 1024 * 1024;
constexpr int maxImageSide = 4096;
}

//==============================================================================
bool Catalog::IsSha256Text (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}

// Returns the name unchanged or the fallback, never a repaired name: "a/b.wav" gives the fallback.
// The fallback itself is not checked, so the caller must pass a usable one.
juce::String Catalog::SafeFileName (const juce::String& name, const juce::String& fallback)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\")
        || name.length() > 200 || juce::File::createLegalFileName (name) != name)
        return fallback;

    return name;
}

bool Catalog::HoldsAFile (const juce::File& place)
{
    if (place.existsAsFile())
        return true;

    if (! place.isDirectory())
        return false;

    // The search goes through subfolders, so a tree of nothing but empty folders holds no file.
    for (const auto& entry : juce::RangedDirectoryIterator (place, true, "*", juce::File::findFiles))
        if (entry.getFile().existsAsFile())
            return true;

    return false;
}

bool Catalog::SaveProduct (juce::String productID, juce::InputStream& stream, bool zipped, juce::String fileName,
                           bool secureTransfer)
{
    juce::MemoryBlock data;
    auto budget = ZephrinWeb::kMaxProductBytes;
    juce::MemoryOutputStream out (data, false);
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto got = stream.read (buffer, 65536);

        if (got <= 0)
            break;

        // Tested before the block is written, so the memory held never exceeds the limit. Nothing
        // is recorded as a failed download here.
        if (got > budget)
        {
            juce::Logger::writeToLog ("Refused product " + productID + ": longer than " + juce::String (ZephrinWeb::kMaxProductBytes) + " bytes");
            return false;
        }

        budget -= got;
        out.write (buffer, (size_t) got);
    }

    // The stream is still alive when its block is passed on; without this trim the checksum would
    // also cover spare bytes past the end.
    out.flush();
    return SaveProduct (productID, &data, zipped, fileName, secureTransfer);
}

// The order matters: the item is looked up, a preset pack changes thread, the bytes are checked,
// and only then does an installer touch the disk.
bool Catalog::SaveProduct (juce::String productID, juce::MemoryBlock* data, bool zipped, juce::String fileName,
                           bool secureTransfer)
{
    if (data == nullptr)
        return false;

    TCatItem item;
    const auto index = GetItemByID (productID, item);

    // The id names folders: only the store's own ids are installed.
    if (index < 0 || ! IsStoreProductId (productID))
        return false;

    if (item.productType == "presets" && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The preset database is the message thread's: the pack is imported there, and announced
        // from there once stored.
        auto copy = std::make_shared<juce::MemoryBlock> (*data);
        // The data belongs to the caller and may be gone when the message runs, so the message
        // owns a copy. The second call is on the message thread and passes this branch.
        juce::MessageManager::callAsync ([productID, copy, zipped, fileName, secureTransfer]
        {
            if (auto* web = ZephrinWeb::mInstance)
            {
                if (web->catalog->SaveProduct (productID, copy.get(), zipped, fileName, secureTransfer))
                    web->sendActionMessage (ZM_PRODUCT_DOWNLOADED + productID);
                else
                    web->sendActionMessage (ZM_PRODUCT_DOWNLOAD_FAILED + productID);
            }
        });
        // False only means that nothing is stored yet; the real outcome comes as an action message
        // carrying the product ID.
        return false;
    }

    // What runs or is imported must be what the store built: its checksum when it gave one,
    // otherwise at least a transfer nobody could have changed on the way.
    if (item.buildSha256.isNotEmpty())
    {
        // The checksum covers the bytes as sent, so for an archive it is taken before unpacking.
        const auto sum = juce::SHA256 (*data).toHexString();

        if (sum != item.buildSha256)
        {
            juce::Logger::writeToLog ("Refused product " + item.name + " (" + productID + "): its bytes differ from the store's checksum");
            RecordDownloadFailure (item, "the file does not match the store's checksum", true);
            WriteCatalog();
            return false;
        }
    }
    else if (! secureTransfer)
    {
        juce::Logger::writeToLog ("Refused product " + item.name + " (" + productID + "): no checksum and not sent over https");
        RecordDownloadFailure (item, "the file came without a checksum over an insecure connection", true);
        WriteCatalog();
        return false;
    }

    bool stored = false, refused = false;
    juce::String why;
    // The installers change the item, so a failure is recorded from this copy, with the build and
    // checksum that were tried.
    const auto asSent = item;

    if (item.productType == "presets")
    {
        stored = installPresetPack (item, *data, why, refused);
    }
    else
    {
        // Modules and other products are written under the lock; a preset import runs without it,
        // so other threads can use the catalog meanwhile.
        const juce::ScopedLock sl (lock);

        if (item.productType == "modules")
            stored = installModule (item, *data, zipped, why, refused);
        else
            stored = installOtherProduct (item, *data, zipped, fileName, why, refused);
    }

    // RecordDownloadFailure takes this lock again, which works because a juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (lock);

    if (stored)
    {
        // Written back where it was, unless the list changed meanwhile.
        TCatItem current;
        const auto now = GetItemByID (productID, current);
        storeItem (item, now);

        // A success clears the product's old failure; the file is rewritten only when there was
        // one.
        if (forgetDownloadFailure (productID))
            writeDownloadFailures();
    }
    else
    {
        RecordDownloadFailure (asSent, why.isNotEmpty() ? why : juce::String ("the product could not be installed"), refused);
    }

    WriteCatalog();
    return stored;
}

bool Catalog::installModule (TCatItem& item, const juce::MemoryBlock& data, bool zipped, juce::String& why, bool& refused)
{
    const auto fallback = item.productID;
    // Each separator maps to one dot, as the two dots pair with the two characters: "acme/synth"
    // becomes "acme.synth.module".
    const auto name = SafeFileName (item.fullyQualifiedPackage.replaceCharacters ("/\\", "..") + ".module", fallback + ".module");
    const auto moduleFile = moduleFolder.getChildFile (name);
    moduleFolder.createDirectory();

    // Holds the module however it came, so that one write below serves both the archive and the
    // plain file.
    juce::MemoryBlock bytes;

    if (zipped)
    {
        juce::MemoryInputStream in (data, false);
        juce::ZipFile zip (in);
        const auto* entry = zip.getEntry (0);

        // One plain file: a link or a second entry is not a module build.
        if (zip.getNumEntries() != 1 || entry == nullptr || entry->isSymbolicLink)
        {
            juce::Logger::writeToLog ("Bad zip file for product " + item.name);
            why = "the archive is not a module build";
            refused = true;
            return false;
        }

        auto budget = ZephrinWeb::kMaxProductBytes;
        const auto unpackFolder = juce::File (GetProductCacheFolder ("Modules"));
        // Only the part after the last slash is kept, so "build/x.module" is unpacked as
        // "x.module" directly in the cache folder.
        const auto entryName = SafeFileName (entry->filename.fromLastOccurrenceOf ("/", false, false), fallback);

        // Marks only unreadable or oversized bytes as refused. A folder or file that cannot be
        // written is a local trouble and leaves the flag false, so the download may be tried at
        // the next start.
        refused = ! readEntry (zip, 0, budget, bytes);

        if (refused || ! unpackFolder.createDirectory()
            || ! AtomicFileWriter::write (unpackFolder.getChildFile (entryName), bytes.getData(), bytes.getSize()))
        {
            juce::Logger::writeToLog ("Failed to unzip module to : " + moduleFile.getFullPathName());
            why = "the archive could not be unpacked";
            return false;
        }
    }
    else
    {
        bytes = data;
    }

    // Written beside and renamed over the old file: a failed write keeps the installed build.
    if (! AtomicFileWriter::write (moduleFile, bytes.getData(), bytes.getSize()))
    {
        juce::Logger::writeToLog ("Failed to write module to : " + moduleFile.getFullPathName());
        why = "the module file could not be written";
        return false;
    }

    item.filePath = moduleFile.getFullPathName();

    // Compared before the build is overwritten below, which would make the two equal. Installing
    // the same build again keeps the old date.
    if (item.revisionNumber != item.compatibleBuild)
        item.acquiredDate = juce::Time::getCurrentTime();

    item.revisionNumber = item.compatibleBuild;

    // Read for the log line alone; it stays 0 when the file is not a readable tree, and the
    // install still succeeds.
    int buildInFile = 0;
    juce::MemoryInputStream in (bytes, false);
    const auto tree = CheckedTreeReader::read (in);

    if (tree.isValid())
        buildInFile = (int) tree.getChildWithName ("info").getProperty ("buildNumber", 0);

    juce::Logger::writeToLog ("Saved " + item.name + " build in file = " + juce::String (buildInFile) + ". Compatible build = "
                              + juce::String (item.revisionNumber) + ". Latest build on server= " + juce::String (item.revisionNumberOnServer));
    return true;
}

bool Catalog::installPresetPack (TCatItem& item, const juce::MemoryBlock& data, juce::String& why, bool& refused)
{
    auto* installer = presetInstaller.load();

    if (installer == nullptr)
    {
        juce::Logger::writeToLog ("No preset database to import " + item.name);
        why = "no preset database to import it into";
        return false;
    }

    juce::MemoryInputStream in (data, false);
    juce::ZipFile zip (in);
    // The import returns the folder it filled, which becomes the item's path; an empty text means
    // failure.
    const auto folder = installer->ImportFactoryCollection (zip, item.name);

    if (folder.isEmpty())
    {
        juce::Logger::writeToLog ("Failed to import presets of " + item.name);
        why = "the presets could not be imported";
        // The preset database refuses what it cannot import whole, mostly the archive itself.
        refused = true;
        return false;
    }

    item.filePath = folder;
    item.revisionNumber = item.compatibleBuild;
    return true;
}

bool Catalog::installOtherProduct (TCatItem& item, const juce::MemoryBlock& data, bool zipped, const juce::String& fileName,
                                   juce::String& why, bool& refused)
{
    // The default reason for every early return below; the archive branch replaces it with its
    // own.
    why = "the product could not be written";

    const juce::File downloads (GetProductCacheFolder ("Downloads"));
    // Product "abc" is built in ".abc.part" beside its final folder "abc".
    const auto folder = downloads.getChildFile (item.productID);
    // Unpacked beside the old product and swapped in once whole.
    const auto staging = downloads.getChildFile ("." + item.productID + ".part");
    // Remains of an interrupted attempt would otherwise end up in the new product.
    staging.deleteRecursively();

    if (! staging.createDirectory())
    {
        juce::Logger::writeToLog ("Failed to write product to : " + folder.getFullPathName());
        return false;
    }

    juce::String recorded;

    if (zipped)
    {
        juce::MemoryInputStream in (data, false);
        juce::ZipFile zip (in);
        // One budget for the whole archive: readEntry lowers it entry by entry, so it limits the
        // total unpacked size and not each file.
        auto budget = kMaxArchiveBytes;
        bool ok = zip.getNumEntries() <= kMaxArchiveEntries;
        refused = ! ok;

        for (int i = 0; ok && i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            // getChildFile resolves parent steps and absolute paths, so "../x" lands in the
            // downloads folder itself; the check below works on that resolved place.
            const auto target = staging.getChildFile (entry->filename);

            // Links and paths outside the folder are refused, not skipped: the archive is not the store's.
            if (entry->isSymbolicLink || ! target.isAChildOf (staging))
            {
                ok = false;
                refused = true;
                break;
            }

            // An entry ending in a slash is a folder and has no bytes to write. If it cannot be
            // made, ok ends the loop without marking the archive as refused.
            if (entry->filename.endsWithChar ('/'))
            {
                ok = target.createDirectory().wasOk();
                continue;
            }

            juce::MemoryBlock bytes;
            refused = ! readEntry (zip, i, budget, bytes);
            // Parent folders are made here because an archive may list a file without listing its
            // folder.
            ok = ! refused && target.getParentDirectory().createDirectory().wasOk()
                 && AtomicFileWriter::write (target, bytes.getData(), bytes.getSize());
        }

        if (! ok)
        {
            juce::Logger::writeToLog ("Failed to unzip product to : " + folder.getFullPathName());
            staging.deleteRecursively();
            why = "the archive could not be unpacked";
            return false;
        }

        // The recorded path is the final one, as the staging folder is about to be moved: the
        // folder for an archive, the file itself for a plain download.
        recorded = folder.getFullPathName();
    }
    else
    {
        const auto name = SafeFileName (fileName, item.productID);

        if (! AtomicFileWriter::write (staging.getChildFile (name), data.getData(), data.getSize()))
        {
            juce::Logger::writeToLog ("Failed to write product to : " + folder.getChildFile (name).getFullPathName());
            staging.deleteRecursively();
            return false;
        }

        recorded = folder.getChildFile (name).getFullPathName();
    }

    // A move cannot land on a folder that still holds files, so the old one goes first. Every
    // failure before this point leaves the old product in place.
    folder.deleteRecursively();

    if (! staging.moveFileTo (folder))
    {
        juce::Logger::writeToLog ("Failed to write product to : " + folder.getFullPathName());
        staging.deleteRecursively();
        return false;
    }

    juce::Logger::writeToLog ("Wrote product file to " + recorded);
    item.filePath = recorded;
    item.revisionNumber = item.compatibleBuild;
    return true;
}

//==============================================================================
bool Catalog::SaveImage (juce::String imageId, juce::InputStream& stream)
{
    if (! IsPlainImageId (imageId))
        return false;

    juce::MemoryBlock bytes;

    // Asks for one byte more than is allowed, so a picture of exactly 16 MB passes and a longer
    // one shows itself without being read to its end.
    if (stream.readIntoMemoryBlock (bytes, maxImageBytes + 1) > (size_t) maxImageBytes)
        return false;

    const auto file = GetImageCacheFolder().getChildFile (imageId + ".png");
    file.getParentDirectory().createDirectory();
    // The size stated in the header is checked before decoding, because a small file can state a
    // picture that would take a huge amount of memory.
    const auto stated = PictureBytes::StatedSize (bytes.getData(), bytes.getSize());

    if (stated.has_value() && (stated->getWidth() > maxImageSide || stated->getHeight() > maxImageSide))
    {
        juce::Logger::writeToLog ("Error!  Corrupt image ID=" + imageId);
        return false;
    }

    if (isPng (bytes))
    {
        // Kept byte for byte, once the header says it is a picture of a sane size.
        if (! stated.has_value())
        {
            juce::Logger::writeToLog ("Error!  Corrupt image ID=" + imageId);
            return false;
        }

        return AtomicFileWriter::write (file, bytes.getData(), bytes.getSize());
    }

    if (! isJpeg (bytes) && ! isGif (bytes))
        return false;

    const auto image = PictureBytes::Decode (bytes.getData(), bytes.getSize());

    // Checked again on the decoded picture, since a JPEG or GIF without a stated size got past the
    // first test.
    if (! image.isValid() || image.getWidth() > maxImageSide || image.getHeight() > maxImageSide)
    {
        juce::Logger::writeToLog ("Error!  Corrupt image ID=" + imageId);
        return false;
    }

    // JPEG and GIF pictures are both encoded anew as JPEG but keep the ".png" file name, so the
    // ending does not tell the format.
    juce::MemoryOutputStream jpeg;

    if (! juce::JPEGImageFormat().writeImageToStream (image, jpeg))
        return false;

    return AtomicFileWriter::write (file, jpeg.getData(), jpeg.getDataSize());
}

bool Catalog::SaveSound (juce::String soundId, const juce::MemoryBlock& data)
{
    if (! IsPlainImageId (soundId))
        return false;

    soundsFolder.createDirectory();
    return AtomicFileWriter::write (soundsFolder.getChildFile (soundId + ".mp3"), data.getData(), data.getSize());
}

// Returns whether the sound was already cached. A missing one may be requested, but this call
// still returns false. The file is set in every case, even for a refused ID.
bool Catalog::GetSound (juce::String soundId, juce::File& file, bool downloadIfMissing)
{
    file = soundsFolder.getChildFile (soundId + ".mp3");

    // The id names a cache file: plain names only.
    if (! IsPlainImageId (soundId))
        return false;

    const auto found = file.existsAsFile();

    if (! found && downloadIfMissing)
        ZephrinWeb::getInstance()->DownloadSound (soundId);

    return found;
}

void Catalog::AddMissingImage (TCatItem& item, juce::String imageId, bool isPlaceholder, int imageSize, int amountDownloaded)
{
    // A placeholder is worth reporting only for modules.
    if (isPlaceholder && item.productType != "modules")
        return;

    if (missingImageLines.isEmpty())
        missingImageLines.add ("ImageID,ProductID,IsPlaceHolder,ProductName,ImageSize,AmountDownloaded");

    const auto line = (imageId.isEmpty() ? juce::String ("0") : imageId) + "," + item.productID + ","
                    + (isPlaceholder ? "true" : "false") + "," + item.name + "," + juce::String (imageSize) + ","
                    + juce::String (amountDownloaded);
    juce::Logger::writeToLog ("Failed to get image: " + line);
    // A repeated failure is logged again but listed once, as long as its sizes are the same too.
    missingImageLines.addIfNotAlreadyThere (line);

    juce::MemoryOutputStream text;

    for (auto& l : missingImageLines)
    {
        if (l == "\r\n")
            continue;

        // Breaks are first reduced to "\n", so that an existing "\r\n" does not turn into
        // "\r\r\n".
        text << l.replace ("\r\n", "\n").replace ("\n", "\r\n") << "\r\n";
    }

    const juce::File folder (GetProductCacheFolder ({}));
    folder.createDirectory();
    AtomicFileWriter::write (folder.getChildFile ("missing-images.txt"), text.getData(), text.getDataSize());
}

//==============================================================================
void Catalog::readDownloadFailures()
{
    // The flag is set on the first call whatever follows, so a missing or unreadable file is not
    // tried again. The callers here hold the lock.
    if (std::exchange (downloadFailuresRead, true))
        return;

    const auto file = juce::File (GetProductCacheFolder ({})).getChildFile ("failed-downloads.xml");

    // A file of this size holds every product of any store; a larger one is not ours.
    if (! file.existsAsFile() || file.getSize() > 4 * 1024 * 1024)
        return;

    const auto xml = juce::XmlDocument::parse (file);

    if (xml == nullptr || ! xml->hasTagName ("failedDownloads"))
        return;

    for (auto* e : xml->getChildWithTagNameIterator ("build"))
    {
        TDownloadFailure failure { e->getStringAttribute ("productID"), e->getIntAttribute ("build"),
                                   e->getStringAttribute ("sha256"), e->getStringAttribute ("reason"), true };

        // Only a refusal of the bytes holds at a new start; an entry without the mark may be a
        // transfer that failed on the way, which is tried again.
        if (e->getBoolAttribute ("refusedBytes") && IsStoreProductId (failure.productID) && downloadFailures.size() < kMaxCatalogItems)
            downloadFailures.add (failure);
    }
}

// The file is replaced from the list in memory, so the old file must have been read first; each
// caller here does that through forgetDownloadFailure.
void Catalog::writeDownloadFailures()
{
    const juce::File folder (GetProductCacheFolder ({}));
    const auto file = folder.getChildFile ("failed-downloads.xml");

    juce::XmlElement xml ("failedDownloads");

    for (const auto& f : downloadFailures)
    {
        if (! f.refusedBytes)
            continue;

        auto* e = xml.createNewChildElement ("build");
        e->setAttribute ("productID", f.productID);
        e->setAttribute ("build", f.build);
        e->setAttribute ("sha256", f.sha256);
        e->setAttribute ("reason", f.reason);
        e->setAttribute ("refusedBytes", true);
    }

    // With no refusal left the file is deleted, so that old entries do not come back at the next
    // start.
    if (xml.getNumChildElements() == 0)
    {
        file.deleteFile();
        return;
    }

    folder.createDirectory();
    const auto text = xml.toString();

    if (! AtomicFileWriter::write (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        juce::Logger::writeToLog ("Could not write " + file.getFullPathName());
}

// Removes one entry and tells the caller whether the saved file may need rewriting.
bool Catalog::forgetDownloadFailure (const juce::String& productID)
{
    readDownloadFailures();

    for (int i = downloadFailures.size(); --i >= 0;)
    {
        if (downloadFailures.getReference (i).productID == productID)
        {
            downloadFailures.remove (i);
            return true;
        }
    }

    return false;
}

void Catalog::RecordDownloadFailure (const TCatItem& item, const juce::String& reason, bool refusedBytes)
{
    if (! IsStoreProductId (item.productID))
        return;

    const juce::ScopedLock sl (lock);
    // Forgetting before adding keeps a new failure from piling up beside the product's previous
    // one.
    const auto hadOne = forgetDownloadFailure (item.productID);
    downloadFailures.add ({ item.productID, item.compatibleBuild, item.buildSha256, reason, refusedBytes });
    juce::Logger::writeToLog ("Download of " + item.name + " (" + item.productID + ") build " + juce::String (item.compatibleBuild)
                              + " failed: " + reason + (refusedBytes ? juce::String (". It is fetched again for a new build or when the user asks.")
                                                                     : juce::String (". It is fetched again at the next start or when the user asks.")));

    // A transfer failure is not saved, but if it replaced a saved refusal the file must still be
    // rewritten, or that refusal would return at the next start.
    if (refusedBytes || hadOne)
        writeDownloadFailures();
}

juce::String Catalog::GetDownloadFailure (const TCatItem& item)
{
    const juce::ScopedLock sl (lock);
    readDownloadFailures();

    for (const auto& f : downloadFailures)
        if (f.productID == item.productID)
            return f.build == item.compatibleBuild && f.sha256 == item.buildSha256 ? f.reason : juce::String();

    return {};
}

juce::StringArray Catalog::DescribeOwnedDownloadFailures()
{
    const juce::ScopedLock sl (lock);
    readDownloadFailures();
    juce::StringArray lines;

    for (const auto& f : downloadFailures)
    {
        TCatItem item;

        // GetDownloadFailure drops entries for an outdated build or checksum. It finds the list
        // already read, so it does not change it during this loop.
        if (GetItemByID (f.productID, item) >= 0 && item.bOwnedByUser && GetDownloadFailure (item).isNotEmpty())
            lines.add (juce::translate (FINISH_INSTALL_NOT_INSTALLED).replace ("{name}", item.name + " (" + item.productID + ")")
                                                                     .replace ("{why}", f.reason));
    }

    return lines;
}

void Catalog::RetryDownload (juce::String productID)
{
    {
        // The inner scope releases the lock before BumpProduct is called.
        const juce::ScopedLock sl (lock);

        if (forgetDownloadFailure (productID))
            writeDownloadFailures();
    }

    BumpProduct (productID);
}

// Gives one text per item in the same order, empty where no failure applies, so an index fits both
// lists. The map saves searching all failures for each item.
juce::StringArray Catalog::GetDownloadFailures (const juce::Array<TCatItem>& items)
{
    const juce::ScopedLock sl (lock);
    readDownloadFailures();

    // A product's first failure counts.
    std::unordered_map<juce::String, const TDownloadFailure*> failures;

    // emplace leaves an existing key alone, which keeps the first entry as GetDownloadFailure
    // does.
    for (const auto& f : downloadFailures)
        failures.emplace (f.productID, &f);

    juce::StringArray reasons;
    reasons.ensureStorageAllocated (items.size());

    for (const auto& item : items)
    {
        const auto found = failures.find (item.productID);
        const auto* f = found != failures.end() ? found->second : nullptr;
        reasons.add (f != nullptr && f->build == item.compatibleBuild && f->sha256 == item.buildSha256 ? f->reason : juce::String());
    }

    return reasons;
}
