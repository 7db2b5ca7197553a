#include "unit/PresetDatabaseFixture.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "support/ScriptedMenu.h"

// An index file is outside input: an edited or stale ".presetdb" may name any file. Every file
// operation the browser's menus drive from its entries touches only the preset files of the
// user, default or factory roots, and leaves anything else alone with a log line.

namespace
{
class ForgedIndex : public PresetDatabaseTest
{
public:
    void SetUp() override
    {
        PresetDatabaseTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        elsewhere = home().getChildFile ("Elsewhere");
    }

    void TearDown() override
    {
        manager.reset();
        ZephrinPrefs::releaseInstanceReference();
        PresetDatabaseTest::TearDown();
    }

    /** A file of the user's outside every preset root, with its bytes. */
    juce::File outside (const juce::String& relativePath)
    {
        const auto file = elsewhere.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("the user's own " + relativePath));
        return file;
    }

    static juce::ValueTree entry (const juce::String& key, const juce::String& location, bool factory)
    {
        juce::ValueTree node (key);
        node.setProperty ("id", juce::Uuid().toString(), nullptr);
        node.setProperty ("presetType", 1, nullptr);
        node.setProperty ("displayName", key, nullptr);
        node.setProperty ("location", location, nullptr);
        // Later than any file: no scan reads the file behind it again.
        node.setProperty ("file_date", juce::Time (2100, 0, 1, 0, 0).toISO8601 (false), nullptr);
        node.setProperty ("isfactorypreset", factory, nullptr);
        return node;
    }

    /** "Forged.presetdb" in the user root: the collection "Forged" with the categories given. */
    static void writeIndex (std::initializer_list<juce::ValueTree> categories)
    {
        juce::ValueTree root ("Collection");
        root.setProperty ("Collection_ID", juce::Uuid().toString(), nullptr);
        root.setProperty ("Collection_Name", "Forged", nullptr);
        juce::ValueTree tree ("Collection_PresetTree");

        for (const auto& category : categories)
            tree.appendChild (category, nullptr);

        root.appendChild (tree, nullptr);
        juce::MemoryOutputStream bytes;
        root.writeToStream (bytes);
        userRoot().createDirectory();
        ASSERT_TRUE (userRoot().getChildFile ("Forged.presetdb").replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    static juce::ValueTree category (const juce::String& name, std::initializer_list<juce::ValueTree> presets)
    {
        juce::ValueTree node (name);

        for (const auto& preset : presets)
            node.appendChild (preset, nullptr);

        return node;
    }

    /** The database as the first interface of a process makes it: the index files loaded, and the
        browser's lists built from them before the scanner's first pass has ended. */
    void openBrowser()
    {
        manager = std::make_unique<PresetManager> (nullptr);
        db = PresetManager::presetDB;
        db->Load();
        manager->RebuildAll (COLLECTION_ALL);
    }

    TPresetStruct listed (const juce::String& category, const juce::String& displayName)
    {
        manager->SetCategory (category);

        for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct e;
            manager->GetPresetInfo (i, e);

            if (e.displayName == displayName)
                return e;
        }

        return {};
    }

    void presetMenu (const juce::String& category, const juce::String& displayName, int choice)
    {
        auto e = listed (category, displayName);
        ASSERT_TRUE (e.presetID.isNotEmpty()) << displayName << " is not listed in " << category;
        menus.choice = choice;
        manager->ShowPresetContextMenu ({ 10, 10 }, e);
    }

    void categoryMenu (const juce::String& category, int choice)
    {
        menus.choice = choice;
        manager->ShowCategoryContextMenu ({ 10, 10 }, category);
    }

    /** Answers Yes to the question the last menu choice asked. Without an interface the box has
        no window to show in, but it is made and holds the question. */
    void yes (const juce::String& dialogId)
    {
        const auto word = dialogId == "del_preset" ? "deleted" : dialogId == "del_category" ? "delete" : "restored";
        ASSERT_NE (manager->msgBox.getFrame(), nullptr) << dialogId << " was not asked";
        ASSERT_TRUE (manager->msgBox.getMessage().contains (word)) << dialogId << " was not asked: " << manager->msgBox.getMessage();
        manager->OnSafeMsgButtonClicked (dialogId, SafeMsgDialog::YesButton);
    }

    juce::File elsewhere;
    /** A category name that leads from the collection's folder to the outside files. */
    juce::String climbing;
    ScriptedMenu menus;
    ScopedMenuPresenter scopedMenus { menus };
    std::unique_ptr<PresetManager> manager;
    PresetDB* db = nullptr;
};
}

TEST_F (ForgedIndex, DeletingAFactoryEntryThatPointsOutsideTheRootsLeavesTheFileAndLogsIt)
{
    // Factory entries are never pruned by a scan: the forged one is still listed afterwards.
    const auto keep = outside ("Keep.zephrinpreset");
    userRoot().getChildFile ("Forged").getChildFile ("Bass").createDirectory();
    writeIndex ({ category ("Bass", { entry ("Stray", keep.getFullPathName(), true) }) });
    openBrowser();
    scan (*db);
    manager->RebuildAll (COLLECTION_ALL);

    CapturingLogger log;
    presetMenu ("Bass", "Stray", 5);
    yes ("del_preset");

    EXPECT_TRUE (keep.existsAsFile()) << "a file outside the preset roots is never deleted";
    EXPECT_EQ (keep.loadFileAsString(), "the user's own Keep.zephrinpreset");
    EXPECT_TRUE (logged (log, "Refused to delete a file outside the user preset folders: " + keep.getFullPathName()));
    EXPECT_TRUE (listed ("Bass", "Stray").presetID.isEmpty()) << "the entry itself goes";
}

TEST_F (ForgedIndex, NoMenuActionTouchesAFileOutsideTheRoots)
{
    // "Deep" stands for a user's edit of a factory preset: a factory file of the same collection,
    // category and name exists, so every restore and delete would take the entry's file.
    struct Case
    {
        const char* what;
        std::function<void (ForgedIndex&)> act;
    };

    const Case cases[] = {
        { "Delete on a factory entry", [] (ForgedIndex& t) { t.presetMenu ("Bass", "Stray", 5); t.yes ("del_preset"); } },
        { "Delete on an edited factory entry", [] (ForgedIndex& t) { t.presetMenu ("Bass", "Deep", 5); t.yes ("del_preset"); } },
        { "Restore Factory Preset", [] (ForgedIndex& t) { t.presetMenu ("Bass", "Deep", 7); } },
        { "Restore All Factory Presets From Collection", [] (ForgedIndex& t) { t.presetMenu ("Bass", "Deep", 8); t.yes ("restore_factory"); } },
        { "Restore All From Factory", [] (ForgedIndex& t) { t.presetMenu ("Bass", "Deep", 9); t.yes ("restore_factory"); } },
        { "Restore All Factory Presets of the category menu", [] (ForgedIndex& t) { t.categoryMenu ("Bass", 3); t.yes ("restore_factory"); } },
        { "Delete Category", [] (ForgedIndex& t) { t.categoryMenu ("Bass", 1); t.yes ("del_category"); } },
        { "Delete Category on a category whose name climbs out of the collection",
          [] (ForgedIndex& t)
          {
              t.categoryMenu (t.climbing, 1);

              if (t.manager->msgBox.getFrame() != nullptr)
                  t.yes ("del_category");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto stray = outside ("Stray.zephrinpreset");
        const auto deep = outside ("Forged/Bass/Deep.zephrinpreset");
        const auto climbed = outside ("Forged/Bass/Climbed.zephrinpreset");
        writePreset (factoryRoot(), "Forged", "Bass", "Deep");
        climbing = elsewhere.getChildFile ("Forged/Bass").getRelativePathFrom (userRoot().getChildFile ("Forged"));
        ASSERT_TRUE (climbing.startsWith ("..")) << climbing;

        writeIndex ({ category ("Bass", { entry ("Stray", stray.getFullPathName(), true), entry ("Deep", deep.getFullPathName(), false) }),
                      category (climbing, { entry ("Climbed", climbed.getFullPathName(), false) }) });
        openBrowser();

        c.act (*this);

        for (const auto& file : { stray, deep, climbed })
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

        manager.reset();
        userRoot().deleteRecursively();
        factoryRoot().deleteRecursively();
        elsewhere.deleteRecursively();
    }
}

TEST_F (ForgedIndex, UserPresetsOfTheRootsAreStillDeletedAndRestored)
{
    // The confinement keeps the actions whole where they belong.
    const auto plain = writePreset (userRoot(), "Forged", "Bass", "Plain");
    const auto edit = writePreset (userRoot(), "Forged", "Bass", "Deep", "Deep mine");
    const auto factory = writePreset (factoryRoot(), "Forged", "Bass", "Deep");
    openBrowser();
    scan (*db);
    manager->RebuildAll (COLLECTION_ALL);

    presetMenu ("Bass", "Plain", 5);
    yes ("del_preset");
    EXPECT_FALSE (plain.existsAsFile());

    presetMenu ("Bass", "Deep mine", 8);
    yes ("restore_factory");
    EXPECT_FALSE (edit.existsAsFile());
    EXPECT_TRUE (factory.existsAsFile());
}

TEST_F (ForgedIndex, EntriesWhoseNamesClimbOutOfTheirFoldersAreDroppedWhenTheIndexIsRead)
{
    CapturingLogger log;
    writeIndex ({ category ("Bass", { entry ("../../../Escaped", {}, false), entry ("Fine", {}, false) }),
                  category ("../Up", { entry ("Any", {}, false) }) });
    openBrowser();

    EXPECT_TRUE (node (*db, "Forged", "Bass", "Fine").isValid());
    EXPECT_FALSE (node (*db, "Forged", "Bass", "../../../Escaped").isValid());
    EXPECT_EQ (db->GetCategoryIndex (db->GetCollectionByName ("Forged"), "../Up", false), -1);
    EXPECT_TRUE (logged (log, "Dropped a category that names no folder of its own"));
    EXPECT_TRUE (logged (log, "Dropped a preset entry that names no file of its own"));
}
