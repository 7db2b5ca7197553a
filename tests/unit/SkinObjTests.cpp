/*
 * Checks how SkinObj turns a stored skin tree into default sizes, item lookups and reference
 * counts on the resources the skin names. A test builds a value tree, stores its bytes as a
 * resource, has the fixture's SkinObj load it by id and then queries that object. The resource
 * registry is shared by test and skin, so the count checks depend on order: inserting a resource
 * gives it a count of one, and a loaded skin adds one more until it is unloaded or another load
 * replaces it.
 */
#include "FoundationTestSupport.h"
#include "support/TestFolders.h"
#include "ui/foundation/SkinObj.h"

using namespace foundation_test;

namespace
{
class SkinObjTest : public TempFoldersTest
{
protected:
    void TearDown() override
    {
        // Left to the fixture's destructor, the skin would go only after the manager that counts
        // its references had been deleted, so it is destroyed here first.
        skin.reset();
        ResourceManager::deleteInstance();
        TempFoldersTest::TearDown();
    }

    /** Stores a skin tree as a type-4 resource under the id. */
    static void storeSkin (const juce::Uuid& id, const juce::ValueTree& tree)
    {
        insertResource (id, ZephResource::typeSkin, toSkinBytes (tree));
    }

    // The node always gets an empty "Sections" child, because addItem attaches new sections there
    // and does not create that child itself.
    static juce::ValueTree skinTree (const juce::Uuid& id)
    {
        juce::ValueTree tree ("skin");
        tree.setProperty ("ID", id.toDashedString(), nullptr);
        tree.setProperty ("Name", "Test Skin", nullptr);
        tree.appendChild (juce::ValueTree ("Sections"), nullptr);
        return tree;
    }

    // A ValueTree is a handle to a shared node, so adding to the by-value parameter changes the
    // caller's tree and the result can be ignored. Returning it lets a call be nested inside
    // storeSkin. Items are appended without a check for an equal name, so duplicates can be built
    // on purpose.
    static juce::ValueTree addItem (juce::ValueTree tree, const juce::String& section, const juce::String& item,
                                    const juce::var& type, const juce::String& id = {}, const juce::String& data = {})
    {
        auto sections = tree.getChildWithName ("Sections");
        auto sectionTree = sections.getChildWithName (section);

        // An unknown name yields an invalid tree, so the first item of a section creates it.
        // Sections therefore end up in the order in which they were first mentioned, which the
        // index lookups rely on.
        if (! sectionTree.isValid())
        {
            sectionTree = juce::ValueTree (section);
            sections.appendChild (sectionTree, nullptr);
        }

        juce::ValueTree itemTree (item);
        itemTree.setProperty ("Type", type, nullptr);

        // An empty argument leaves the property off altogether, so lookups can be tested for a
        // missing value instead of an empty one.
        if (id.isNotEmpty())
            itemTree.setProperty ("ID", id, nullptr);

        if (data.isNotEmpty())
            itemTree.setProperty ("Data", data, nullptr);

        sectionTree.appendChild (itemTree, nullptr);
        return tree;
    }

    std::unique_ptr<SkinObj> skin = std::make_unique<SkinObj>();
};
}

TEST_F (SkinObjTest, NewSkinIsEmptyWithNullIdText)
{
    EXPECT_EQ (skin->skinTree.getType().toString(), "skin");
    // A null Uuid prints as 32 zeros without dashes, so the new root carries real text and not a
    // missing property.
    EXPECT_EQ (skin->skinTree["ID"].toString(), juce::String::repeatedString ("0", 32));
    EXPECT_TRUE (skin->sectionsTree.isValid());
    EXPECT_EQ (skin->sectionsTree.getNumChildren(), 0);
    EXPECT_TRUE (skin->skinId.isNull());
    EXPECT_EQ (skin->defaultWidth, 0);
    EXPECT_EQ (skin->defaultHeight, 0);
}

TEST_F (SkinObjTest, DefaultSizeFollowsTheSizeKeys)
{
    // Each case loads over a skin that set 10 x 10, so "unchanged" shows as 10 x 10.
    const struct
    {
        // Property names are case-sensitive in a ValueTree, so "defaultSize" and "DefaultSize" can
        // sit on one tree and compete. The table shows the precedence: "50,60" beats "30,40", an
        // empty first key gives way to the second, and "5,6" beats the separate width and height.
        // A value that does not parse, such as "1,2,3" or "67px", leaves the old size alone.
        std::vector<std::pair<const char*, const char*>> properties;
        int width, height;
    } cases[] {
        { { { "defaultSize", "25,25" } }, 25, 25 },
        { { { "defaultSize", "25, 25" } }, 25, 25 },
        { { { "defaultSize", "25" } }, 10, 10 },
        { { { "defaultSize", "1,2,3" } }, 10, 10 },
        { { { "DefaultSize", "30,40" } }, 30, 40 },
        { { { "defaultSize", "" }, { "DefaultSize", "30,40" } }, 30, 40 },
        { { { "defaultSize", "50,60" }, { "DefaultSize", "30,40" } }, 50, 60 },
        { { { "defaultsize", "70,80" } }, 70, 80 },
        { { { "defaultWidth", "67" }, { "defaultHeight", "67" } }, 67, 67 },
        { { { "defaultWidth", "67px" }, { "defaultHeight", "67" } }, 10, 10 },
        { { { "defaultWidth", "67" } }, 10, 10 },
        { { { "defaultSize", "5,6" }, { "defaultWidth", "67" }, { "defaultHeight", "67" } }, 5, 6 },
        { {}, 10, 10 },
    };

    const auto setupId = idOf (1);
    auto setup = skinTree (setupId);
    setup.setProperty ("defaultSize", "10,10", nullptr);
    storeSkin (setupId, setup);

    // Id 1 belongs to the setup skin, so the cases take the ids from 2 upwards.
    juce::uint8 next = 2;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // A load without a usable size keeps the previous one, so the baseline is restored for
        // each case. Without this, the "25" case would find the 25 x 25 left by the case before it
        // and not 10 x 10.
        ASSERT_TRUE (skin->LoadSkin (setupId));
        ASSERT_EQ (skin->defaultWidth, 10);

        const auto id = idOf (next++);
        auto tree = skinTree (id);

        for (auto& [key, value] : cases[i].properties)
            tree.setProperty (key, value, nullptr);

        storeSkin (id, tree);
        ASSERT_TRUE (skin->LoadSkin (id)) << "case " << i;
        EXPECT_EQ (skin->defaultWidth, cases[i].width) << "case " << i;
        EXPECT_EQ (skin->defaultHeight, cases[i].height) << "case " << i;
    }
}

TEST_F (SkinObjTest, ItemTypeReadsNamesInAnyCaseThenNumbers)
{
    // The four names map to 1 to 4 whatever their case. Other text is read as a leading number, so
    // "3 items" gives 3, and results outside 1 to 4, like "7" or "-1", become 0. The last two
    // entries are integers, not text.
    const struct { juce::var type; int expected; } cases[] {
        { "image", 1 }, { "Image", 1 }, { "COLOR", 2 }, { "data", 3 }, { "Audio", 4 }, { "", 0 },
        { "2", 2 }, { "4", 4 }, { "3 items", 3 }, { "7", 0 }, { "-1", 0 }, { "knob", 0 }, { 1, 1 }, { 5, 0 },
    };

    const auto id = idOf (1);
    auto tree = skinTree (id);

    for (size_t i = 0; i < std::size (cases); ++i)
        addItem (tree, "types", "item" + juce::String ((int) i), cases[i].type);

    storeSkin (id, tree);
    ASSERT_TRUE (skin->LoadSkin (id));

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (skin->GetItemType ("types", "item" + juce::String ((int) i)), cases[i].expected)
            << "type " << cases[i].type.toString();

    // A missing item or section gives the same 0 as an unrecognised type, so callers cannot tell
    // these apart by the type alone.
    EXPECT_EQ (skin->GetItemType ("types", "missing"), 0);
    EXPECT_EQ (skin->GetItemType ("missing", "item0"), 0);
}

TEST_F (SkinObjTest, SectionAndItemLookups)
{
    const auto id = idOf (1);
    const auto itemId = juce::Uuid ("00112233445566778899aabbccddeeff");
    auto tree = skinTree (id);
    addItem (tree, "jack", "normal", "image", itemId.toDashedString(), "jack.png");
    addItem (tree, "jack", "hover", "image");
    addItem (tree, "background", "normal", "color", {}, "0xff102030");
    // The lookups return handles into the same tree, so this property is part of what storeSkin
    // writes below.
    tree.getChildWithName ("Sections").getChildWithName ("background").getChildWithName ("normal").setProperty ("Mode", "tile", nullptr);
    addItem (tree, "jack", "normal", "image", idOf (9).toString());  // a second item of the same name
    storeSkin (id, tree);

    ASSERT_TRUE (skin->LoadSkin (id));
    EXPECT_EQ (skin->skinId, id);
    EXPECT_EQ (skin->skinName, "Test Skin");

    // Indexes follow the order in which the sections were added, and names must match in case:
    // "Jack" is not found.
    const struct { const char* section; int index; } sections[] { { "jack", 0 }, { "background", 1 }, { "Jack", -1 }, { "missing", -1 } };

    for (auto& s : sections)
        EXPECT_EQ (skin->GetSectionIndex (s.section), s.index) << s.section;

    // Item 2 of section 0 is the second "normal", which can be reached by index only. Item 1
    // exists but has no "ID", so it answers null just like the indexes past the end or below zero.
    const struct { int section, item; juce::Uuid expected; } byIndex[] {
        { 0, 0, itemId }, { 0, 1, juce::Uuid::null() }, { 0, 2, idOf (9) }, { 1, 0, juce::Uuid::null() },
        { 0, 3, juce::Uuid::null() }, { 2, 0, juce::Uuid::null() }, { -1, 0, juce::Uuid::null() },
    };

    for (auto& c : byIndex)
        EXPECT_EQ (skin->GetItemRezID (c.section, c.item), c.expected) << c.section << "/" << c.item;

    // With two items of one name, the lookup by name takes the first, so idOf (9) must not appear
    // here.
    EXPECT_EQ (skin->GetItemRezID ("jack", "normal"), itemId);
    EXPECT_TRUE (skin->GetItemRezID ("jack", "pushed").isNull());
    EXPECT_EQ (skin->GetItemData ("jack", "normal").toString(), "jack.png");
    EXPECT_EQ (skin->GetItemData ("background", "normal").toString(), "0xff102030");
    EXPECT_TRUE (skin->GetItemData ("jack", "pushed").isVoid());
    EXPECT_EQ (skin->GetItemProp ("background", "normal", "Mode").toString(), "tile");
    EXPECT_TRUE (skin->GetItemProp ("background", "normal", "Opacity").isVoid());
    EXPECT_TRUE (skin->ItemTree ("jack", "hover").isValid());
    EXPECT_FALSE (skin->ItemTree ("jack", "pushed").isValid());
}

TEST_F (SkinObjTest, SkinWithoutSectionsAnswersMissing)
{
    const auto id = idOf (1);
    juce::ValueTree tree ("skin");
    tree.setProperty ("ID", id.toString(), nullptr);
    storeSkin (id, tree);

    // A root without "Sections" is still a loadable skin; the lookups have to cope with the absent
    // child.
    ASSERT_TRUE (skin->LoadSkin (id));
    EXPECT_EQ (skin->GetSectionIndex ("jack"), -1);
    EXPECT_EQ (skin->GetItemType ("jack", "normal"), 0);
}

TEST_F (SkinObjTest, LoadedSkinHoldsReferencesOnItselfAndItsItemsUntilUnloaded)
{
    const auto id = idOf (1), picture = idOf (2), drawing = idOf (3), absent = idOf (4);
    auto tree = skinTree (id);
    addItem (tree, "button", "normal", "image", picture.toDashedString());  // dashed here, plain in the registry
    addItem (tree, "button", "hover", "image", drawing.toString());
    addItem (tree, "knob", "normal", "image", absent.toString());
    storeSkin (id, tree);
    insertResource (picture, 1, {});
    insertResource (drawing, 1, {});

    ASSERT_TRUE (skin->LoadSkin (id));
    // Each count of 2 is one from insertResource and one from the loaded skin.
    EXPECT_EQ (countOf (id), 2);
    EXPECT_EQ (countOf (picture), 2);
    EXPECT_EQ (countOf (drawing), 2);
    // An id the registry does not know neither stops the load nor creates an entry.
    EXPECT_EQ (countOf (absent), 0);

    juce::Array<ZephResource*> used;
    // Asking twice with the same array shows that resources are not listed twice: the skin, the
    // picture and the drawing make 3, and the absent id adds nothing.
    skin->GetResourcesUsed (used);
    skin->GetResourcesUsed (used);
    EXPECT_EQ (used.size(), 3);
    EXPECT_TRUE (used.contains (ResourceManager::FindResource (picture, false)));

    // The module still holds everything, so a reload leaves every count where it was.
    ASSERT_TRUE (skin->LoadSkin (id));
    EXPECT_EQ (countOf (id), 2);
    EXPECT_EQ (countOf (picture), 2);

    skin->UnloadSkin();
    EXPECT_EQ (countOf (id), 1);
    EXPECT_EQ (countOf (picture), 1);
    EXPECT_EQ (countOf (drawing), 1);
    EXPECT_EQ (skin->GetSectionIndex ("button"), -1);

    used.clear();
    skin->GetResourcesUsed (used);
    EXPECT_TRUE (used.isEmpty());
}

TEST_F (SkinObjTest, LoadingSkinBOverADropsAsReferencesFirst)
{
    const auto a = idOf (1), b = idOf (2), onlyA = idOf (3);
    auto treeA = skinTree (a);
    addItem (treeA, "button", "normal", "image", onlyA.toString());
    storeSkin (a, treeA);
    storeSkin (b, addItem (skinTree (b), "button", "normal", "image", onlyA.toString()));
    // The weak reference turns null when the resource object is deleted, which the count of 0
    // alone would not prove.
    juce::WeakReference<ZephResource> picture = insertResource (onlyA, 1, {});

    ASSERT_TRUE (skin->LoadSkin (a));
    ResourceManager::UnloadResource (onlyA);  // now only skin A holds it
    ASSERT_EQ (countOf (onlyA), 1);

    ASSERT_TRUE (skin->LoadSkin (b));
    // Skin B names the same picture, so the order shows. Taking B's references first would move
    // the count from 1 to 2 and back to 1, and the picture would survive. Dropping A's first takes
    // it to 0 and deletes it.
    EXPECT_EQ (picture.get(), nullptr);
    EXPECT_EQ (countOf (onlyA), 0);
    EXPECT_EQ (countOf (b), 2);
}

TEST_F (SkinObjTest, MissingSkinFailsAndClearsTheLoadedOne)
{
    const auto id = idOf (1), picture = idOf (2);
    auto tree = skinTree (id);
    tree.setProperty ("defaultSize", "25,25", nullptr);
    addItem (tree, "button", "normal", "image", picture.toString());
    storeSkin (id, tree);
    insertResource (picture, 1, {});
    insertResource (idOf (3), 1, {});  // a resource that is not a skin

    // Three ways to fail: an id never inserted, a resource of another type, and the null id. The
    // good skin is loaded again each time because the failure before it cleared everything.
    for (const auto& missing : { idOf (9), idOf (3), juce::Uuid::null() })
    {
        ASSERT_TRUE (skin->LoadSkin (id));
        ASSERT_EQ (skin->GetSectionIndex ("button"), 0);

        EXPECT_FALSE (skin->LoadSkin (missing));
        EXPECT_EQ (skin->GetSectionIndex ("button"), -1);
        EXPECT_EQ (skin->GetItemType ("button", "normal"), 0);
        EXPECT_TRUE (skin->GetItemRezID ("button", "normal").isNull());
        EXPECT_TRUE (skin->skinId.isNull());
        EXPECT_EQ (countOf (id), 1);
        EXPECT_EQ (countOf (picture), 1);
        // The default size is the exception: it outlives the failed load.
        EXPECT_EQ (skin->defaultWidth, 25);
    }
}

// A skin whose root has no "ID" takes no references, so unloading it alone would keep it.
TEST_F (SkinObjTest, MissingSkinAlsoClearsASkinWithoutId)
{
    const auto id = idOf (1);
    juce::ValueTree tree ("skin");
    tree.appendChild (juce::ValueTree ("Sections"), nullptr);
    addItem (tree, "button", "normal", "image");
    storeSkin (id, tree);

    ASSERT_TRUE (skin->LoadSkin (id));
    ASSERT_EQ (skin->GetSectionIndex ("button"), 0);
    EXPECT_FALSE (skin->LoadSkin (idOf (2)));
    EXPECT_EQ (skin->GetSectionIndex ("button"), -1);
}

TEST_F (SkinObjTest, BytesThatAreNoTreeFailAndEveryLookupAnswersMissing)
{
    const auto good = idOf (1), bad = idOf (2);
    storeSkin (good, addItem (skinTree (good), "button", "normal", "image", {}, "x.png"));
    // The length is given because the leading zero byte would end the text at once if it were
    // measured as a C string.
    insertResource (bad, ZephResource::typeSkin, juce::MemoryBlock ("\0garbage", 8));

    ASSERT_TRUE (skin->LoadSkin (good));
    EXPECT_FALSE (skin->LoadSkin (bad));
    // Here the root tree itself is invalid, not just empty, so every lookup below runs without a
    // node to search.
    EXPECT_FALSE (skin->skinTree.isValid());
    EXPECT_EQ (skin->GetSectionIndex ("button"), -1);
    EXPECT_TRUE (skin->GetItemRezID (0, 0).isNull());
    EXPECT_EQ (skin->GetItemType ("button", "normal"), 0);
    EXPECT_TRUE (skin->GetItemData ("button", "normal").isVoid());
    // One more failing load, this time starting from the invalid tree, must also end in a plain
    // false.
    EXPECT_FALSE (skin->LoadSkin (idOf (3)));
}

