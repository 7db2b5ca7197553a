/*
 * Checks where the module-preset store puts its files and what it lists. Package and preset names
 * typed by a user become a folder and a file below one root, or are refused with an empty File.
 * Listing a package only reads: it returns the names of its preset files and creates no folder.
 * The root itself follows the user preset path, so changing that path changes the result of later
 * queries.
 */
#include "RackFixture.h"

#include "presets/PresetDB.h"
#include "support/CapturingLogger.h"

// Where the module-preset store puts typed names: always a legal file inside its own folder.

using ModulePresetStore = RackTest;

TEST_F (ModulePresetStore, TypedNamesStayInsideTheModulePresetFolder)
{
    auto owned = std::make_unique<PresetDB>();
    auto* db = owned.get();
    const auto root = db->GetModulePresetFolder();
    EXPECT_EQ (root.getFileName(), "__Module_Presets__");
    EXPECT_TRUE (root.isDirectory()) << "made on the first query";
    EXPECT_TRUE (root.isAChildOf (home()));

    struct Case
    {
        const char* package;
        const char* name;
        const char* file;  // relative to the module-preset folder; null when refused
    };

    // Slashes are dropped rather than kept as folders, and dots at the start go too, so
    // "../../../../etc/passwd" ends as "etcpasswd" and "/abs/path" as "abspath". Dots inside a
    // name stay, as in "com.maker.deep". When nothing is left, as with "../.." or an empty name,
    // the request is refused.
    const Case cases[] = { { "zephrintest", "Warm", "zephrintest/Warm.modpreset" },
                           { "com.maker.deep", "Pad 2", "com.maker.deep/Pad 2.modpreset" },
                           { "zephrintest", "../../../../etc/passwd", "zephrintest/etcpasswd.modpreset" },
                           { "zephrintest", ".hidden", "zephrintest/hidden.modpreset" },
                           { "/abs/path", "x", "abspath/x.modpreset" },
                           { "../..", "Warm", nullptr },
                           { "..", "Warm", nullptr },
                           { "", "Warm", nullptr },
                           { "zephrintest", "..", nullptr },
                           { "zephrintest", "", nullptr } };

    for (const auto& c : cases)
    {
        const auto file = db->ModulePresetFile (c.package, c.name);
        const juce::String what = juce::String (c.package) + " / " + c.name;

        if (c.file == nullptr)
            EXPECT_EQ (file, juce::File()) << what;
        else
            EXPECT_EQ (file, root.getChildFile (c.file)) << what;
    }

    EXPECT_TRUE (db->GetModulePresets ("nothing.here").isEmpty());
    EXPECT_FALSE (root.getChildFile ("nothing.here").exists()) << "a query makes no package folder";
    EXPECT_TRUE (db->GetModulePresets ("..").isEmpty());
    EXPECT_FALSE (db->LoadModulePreset (nullptr, "Warm"));
}

TEST_F (ModulePresetStore, QueriesAreLoggedStepByStepAndFollowTheUserPresetRoot)
{
    // Declared before the store, so it captures from the start and outlives it.
    CapturingLogger log;
    PresetDB db;
    const auto folder = db.GetModulePresetFolder().getChildFile ("com.maker.deep");
    // Made by hand, because a query would not create the package folder.
    ASSERT_TRUE (folder.createDirectory());
    // The content is no real preset. Listing goes by the extension alone, which is stripped from
    // the name, and notes.txt is passed over.
    ASSERT_TRUE (folder.getChildFile ("Warm.modpreset").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("x"));

    EXPECT_EQ (db.GetModulePresets ("com.maker.deep"), juce::StringArray ("Warm"));

    // The lines of the inner GetModulePresetFiles call must fall between the enter line and the
    // "after" line of GetModulePresets.
    const juce::StringArray expected { "PresetDB::GetModulePresets - enter",
                                       "PresetDB::GetModulePresetFiles - enter",
                                       "PresetDB::GetModulePresetFiles - moduleFolder = " + folder.getParentDirectory().getFullPathName(),
                                       "PresetDB::GetModulePresetFiles - Sub folder exists = com.maker.deep",
                                       "PresetDB::GetModulePresets - after GetModulePresetFiles()",
                                       "PresetDB::GetModulePresets - exit" };
    juce::StringArray lines;

    // The prefix fits the names of both methods, so their lines are kept in order and other log
    // lines are ignored. Trailing white space is trimmed before the comparison.
    for (auto line : log.lines())
        if (line.startsWith ("PresetDB::GetModulePreset"))
            lines.add (line.trimEnd());

    EXPECT_EQ (lines, expected) << lines.joinIntoString ("\n");

    // The module presets lie below the root: another root lists none of the old ones.
    const auto other = home().getChildFile ("Other Presets");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (db.SetUserPresetPath (other.getFullPathName(), false, false));
    EXPECT_TRUE (db.GetModulePresets ("com.maker.deep").isEmpty());
    EXPECT_TRUE (db.GetModulePresetFolder().isAChildOf (other));
}
