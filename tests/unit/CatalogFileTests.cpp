/*
 * Checks the catalog's file handling with real files in temporary folders. A test usually fills
 * one Catalog and saves it, or puts a hand-built ValueTree or raw bytes in its place, then lets a
 * second Catalog read the result. The fixture owns both catalogs and a recorder of action
 * messages, which is emptied before the second catalog reads, so a check sees one read's messages.
 * Some tests skip the second catalog and read the saved tree with JUCE, because a wrong file can
 * still load correctly. A derived fixture adds the machine-level catalog and the switch between
 * writing and using it.
 */
#include "core/ZephrinConstants.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "support/CapturingLogger.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/MessageRecorder.h"
#include "support/ScopedFullDisk.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The catalog file keeps the installed and known products from one process to the next, and a
// file that is not a catalog loads nothing.

namespace
{
// The overloads turn values of different types into text so that one function type can serve all
// fields. The quotes keep an empty text visible in a failure message.
juce::String show (const juce::String& text)          { return "'" + text + "'"; }
juce::String show (int number)                        { return juce::String (number); }
juce::String show (float number)                      { return juce::String (number, 7); }
juce::String show (bool flag)                         { return flag ? "true" : "false"; }
// Milliseconds since the epoch do not depend on the time zone and hide no fraction of a second, as
// a formatted date could.
juce::String show (juce::Time time)                   { return juce::String (time.toMilliseconds()) + " ms"; }
// The count in front tells lists apart that join to the same text: no entries gives "0 []", one
// empty entry gives "1 []".
juce::String show (const juce::StringArray& list)     { return juce::String (list.size()) + " [" + list.joinIntoString ("|") + "]"; }

/** One field of the record, whether the file keeps it, and its value as text for comparing. */
struct Field
{
    const char* name;
    // When false, the round trip must give back a default item's value instead of the written one.
    bool stored;
    std::function<juce::String (const TCatItem&)> value;
};

// The member's spelling becomes the name shown on failure, and its type picks the show overload at
// compile time. A member of a type without a matching overload needs a new one above.
#define ZEPHRIN_FIELD(member, stored) Field { #member, stored, [] (const TCatItem& i) { return show (i.member); } }

// Built on the first call and shared afterwards. A new row also needs a distinct value in
// everyFieldSet and a higher count in the test that goes through this table.
const std::vector<Field>& allFields()
{
    static const std::vector<Field> fields {
        ZEPHRIN_FIELD (productID, true),           ZEPHRIN_FIELD (name, true),
        ZEPHRIN_FIELD (productType, true),         ZEPHRIN_FIELD (description, true),
        ZEPHRIN_FIELD (manufacturer, true),        ZEPHRIN_FIELD (manufacturerID, true),
        ZEPHRIN_FIELD (url, true),                 ZEPHRIN_FIELD (help_url, true),
        ZEPHRIN_FIELD (priceInUSCents, true),      ZEPHRIN_FIELD (localizedDisplayPrice, true),
        ZEPHRIN_FIELD (marketing_price, true),     ZEPHRIN_FIELD (base_price, true),
        ZEPHRIN_FIELD (ratings, true),             ZEPHRIN_FIELD (num_reviews, true),
        ZEPHRIN_FIELD (imageID, true),             ZEPHRIN_FIELD (placeholder_id, true),
        ZEPHRIN_FIELD (sounds, true),              ZEPHRIN_FIELD (keywords, true),
        ZEPHRIN_FIELD (bOwnedByUser, true),        ZEPHRIN_FIELD (bIsUnderDevelopment, true),
        ZEPHRIN_FIELD (bIsInBeta, true),           ZEPHRIN_FIELD (bNeedsApproval, true),
        ZEPHRIN_FIELD (bHideProduct, true),        ZEPHRIN_FIELD (not_sold_individually, true),
        ZEPHRIN_FIELD (editURL, false),            ZEPHRIN_FIELD (revisionNumber, true),
        ZEPHRIN_FIELD (revisionNumberOnServer, true), ZEPHRIN_FIELD (compatibleBuild, true),
        ZEPHRIN_FIELD (isNewProduct, true),        ZEPHRIN_FIELD (acquiredDate, true),
        ZEPHRIN_FIELD (downloadDate, true),        ZEPHRIN_FIELD (release_build, true),
        ZEPHRIN_FIELD (bIsFavorite, false),        ZEPHRIN_FIELD (metaTags, false),
        ZEPHRIN_FIELD (customCategory, false),     ZEPHRIN_FIELD (serverCategory, true),
        ZEPHRIN_FIELD (localProduct, true),        ZEPHRIN_FIELD (category, true),
        ZEPHRIN_FIELD (modulePackageName, true),   ZEPHRIN_FIELD (fullyQualifiedPackage, true),
        ZEPHRIN_FIELD (filePath, true),            ZEPHRIN_FIELD (relatedProducts, true),
        ZEPHRIN_FIELD (downloadURL, true),         ZEPHRIN_FIELD (is_on_sale, true),
        ZEPHRIN_FIELD (sale_name, true),           ZEPHRIN_FIELD (sale_end_date, true),
        ZEPHRIN_FIELD (is_upgrade, true),
    };

    return fields;
}

#undef ZEPHRIN_FIELD

/** An item child of a hand-made catalog file. */
juce::ValueTree itemChild (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The writer numbers its children "i0", "i1" and so on. Trees made here use a plain "i" for
    // all items and are still read, so the reader does not depend on the number.
    juce::ValueTree child ("i");

    for (const auto& [name, value] : properties)
        child.setProperty (name, value, nullptr);

    return child;
}

// Wraps the items in the layout the reader expects: a root with two properties and one "data"
// child that holds the items.
juce::ValueTree catalogTree (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree root ("catalog");
    root.setProperty ("catalog_update_date", "2024-05-01", nullptr);
    root.setProperty ("catalog_email", "someone@example.com", nullptr);
    juce::ValueTree data ("data");

    // A ValueTree is a handle to a shared node, and a node has one parent. Appending copies leaves
    // the caller's nodes unattached.
    for (const auto& child : children)
        data.appendChild (child.createCopy(), nullptr);

    root.appendChild (data, nullptr);
    return root;
}

// Tests write through one catalog and read through another, so nothing held in memory by the first
// can make a read succeed.
class CatalogFile : public TempFoldersTest
{
protected:
    // The reading catalog goes while the recorder is still alive. Left to the members' own
    // destruction, which runs in reverse order of declaration, the recorder would go first and the
    // catalog would still have it registered.
    void TearDown() override
    {
        if (fresh != nullptr)
            fresh->removeActionListener (&heard);

        fresh.reset();
        TempFoldersTest::TearDown();
    }

    /** Reads the catalog file into a new catalog, as a new process does, and delivers its messages. */
    Catalog& readFresh()
    {
        if (fresh != nullptr)
            fresh->removeActionListener (&heard);

        // This ends the life of the catalog that an earlier call returned, so a reference from
        // that call must not be used any more.
        fresh = std::make_unique<Catalog>();
        fresh->addActionListener (&heard);
        // Emptied before the read, so that messages of an earlier read are not counted with this
        // one's.
        heard.received.clear();
        fresh->ReadCatalog();
        // Action messages are delivered later by the message loop, so without this wait a test
        // would look at the recorder before anything had arrived.
        deliverMessages (*fresh);
        return *fresh;
    }

    /** A marker sent last arrives after everything sent before it. */
    void deliverMessages (Catalog& sender)
    {
        sender.sendActionMessage ("delivered");
        // An ASSERT leaves just the function it stands in, which must return void. After a timeout
        // the failure is recorded, but readFresh still returns its catalog and the test goes on.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return heard.received.contains ("delivered"); }, 20000));
        // With the marker gone, tests can compare the recorder with the exact list of messages
        // they expect.
        heard.received.removeString ("delivered");
    }

    // The argument picks the file: false for the user's own catalog, true for the one at machine
    // level.
    juce::File userCatalogFile()   { return juce::File (writer.GetProductCatalogCacheFile (false)); }
    juce::File machineCatalogFile() { return juce::File (writer.GetProductCatalogCacheFile (true)); }

    static void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // The folder may not exist yet, since a test can place a file before any catalog has saved
        // one.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    static void writeTree (const juce::File& file, const juce::ValueTree& tree)
    {
        // Uses JUCE's binary stream form, the same form that the tests read back from a saved
        // catalog.
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        writeBytes (file, out.getMemoryBlock());
    }

    // Keeps the catalog's own order, so comparing with a list checks the order as well as which
    // products are present.
    juce::StringArray idsOf (const Catalog& catalog) const
    {
        juce::StringArray ids;

        for (const auto& item : catalog.items)
            ids.add (item.productID);

        return ids;
    }

    // Declared first, so JUCE's message system is up before the catalogs are built and is still
    // there when they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    // Besides saving, it supplies the paths of both catalog files, so tests do not spell them out.
    Catalog writer;
    std::unique_ptr<Catalog> fresh;
    MessageRecorder heard;
};

/** An item whose every field differs from a default item's. */
TCatItem everyFieldSet (const juce::File& installedFile)
{
    // The distinct values matter because a field that the file lost reads back as the default, and
    // would pass unnoticed if the default had been written.
    TCatItem item;
    item.productID = "1234";
    item.name = "Wave Folder";
    item.productType = "modules";
    // Commas, quotes and a line break must pass through a plain text field unchanged, whereas in a
    // list field a comma separates entries.
    item.description = "Folds, with \"quotes\", commas, and\nlines";
    item.manufacturer = "Maker One";
    item.manufacturerID = 77;
    item.url = "https://store.example/p/1234";
    item.help_url = "https://store.example/help/1234";
    item.priceInUSCents = 1299;
    item.localizedDisplayPrice = "$12.99";
    item.marketing_price = "19.99";
    item.base_price = "14.99";
    // Exactly representable in binary, so the way from float to a stored double and back changes
    // nothing and an equality check is fair.
    item.ratings = 3.75f;
    item.num_reviews = 42;
    item.imageID = "img-1234";
    item.placeholder_id = "ph-1234";
    item.sounds = { "s1", "s2" };
    // The empty entry in the middle has to survive: the list is joined to "fold,,wave shaper" and
    // splits into three entries again.
    item.keywords = { "fold", "", "wave shaper" };
    // Also a condition for acquiredDate below, which is not written for an item the user does not
    // own.
    item.bOwnedByUser = true;
    item.bIsUnderDevelopment = true;
    item.bIsInBeta = true;
    item.bNeedsApproval = true;
    item.bHideProduct = true;
    item.not_sold_individually = true;
    item.editURL = "https://store.example/edit/1234";
    item.revisionNumber = 5;
    item.revisionNumberOnServer = 6;
    item.compatibleBuild = 5;
    item.isNewProduct = true;
    // The last three digits make the milliseconds 123, so a file that kept whole seconds would be
    // noticed.
    item.acquiredDate = juce::Time (1700000000123);
    item.downloadDate = juce::Time (1700000555999);
    item.release_build = "1.2.3";
    item.bIsFavorite = true;
    item.metaTags = "warm dirty";
    item.customCategory = "Mine";
    item.serverCategory = "Distortion";
    item.localProduct = true;
    // The same text as customCategory, but this field is stored and that one is not, so one must
    // come back while the other returns to its default.
    item.category = "Mine";
    item.modulePackageName = "maker.one.fold";
    item.fullyQualifiedPackage = "maker/one/fold/WaveFolder";
    // The reader blanks a path at which no file exists, so a caller that expects this field back
    // must create the file first.
    item.filePath = installedFile.getFullPathName();
    item.relatedProducts = { "11", "12" };
    item.downloadURL = "https://store.example/dl/1234";
    item.is_on_sale = true;
    item.sale_name = "Spring";
    item.sale_end_date = juce::Time (1710000000000);
    item.is_upgrade = true;
    return item;
}

//==============================================================================
TEST_F (CatalogFile, EveryStoredFieldReadsBackAsWrittenAndTheOthersAsDefault)
{
    // The number is kept by hand. A row that is added or dropped stops the test here until the
    // number is changed too.
    ASSERT_EQ (allFields().size(), 47u) << "every field of the record has a row";

    const auto installed = home().getChildFile ("WaveFolder.module");
    // The file has to exist at reading time, or filePath would come back empty and look like a
    // field that was not stored.
    ASSERT_TRUE (installed.replaceWithText ("module"));
    const auto original = everyFieldSet (installed);
    const TCatItem defaults;

    // Checks the test data first: where a value equals its default, the comparison after the round
    // trip would prove nothing.
    for (const auto& field : allFields())
        ASSERT_NE (field.value (original), field.value (defaults)) << field.name << " is not set in the test item";

    writer.catalogUpdateDate = "2024-05-01T10:00:00Z";
    writer.catalogEmail = "someone@example.com";
    writer.InsertItem (original);
    ASSERT_TRUE (writer.WriteCatalog());

    const auto& catalog = readFresh();
    // Stops the test if nothing was read, since the reference below needs an item at index 0.
    ASSERT_EQ (catalog.items.size(), 1);
    const auto& read = catalog.items.getReference (0);

    for (const auto& field : allFields())
        EXPECT_EQ (field.value (read), field.value (field.stored ? original : defaults)) << field.name;

    EXPECT_EQ (catalog.catalogUpdateDate, writer.catalogUpdateDate);
    EXPECT_EQ (catalog.catalogEmail, writer.catalogEmail);
}

TEST_F (CatalogFile, ItemsAreWrittenAsNumberedChildrenInNumericIdOrderWithoutTheUsersOwnMarks)
{
    // Inserted in descending order. Sorted as text they would stay "100", "20", "3"; sorted as
    // numbers they become 3, 20, 100.
    for (auto id : { "100", "20", "3" })
    {
        TCatItem item;
        item.productID = id;
        item.bIsFavorite = true;
        item.metaTags = "tag";
        item.customCategory = "Mine";
        item.editURL = "https://store.example/edit";
        writer.InsertItem (item);
    }

    ASSERT_TRUE (writer.WriteCatalog());

    // Looks at the file itself, because the numbered child names and the absent properties cannot
    // be seen in a loaded catalog.
    juce::FileInputStream in (userCatalogFile());
    const auto data = juce::ValueTree::readFromStream (in).getChildWithName ("data");
    ASSERT_EQ (data.getNumChildren(), 3);

    const char* const expected[][2] = { { "i0", "3" }, { "i1", "20" }, { "i2", "100" } };

    for (int i = 0; i < 3; ++i)
    {
        const auto child = data.getChild (i);
        EXPECT_EQ (child.getType().toString(), expected[i][0]);
        EXPECT_EQ (child["productID"].toString(), expected[i][1]);

        // The reader accepts the first three of these when a file has them, so their absence must
        // be checked in the file.
        for (auto never : { "bIsFavorite", "metaTags", "customCategory", "editURL" })
            EXPECT_FALSE (child.hasProperty (never)) << never;
    }
}

TEST_F (CatalogFile, TheFileIsOneValueTreeInJucesStreamFormatWithTheItemsPropertiesInOrder)
{
    // No file is created at this path, which does not matter here, since the test reads the tree
    // directly and checks just the name of that property.
    auto owned = everyFieldSet (home().getChildFile ("absent.module"));
    // Two characters repeated 32 times give 64, the length of a SHA-256 value in hexadecimal.
    owned.buildSha256 = juce::String::repeatedString ("ab", 32);
    TCatItem plain;
    plain.productID = "3";
    // The literal is split after \xa4 because a hexadecimal escape takes in all hexadecimal digits
    // that follow, and the "d" and "e" of the next part would count as such.
    plain.name = juce::CharPointer_UTF8 ("F\xc3\xa4" "der \xe2\x9c\x93");
    // A text read from a file from outside may hold bytes that are not UTF-8.
    plain.description = juce::String (juce::CharPointer_UTF8 ("ab\xde" "r\xff" "c\xe2\x9c"));
    writer.catalogUpdateDate = "2024-05-01T10:00:00Z";
    writer.InsertItem (owned);
    writer.InsertItem (plain);
    ASSERT_TRUE (writer.WriteCatalog());

    juce::MemoryBlock written;
    ASSERT_TRUE (userCatalogFile().loadFileAsData (written));
    // The stream reads the block in place without copying it, so the block has to outlive the
    // stream.
    juce::MemoryInputStream in (written, false);
    const auto tree = juce::ValueTree::readFromStream (in);
    // Bytes left over would mean that the file holds more than the one tree.
    EXPECT_EQ (in.getNumBytesRemaining(), 0);

    // JUCE serves as the yardstick: what it reads is written again and compared with the file.
    // Text that the catalog had written in a form JUCE does not produce would show up as a
    // difference.
    juce::MemoryOutputStream rewritten;
    tree.writeToStream (rewritten);
    const auto& again = rewritten.getMemoryBlock();
    size_t firstDifference = 0;

    // Staying below the smaller size keeps both accesses in range. If one block is the beginning
    // of the other, the result is the shorter one's size.
    while (firstDifference < juce::jmin (again.getSize(), written.getSize()) && again[firstDifference] == written[firstDifference])
        ++firstDifference;

    // Base64 uses four characters for three bytes, hence the factor 4 / 3: a difference at byte
    // 300 shows characters 392 to 424. The place is approximate, because JUCE puts the size and a
    // dot in front of the encoded text.
    EXPECT_TRUE (again == written) << "JUCE writes the tree it reads back to the same bytes; they differ from byte "
                                   << firstDifference << " of " << written.getSize() << ": "
                                   << written.toBase64Encoding().substring ((int) firstDifference * 4 / 3 - 8, (int) firstDifference * 4 / 3 + 24)
                                   << " against " << again.toBase64Encoding().substring ((int) firstDifference * 4 / 3 - 8, (int) firstDifference * 4 / 3 + 24);

    // Properties keep the order in which they were set, so the joined names check the order as
    // well as the set.
    const auto names = [] (const juce::ValueTree& node)
    {
        juce::StringArray list;

        for (int i = 0; i < node.getNumProperties(); ++i)
            list.add (node.getPropertyName (i).toString());

        return list.joinIntoString (" ");
    };

    // Holds the properties of an item that is not owned and has no build hash. The two properties
    // that depend on those are appended for the owned item below.
    const juce::String itemProperties ("productID name productType description marketing_price base_price manufacturer "
                                       "priceInUSCents localizedDisplayPrice ratings num_reviews bOwnedByUser bIsUnderDevelopment "
                                       "bIsInBeta bNeedsApproval revisionNumber compatibleBuild revisionNumberOnServer localProduct "
                                       "not_sold_individually category serverCategory modulePackageName fullyQualifiedPackage url "
                                       "help_url filePath relatedProducts keywords imageID sounds placeholder_id manufacturerID "
                                       "isNewProduct release_build bHideProduct downloadURL downloadDate is_upgrade is_on_sale "
                                       "sale_name sale_end_date");

    EXPECT_EQ (tree.getType().toString(), "catalog");
    EXPECT_EQ (names (tree), "catalog_update_date catalog_email");
    ASSERT_EQ (tree.getNumChildren(), 1);
    const auto data = tree.getChild (0);
    EXPECT_EQ (data.getType().toString(), "data");
    ASSERT_EQ (data.getNumChildren(), 2);
    // Child 0 is the plain item although it was inserted second, because 3 comes before 1234 in
    // numeric order.
    EXPECT_EQ (names (data.getChild (0)), itemProperties);
    EXPECT_EQ (names (data.getChild (1)), itemProperties + " acquiredDate buildSha256");
    EXPECT_EQ (data.getChild (0)["name"].toString(), plain.name);
    // The stream records the type of a value. A number saved as text could still load correctly,
    // so the types are checked in the tree.
    EXPECT_TRUE (data.getChild (1)["ratings"].isDouble());
    EXPECT_TRUE (data.getChild (1)["priceInUSCents"].isInt());
    EXPECT_TRUE (data.getChild (1)["bOwnedByUser"].isBool());
}

TEST_F (CatalogFile, AnUnownedItemHasNoAcquiredDateInTheFileAndReadsBackZero)
{
    TCatItem item;
    item.productID = "5";
    // The date is set while bOwnedByUser keeps its default of false, so it is the missing
    // ownership that keeps the date out of the file.
    item.acquiredDate = juce::Time (1700000000000);
    writer.InsertItem (item);
    ASSERT_TRUE (writer.WriteCatalog());

    juce::FileInputStream in (userCatalogFile());
    EXPECT_FALSE (juce::ValueTree::readFromStream (in).getChildWithName ("data").getChild (0).hasProperty ("acquiredDate"));
    EXPECT_EQ (readFresh().items.getReference (0).acquiredDate, juce::Time());
}

/** The process's time zone for the scope of a test. */
struct ScopedTimeZone
{
    // Changing the variable alone may not reach the C library's time functions, so tzset makes
    // them read it again.
    explicit ScopedTimeZone (const char* zone)
    {
        // Copied into a string at once, because the pointer from getenv may stop being valid when
        // the variable is changed.
        if (const auto* old = std::getenv ("TZ"))
            previous = old;

        ::setenv ("TZ", zone, 1);
        ::tzset();
    }

    ~ScopedTimeZone()
    {
        // Puts back the earlier state exactly, including the state of having no variable at all.
        if (previous.has_value())
            ::setenv ("TZ", previous->c_str(), 1);
        else
            ::unsetenv ("TZ");

        ::tzset();
    }

    // Without a value if the variable was not set when the object was made.
    std::optional<std::string> previous;
};

TEST_F (CatalogFile, TimesReadBackToTheMillisecondInEveryZoneAlsoBesideADaylightSavingChange)
{
    // Quarter hours around both changes of 2021 in Berlin (01:00 UTC each), and a few others.
    std::vector<juce::int64> times { 1000, 1700000000123 };

    // Two hours before and after a change in steps of 15 minutes give 17 times each, all ending in
    // 7 ms. In Berlin's autumn, quarter -1 is 00:45 UTC and quarter 3 is 01:45 UTC, yet both show
    // 02:45 on the local clock. A stored text that left out the offset could not tell them apart.
    for (const auto change : { juce::int64 (1616893200000), juce::int64 (1635642000000) })
        for (int quarter = -8; quarter <= 8; ++quarter)
            times.push_back (change + quarter * 15 * 60 * 1000 + 7);

    // St John's and Kathmandu have offsets that are not whole hours, which an offset kept in hours
    // alone would lose.
    for (const auto* zone : { "UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu" })
    {
        // Has to cover the write, the read and the expected texts, since all of them are formed in
        // the current zone.
        const ScopedTimeZone scopedZone (zone);
        // The writer is shared by all zones, so the items of the zone before must go first.
        writer.Clear();

        for (size_t i = 0; i < times.size(); ++i)
        {
            TCatItem item;
            // Ids that rise with the index make the catalog's numeric order the order of times, so
            // item i can be compared with times[i].
            item.productID = juce::String ((int) i + 1);
            // Without ownership acquiredDate would not be saved, and its check below would fail in
            // every zone.
            item.bOwnedByUser = true;
            item.acquiredDate = item.downloadDate = item.sale_end_date = juce::Time (times[i]);
            writer.InsertItem (item);
        }

        ASSERT_TRUE (writer.WriteCatalog());

        {
            // The text is the toolkit's own form, to the millisecond, away from a change.
            juce::FileInputStream in (userCatalogFile());
            const auto data = juce::ValueTree::readFromStream (in).getChildWithName ("data");

            // Indexes 0 and 1 are the two times put in by hand, 1000 and 1700000000123, not those
            // around the changes.
            for (const int i : { 0, 1 })
                EXPECT_EQ (data.getChild (i)["acquiredDate"].toString(), juce::Time (times[(size_t) i]).toISO8601 (true)) << zone;
        }

        const auto& read = readFresh();
        ASSERT_EQ (read.items.size(), (int) times.size()) << zone;

        for (size_t i = 0; i < times.size(); ++i)
        {
            const auto& item = read.items.getReference ((int) i);
            EXPECT_EQ (item.acquiredDate.toMilliseconds(), times[i]) << zone << " " << juce::Time (times[i]).toISO8601 (true);
            EXPECT_EQ (item.downloadDate.toMilliseconds(), times[i]) << zone;
            EXPECT_EQ (item.sale_end_date.toMilliseconds(), times[i]) << zone;
        }
    }
}

//==============================================================================
struct ListCase
{
    const char* name;
    // The list given to the item; it differs from the list expected back where joining loses
    // information.
    juce::StringArray written;
    const char* text;
    juce::StringArray read;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// object's raw bytes.
void PrintTo (const ListCase& c, std::ostream* os)  { *os << c.name; }

class CatalogFileLists : public CatalogFile, public ::testing::WithParamInterface<ListCase> {};

TEST_P (CatalogFileLists, AreJoinedWithCommasAndSplitAtEveryComma)
{
    const auto c = GetParam();
    TCatItem item;
    item.productID = "1";
    item.keywords = c.written;
    writer.InsertItem (item);
    ASSERT_TRUE (writer.WriteCatalog());

    juce::FileInputStream in (userCatalogFile());
    // Checks the joined text itself, since a different separator used for both writing and reading
    // would go unnoticed in the next check.
    EXPECT_EQ (juce::ValueTree::readFromStream (in).getChildWithName ("data").getChild (0)["keywords"].toString(), c.text);
    EXPECT_EQ (readFresh().items.getReference (0).keywords, c.read);
}

// A list with one empty keyword joins to the same text as a list with none, so it comes back with
// no entries. Between two others an empty keyword leaves two adjacent commas and survives.
// Splitting trims nothing, so " a " keeps its spaces.
INSTANTIATE_TEST_SUITE_P (Cases, CatalogFileLists, ::testing::Values (
    ListCase { "two keywords", { "warm", "fold" }, "warm,fold", { "warm", "fold" } },
    ListCase { "only an empty keyword", { "" }, "", {} },
    ListCase { "no keywords", {}, "", {} },
    ListCase { "an empty keyword between two", { "a", "", "b" }, "a,,b", { "a", "", "b" } },
    ListCase { "spaces are kept", { " a ", "b" }, " a ,b", { " a ", "b" } }
), CaseName());

//==============================================================================
TEST_F (CatalogFile, ReadingTakesWhatTheFileHoldsAsTheRulesOfTheFileSay)
{
    const auto kept = home().getChildFile ("kept.module");
    ASSERT_TRUE (kept.replaceWithText ("module"));
    // Named but never created, so it stands for a product file that was deleted after the catalog
    // was saved.
    const auto gone = home().getChildFile ("gone.module");

    // The items are deliberately out of order, and each tries other rules: paths to an existing, a
    // missing and a relative file, marks that the writer leaves out, and values of an unsuitable
    // type or range.
    writeTree (userCatalogFile(), catalogTree ({
        itemChild ({ { "productID", "300" }, { "filePath", kept.getFullPathName() }, { "ratings", 4.5 } }),
        itemChild ({ { "productID", "20" }, { "filePath", gone.getFullPathName() } }),
        itemChild ({ { "productID", "4" }, { "filePath", "relative/kept.module" } }),
        itemChild ({ { "productID", "1" }, { "bIsFavorite", true }, { "metaTags", "soft" }, { "customCategory", "Mine" } }),
        itemChild ({ { "productID", "7" }, { "priceInUSCents", 1.0e300 }, { "ratings", std::numeric_limits<double>::quiet_NaN() },
                     { "revisionNumber", "12" }, { "downloadDate", "not a date" } }),
    }));

    const auto& catalog = readFresh();
    // The indexes below rely on this order: 0 is product 1, 1 is 4, 2 is 7, 3 is 20 and 4 is 300.
    ASSERT_EQ (idsOf (catalog), juce::StringArray ({ "1", "4", "7", "20", "300" })) << "numeric id order";

    EXPECT_EQ (catalog.items.getReference (4).filePath, kept.getFullPathName()) << "an existing file is kept";
    EXPECT_EQ (catalog.items.getReference (4).ratings, 4.5f);
    EXPECT_EQ (catalog.items.getReference (3).filePath, "") << "a deleted file is forgotten";
    EXPECT_EQ (catalog.items.getReference (1).filePath, "") << "a relative path names nothing";
    EXPECT_EQ (catalog.items.getReference (1).ratings, 0.0f) << "a missing rating reads 0, not a default item's 5";

    // The writer omits these three properties, but a file that has them is still respected.
    const auto& marked = catalog.items.getReference (0);
    EXPECT_TRUE (marked.bIsFavorite);
    EXPECT_EQ (marked.metaTags, "soft");
    EXPECT_EQ (marked.customCategory, "Mine");

    const auto& odd = catalog.items.getReference (2);
    // Converting a double such as 1.0e300 straight to int is undefined in C++, so the reader has
    // to bound it before the conversion.
    EXPECT_EQ (odd.priceInUSCents, std::numeric_limits<int>::max()) << "an out-of-range number is bounded";
    EXPECT_EQ (odd.ratings, 0.0f) << "a rating that is no number reads 0";
    EXPECT_EQ (odd.revisionNumber, 12) << "a number written as text";
    EXPECT_EQ (odd.downloadDate, juce::Time()) << "an unreadable time is the zero time";
}

TEST_F (CatalogFile, MakersAndStoreCategoriesAreListedOnceAndCategoriesSorted)
{
    // Products 3 and 4 carry categories that must not be listed: "Bundles", and that of a local
    // product. Products 2 and 6 repeat "Drums", while product 1 differs in case and counts as
    // another category.
    writeTree (userCatalogFile(), catalogTree ({
        itemChild ({ { "productID", "1" }, { "category", "drums" }, { "manufacturer", "Maker B" } }),
        itemChild ({ { "productID", "2" }, { "category", "Drums" }, { "manufacturer", "Maker A" } }),
        itemChild ({ { "productID", "3" }, { "category", "Bundles" }, { "manufacturer", "Maker B" } }),
        itemChild ({ { "productID", "4" }, { "category", "Effects" }, { "localProduct", true } }),
        itemChild ({ { "productID", "5" }, { "category", "Bass" } }),
        itemChild ({ { "productID", "6" }, { "category", "Drums" } }),
    }));

    const auto& catalog = readFresh();
    // The sort ignores case; a case-sensitive one would put "Drums" before "drums".
    EXPECT_EQ (catalog.categories, juce::StringArray ({ "Bass", "drums", "Drums" }));
    // Makers stay in the order in which they first appear, here B before A, and items without a
    // maker add no entry.
    EXPECT_EQ (catalog.manufacturers, juce::StringArray ({ "Maker B", "Maker A" }));
}

TEST_F (CatalogFile, AReadFileAnnouncesThePartialCatalogAndAMissingOneDoesNot)
{
    readFresh();
    EXPECT_TRUE (heard.received.isEmpty()) << heard.received.joinIntoString (", ");
    EXPECT_TRUE (fresh->items.isEmpty());

    // A catalog with an empty item list is still a valid file and is announced, unlike a tree that
    // lacks the list.
    writeTree (userCatalogFile(), catalogTree ({}));
    readFresh();
    EXPECT_EQ (heard.received, juce::StringArray ({ PARTIAL_CATALOG_READY }));
}

TEST_F (CatalogFile, ReadingReplacesWhatTheCatalogHeld)
{
    writeTree (userCatalogFile(), catalogTree ({ itemChild ({ { "productID", "9" }, { "manufacturer", "New" } }) }));

    // Uses its own catalog, because readFresh starts with a new one that holds nothing to replace.
    Catalog catalog;
    TCatItem old;
    old.productID = "1";
    catalog.InsertItem (old);
    catalog.categories.add ("Old");
    catalog.manufacturers.add ("Old");
    catalog.ReadCatalog();

    EXPECT_EQ (idsOf (catalog), juce::StringArray ({ "9" }));
    // The item in the file has no category, so the old entry must go without another taking its
    // place.
    EXPECT_EQ (catalog.categories, juce::StringArray());
    EXPECT_EQ (catalog.manufacturers, juce::StringArray ({ "New" }));
}

TEST_F (CatalogFile, ClearEmptiesItemsListsTimestampAndAccount)
{
    TCatItem item;
    item.productID = "1";
    writer.InsertItem (item);
    writer.categories.add ("Drums");
    writer.manufacturers.add ("Maker");
    writer.catalogUpdateDate = "today";
    writer.catalogEmail = "someone@example.com";

    // Created after the insertions, so the captured lines are those of Clear alone.
    CapturingLogger log;
    writer.Clear();

    EXPECT_TRUE (writer.items.isEmpty());
    EXPECT_TRUE (writer.categories.isEmpty());
    EXPECT_TRUE (writer.manufacturers.isEmpty());
    EXPECT_TRUE (writer.catalogUpdateDate.isEmpty());
    EXPECT_TRUE (writer.catalogEmail.isEmpty());
    EXPECT_EQ (log.lines(), juce::StringArray ({ "Catalog::Clear()" }));
}

TEST_F (CatalogFile, AFailedWriteLeavesTheLastCatalogToBeRead)
{
    TCatItem item;
    item.productID = "1";
    writer.InsertItem (item);
    ASSERT_TRUE (writer.WriteCatalog());

    // The catalog grows to 301 items, so the file left on disk and the one that fails to be
    // written would load differently.
    for (int i = 0; i < 300; ++i)
    {
        item.productID = juce::String (100 + i);
        writer.InsertItem (item);
    }

    {
        // The shortage ends with this block, so the read below works under normal conditions.
        const ScopedFullDisk full;
        EXPECT_FALSE (writer.WriteCatalog());
    }

    // A single product shows that the earlier file is whole: it was neither cut short nor replaced
    // by part of the larger one.
    EXPECT_EQ (idsOf (readFresh()), juce::StringArray ({ "1" }));
}

TEST_F (CatalogFile, AFileAtTheItemLimitLoadsWhole)
{
    juce::ValueTree data ("data");

    // Exactly 50000 items must load. The refused case further down has 50001, so the two enclose
    // the limit from both sides.
    for (int i = 0; i < 50000; ++i)
        data.appendChild (itemChild ({ { "productID", juce::String (i) } }), nullptr);

    auto root = catalogTree ({});
    // catalogTree takes a list fixed at compile time, so its empty "data" child is exchanged for
    // the one filled in the loop.
    root.removeAllChildren (nullptr);
    root.appendChild (data, nullptr);
    writeTree (userCatalogFile(), root);

    EXPECT_EQ (readFresh().items.size(), 50000);
}

/** A page of the store's catalog with the products first to last, each with a price. */
juce::var productPage (int first, int last)
{
    juce::Array<juce::var> data;
    // Both ends count, so 1 to 5 needs five places.
    data.ensureStorageAllocated (last - first + 1);

    for (int id = first; id <= last; ++id)
    {
        auto product = std::make_unique<juce::DynamicObject>();
        product->setProperty ("id", id);
        product->setProperty ("name", "Product " + juce::String (id));
        product->setProperty ("regular_price", "$1.00");
        // The var takes over the released object through its reference count, so the unique_ptr
        // must let go of it here.
        data.add (juce::var (product.release()));
    }

    auto page = std::make_unique<juce::DynamicObject>();
    page->setProperty ("data", data);
    return juce::var (page.release());
}

/** A library page owning the ids. */
juce::var libraryPage (std::initializer_list<int> ids)
{
    juce::Array<juce::var> data;

    for (auto id : ids)
    {
        // Gives no name or price, so those must come from a product that the catalog already
        // holds.
        auto owned = std::make_unique<juce::DynamicObject>();
        owned->setProperty ("id", id);
        owned->setProperty ("compatible_build", 2);
        data.add (juce::var (owned.release()));
    }

    auto page = std::make_unique<juce::DynamicObject>();
    page->setProperty ("data", data);
    return juce::var (page.release());
}

// Compares just the end, so tests need not know what a log line begins with.
bool anyLineEndsWith (const juce::StringArray& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.endsWith (text))
            return true;

    return false;
}

TEST_F (CatalogFile, ASyncBeyondTheItemLimitKeepsTheFirstProductsAndAFileTheNextStartReads)
{
    const auto limit = Catalog::kMaxCatalogItems;
    // The expectations need the limit to be a multiple of the page size. With a limit of 10 and
    // pages of 5, pages start at 1, 6 and 11. The one from 11 to 15 lies wholly beyond the limit,
    // so 5 products are left out, and it alone is passed as the last page, since 11 + 5 > 11 while
    // 6 + 5 is not.
    const auto pageSize = Catalog::kMaxPageElements;
    CapturingLogger log;

    // Whole pages up to a page beyond the limit, then a library owning one product within and one beyond.
    for (int first = 1; first <= limit + 1; first += pageSize)
        writer.UpdateCatalog (productPage (first, first + pageSize - 1), Catalog::updateFullCatalog, first + pageSize > limit + 1);

    // Product 7 is already held and gains ownership; the other id would be a new item and has no
    // room.
    writer.UpdateCatalog (libraryPage ({ 7, limit + 5 }), Catalog::updateOwnedProducts, true);

    ASSERT_EQ (writer.items.size(), limit);
    EXPECT_EQ (writer.items.getLast().productID, juce::String (limit));
    // Ids start at 1 and are in numeric order, so index 6 is product 7.
    EXPECT_TRUE (writer.items[6].bOwnedByUser) << "a product the catalog holds is still merged at the limit";
    EXPECT_TRUE (anyLineEndsWith (log.lines(), "new products left out: " + juce::String (pageSize))) << "the catalog's page beyond the limit";
    EXPECT_TRUE (anyLineEndsWith (log.lines(), "new products left out: 1")) << "the owned product beyond the limit";

    // The test never calls WriteCatalog itself, so the file read here must come from the updates
    // above.
    const auto& read = readFresh();
    ASSERT_EQ (read.items.size(), limit) << "the next start reads the file the sync wrote";
    EXPECT_EQ (read.items.getLast().productID, juce::String (limit));
    EXPECT_TRUE (read.items[6].bOwnedByUser);
    // The library page had no name for this product, so merging ownership must not have cleared
    // the one from the catalog page.
    EXPECT_EQ (read.items[6].name, "Product 7");
}

TEST_F (CatalogFile, ACatalogBeyondWhatTheReaderTakesIsNotWrittenAndTheLastFileStays)
{
    struct Case
    {
        const char* name;
        // Receives a catalog that already holds product 1 and has been saved, and makes it too
        // large to be saved again.
        std::function<void (Catalog&)> grow;
    };

    const Case cases[] {
        { "one item above the item limit", [] (Catalog& catalog)
            {
                TCatItem item;

                // Ids 2 to limit + 1 add as many items as the limit allows, which together with
                // product 1 makes one too many.
                for (int id = 2; id <= Catalog::kMaxCatalogItems + 1; ++id)
                {
                    item.productID = juce::String (id);
                    catalog.InsertItem (item);
                }
            } },
        { "items whose bytes pass the size limit", [] (Catalog& catalog)
            {
                TCatItem item;
                // Two such descriptions pass the size limit by themselves: with a limit of 10
                // bytes each would have 6, together 12. The item count stays at three, so size
                // alone is the cause.
                item.description = juce::String::repeatedString ("x", (int) (Catalog::kMaxCatalogFileBytes / 2) + 1);

                for (auto id : { "2", "3" })
                {
                    item.productID = id;
                    catalog.InsertItem (item);
                }
            } },
    };

    for (const auto& c : cases)
    {
        // Removes what the case before has added, so that the first write of this case can
        // succeed.
        writer.Clear();
        TCatItem one;
        one.productID = "1";
        writer.InsertItem (one);
        ASSERT_TRUE (writer.WriteCatalog()) << c.name;

        c.grow (writer);
        // Starts after the successful write, so the message looked for below belongs to the
        // refused one.
        CapturingLogger log;
        EXPECT_FALSE (writer.WriteCatalog()) << c.name;
        EXPECT_TRUE (anyLineEndsWith (log.lines(), "the file is left as it was")) << c.name;
        EXPECT_EQ (idsOf (readFresh()), juce::StringArray ({ "1" })) << c.name;
    }
}

//==============================================================================
/** Bytes that are not a catalog a reader may trust. */
struct HostileCase
{
    const char* name;
    // Puts the unsuitable file at the given path, which is that of the user's catalog.
    std::function<void (const juce::File&)> make;
};

void PrintTo (const HostileCase& c, std::ostream* os)  { *os << c.name; }

// A valid catalog with two items, from which the cut cases take a beginning of chosen length.
juce::MemoryBlock wholeCatalogBytes()
{
    juce::MemoryOutputStream out;
    catalogTree ({ itemChild ({ { "productID", "1" }, { "name", "One" } }),
                   itemChild ({ { "productID", "2" }, { "name", "Two" } }) }).writeToStream (out);
    return out.getMemoryBlock();
}

void writeRaw (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // File::replaceWithData deletes the file when it gets no bytes, which would turn the empty
    // file case into a missing file. Creating the file and then appending leaves a file of zero
    // bytes. The old one is deleted first because appendData adds to what is there.
    file.deleteFile();
    file.create();
    file.appendData (bytes.getData(), bytes.getSize());
}

/** A root and a "data" child whose child count claims far more than the file holds. */
juce::MemoryBlock forgedChildCount()
{
    // Follows the order of JUCE's tree format: type name, number of properties, number of
    // children, then the children. The data node announces 0x7ffffff0 children, but the bytes end
    // after the first one's name. A reader that reserved memory or looped by that count would run
    // far past what the file can supply.
    juce::MemoryOutputStream out;
    out.writeString ("catalog");
    out.writeCompressedInt (0);
    out.writeCompressedInt (1);
    out.writeString ("data");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0x7ffffff0);
    out.writeString ("i0");
    return out.getMemoryBlock();
}

juce::MemoryBlock randomBytes (juce::int64 seed, int size)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random (seed);
    juce::MemoryBlock bytes ((size_t) size);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) random.nextInt (256);

    return bytes;
}

class CatalogFileHostile : public CatalogFile, public ::testing::WithParamInterface<HostileCase> {};

TEST_P (CatalogFileHostile, IsRefusedLeavingTheCatalogEmptyAndTheFileAsItWas)
{
    const auto file = userCatalogFile();
    GetParam().make (file);

    juce::MemoryBlock before;
    const auto sizeBefore = file.getSize();

    // Files of 1 MiB or more are compared by size alone, which spares loading the very large one
    // twice.
    if (sizeBefore < (1 << 20))
        ASSERT_TRUE (file.loadFileAsData (before));

    // Created before the read, so that the refusal is captured.
    CapturingLogger log;
    const auto& catalog = readFresh();

    EXPECT_TRUE (catalog.items.isEmpty());
    EXPECT_TRUE (catalog.categories.isEmpty());
    EXPECT_TRUE (heard.received.isEmpty()) << heard.received.joinIntoString (", ");

    // Counts the lines that name this file and say that nothing was loaded. Exactly one is
    // expected: none would hide the refusal, and more would report it repeatedly.
    int refusals = 0;

    for (const auto& line : log.lines())
        if (line.contains (file.getFullPathName()) && line.contains ("nothing was loaded"))
            ++refusals;

    EXPECT_EQ (refusals, 1) << log.lines().joinIntoString ("\n");

    EXPECT_EQ (file.getSize(), sizeBefore);

    if (sizeBefore < (1 << 20))
    {
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        // Two empty blocks are equal without comparing their (absent) bytes.
        EXPECT_TRUE (after.isEmpty() ? before.isEmpty() : after == before) << "the file is left as it was";
    }
}

// A cut at 20 bytes ends inside the first property's name: "catalog" with its end mark takes 8
// bytes, the property count 2, and 10 characters of the name follow. Cutting one byte loses just
// the child count of the last item. JUCE's streams give 0 past the end, which is the very count
// expected, so a plain tree read would not notice it.
INSTANTIATE_TEST_SUITE_P (Cases, CatalogFileHostile, ::testing::Values (
    HostileCase { "empty file", [] (const juce::File& f) { writeRaw (f, {}); } },
    HostileCase { "cut after one byte", [] (const juce::File& f) { writeRaw (f, juce::MemoryBlock (wholeCatalogBytes().getData(), 1)); } },
    HostileCase { "cut in the root", [] (const juce::File& f) { writeRaw (f, juce::MemoryBlock (wholeCatalogBytes().getData(), 20)); } },
    HostileCase { "cut in the first item", [] (const juce::File& f) { auto b = wholeCatalogBytes(); writeRaw (f, juce::MemoryBlock (b.getData(), b.getSize() / 2)); } },
    HostileCase { "cut one byte short", [] (const juce::File& f) { auto b = wholeCatalogBytes(); writeRaw (f, juce::MemoryBlock (b.getData(), b.getSize() - 1)); } },
    HostileCase { "random bytes 1", [] (const juce::File& f) { writeRaw (f, randomBytes (1, 4096)); } },
    HostileCase { "random bytes 2", [] (const juce::File& f) { writeRaw (f, randomBytes (2, 100)); } },
    HostileCase { "random bytes 3", [] (const juce::File& f) { writeRaw (f, randomBytes (3, 65536)); } },
    HostileCase { "forged huge child count", [] (const juce::File& f) { writeRaw (f, forgedChildCount()); } },
    HostileCase { "a tree without an item list", [] (const juce::File& f)
        {
            // A well-formed tree whose type is right but which has no "data" child, so its layout
            // is the reason for refusal.
            juce::MemoryOutputStream out;
            juce::ValueTree ("catalog").writeToStream (out);
            writeRaw (f, out.getMemoryBlock());
        } },
    HostileCase { "one item above the limit", [] (const juce::File& f)
        {
            juce::ValueTree data ("data");

            // Counts from 0 to 50000 inclusive, which makes 50001 children.
            for (int i = 0; i <= 50000; ++i)
                data.appendChild (juce::ValueTree ("i"), nullptr);

            juce::ValueTree root ("catalog");
            root.appendChild (data, nullptr);
            juce::MemoryOutputStream out;
            root.writeToStream (out);
            writeRaw (f, out.getMemoryBlock());
        } },
    HostileCase { "a file above the size limit", [] (const juce::File& f)
        {
            writeRaw (f, wholeCatalogBytes());
            // Extends a valid catalog to 64 MiB plus one byte, 67108865 in all. The beginning
            // would parse, so the size has to be the reason for refusal.
            std::filesystem::resize_file (f.getFullPathName().toStdString(), (64u << 20) + 1);
        } }
), CaseName());

//==============================================================================
/** Runs as a shared install does: the machine-level marker exists and the settings are live. */
class CatalogFileSharedInstall : public CatalogFile
{
protected:
    void SetUp() override
    {
        CatalogFile::SetUp();
        // The marker is put in place before the settings come to life, so they never run here
        // without it.
        const auto marker = commonRoot().getChildFile ("RavodiZarid").getChildFile ("Shared").getChildFile ("init.data");
        ASSERT_TRUE (marker.getParentDirectory().createDirectory());
        ASSERT_TRUE (marker.replaceWithText ("shared"));
        ZephrinPrefs::addInstanceReference();
        // Created last, so that lines logged while the settings start are not captured.
        log = std::make_unique<CapturingLogger>();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order; the reference taken there must be released once for each
        // test.
        log.reset();
        ZephrinPrefs::releaseInstanceReference();
        CatalogFile::TearDown();
    }

    // Needs a whole line to be equal, so the expected text must be complete.
    bool logged (const juce::String& line) const  { return log->lines().contains (line); }

    /** Writes the machine catalog with one module as the run that writes it does, then turns back to a user's run. */
    void writeMachineCatalogWithModule (const juce::String& productID)
    {
        TCatItem item;
        item.productID = productID;
        item.productType = "modules";
        writer.InsertItem (item);

        // The flag decides which file WriteCatalog uses at the moment of the call, so it is set
        // just before and taken back right after. Later reads then behave as a user's run.
        ZephrinPrefs::get()->bWriteSharedLogin = true;
        ASSERT_TRUE (writer.WriteCatalog());
        ZephrinPrefs::get()->bWriteSharedLogin = false;
    }

    std::unique_ptr<CapturingLogger> log;
};

TEST_F (CatalogFileSharedInstall, WithoutAnyCatalogTheCatalogStaysEmpty)
{
    const auto& catalog = readFresh();
    EXPECT_TRUE (logged ("Catalog::ReadCatalog() -> in machine level mode, but no catalog exists!!!"));
    EXPECT_TRUE (catalog.items.isEmpty());
    EXPECT_TRUE (heard.received.isEmpty());
}

TEST_F (CatalogFileSharedInstall, TheWritingRunKeepsTheMachineCatalogWhichOthersStartFrom)
{
    writeMachineCatalogWithModule ("10");
    // Set again for the read, because the flag also decides where ReadCatalog looks.
    ZephrinPrefs::get()->bWriteSharedLogin = true;
    EXPECT_TRUE (machineCatalogFile().existsAsFile());
    // Checked before an ordinary run takes place, since that run creates the user's copy.
    EXPECT_FALSE (userCatalogFile().exists());
    EXPECT_EQ (idsOf (readFresh()), juce::StringArray ({ "10" })) << "the writing run reads the machine catalog";

    // From here the same machine file is read as an ordinary user, who has no catalog yet and so
    // gets a copy of it.
    ZephrinPrefs::get()->bWriteSharedLogin = false;
    const auto& catalog = readFresh();
    EXPECT_TRUE (logged ("Catalog::ReadCatalog() -> in machine level mode, Copying catalog to user area"));
    EXPECT_TRUE (userCatalogFile().existsAsFile());
    EXPECT_EQ (idsOf (catalog), juce::StringArray ({ "10" }));
    EXPECT_FALSE (log->lines().joinIntoString ("\n").contains ("MergeCatalogModules")) << "a fresh copy is not merged";
    EXPECT_EQ (heard.received, juce::StringArray ({ PARTIAL_CATALOG_READY }));
}

TEST_F (CatalogFileSharedInstall, ACopyOfTheMachineCatalogThatFillsTheDiskLeavesNoCutCatalogAndIsMadeAtTheNextStart)
{
    writeMachineCatalogWithModule ("10");

    // With room for 0 bytes the copy cannot begin; with 40 it begins and stops partway. Both must
    // end the same way, with no file in the user's area.
    for (const rlim_t room : { (rlim_t) 0, (rlim_t) 40 })
    {
        SCOPED_TRACE ("room for " + std::to_string (room) + " bytes");
        {
            const ScopedFullDisk disk (room);
            EXPECT_TRUE (readFresh().items.isEmpty());
        }

        EXPECT_FALSE (userCatalogFile().exists()) << "a cut copy would be taken for the user's catalog from then on";
    }

    // With room again the copy succeeds, so a failed attempt spoils neither the machine catalog
    // nor a later start.
    EXPECT_EQ (idsOf (readFresh()), juce::StringArray ({ "10" }));
}

TEST_F (CatalogFileSharedInstall, TheMachineModulesReplaceTheUsersKeepingTheirOwnMarks)
{
    // Product 10 is a module in both catalogs, so the two are combined. Product 30 is a module
    // found just here and is added. Product 40 is not a module and is ignored.
    writeTree (machineCatalogFile(), catalogTree ({
        itemChild ({ { "productID", "10" }, { "productType", "modules" }, { "name", "Ten" }, { "revisionNumber", 7 },
                     { "filePath", "/machine/Ten.module" }, { "category", "Osc" }, { "bOwnedByUser", true } }),
        itemChild ({ { "productID", "30" }, { "productType", "modules" }, { "name", "Thirty" }, { "category", "Filter" },
                     { "manufacturer", "Maker M" } }),
        itemChild ({ { "productID", "40" }, { "productType", "presets" }, { "name", "Forty" } }),
    }));

    // Product 20 is a module the machine catalog lacks, so it is removed. Product 50 is not a
    // module and stays. Together with 10 and 30 this gives the expected 10, 30, 50.
    writeTree (userCatalogFile(), catalogTree ({
        itemChild ({ { "productID", "10" }, { "productType", "modules" }, { "name", "Ten" }, { "revisionNumber", 3 },
                     { "bIsFavorite", true }, { "category", "Mine" }, { "customCategory", "Mine" }, { "metaTags", "warm" } }),
        itemChild ({ { "productID", "20" }, { "productType", "modules" }, { "name", "Twenty" } }),
        itemChild ({ { "productID", "50" }, { "productType", "presets" }, { "name", "Fifty" } }),
    }));

    const auto& catalog = readFresh();
    ASSERT_EQ (idsOf (catalog), juce::StringArray ({ "10", "30", "50" }));

    const auto& ten = catalog.items.getReference (0);
    EXPECT_TRUE (ten.bIsFavorite);
    // The user's category wins over "Osc" from the machine catalog, while the revision and the
    // path below come from the machine's item.
    EXPECT_EQ (ten.category, "Mine");
    EXPECT_EQ (ten.customCategory, "Mine");
    EXPECT_EQ (ten.metaTags, "warm");
    EXPECT_EQ (ten.revisionNumber, 7);
    // The test creates no file at this path, yet it is kept: a path taken over in the merge is not
    // blanked as one in the user's own file would be.
    EXPECT_EQ (ten.filePath, "/machine/Ten.module");
    EXPECT_TRUE (ten.bOwnedByUser);

    EXPECT_TRUE (logged ("Adding 'Thirty' to user database"));
    EXPECT_TRUE (logged ("Machine level catalog no longer contains product: Twenty so we are removing it."));
    // A product added by the merge also brings its category and maker into the lists.
    EXPECT_TRUE (catalog.categories.contains ("Filter"));
    EXPECT_TRUE (catalog.manufacturers.contains ("Maker M"));
    // Two files were read, but the catalog is announced once.
    EXPECT_EQ (heard.received, juce::StringArray ({ PARTIAL_CATALOG_READY }));
}

TEST_F (CatalogFileSharedInstall, AnUnreadableMachineCatalogChangesNothing)
{
    // If the refused file counted as a catalog without modules, the merge would remove product 20
    // as no longer present. A failed read must therefore skip the merge altogether.
    writeBytes (machineCatalogFile(), forgedChildCount());
    writeTree (userCatalogFile(), catalogTree ({ itemChild ({ { "productID", "20" }, { "productType", "modules" } }) }));

    EXPECT_EQ (idsOf (readFresh()), juce::StringArray ({ "20" }));
}
} // namespace
