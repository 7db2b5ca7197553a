/*
 * Writes the product catalog to a cache file in juce::ValueTree's binary format and reads it back
 * into the catalog's sorted item list. Writing skips the tree: each item is laid out as bytes and
 * sent in pieces through AtomicFileWriter. Reading goes through CheckedTreeReader, whose limits
 * match the ones writing is held to. The prefs decide whether the user's own or the machine-level
 * file is used, and whether machine modules are merged in. WriteCatalog and ReadCatalog take the
 * catalog's lock; the helpers that touch its items run inside it.
 */
#include "store/Catalog.h"

#include "core/CheckedTreeReader.h"
#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/AtomicFileWriter.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>

namespace
{
// The root and its "data" child, then one node per item.
const CheckedTreeReader::Limits catalogFileLimits { Catalog::kMaxCatalogFileBytes, Catalog::kMaxCatalogItems + 2, 256 };

// At most one of the two is set. With neither, the run works on the user's own catalog file and
// never looks at the machine-level one.
struct StoreModes
{
    bool writeSharedLogin = false; // this run keeps the machine-level catalog
    bool sharedInstall = false;    // this run starts from and follows the machine-level catalog
};

StoreModes currentStoreModes()
{
    StoreModes modes;

    // If the callback does not run, both flags stay false and the run is treated as an ordinary
    // per-user one.
    ZephrinPrefs::callIfAlive ([&modes] (ZephrinPrefs& prefs)
    {
        modes.writeSharedLogin = prefs.bWriteSharedLogin;
        // This relies on the line before it: a run that writes the machine-level catalog must not
        // also follow it, or it would merge that file into itself.
        modes.sharedInstall = prefs.ShouldUseCommonMachineLevelArea() && ! modes.writeSharedLogin;
    });

    return modes;
}

// The inverse of splitList. Nothing is quoted or escaped, so entries must hold no comma: {"a",
// "b"} becomes "a,b", and an empty list becomes an empty text.
juce::String joinList (const juce::StringArray& list)
{
    return list.joinIntoString (",");
}

// The empty text gives an empty list. The last argument names no quote characters, so quotes are
// plain text and each comma separates two entries.
juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray list;

    if (text.isNotEmpty())
        list.addTokens (text, ",", {});

    return list;
}

// A missing property arrives here as a void var, whose text is empty, and gives the zero time
// instead of going to the parser.
juce::Time timeFrom (const juce::var& value)
{
    const auto text = value.toString();
    return text.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (text);
}

namespace fileKeys
{
    // Made once: a name made from text each time goes through the process's string pool.
    const juce::Identifier productID { "productID" };
    // Only the writer uses these names; itemFromTree spells the same ones out as literals. A name
    // changed on one side alone makes its value read back as empty, zero or false.
    const juce::Identifier name { "name" };
    const juce::Identifier productType { "productType" };
    const juce::Identifier description { "description" };
    const juce::Identifier marketing_price { "marketing_price" };
    const juce::Identifier base_price { "base_price" };
    const juce::Identifier manufacturer { "manufacturer" };
    const juce::Identifier priceInUSCents { "priceInUSCents" };
    const juce::Identifier localizedDisplayPrice { "localizedDisplayPrice" };
    const juce::Identifier ratings { "ratings" };
    const juce::Identifier num_reviews { "num_reviews" };
    const juce::Identifier bOwnedByUser { "bOwnedByUser" };
    const juce::Identifier bIsUnderDevelopment { "bIsUnderDevelopment" };
    const juce::Identifier bIsInBeta { "bIsInBeta" };
    const juce::Identifier bNeedsApproval { "bNeedsApproval" };
    const juce::Identifier revisionNumber { "revisionNumber" };
    const juce::Identifier compatibleBuild { "compatibleBuild" };
    const juce::Identifier buildSha256 { "buildSha256" };
    const juce::Identifier revisionNumberOnServer { "revisionNumberOnServer" };
    const juce::Identifier localProduct { "localProduct" };
    const juce::Identifier not_sold_individually { "not_sold_individually" };
    const juce::Identifier category { "category" };
    const juce::Identifier serverCategory { "serverCategory" };
    const juce::Identifier modulePackageName { "modulePackageName" };
    const juce::Identifier fullyQualifiedPackage { "fullyQualifiedPackage" };
    const juce::Identifier url { "url" };
    const juce::Identifier help_url { "help_url" };
    const juce::Identifier filePath { "filePath" };
    const juce::Identifier relatedProducts { "relatedProducts" };
    const juce::Identifier keywords { "keywords" };
    const juce::Identifier imageID { "imageID" };
    const juce::Identifier sounds { "sounds" };
    const juce::Identifier placeholder_id { "placeholder_id" };
    const juce::Identifier manufacturerID { "manufacturerID" };
    const juce::Identifier isNewProduct { "isNewProduct" };
    const juce::Identifier release_build { "release_build" };
    const juce::Identifier bHideProduct { "bHideProduct" };
    const juce::Identifier downloadURL { "downloadURL" };
    const juce::Identifier downloadDate { "downloadDate" };
    const juce::Identifier is_upgrade { "is_upgrade" };
    const juce::Identifier is_on_sale { "is_on_sale" };
    const juce::Identifier sale_name { "sale_name" };
    const juce::Identifier sale_end_date { "sale_end_date" };
    const juce::Identifier acquiredDate { "acquiredDate" };
}

/** A time as the file keeps it, in juce::Time::toISO8601 (true)'s form, from one conversion to
    local time: JUCE converts seven times and looks the zone up once more for the offset, which
    took most of the time of writing an owned product. The offset is the one of that moment, so
    an hour next to a daylight-saving change also reads back as written. The zero time, which
    most items carry, is made once. */
juce::String timeText (juce::Time time)
{
    static const auto zero = juce::Time().toISO8601 (true);
    const auto millis = time.toMilliseconds();

    if (millis == 0)
        return zero;

    const auto seconds = (time_t) (millis / 1000);
    std::tm local {};

    // The conversion fails when the year does not fit std::tm; JUCE's own formatting then takes
    // over.
    if (localtime_r (&seconds, &local) == nullptr)
        return time.toISO8601 (true);

    // As juce::Time takes the seconds and milliseconds, negative times included.
    const auto wrap = [] (juce::int64 value, int modulo)
    {
        return (int) (value >= 0 ? value % modulo : value - ((value / modulo) + 1) * modulo);
    };

    char text[96];
    int length = 0;
    const auto year = local.tm_year + 1900;

    // The lambda below writes a fixed number of digits and knows no sign, so the year must fit
    // four digits. Times before 1970 go to the other branch, as their remainders would be
    // negative.
    if (millis > 0 && year >= 0 && year <= 9999)
    {
        // The common case by hand: formatting the seconds as a float took most of the time.
        const auto put = [&text, &length] (int value, int digits)
        {
            // Fills the field from its last digit backwards, which pads with zeros: put (7, 2)
            // writes '0' and '7'. Digits beyond the field's width would be dropped, so the value
            // must fit.
            for (int i = digits; --i >= 0;)
            {
                text[length + i] = (char) ('0' + value % 10);
                value /= 10;
            }

            length += digits;
        };

        const auto sep = [&text, &length] (char c) { text[length++] = c; };
        // Comma operators run strictly left to right, and the shared length depends on that: each
        // call writes where the one before it stopped.
        put (year, 4), sep ('-'), put (local.tm_mon + 1, 2), sep ('-'), put (local.tm_mday, 2), sep ('T');
        put (local.tm_hour, 2), sep (':'), put (local.tm_min, 2), sep (':');
        // Seconds and milliseconds come from the time itself, not from the converted fields, since
        // std::tm has no milliseconds: 1700000007250 gives 27 and 250, written as "27.250".
        put ((int) ((millis / 1000) % 60), 2), sep ('.'), put ((int) (millis % 1000), 3);
        text[length] = 0;
    }
    else
    {
        // The width of six counts the point and the three decimals, so 7.25 seconds come out as
        // "07.250", the same shape as in the other branch.
        length = std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%06.03f",
                                year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                wrap (millis / 1000, 60) + wrap (millis, 1000) / 1000.0);
    }

    // A negative length means formatting failed. The upper bound leaves at least 32 of the 96
    // bytes for the offset appended below.
    if (length < 0 || length > 64)
        return time.toISO8601 (true);

    // The width of three includes the sign, so two hours east gives "+02:00". An offset of -12600
    // seconds is -210 minutes: -210 / 60 is -3 and 210 % 60 is 30, giving "-03:30". No offset at
    // all is written as "Z".
    if (const auto offsetMinutes = (int) (local.tm_gmtoff / 60); local.tm_gmtoff != 0)
        std::snprintf (text + length, sizeof (text) - (size_t) length, "%+03d:%02d", offsetMinutes / 60, std::abs (offsetMinutes) % 60);
    else
        std::snprintf (text + length, sizeof (text) - (size_t) length, "Z");

    return juce::String (text);
}

// The absolute check has to come first: juce::File expects a full path and asserts in debug builds
// when given a relative one.
bool namesExistingPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

/** Adds the item's maker and category to the catalog's lists, as the file and the store bring them. */
class MakerAndCategoryLists
{
public:
    // The sets start from what the lists already hold, so names present before this object was
    // made are not added again. Both lists are kept by reference: they must outlive the object,
    // and a name added to them by other means meanwhile would go unnoticed.
    MakerAndCategoryLists (juce::StringArray& makersToFill, juce::StringArray& categoriesToFill)
        : makers (makersToFill), categories (categoriesToFill),
          knownMakers (makers.begin(), makers.end()), knownCategories (categories.begin(), categories.end())
    {
    }

    // A set's insert reports whether the name was new, and only then does it go on the list. This
    // keeps the lists free of repeats without searching them for each item, and in order of first
    // appearance.
    void add (const TCatItem& item)
    {
        if (item.manufacturer.isNotEmpty() && knownMakers.insert (item.manufacturer).second)
            makers.add (item.manufacturer);

        // Local products have categories of their own; a bundle's stand-in category is no category.
        if (! item.localProduct && item.category.isNotEmpty() && item.category != "Bundles"
            && knownCategories.insert (item.category).second)
            categories.add (item.category);
    }

private:
    // These references must stay declared before the sets: members are initialised in declaration
    // order, and the sets are filled through them.
    juce::StringArray& makers;
    juce::StringArray& categories;
    std::unordered_set<juce::String> knownMakers, knownCategories;
};
} // namespace

//==============================================================================
namespace
{
/** Appends a value tree's bytes exactly as juce::ValueTree::writeToStream lays them out, straight
    from the items: building a tree of ten thousand items first, with a pooled type name per
    item, and then a stream call per byte group cost more than merging every page of a sync. */
class TreeBytesWriter
{
public:
    // The string is kept by reference and only appended to, so the caller may clear it between
    // nodes and go on with the same writer, but must keep it alive.
    explicit TreeBytesWriter (std::string& bytesToAppendTo) : bytes (bytesToAppendTo) {}

    /** A node's type and property count; its properties and then its child count follow. */
    void startNode (const char* type, int numProperties)
    {
        // The extra byte is the terminating zero, by which a reader finds the end of the type
        // name.
        bytes.append (type, std::strlen (type) + 1);
        compressedInt (numProperties);
    }

    // Comes after the node's last property, and is needed even for a node without children, where
    // it is 0. The children themselves follow directly, so the number given must match the nodes
    // then written.
    void childCount (int numChildren)  { compressedInt (numChildren); }

    /** The text as juce::var writes it: its characters encoded again, so that a text holding
        bytes that are not UTF-8 (a file from outside may) is written as JUCE would. */
    void property (const juce::Identifier& name, const juce::String& value)
    {
        // Plain ASCII comes out unchanged, so it is copied as it is: decoding every character
        // to count it took a third of writing the file.
        const auto* raw = value.toRawUTF8();
        const auto rawBytes = std::strlen (raw);

        if (isAscii (raw, rawBytes))
        {
            startText (name, rawBytes);
            bytes.append (raw, rawBytes + 1);
            return;
        }

        // The size is measured before anything is written because it stands ahead of the text. The
        // buffer grows by one byte more than that, as copyToUTF8 also writes the terminating zero.
        const auto numBytes = value.getNumBytesAsUTF8();
        startText (name, numBytes);
        const auto start = bytes.size();
        bytes.resize (start + numBytes + 1);
        value.copyToUTF8 (bytes.data() + start, numBytes + 1);
    }

    // The size of 5 covers the marker and the four bytes of the value. The value has a fixed width
    // here, unlike the counts and sizes, which are compressed.
    void property (const juce::Identifier& name, int value)
    {
        writeName (name);
        compressedInt (5);
        bytes.push_back (varMarkerInt);
        littleEndian ((juce::uint32) value);
    }

    // The marker alone carries the value, so the size is 1. A plain C string passed as a value
    // would pick this overload, since a pointer converts to bool before it converts to
    // juce::String; texts must be passed as juce::String.
    void property (const juce::Identifier& name, bool value)
    {
        writeName (name);
        compressedInt (1);
        bytes.push_back (value ? varMarkerTrue : varMarkerFalse);
    }

    // The size of 9 is the marker and eight bytes. The bits are copied out with memcpy, as
    // shifting needs an integer and reading a double through an integer pointer is undefined.
    void property (const juce::Identifier& name, double value)
    {
        writeName (name);
        compressedInt (9);
        bytes.push_back (varMarkerDouble);
        juce::uint64 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        littleEndian (bits);
    }

private:
    // Tests eight bytes at a time: a byte outside ASCII has its top bit set, and the mask picks
    // that bit out of all eight at once. The word is loaded with memcpy because the text need not
    // be aligned. The second loop takes the up to seven bytes left over.
    static bool isAscii (const char* text, size_t numBytes)
    {
        size_t i = 0;

        for (; i + 8 <= numBytes; i += 8)
        {
            juce::uint64 word;
            std::memcpy (&word, text + i, sizeof (word));

            if ((word & 0x8080808080808080ull) != 0)
                return false;
        }

        for (; i < numBytes; ++i)
            if ((static_cast<unsigned char> (text[i]) & 0x80u) != 0)
                return false;

        return true;
    }

    // The markers of juce::var's stream format.
    static constexpr char varMarkerInt = 1, varMarkerTrue = 2, varMarkerFalse = 3, varMarkerDouble = 4, varMarkerString = 5;

    void writeName (const juce::Identifier& name)
    {
        const auto text = name.getCharPointer();
        // sizeInBytes counts the terminating zero, so the name ends the way the node types do.
        bytes.append (text.getAddress(), text.sizeInBytes());
    }

    /** A text value's head: its size with the marker and the terminating zero, then the marker. */
    void startText (const juce::Identifier& name, size_t numBytes)
    {
        writeName (name);
        // For the text "abc" the size is 3 + 2 = 5: the marker, three characters and the zero.
        compressedInt ((int) numBytes + 2);
        bytes.push_back (varMarkerString);
    }

    /** As juce::OutputStream::writeCompressedInt: a length byte (top bit for negative), then the
        magnitude's significant bytes, least significant first. */
    void compressedInt (int value)
    {
        // Widening before negating keeps the lowest int in range, as its magnitude does not fit an
        // int. 300 is 0x012C and becomes the bytes 2, 0x2C, 0x01; -1 becomes 0x81, 0x01; 0 is a
        // single zero byte, since the loop does not run.
        auto magnitude = value < 0 ? (juce::uint32) -(juce::int64) value : (juce::uint32) value;
        char data[5];
        int num = 0;

        while (magnitude > 0)
        {
            data[++num] = (char) (magnitude & 0xffu);
            magnitude >>= 8;
        }

        data[0] = (char) (num | (value < 0 ? 0x80 : 0));
        bytes.append (data, (size_t) num + 1);
    }

    template <typename Unsigned>
    void littleEndian (Unsigned value)
    {
        // Shifting gives the same byte order on every processor, which copying the value's memory
        // would not.
        for (size_t i = 0; i < sizeof (Unsigned); ++i)
            bytes.push_back ((char) ((value >> (8 * i)) & 0xffu));
    }

    std::string& bytes;
};

/** Writes the item's properties in the file's order; returns how many. */
int writeItemProperties (TreeBytesWriter& w, const TCatItem& item)
{
    w.property (fileKeys::productID, item.productID);
    w.property (fileKeys::name, item.name);
    w.property (fileKeys::productType, item.productType);
    w.property (fileKeys::description, item.description);
    w.property (fileKeys::marketing_price, item.marketing_price);
    w.property (fileKeys::base_price, item.base_price);
    w.property (fileKeys::manufacturer, item.manufacturer);
    w.property (fileKeys::priceInUSCents, item.priceInUSCents);
    w.property (fileKeys::localizedDisplayPrice, item.localizedDisplayPrice);
    // The cast selects the eight-byte overload, so the rating is stored as a double whatever its
    // type in the item.
    w.property (fileKeys::ratings, (double) item.ratings);
    w.property (fileKeys::num_reviews, item.num_reviews);
    w.property (fileKeys::bOwnedByUser, item.bOwnedByUser);
    w.property (fileKeys::bIsUnderDevelopment, item.bIsUnderDevelopment);
    w.property (fileKeys::bIsInBeta, item.bIsInBeta);
    w.property (fileKeys::bNeedsApproval, item.bNeedsApproval);
    w.property (fileKeys::revisionNumber, item.revisionNumber);
    w.property (fileKeys::compatibleBuild, item.compatibleBuild);
    w.property (fileKeys::revisionNumberOnServer, item.revisionNumberOnServer);
    w.property (fileKeys::localProduct, item.localProduct);
    w.property (fileKeys::not_sold_individually, item.not_sold_individually);
    w.property (fileKeys::category, item.category);
    w.property (fileKeys::serverCategory, item.serverCategory);
    w.property (fileKeys::modulePackageName, item.modulePackageName);
    w.property (fileKeys::fullyQualifiedPackage, item.fullyQualifiedPackage);
    w.property (fileKeys::url, item.url);
    w.property (fileKeys::help_url, item.help_url);
    w.property (fileKeys::filePath, item.filePath);
    w.property (fileKeys::relatedProducts, joinList (item.relatedProducts));
    w.property (fileKeys::keywords, joinList (item.keywords));
    w.property (fileKeys::imageID, item.imageID);
    w.property (fileKeys::sounds, joinList (item.sounds));
    w.property (fileKeys::placeholder_id, item.placeholder_id);
    w.property (fileKeys::manufacturerID, item.manufacturerID);
    w.property (fileKeys::isNewProduct, item.isNewProduct);
    w.property (fileKeys::release_build, item.release_build);
    w.property (fileKeys::bHideProduct, item.bHideProduct);
    w.property (fileKeys::downloadURL, item.downloadURL);
    w.property (fileKeys::downloadDate, timeText (item.downloadDate));
    w.property (fileKeys::is_upgrade, item.is_upgrade);
    w.property (fileKeys::is_on_sale, item.is_on_sale);
    w.property (fileKeys::sale_name, item.sale_name);
    w.property (fileKeys::sale_end_date, timeText (item.sale_end_date));
    // The number of unconditional properties written above. The two optional ones below add to it,
    // so an item has between 42 and 44.
    int count = 42;

    // For other items the property is left out; itemFromTree checks for it and otherwise keeps the
    // item's default date.
    if (item.bOwnedByUser)
    {
        w.property (fileKeys::acquiredDate, timeText (item.acquiredDate));
        ++count;
    }

    // Only products whose build the store vouched for carry it.
    if (item.buildSha256.isNotEmpty())
    {
        w.property (fileKeys::buildSha256, item.buildSha256);
        ++count;
    }

    return count;
}
} // namespace

// Returns false when the size limit is passed or the stream refuses a write; tooLarge tells the
// two apart for the caller's log. Pieces may already have gone out by then, so the stream must be
// one whose content can be thrown away. The items must not change during the call, as their number
// is written ahead of them.
bool Catalog::writeCatalogBytes (juce::OutputStream& out, bool& tooLarge) const
{
    // The file goes out in pieces: building ten megabytes first cost more than writing them.
    constexpr size_t pieceBytes = 256 * 1024;
    std::string bytes;
    // A piece is sent only after a whole item has taken it past the threshold, so the buffer needs
    // room for more than one piece.
    bytes.reserve (pieceBytes * 2);
    size_t total = 0;

    const auto send = [&out, &bytes, &total, &tooLarge]
    {
        // The total is checked before the write, so the bytes that would pass the limit never
        // reach the stream.
        total += bytes.size();
        tooLarge = total > kMaxCatalogFileBytes;

        if (tooLarge || ! out.write (bytes.data(), bytes.size()))
            return false;

        bytes.clear();
        return true;
    };

    TreeBytesWriter tree (bytes);
    // The 2 announces the two properties that follow, and the child count of 1 further down
    // announces the "data" node. These numbers have to be kept in step with the calls by hand.
    tree.startNode ("catalog", 2);
    tree.property (juce::Identifier ("catalog_update_date"), catalogUpdateDate);
    tree.property (juce::Identifier ("catalog_email"), catalogEmail);
    tree.childCount (1);
    tree.startNode ("data", 0);
    tree.childCount (items.size());

    // Each item's properties go to a scratch buffer first: their count comes before them.
    std::string properties;
    TreeBytesWriter itemWriter (properties);
    char type[16];

    for (int i = 0; i < items.size(); ++i)
    {
        properties.clear();
        const auto count = writeItemProperties (itemWriter, items.getReference (i));
        // The node types are "i0", "i1" and so on, by position: the item at 12 is "i12". An index
        // has at most ten digits, so with the letter and the zero it fits the 16 bytes, and the
        // end given to to_chars keeps one byte free for that zero.
        type[0] = 'i';
        *std::to_chars (type + 1, type + sizeof (type) - 1, i).ptr = 0;
        tree.startNode (type, count);
        bytes.append (properties);
        tree.childCount (0);

        // Sending between items keeps memory use near one piece however long the catalog is. What
        // remains after the last item goes out with the final send.
        if (bytes.size() >= pieceBytes && ! send())
            return false;
    }

    return send();
}

// Builds an item from one node without trusting the node to be complete: an absent property reads
// as a void var, which gives an empty text or false. Files with fewer properties therefore still
// load.
TCatItem Catalog::itemFromTree (const juce::ValueTree& child)
{
    TCatItem item;

    const auto text = [&child] (const char* name) { return child[name].toString(); };
    const auto flag = [&child] (const char* name) { return (bool) child[name]; };
    const auto number = [&child] (const char* name) { return Catalog::IntFromVar (child[name]); };

    item.productID = text ("productID");
    item.name = text ("name");
    item.productType = text ("productType");
    item.description = text ("description");
    item.manufacturer = text ("manufacturer");
    item.manufacturerID = number ("manufacturerID");
    item.url = text ("url");
    item.help_url = text ("help_url");
    item.priceInUSCents = number ("priceInUSCents");
    item.localizedDisplayPrice = text ("localizedDisplayPrice");
    item.marketing_price = text ("marketing_price");
    item.base_price = text ("base_price");
    item.ratings = Catalog::RatingFromVar (child["ratings"]);
    item.num_reviews = number ("num_reviews");
    item.imageID = text ("imageID");
    item.placeholder_id = text ("placeholder_id");
    item.sounds = splitList (text ("sounds"));
    item.keywords = splitList (text ("keywords"));
    item.bOwnedByUser = flag ("bOwnedByUser");
    item.bIsUnderDevelopment = flag ("bIsUnderDevelopment");
    item.bIsInBeta = flag ("bIsInBeta");
    item.bNeedsApproval = flag ("bNeedsApproval");
    item.bHideProduct = flag ("bHideProduct");
    item.not_sold_individually = flag ("not_sold_individually");
    item.revisionNumber = number ("revisionNumber");
    item.revisionNumberOnServer = number ("revisionNumberOnServer");
    item.compatibleBuild = number ("compatibleBuild");
    // Only a text that passes the digest check is kept, in lower case, so that digests compare as
    // plain text. Anything else becomes empty, and writeItemProperties then leaves the property
    // out.
    item.buildSha256 = Catalog::IsSha256Text (text ("buildSha256")) ? text ("buildSha256").toLowerCase() : juce::String();
    item.isNewProduct = flag ("isNewProduct");

    if (child.hasProperty ("acquiredDate"))
        item.acquiredDate = timeFrom (child["acquiredDate"]);

    item.downloadDate = timeFrom (child["downloadDate"]);
    item.release_build = text ("release_build");
    // writeItemProperties does not write this mark, nor the tags and custom category below, so for
    // files written here the three stay unset until the user's own files are loaded.
    item.bIsFavorite = flag ("bIsFavorite");
    item.metaTags = text ("metaTags");
    item.customCategory = text ("customCategory");
    item.serverCategory = text ("serverCategory");
    item.localProduct = flag ("localProduct");
    item.category = text ("category");
    item.modulePackageName = text ("modulePackageName");
    item.fullyQualifiedPackage = text ("fullyQualifiedPackage");
    item.filePath = text ("filePath");
    item.relatedProducts = splitList (text ("relatedProducts"));
    item.downloadURL = text ("downloadURL");
    item.is_on_sale = flag ("is_on_sale");
    item.sale_name = text ("sale_name");
    item.sale_end_date = timeFrom (child["sale_end_date"]);
    item.is_upgrade = flag ("is_upgrade");
    return item;
}

//==============================================================================
bool Catalog::WriteCatalog()
{
    // Fetched before the lock is taken, so the prefs callback does not run while this function
    // holds the catalog.
    const auto modes = currentStoreModes();
    const juce::ScopedLock sl (lock);

    // A file the reader would refuse loses the whole catalog at the next start: the last one stays.
    if (items.size() > kMaxCatalogItems)
    {
        juce::Logger::writeToLog ("Catalog::WriteCatalog() -> " + juce::String (items.size()) + " items are more than a catalog file holds ("
                                  + juce::String (kMaxCatalogItems) + "); the file is left as it was");
        return false;
    }

    const juce::File file (GetProductCatalogCacheFile (modes.writeSharedLogin));

    if (! file.getParentDirectory().createDirectory())
        return false;

    bool tooLarge = false;
    const auto written = AtomicFileWriter::write (file, [this, &tooLarge] (juce::OutputStream& out)
    {
        // Runs inside AtomicFileWriter::write, while the lock taken above is still held, so the
        // items cannot change between the count and the last item.
        return writeCatalogBytes (out, tooLarge);
    });

    if (tooLarge)
        juce::Logger::writeToLog ("Catalog::WriteCatalog() -> the items need more bytes than a catalog file holds ("
                                  + juce::String ((juce::int64) kMaxCatalogFileBytes) + "); the file is left as it was");

    return written;
}

// Replaces the catalog in memory with the one on disk. The order matters: leftovers are swept, a
// missing user file is seeded, the file is loaded, machine modules are merged, and the user's
// marks come last so that merged items get them too. If nothing can be loaded the catalog stays
// cleared and no message is sent.
void Catalog::ReadCatalog()
{
    juce::Logger::writeToLog ("Catalog::ReadCatalog() - Enter ");

    const auto modes = currentStoreModes();
    const juce::ScopedLock sl (lock);
    Clear();

    const juce::File userFile (GetProductCatalogCacheFile (modes.writeSharedLogin));
    bool mergeMachineModules = modes.sharedInstall;
    removeStaleTemporaries (userFile);

    if (mergeMachineModules && ! userFile.existsAsFile())
    {
        seedFromMachineCatalog (userFile);
        // A file just copied from the machine catalog already holds its modules, so merging the
        // same file again would gain nothing. If the copy failed there is no user file, and the
        // load below returns false.
        mergeMachineModules = false;
    }

    if (loadCatalogFile (userFile))
    {
        if (mergeMachineModules)
            MergeCatalogModules (juce::File (GetProductCatalogCacheFile (true)));

        // The catalog file keeps none of the user's marks: they come from the user's own files.
        LoadFavorites();
        LoadCustomTagsCategories();
        sendActionMessage (PARTIAL_CATALOG_READY);
    }

    categories.sortNatural();
    juce::Logger::writeToLog ("Catalog::ReadCatalog() - Exit ");
}

// Covers the folders of the catalog, the caches, the sounds, the modules and the favorites. It
// runs before seeding, which itself writes through AtomicFileWriter. Another folder written that
// way has to be added here for its leftovers to be removed.
void Catalog::removeStaleTemporaries (const juce::File& catalogFile)
{
    for (const auto& folder : { catalogFile.getParentDirectory(), juce::File (GetProductCacheFolder ({})), imageCacheFolder,
                                soundsFolder, juce::File (GetProductCacheFolder ("Modules")), moduleFolder,
                                favoritesFile().getParentDirectory() })
        AtomicFileWriter::removeStaleTemporaries (folder);
}

// Copies the bytes without looking into them; loadCatalogFile then checks the copy like any other
// catalog. Failures are only logged, and the caller notices them by the user file not being there.
void Catalog::seedFromMachineCatalog (const juce::File& userFile)
{
    const juce::File machineFile (GetProductCatalogCacheFile (true));

    if (! machineFile.existsAsFile())
    {
        juce::Logger::writeToLog ("Catalog::ReadCatalog() -> in machine level mode, but no catalog exists!!!");
        return;
    }

    juce::Logger::writeToLog ("Catalog::ReadCatalog() -> in machine level mode, Copying catalog to user area");
    userFile.getParentDirectory().createDirectory();

    // Through the atomic writer: a copy cut by a full disk must leave the user's catalog as it was
    juce::MemoryBlock bytes;
    const auto copied = machineFile.loadFileAsData (bytes)
                            ? AtomicFileWriter::replace (userFile, bytes.getData(), bytes.getSize())
                            : juce::Result::fail ("the machine catalog could not be read");

    if (copied.failed())
        juce::Logger::writeToLog ("Catalog::ReadCatalog() -> in machine level mode, Failed to copy machine catalog '"
                                  + machineFile.getFullPathName() + "' to user catalog -> '" + userFile.getFullPathName()
                                  + "': " + copied.getErrorMessage());
}

// Returns false without a log entry when the file cannot be opened, which is normal on a first
// start. A file that opens but does not hold a valid tree with a "data" child is logged as
// refused, and no items are taken from it.
bool Catalog::loadCatalogFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    const auto root = CheckedTreeReader::read (in, catalogFileLimits);

    const auto refuse = [&file]
    {
        juce::Logger::writeToLog ("Catalog::ReadCatalog() -> '" + file.getFullPathName()
                                  + "' is not a readable catalog; nothing was loaded from it");
        return false;
    };

    if (! root.isValid())
        return refuse();

    catalogUpdateDate = root["catalog_update_date"].toString();
    catalogEmail = root["catalog_email"].toString();

    const auto data = root.getChildWithName ("data");

    if (! data.isValid())
        return refuse();

    addItemsFromTree (data);
    return true;
}

// Fills the empty item list in ascending order of the numeric product ID. For the IDs 30, 10, 20
// the keys are {30, 10, 20}, the order becomes {1, 2, 0}, and the items are moved out as 10, 20,
// 30.
void Catalog::addItemsFromTree (const juce::ValueTree& data)
{
    juce::Array<TCatItem> read;
    read.ensureStorageAllocated (data.getNumChildren());
    MakerAndCategoryLists lists (manufacturers, categories);

    for (const auto& child : data)
    {
        auto item = itemFromTree (child);

        // A path kept in the file may be gone by now, or come from another machine through a
        // seeded catalog. It is emptied so that the item does not point at something that is not
        // there.
        if (item.filePath.isNotEmpty() && ! namesExistingPath (item.filePath))
            item.filePath = {};

        lists.add (item);
        read.add (std::move (item));
    }

    // The sorted insertion runs on positions with their parsed keys: whole items would each move
    // every later one, which a file in reverse order would make quadratic in item copies.
    juce::Array<juce::int64> keys;
    keys.ensureStorageAllocated (read.size());

    // Parsed once per item, as the sorting compares each key several times. keys and read share
    // their positions, so neither may be reordered before the items are moved out.
    for (const auto& item : read)
        keys.add (item.productID.getLargeIntValue());

    struct ByKeyOfPosition
    {
        const juce::Array<juce::int64>& keys;

        int compareElements (int first, int second) const
        {
            // Compared rather than subtracted, because the difference of two 64-bit keys may not
            // fit the int result. Equal keys give 0, and items that share an ID all stay in the
            // list, side by side.
            const auto a = keys.getUnchecked (first), b = keys.getUnchecked (second);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
    };

    ByKeyOfPosition byKey { keys };
    juce::Array<int> order;
    order.ensureStorageAllocated (read.size());

    for (int i = 0; i < read.size(); ++i)
        order.addSorted (byKey, i);

    jassert (items.isEmpty());
    items.ensureStorageAllocated (read.size());

    for (auto i : order)
        items.add (std::move (read.getReference (i)));
}

// Makes the user's modules match those of the machine catalog: known ones are replaced, new ones
// added and vanished ones removed. Items of other product types are left alone.
void Catalog::MergeCatalogModules (const juce::File& machineCatalog)
{
    const auto path = machineCatalog.getFullPathName();
    juce::Logger::writeToLog ("Catalog::MergeCatalogModules(" + path + ") - enter");

    juce::FileInputStream in (machineCatalog);
    // A machine catalog that is missing or refused gives an invalid tree, and everything below is
    // skipped. Without that check the removal pass would find no machine IDs and delete every
    // module the user has.
    const auto data = in.openedOk() ? CheckedTreeReader::read (in, catalogFileLimits).getChildWithName ("data")
                                    : juce::ValueTree();

    if (data.isValid())
    {
        std::unordered_set<juce::String> machineIds;
        MakerAndCategoryLists lists (manufacturers, categories);

        for (const auto& child : data)
        {
            if (child["productType"].toString() != "modules")
                continue;

            auto machineItem = itemFromTree (child);
            // Noted for known and new modules alike, before they part ways below, since the
            // removal pass keeps just the modules listed here.
            machineIds.insert (machineItem.productID);

            TCatItem userItem;
            const auto index = GetItemByID (machineItem.productID, userItem);

            if (index >= 0)
            {
                // These four belong to the user's copy and survive the replacement; all other
                // fields, such as revision and price, come from the machine catalog. The category
                // is carried over too, so a known item needs no new entry in the category list.
                machineItem.bIsFavorite = userItem.bIsFavorite;
                machineItem.customCategory = userItem.customCategory;
                machineItem.category = userItem.category;
                machineItem.metaTags = userItem.metaTags;
                items.set (index, machineItem);
            }
            else
            {
                lists.add (machineItem);
                InsertItem (machineItem);
                juce::Logger::writeToLog ("Adding '" + machineItem.name + "' to user database");
            }
        }

        juce::Logger::writeToLog ("Scanning current database to remove items no longer in it.");

        // Runs backwards because a removal shifts the later items down; going forwards would skip
        // the one after each removed item.
        for (int i = items.size(); --i >= 0;)
        {
            const auto& item = items.getReference (i);

            if (item.productType == "modules" && machineIds.count (item.productID) == 0)
            {
                // Logged before the removal, since item is a reference into the array and no
                // longer refers to this product afterwards.
                juce::Logger::writeToLog ("Machine level catalog no longer contains product: " + item.name + " so we are removing it.");
                items.remove (i);
            }
        }

        juce::Logger::writeToLog ("Finished Scanning current database to remove items no longer in it.");
    }

    juce::Logger::writeToLog ("Catalog::MergeCatalogModules(" + path + ") - exit");
}
