/*
 * Exercises how a catalog saves and loads favourites and the user's own tags and categories, by
 * comparing exact file bytes and the state of the items. Tests fill a catalog through the fixture,
 * put raw bytes in the settings folder, call a load or save, then look at items or files. Loading
 * favourites adds marks to items already in the catalog, so items come first and old marks are
 * reset by hand between cases. Saving merges the items with the lines or entries already on disk,
 * which makes the previous file content part of a test's input. The last test runs the whole path
 * through store syncs and the catalog file.
 */
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "support/ScopedFullDisk.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// The user's favourites and own tags and categories outlive the catalog file and every store
// sync in two small files of the settings folder, whose bytes other runs read back exactly.

namespace
{
using namespace std::string_literals;

class CatalogUserFiles : public TempFoldersTest
{
protected:
    /** An item with a store id and a module package. */
    TCatItem& add (const juce::String& id, const juce::String& package, bool favourite = false)
    {
        // The returned reference points into catalog.items, so use it before the next add, which
        // may move the items.
        TCatItem item;
        item.productID = id;
        item.name = "Item " + id;
        item.productType = "modules";
        item.modulePackageName = package;
        // Both categories start equal, so a later difference between them shows that a user's
        // category was applied.
        item.category = "Filters";
        item.serverCategory = "Filters";
        item.bIsFavorite = favourite;
        catalog.InsertItem (item);
        return catalog.items.getReference (catalog.GetItemByID (id, item));
    }

    // A missing id fails the test without stopping it: the negative index is clamped to 0 and the
    // first item comes back, so failures reported after that one may concern the wrong item.
    TCatItem& get (const juce::String& id)
    {
        TCatItem item;
        const auto index = catalog.GetItemByID (id, item);
        EXPECT_GE (index, 0) << id;
        return catalog.items.getReference (juce::jmax (0, index));
    }

    // The ids come in catalog order, not in the order of the lines in favorites.txt, and expected
    // lists must follow that.
    juce::StringArray favouriteIds()
    {
        juce::StringArray ids;

        for (const auto& item : catalog.items)
            if (item.bIsFavorite)
                ids.add (item.productID);

        return ids;
    }

    juce::File settingsFile (const char* name)
    {
        return juce::File (catalog.GetLocalProductFolder ("Settings", false)).getChildFile (name);
    }

    // The bytes go out unchanged, zero bytes included, provided the caller's literal has the s
    // suffix; a plain literal would end at its first zero. A failed ASSERT leaves this helper
    // only, and the calling test runs on.
    void write (const char* name, const std::string& bytes)
    {
        const auto file = settingsFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // A missing file gives an empty string, which differs from the single zero byte of an empty
    // list.
    std::string bytesOf (const char* name)
    {
        juce::MemoryBlock data;
        settingsFile (name).loadFileAsData (data);
        return { static_cast<const char*> (data.getData()), data.getSize() };
    }

    // Declared before the catalog, so JUCE is initialised before the catalog is built and shut
    // down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    Catalog catalog;
};

//==============================================================================
TEST_F (CatalogUserFiles, FavouritesAreWrittenAsCrLfLinesEndedByOneZeroByte)
{
    add ("1", "com.a.One", true);
    add ("2", "com.b.Two");
    add ("3", "com.c.Three", true);

    catalog.SaveFavorites();
    // CR LF stands between the names and not after the last one, which the zero byte follows
    // directly.
    EXPECT_EQ (bytesOf ("favorites.txt"), "com.a.One\r\ncom.c.Three\0"s);

    get ("1").bIsFavorite = false;
    get ("3").bIsFavorite = false;
    catalog.SaveFavorites();
    EXPECT_EQ (bytesOf ("favorites.txt"), "\0"s) << "an empty list is one zero byte";
}

TEST_F (CatalogUserFiles, FavouritesAreReadUpToTheZeroByteAtEveryLineEndAndTrimmed)
{
    // Each file must mark items 1 and 2 and leave 3 alone. In the third, com.c.Three comes after
    // the zero byte and is not read; in the last, com.c is just the start of a package name, and
    // names must match whole.
    const std::pair<const char*, std::string> files[] = {
        { "CR LF and a zero byte", "com.a.One\r\ncom.b.Two\0"s },
        { "LF only, no zero byte", "com.a.One\ncom.b.Two" },
        { "CR only, a line after the zero byte", "com.a.One\rcom.b.Two\0com.c.Three"s },
        { "spaces and tabs around the names", "  com.a.One\t\r\n com.b.Two \r\n\0"s },
        { "a name that only starts like one", "com.a.One\r\ncom.b.Two\r\ncom.c\0"s },
    };

    add ("1", "com.a.One");
    add ("2", "com.b.Two");
    add ("3", "com.c.Three");

    for (const auto& [what, bytes] : files)
    {
        SCOPED_TRACE (what);

        // Loading does not clear marks, so without this reset a case could pass on the marks of
        // the one before.
        for (auto& item : catalog.items)
            item.bIsFavorite = false;

        write ("favorites.txt", bytes);
        catalog.LoadFavorites();
        EXPECT_EQ (favouriteIds(), juce::StringArray ({ "1", "2" }));
    }

    // The new file names item 1 alone; item 2 is still marked from the last case and item 3 by
    // hand, and both must stay so.
    get ("3").bIsFavorite = true;
    write ("favorites.txt", "com.a.One");
    catalog.LoadFavorites();
    EXPECT_EQ (favouriteIds(), juce::StringArray ({ "1", "2", "3" })) << "loading clears no mark";
}

TEST_F (CatalogUserFiles, ASaveKeepsTheFilesLinesAndAppendsNewFavouritesInCatalogOrder)
{
    add ("1", "com.a.One");
    add ("2", "com.b.Two");
    add ("3", "com.c.Three");
    add ("4", "com.d.Four");
    write ("favorites.txt", " com.c.Three \r\ncom.gone.Away\r\ncom.d.Four\0"s);
    catalog.LoadFavorites();
    ASSERT_EQ (favouriteIds(), juce::StringArray ({ "3", "4" }));

    // Item 2 is marked before item 1, yet com.a.One is appended first: the catalog's order counts,
    // not the order of marking. com.d.Four loses its line because its item is now unmarked, while
    // com.gone.Away stays because no item has that package.
    get ("2").bIsFavorite = true;
    get ("1").bIsFavorite = true;
    get ("4").bIsFavorite = false;
    catalog.SaveFavorites();

    // The untrimmed line names no package exactly, so the marked item is appended as well.
    EXPECT_EQ (bytesOf ("favorites.txt"), " com.c.Three \r\ncom.gone.Away\r\ncom.a.One\r\ncom.b.Two\r\ncom.c.Three\0"s);
    EXPECT_EQ (catalog.GetFavorites(),
               juce::StringArray ({ " com.c.Three ", "com.gone.Away", "com.a.One", "com.b.Two", "com.c.Three" }))
        << "the lines as they are, untrimmed";
}

TEST_F (CatalogUserFiles, OfTwoItemsOfOnePackageTheLaterDecides)
{
    struct Case
    {
        const char* what;
        bool first, second;
        std::string file, expected;
    };

    // The results follow from taking the items in order, where an unmarked one removes the line
    // and a marked one appends it if absent. In the second case item 1 removes com.x.Shared,
    // leaving com.o.Other, and item 2 then appends it behind.
    const Case cases[] = {
        { "marked, then unmarked", true, false, "com.x.Shared\r\ncom.o.Other\0"s, "com.o.Other\0"s },
        { "unmarked, then marked: moved to the end", false, true, "com.x.Shared\r\ncom.o.Other\0"s, "com.o.Other\r\ncom.x.Shared\0"s },
        { "both marked: listed once", true, true, "com.o.Other\0"s, "com.o.Other\r\ncom.x.Shared\0"s },
        { "both marked, listed twice already: left so", true, true, "com.x.Shared\r\ncom.x.Shared\0"s, "com.x.Shared\r\ncom.x.Shared\0"s },
    };

    add ("1", "com.x.Shared");
    add ("2", "com.x.Shared");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write ("favorites.txt", c.file);
        get ("1").bIsFavorite = c.first;
        get ("2").bIsFavorite = c.second;
        catalog.SaveFavorites();
        EXPECT_EQ (bytesOf ("favorites.txt"), c.expected);
    }

    // The file still holds com.x.Shared twice from the last case, and even two lines mark just the
    // first item.
    get ("1").bIsFavorite = false;
    get ("2").bIsFavorite = false;
    catalog.LoadFavorites();
    EXPECT_EQ (favouriteIds(), juce::StringArray ({ "1" })) << "a line marks the first item of its package";
}

TEST_F (CatalogUserFiles, AnEmptyPackageIsAnEmptyEntry)
{
    add ("1", {}, true);
    add ("2", "com.b.Two", true);
    add ("3", {});

    write ("favorites.txt", "\0"s);
    // Items 1 and 3 both have no package, so they share one empty entry. Joined with com.b.Two it
    // leaves a bare CR LF at the start.
    get ("3").bIsFavorite = true;
    catalog.SaveFavorites();
    EXPECT_EQ (bytesOf ("favorites.txt"), "\r\ncom.b.Two\0"s) << "saved as an empty entry";

    for (auto& item : catalog.items)
        item.bIsFavorite = false;

    catalog.LoadFavorites();
    EXPECT_EQ (favouriteIds(), juce::StringArray ({ "1", "2" })) << "with other entries, the first item without a package";

    for (auto& item : catalog.items)
        item.bIsFavorite = false;

    // A single empty entry joins to no text, so the file equals that of an empty list and the mark
    // is gone after the next load.
    write ("favorites.txt", "\0"s);
    get ("1").bIsFavorite = true;
    get ("3").bIsFavorite = true;
    catalog.SaveFavorites();
    EXPECT_EQ (bytesOf ("favorites.txt"), "\0"s) << "alone, the empty entry is no text";

    for (auto& item : catalog.items)
        item.bIsFavorite = false;

    catalog.LoadFavorites();
    EXPECT_TRUE (favouriteIds().isEmpty());
}

TEST_F (CatalogUserFiles, HostileFavouriteFilesLoseNothing)
{
    std::string manyLines;

    for (int i = 0; i < 100000; ++i)
        manyLines += "com.many.P" + std::to_string (i) + "\r\n";

    // The one name that matters comes last, so a reader that stops early would miss it.
    manyLines += "com.a.One";

    const std::string huge = std::string (50 * 1024 * 1024, 'x') + "\r\ncom.a.One";

    struct Case
    {
        const char* what;
        std::string bytes;
        std::string keptLines; // the old lines as a save writes them back
    };

    // keptLines is the text before the zero byte with its line ends turned into CR LF. A lone line
    // feed separates two empty lines, so it comes back as one CR LF, and the appended name then
    // adds another in front of itself.
    const Case cases[] = {
        { "no zero byte", "com.gone.Away\r\ncom.a.One", "com.gone.Away\r\ncom.a.One" },
        { "a line break only", "\n", "\r\n" },
        { "100,000 lines", manyLines, manyLines },
        { "invalid UTF-8", "\xff\xfe\xc3(\r\ncom.a.One\r\n\xe2\x82\0"s, "\xff\xfe\xc3(\r\ncom.a.One\r\n\xe2\x82" },
        { "50 MB", huge, huge },
    };

    add ("1", "com.a.One");
    add ("2", "com.b.Two");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        get ("1").bIsFavorite = false;
        get ("2").bIsFavorite = false;
        write ("favorites.txt", c.bytes);

        catalog.LoadFavorites();
        const auto named = c.keptLines.find ("com.a.One") != std::string::npos;
        EXPECT_EQ (favouriteIds(), named ? juce::StringArray ("1") : juce::StringArray()) << "marks what it names";

        // Marking item 2 gives the save a line to append, so the old lines must survive a real
        // rewrite.
        get ("2").bIsFavorite = true;
        catalog.SaveFavorites();
        // Comparing inside EXPECT_TRUE keeps a failure from printing 50 MB, as EXPECT_EQ would.
        EXPECT_TRUE (bytesOf ("favorites.txt") == c.keptLines + "\r\ncom.b.Two\0"s) << "the old lines are kept byte for byte";
    }
}

TEST_F (CatalogUserFiles, AFailedSaveKeepsTheOldFiles)
{
    add ("1", "com.a.One", true).metaTags = "warm";
    write ("favorites.txt", "com.old.Fav\0"s);
    write ("customtags.xml", "<customs><t0 package=\"com.old.Tag\" tag=\"kept\"/></customs>");

    {
        // The inner block ends the full disk before the files are read back. SaveFavorites is
        // judged by the bytes alone, SaveCustomTagsCategories by its result too.
        const ScopedFullDisk full;
        catalog.SaveFavorites();
        EXPECT_FALSE (catalog.SaveCustomTagsCategories());
    }

    EXPECT_EQ (bytesOf ("favorites.txt"), "com.old.Fav\0"s);
    EXPECT_EQ (bytesOf ("customtags.xml"), "<customs><t0 package=\"com.old.Tag\" tag=\"kept\"/></customs>");
    // The two files are favorites.txt and customtags.xml, so a third would be a leftover of a
    // failed save.
    EXPECT_EQ (settingsFile ("favorites.txt").getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 2)
        << "no temporary file left";
}

//==============================================================================
TEST_F (CatalogUserFiles, CustomTagsAreWrittenAsCustomsXmlEndedByOneZeroByte)
{
    auto& one = add ("1", "com.a.One");
    one.metaTags = "warm pad";
    one.customCategory = "Pads";
    add ("2", "com.b.Two");
    add ("3", "com.c.Three").metaTags = "bright";

    ASSERT_TRUE (catalog.SaveCustomTagsCategories());
    // Element names count the entries written, not the items: item 2 has nothing to save and takes
    // no number, so item 3 becomes t1. An empty category is still written as an attribute.
    EXPECT_EQ (bytesOf ("customtags.xml"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<customs>\r\n"
               "  <t0 package=\"com.a.One\" customCategory=\"Pads\" tag=\"warm pad\"/>\r\n"
               "  <t1 package=\"com.c.Three\" customCategory=\"\" tag=\"bright\"/>\r\n"
               "</customs>\r\n\0"s);

    get ("1").metaTags = {};
    get ("1").customCategory = {};
    get ("3").metaTags = {};
    ASSERT_TRUE (catalog.SaveCustomTagsCategories());
    EXPECT_FALSE (settingsFile ("customtags.xml").exists()) << "no entries, no file";
}

TEST_F (CatalogUserFiles, CustomTagsApplyToTheirPackagesItems)
{
    // Items 1 and 3 start with an old tag to show that it is replaced, items 2 and 5 with one that
    // must survive. Item 5 has an empty package, which the attribute-less t5 must not match.
    add ("1", "com.a.One").metaTags = "old";
    add ("2", "com.b.Two").metaTags = "untouched";
    add ("3", "com.c.Three").metaTags = "old";
    add ("4", "com.d.Four");
    add ("5", {}).metaTags = "no package";

    write ("customtags.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customs>\n"
           "  <t0 package=\"com.a.One\" customCategory=\"Pads\" tag=\"warm pad\"/>\n"
           "  <anything package=\"com.c.Three\" customCategory=\"Keys\"/>\n"
           "  <t2 package=\"com.gone.Away\" tag=\"lost\"/>\n"
           "  <t3 package=\"com.d.Four\" tag=\"first\"/>\n"
           "  <t4 package=\"com.d.Four\" tag=\"last\"/>\n"
           "  <t5/>\n"
           "</customs>\n"s + '\0');

    catalog.LoadCustomTagsCategories();

    EXPECT_EQ (get ("1").metaTags, "warm pad");
    EXPECT_EQ (get ("1").customCategory, "Pads");
    EXPECT_EQ (get ("1").category, "Pads") << "shown and grouped by the user's category";
    EXPECT_EQ (get ("1").serverCategory, "Filters") << "the store's category is kept to go back to";
    EXPECT_TRUE (catalog.categories.contains ("Pads"));
    EXPECT_EQ (get ("2").metaTags, "untouched") << "no entry";
    EXPECT_EQ (get ("3").metaTags, "") << "a missing tag attribute is empty text";
    EXPECT_EQ (get ("3").customCategory, "Keys") << "an entry of any name";
    EXPECT_EQ (get ("4").metaTags, "last") << "the last entry of a package wins";
    EXPECT_EQ (get ("5").metaTags, "no package") << "an entry without attributes names no product";
}

TEST_F (CatalogUserFiles, ASaveKeepsOldEntriesOnlyOfPackagesNoItemHas)
{
    // Item 1's tag replaces its stale entry, and item 2 has nothing set, so its entry goes. Of the
    // two com.gone.Away entries the first is kept.
    add ("1", "com.a.One").metaTags = "warm";
    add ("2", "com.b.Two");
    write ("customtags.xml",
           "<customs>"
           "<t0 package=\"com.gone.Away\" customCategory=\"Far\" tag=\"kept\"/>"
           "<t1 package=\"com.b.Two\" customCategory=\"Cleared\" tag=\"cleared\"/>"
           "<t2 package=\"com.gone.Away\" tag=\"twice\"/>"
           "<t3 package=\"com.a.One\" tag=\"stale\"/>"
           "</customs>");

    ASSERT_TRUE (catalog.SaveCustomTagsCategories());

    const auto saved = catalog.GetCustomTagsCategories();
    ASSERT_EQ (saved.getNumChildren(), 2) << saved.toXmlString();
    EXPECT_EQ (saved.getChild (0)["package"].toString(), "com.a.One");
    EXPECT_EQ (saved.getChild (0)["tag"].toString(), "warm");
    // The kept entry was t0 in the old file and is renumbered, since com.a.One now takes t0.
    EXPECT_EQ (saved.getChild (1).getType().toString(), "t1");
    EXPECT_EQ (saved.getChild (1)["package"].toString(), "com.gone.Away");
    EXPECT_EQ (saved.getChild (1)["customCategory"].toString(), "Far");
    EXPECT_EQ (saved.getChild (1)["tag"].toString(), "kept");

    catalog.LoadCustomTagsCategories();
    EXPECT_EQ (get ("2").metaTags, "") << "a cleared tag does not come back";
    EXPECT_EQ (get ("2").category, "Filters");
}

TEST_F (CatalogUserFiles, HostileCustomTagFilesApplyNothingWrong)
{
    std::string many = "<customs>";

    for (int i = 0; i < 50000; ++i)
        many += "<t" + std::to_string (i) + " package=\"com.many.P" + std::to_string (i) + "\" tag=\"t\"/>";

    many += "<t50000 package=\"com.a.One\" tag=\"found\"/></customs>";

    // applied says whether item 1's tag must change from "before". An empty tag field skips the
    // check of the exact text, as for the invalid UTF-8 value, where a change is all that is
    // required.
    struct Case
    {
        const char* what;
        std::string bytes;
        bool applied;
        juce::String tag;
    };

    const Case cases[] = {
        { "not XML", "customs t0 package=com.a.One", false, {} },
        { "another root", "<other><t0 package=\"com.a.One\" tag=\"foreign\"/></other>", false, {} },
        { "entries without attributes", "<customs><t0/><t1></t1></customs>", false, {} },
        { "50,000 entries", many, true, "found" },
        { "invalid UTF-8 in a value", "<customs><t0 package=\"com.a.One\" tag=\"\xff\xfe\"/></customs>", true, {} },
    };

    add ("1", "com.a.One");
    add ("2", {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        get ("1").metaTags = "before";
        get ("2").metaTags = "no package";
        write ("customtags.xml", c.bytes);

        catalog.LoadCustomTagsCategories();
        EXPECT_EQ (get ("1").metaTags != "before", c.applied) << get ("1").metaTags;

        if (c.tag.isNotEmpty())
            EXPECT_EQ (get ("1").metaTags, c.tag);

        EXPECT_EQ (get ("2").metaTags, "no package");
        // Saving must succeed over whatever the case left on disk, even text that is not XML.
        EXPECT_TRUE (catalog.SaveCustomTagsCategories());
        EXPECT_TRUE (catalog.GetCustomTagsCategories().isValid()) << "written anew as a list of ours";
    }
}

//==============================================================================
TEST_F (CatalogUserFiles, MarksTagsAndCategoriesOutliveTheCatalogFileAndStoreSyncs)
{
    // Both syncs bring the same two products, with the store's category Keys for 12, so the user's
    // Pads can be told apart from it.
    const auto sync = [this]
    {
        const auto page = juce::JSON::parse (R"({"data": [
            {"id": 9, "name": "Nine", "type": "modules", "package_name": "com.maker.nine", "category": "Filters", "regular_price": "$1.00"},
            {"id": 12, "name": "Twelve", "type": "modules", "package_name": "com.maker.twelve", "category": "Keys", "regular_price": "$1.00"}]})");
        const auto library = juce::JSON::parse (R"({"data": [{"id": 9, "compatible_build": 1}]})");
        catalog.UpdateCatalog (page, Catalog::updateFullCatalog, true);
        catalog.UpdateCatalog (library, Catalog::updateOwnedProducts, true);
    };

    sync();
    ASSERT_EQ (catalog.items.size(), 2);
    get ("9").bIsFavorite = true;
    get ("12").metaTags = "warm pad";
    // No load runs here, so the test sets the shown category along with the user's own.
    get ("12").customCategory = get ("12").category = "Pads";
    // Both files must be written before the items are cleared, because the marks and tags on the
    // items go with them.
    catalog.SaveFavorites();
    ASSERT_TRUE (catalog.SaveCustomTagsCategories());

    // A failed ASSERT returns from this lambda alone, and the trace text tells which of the three
    // stages failed.
    const auto expectMarks = [this] (const char* when)
    {
        SCOPED_TRACE (when);
        ASSERT_EQ (catalog.items.size(), 2);
        EXPECT_TRUE (get ("9").bIsFavorite);
        EXPECT_FALSE (get ("12").bIsFavorite);
        EXPECT_EQ (get ("12").metaTags, "warm pad");
        EXPECT_EQ (get ("12").customCategory, "Pads");
        EXPECT_EQ (get ("12").category, "Pads");
        EXPECT_EQ (get ("12").serverCategory, "Keys");
    };

    catalog.ClearProductsOfType ("modules");
    sync();
    expectMarks ("a second sync that replaced the items");

    // This time the items come back from the catalog file instead of a sync, and the same marks
    // must be on them.
    ASSERT_TRUE (catalog.WriteCatalog());
    catalog.ReadCatalog();
    expectMarks ("the catalog file read again");

    catalog.ClearProductsOfType ("modules");
    sync();
    expectMarks ("a third sync after the read");
}
} // namespace
