#include "store/Catalog.h"

#include "core/CheckedTreeReader.h"
#include "core/ZephrinConstants.h"
#include "ui/foundation/AtomicFileWriter.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const char* const favoritesFileName = "favorites.txt";
const char* const customTagsFileName = "customtags.xml";

/** A saved product file is one root with a handful of properties; its "data" and "image" are
    binary properties, so files far beyond any saved cabinet are not read at all. */
constexpr juce::int64 maxLocalProductBytes = 64 * 1024 * 1024;
const CheckedTreeReader::Limits localProductLimits { (size_t) maxLocalProductBytes, 1, 64 };

/** The user's own settings files are read whole; beyond this they are not ours. */
constexpr juce::int64 maxSettingsFileBytes = 256 * 1024 * 1024;

/** The text of the file up to its first zero byte, cut into lines at "\r\n", "\n" or "\r" as
    StringArray::addLines does; each line keeps its bytes exactly, valid UTF-8 or not. */
std::vector<std::string> readFavoriteLines (const juce::File& file)
{
    std::vector<std::string> lines;

    if (! file.existsAsFile() || file.getSize() > maxSettingsFileBytes)
        return lines;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return lines;

    juce::MemoryBlock bytes;

    if (in.readIntoMemoryBlock (bytes) == 0)
        return lines;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto* end = data + bytes.getSize();

    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, bytes.getSize())))
        end = zero;

    if (data == end)
        return lines;

    for (const auto* start = data;;)
    {
        auto* p = start;

        while (p != end && *p != '\n' && *p != '\r')
            ++p;

        lines.emplace_back (start, p);

        if (p == end)
            break;

        if (*p == '\r' && p + 1 != end && p[1] == '\n')
            ++p;

        start = p + 1;

        // A line break at the very end leaves one empty last line, as addLines does.
        if (start == end)
        {
            lines.emplace_back();
            break;
        }
    }

    return lines;
}

/** A line as text; bytes that are not UTF-8 are taken one character each, so such a line can
    name no package but still reads the same every time. */
juce::String lineText (const std::string& line)
{
    if (juce::CharPointer_UTF8::isValidString (line.data(), (int) line.size()))
        return juce::String::fromUTF8 (line.data(), (int) line.size());

    juce::String text;
    text.preallocateBytes (line.size() * 2);

    for (auto byte : line)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) byte);

    return text;
}

/** The first index of each module package, so that many entries cost one pass over the items. */
std::unordered_map<juce::String, int> firstIndexOfPackages (const juce::Array<TCatItem>& items)
{
    std::unordered_map<juce::String, int> index;
    index.reserve ((size_t) items.size());

    for (int i = 0; i < items.size(); ++i)
        index.emplace (items.getReference (i).modulePackageName, i);

    return index;
}
} // namespace

//==============================================================================
juce::File Catalog::favoritesFile()
{
    return juce::File (GetLocalProductFolder ("Settings", false)).getChildFile (favoritesFileName);
}

juce::File Catalog::customTagsFile()
{
    return juce::File (GetLocalProductFolder ("Settings", false)).getChildFile (customTagsFileName);
}

juce::StringArray Catalog::GetFavorites()
{
    juce::StringArray list;

    for (const auto& line : readFavoriteLines (favoritesFile()))
        list.add (lineText (line));

    return list;
}

void Catalog::LoadFavorites()
{
    const juce::ScopedLock sl (lock);
    const auto lines = readFavoriteLines (favoritesFile());

    if (lines.empty())
        return;

    const auto index = firstIndexOfPackages (items);

    for (const auto& line : lines)
        if (const auto found = index.find (lineText (line).trim()); found != index.end())
            items.getReference (found->second).bIsFavorite = true;
}

void Catalog::SaveFavorites()
{
    const juce::ScopedLock sl (lock);

    // The lines stay as their bytes are, so entries of products this catalog does not hold (or
    // cannot even read) are written back untouched.
    auto lines = readFavoriteLines (favoritesFile());
    std::vector<bool> kept (lines.size(), true);
    std::unordered_map<std::string, std::vector<size_t>> linesOf;

    for (size_t i = 0; i < lines.size(); ++i)
        linesOf[lines[i]].push_back (i);

    for (const auto& item : items)
    {
        const auto package = item.modulePackageName.toStdString();
        auto& held = linesOf[package];

        if (item.bIsFavorite)
        {
            if (held.empty())
            {
                held.push_back (lines.size());
                lines.push_back (package);
                kept.push_back (true);
            }
        }
        else
        {
            for (auto i : held)
                kept[i] = false;

            held.clear();
        }
    }

    juce::MemoryOutputStream text;
    bool first = true;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (! kept[i])
            continue;

        if (! first)
            text.write ("\r\n", 2);

        text.write (lines[i].data(), lines[i].size());
        first = false;
    }

    text.writeByte (0);

    const auto file = favoritesFile();

    if (! file.getParentDirectory().createDirectory() || ! AtomicFileWriter::write (file, text.getData(), text.getDataSize()))
        juce::Logger::writeToLog ("Catalog::SaveFavorites() - '" + file.getFullPathName() + "' could not be written; the old file stays");
}

//==============================================================================
juce::ValueTree Catalog::GetCustomTagsCategories()
{
    const auto file = customTagsFile();

    if (! file.existsAsFile() || file.getSize() > maxSettingsFileBytes)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    const auto tree = juce::ValueTree::fromXml (in.readEntireStreamAsString());

    // Another program's XML in its place is no list of ours.
    return tree.hasType ("customs") ? tree : juce::ValueTree();
}

void Catalog::LoadCustomTagsCategories()
{
    const juce::ScopedLock sl (lock);
    const auto tree = GetCustomTagsCategories();

    if (! tree.isValid() || tree.getNumChildren() == 0)
        return;

    const auto index = firstIndexOfPackages (items);

    for (const auto& entry : tree)
    {
        const auto package = entry["package"].toString();

        // An entry without a package names no product.
        if (package.isEmpty())
            continue;

        const auto found = index.find (package);

        if (found == index.end())
            continue;

        auto& item = items.getReference (found->second);
        item.metaTags = entry["tag"].toString();
        item.customCategory = entry["customCategory"].toString();

        // Items the store just replaced carry its category again: the user's one is shown and
        // grouped by, as after the tag editor.
        if (item.customCategory.isNotEmpty())
        {
            if (item.serverCategory.isEmpty())
                item.serverCategory = item.category;

            item.category = item.customCategory;

            if (! item.localProduct && item.category != "Bundles")
                categories.addIfNotAlreadyThere (item.category);
        }
    }
}

bool Catalog::SaveCustomTagsCategories()
{
    const juce::ScopedLock sl (lock);

    juce::ValueTree customs ("customs");
    std::unordered_set<juce::String> listed, cataloged;

    const auto addEntry = [&customs, &listed] (const juce::String& package, const juce::String& tag, const juce::String& category)
    {
        juce::ValueTree entry ("t" + juce::String (customs.getNumChildren()));
        entry.setProperty ("package", package, nullptr);
        entry.setProperty ("customCategory", category, nullptr);
        entry.setProperty ("tag", tag, nullptr);
        customs.appendChild (entry, nullptr);
        listed.insert (package);
    };

    for (const auto& item : items)
    {
        cataloged.insert (item.modulePackageName);

        if (item.customCategory.isNotEmpty() || item.metaTags.isNotEmpty())
            addEntry (item.modulePackageName, item.metaTags, item.customCategory);
    }

    // Old entries survive only for products the catalog does not hold now (an incomplete
    // catalog); a product that is here says itself whether it is still tagged.
    for (const auto& old : GetCustomTagsCategories())
    {
        const auto package = old["package"].toString();

        if (package.isNotEmpty() && cataloged.count (package) == 0 && listed.count (package) == 0)
            addEntry (package, old["tag"].toString(), old["customCategory"].toString());
    }

    const auto file = customTagsFile();

    if (customs.getNumChildren() == 0)
        return ! file.exists() || file.deleteFile();

    const auto xml = customs.createXml();

    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    text.writeString (xml->toString());

    return file.getParentDirectory().createDirectory()
        && AtomicFileWriter::write (file, text.getData(), text.getDataSize());
}

//==============================================================================
void Catalog::ScanFolderForLocalProducts (juce::String folderName)
{
    const juce::File folder (GetLocalProductFolder (folderName, false));

    if (folder.isDirectory())
    {
        // No link is followed: a link to a parent would list the folder again and again, each
        // time as new products, and a link elsewhere is nothing the user saved here.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        {
            // A save cut short leaves its temporary here: no product, and gone once no writer holds it.
            if (AtomicFileWriter::isTemporary (file))
                AtomicFileWriter::removeIfStale (file);
            else if (! file.isSymbolicLink())
                scanLocalProductFile (file);
        }
    }

    const juce::ScopedLock sl (lock);

    for (int i = items.size(); --i >= 0;)
    {
        const auto& item = items.getReference (i);

        if (item.localProduct
            && (! juce::File::isAbsolutePath (item.filePath) || ! juce::File (item.filePath).existsAsFile()))
            items.remove (i);
    }

    sendActionMessage (CATALOG_LOCAL_UPDATE);
}

void Catalog::scanLocalProductFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    TCatItem item;
    const bool known = GetItemByFilePath (path, item) >= 0;
    bool hasImage = false;

    if (known)
    {
        juce::Image unused;
        hasImage = GetImage (item, item.imageID, unused, false, true);
    }
    else
    {
        item.localProduct = true;
        item.productID = juce::Uuid().toString();
        item.imageID = juce::Uuid().toString();
        item.filePath = path;
        item.isNewProduct = true;
        item.bOwnedByUser = true;
        item.acquiredDate = juce::Time::getCurrentTime();
    }

    if (file.getSize() > maxLocalProductBytes)
        return;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return;

    const auto product = CheckedTreeReader::read (in, localProductLimits);

    if (! product.hasType ("localProduct"))
        return;

    item.productType = product["productType"].toString();
    item.name = product["name"].toString();
    item.category = product["category"].toString();

    if (const auto* picture = product["image"].getBinaryData(); picture != nullptr && ! hasImage)
    {
        juce::MemoryInputStream bytes (*picture, false);
        SaveImage (item.imageID, bytes);
    }

    const juce::ScopedLock sl (lock);

    if (item.category.isNotEmpty())
        localCategories.addIfNotAlreadyThere (item.category);

    // Found again under this hold: the client's thread may have changed the items meanwhile.
    TCatItem stored;
    const auto index = known ? GetItemByFilePath (path, stored) : -1;

    if (index >= 0)
        items.setUnchecked (index, item);
    else
        InsertItem (item);
}
