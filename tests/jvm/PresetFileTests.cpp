/*
 * Saves patches as value trees and as files, loads them back, and compares the rack, the
 * variations and the loaded preset's record. The fixture adds a PresetManager to the patch
 * fixture; savePatch and loadPatch go through trees in memory, while the later tests give
 * SavePreset and LoadPreset a path. Refused trees, unreadable files and failed writes are tried as
 * well, and there the earlier patch or file must remain as it was.
 */
#include "jvm/support/PatchTest.h"

#include "performance/SnapshotManager.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "routing/PerformPanel.h"
#include "support/MessageLoop.h"
#include "support/ScopedFullDisk.h"

// A preset file is one tree: the root's name, type and keywords, then the buses, the cabinets in
// rack order, the cables, the mappings, the perform names and the variations.

namespace
{
class PresetFile : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();
    }

    void TearDown() override
    {
        // The shared pointer is cleared before the manager is destroyed, so nothing reaches a dead
        // manager through it while the base class tears down.
        objects.presetManager = nullptr;
        presets.reset();
        PatchTest::TearDown();
    }

    // Saves into a tree in memory, with no file involved. A failed save is only recorded with
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the caller then gets
    // the tree as it stands.
    juce::ValueTree savePatch (TPresetType type = TPresetType::instrument)
    {
        TPresetStruct record;
        record.name = "Deep Bass";
        record.keywords = "low warm";
        record.presetType = type;
        juce::ValueTree tree ("main");
        EXPECT_TRUE (presets->SavePreset (tree, record));
        return tree;
    }

    bool loadPatch (const juce::ValueTree& tree)
    {
        if (! presets->LoadPreset (tree, false))
            return false;

        // A load that returned true still has work to finish on the message loop; the patch counts
        // as loaded once mixing is no longer paused.
        return pumpMessagesUntil ([this] { return ! io->IsMixingPaused(); });
    }

    static juce::StringArray childNames (const juce::ValueTree& tree)
    {
        juce::StringArray names;

        for (const auto& child : tree)
            names.add (child.getType().toString());

        return names;
    }

    juce::File presetFile (const juce::String& name)
    {
        return PresetDB::GetDefaultPresetFolder().getChildFile ("Mine").getChildFile ("Bass").getChildFile (name + ".zephrinpreset");
    }

    std::unique_ptr<PresetManager> presets;
};

TEST_F (PresetFile, TheRootHoldsItsPropertiesAndChildrenInTheFormatsOrder)
{
    // One variation is needed here: a patch without any is saved with no "snapshots" child, and
    // the list below would be one name short.
    juce::String name ("One");
    ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (name));
    const auto tree = savePatch (TPresetType::effect);

    EXPECT_EQ ((int) tree["preset_File_Version"], 1);
    EXPECT_EQ (tree["presetName"].toString(), "Deep Bass");
    EXPECT_EQ ((int) tree["presetType"], 1);
    EXPECT_EQ (tree["optionalKeywords"].toString(), "low warm");
    EXPECT_EQ (childNames (tree), juce::StringArray ({ "busManager", "cabinets", "cables", "controllerMappings", "performanceNames", "snapshots" }));
}

TEST_F (PresetFile, CabinetsAreNamedByRackIndexAndThePerformPanelsIsLeftOut)
{
    // Rack: the I/O panel's cabinet, the perform panel's, the fixture's user cabinet, one more.
    rack->Add (-1, false);
    const auto cabinets = savePatch().getChildWithName ("cabinets");

    // The number is the cabinet's index in the rack, not among the saved children: the perform
    // panel sits at index 1, so the names jump from 0 to 2.
    EXPECT_EQ (childNames (cabinets), juce::StringArray ({ "cabinet_0", "cabinet_2", "cabinet_3" }));
    EXPECT_TRUE ((bool) cabinets.getChild (0)["isIoModuleCabinet"]);
    EXPECT_FALSE (cabinets.getChild (1).hasProperty ("isIoModuleCabinet"));
    EXPECT_FALSE (cabinets.getChild (2).hasProperty ("isIoModuleCabinet"));
}

TEST_F (PresetFile, ARackOfOnlyTheBuiltInPanelsLoadsBackWithoutAUserCabinet)
{
    rack->Reset();
    const auto tree = savePatch();
    ASSERT_EQ (tree.getChildWithName ("cabinets").getNumChildren(), 1);
    EXPECT_FALSE (tree.getChildWithName ("snapshots").isValid()) << "no variations, no child";

    // Counted after the reset, so an empty user cabinet added by the load would show up as one too
    // many.
    const int before = rack->cabinetList.size();
    ASSERT_TRUE (loadPatch (tree));
    EXPECT_EQ (rack->cabinetList.size(), before);
}

TEST_F (PresetFile, CabinetChildrenLoadInChildOrderWhateverTheirNumbers)
{
    load ("GainModule");
    auto* second = rack->Add (-1, false);
    // The fixture's load puts modules into this cabinet, so GainModule is in the first user
    // cabinet and SourceModule in the second.
    cabinet = second;
    load ("SourceModule");
    auto tree = savePatch();
    auto cabinets = tree.getChildWithName ("cabinets");
    ASSERT_EQ (cabinets.getNumChildren(), 3);

    // A ValueTree is a shared reference, so a deep copy is needed to keep the edits below out of
    // the saved tree.
    auto renamed = tree.createCopy();
    auto renamedCabinets = renamed.getChildWithName ("cabinets");
    // A tree's type cannot be changed once made, so the two cabinets are copied into new trees.
    // The first in child order gets the higher number: a loader that sorted by number would put
    // SourceModule before GainModule.
    juce::ValueTree a ("cabinet_7"), b ("cabinet_3");
    a.copyPropertiesAndChildrenFrom (renamedCabinets.getChild (1), nullptr);
    b.copyPropertiesAndChildrenFrom (renamedCabinets.getChild (2), nullptr);
    // Child 2 goes first; removing child 1 before it would shift it down to index 1.
    renamedCabinets.removeChild (2, nullptr);
    renamedCabinets.removeChild (1, nullptr);
    renamedCabinets.appendChild (a, nullptr);
    renamedCabinets.appendChild (b, nullptr);
    renamed.setProperty ("preset_File_Version", 2, nullptr);

    ASSERT_TRUE (loadPatch (renamed)) << "another version loads like the first";

    // Saving again shows the order the rack really has: child 0 is the I/O cabinet, and child 0 of
    // each user cabinet is its module.
    const auto again = savePatch().getChildWithName ("cabinets");
    ASSERT_EQ (again.getNumChildren(), 3);
    EXPECT_TRUE (again.getChild (1).getChild (0)["module-type"].toString().contains ("GainModule"));
    EXPECT_TRUE (again.getChild (2).getChild (0)["module-type"].toString().contains ("SourceModule"));
}

TEST_F (PresetFile, ATreeThatIsNoPresetIsRefusedAndChangesNothing)
{
    load ("GainModule");
    juce::String name ("Kept");
    ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (name));
    presets->loadedPreset.name = "Before";
    const int modules = rack->NumModules (true);

    // Has a name and a cables child but no cabinets, so it must be turned down before the name
    // reaches loadedPreset.
    juce::ValueTree noCabinets ("main");
    noCabinets.setProperty ("presetName", "Intruder", nullptr);
    noCabinets.appendChild (juce::ValueTree ("cables"), nullptr);

    for (const auto& tree : { juce::ValueTree(), noCabinets })
    {
        EXPECT_FALSE (presets->LoadPreset (tree, false));
        EXPECT_EQ (rack->NumModules (true), modules);
        EXPECT_EQ (rack->snapshotManager->GetNumSnapshots(), 1);
        EXPECT_EQ (presets->loadedPreset.name, "Before");
        // A refusal must also leave the loading state, or anything that waits for the load to end
        // would wait on.
        EXPECT_FALSE (presets->IsLoadingPreset());
    }
}

TEST_F (PresetFile, AFileWrittenReadsBackAsTheSamePatch)
{
    load ("GainModule");
    TPresetStruct record;
    record.name = "Deep Bass";
    record.presetType = TPresetType::effect;
    record.location = presetFile ("Deep Bass").getFullPathName();

    ASSERT_TRUE (presets->SavePreset (record, true));
    ASSERT_TRUE (presetFile ("Deep Bass").existsAsFile());

    // Empties the rack, so the third module counted after the load can only have come from the
    // file.
    presets->ClearPreset();
    ASSERT_EQ (rack->NumModules (true), 2) << "only the built-in panels";

    ASSERT_TRUE (presets->LoadPreset (record.location, false, false));
    EXPECT_EQ (rack->NumModules (true), 3);
    EXPECT_EQ (presets->loadedPreset.name, "Deep Bass");
    EXPECT_EQ (presets->loadedPreset.location, record.location);
    EXPECT_EQ (presets->patchType, TPresetType::effect);
    EXPECT_FALSE (presets->loadedPreset.bIsEditedFactoryPreset);
}

TEST_F (PresetFile, ANameNearTheFileSystemsLimitStillSaves)
{
    // 240 characters and the extension: no room beside it for a long temporary name.
    const auto name = juce::String::repeatedString ("a", 240);
    TPresetStruct record;
    record.name = name;
    record.location = presetFile (name).getFullPathName();

    EXPECT_TRUE (presets->SavePreset (record, true));
    EXPECT_TRUE (presetFile (name).existsAsFile());
}

TEST_F (PresetFile, AFailedWriteKeepsThePreviousFile)
{
    const auto file = presetFile ("Kept");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("previous"));

    // A folder where the temporary file must go cannot be written: the old file stays whole.
    TPresetStruct blocked;
    // The path treats the existing file as a folder, so nothing can be created at that place.
    blocked.name = "Kept";
    blocked.location = file.getChildFile ("inside-a-file.zephrinpreset").getFullPathName();
    EXPECT_FALSE (presets->SavePreset (blocked, true));
    EXPECT_EQ (file.loadFileAsString(), "previous");

    // A full disk: the new file cannot be written, the old one stays.
    {
        load ("GainModule");
        TPresetStruct full;
        full.name = "Kept";
        full.location = file.getFullPathName();
        // Lasts until the end of this block, so the saves further down have a working disk again.
        const ScopedFullDisk disk;
        EXPECT_FALSE (presets->SavePreset (full, true)) << "a failed write is no save";
    }

    EXPECT_EQ (file.loadFileAsString(), "previous");

    // A relative path names no definite place and is refused.
    TPresetStruct nowhere;
    nowhere.location = "not/absolute.zephrinpreset";
    EXPECT_FALSE (presets->SavePreset (nowhere, true));

    TPresetStruct good;
    good.name = "Kept";
    good.location = file.getFullPathName();
    // The same path now succeeds, which shows that the refusals came from the conditions set up
    // above and that the manager still saves after them.
    ASSERT_TRUE (presets->SavePreset (good, true));
    EXPECT_NE (file.loadFileAsString(), "previous");
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";
}

TEST_F (PresetFile, UnreadableFilesLeaveThePatchAlone)
{
    load ("GainModule");
    const auto garbage = presetFile ("Garbage");
    ASSERT_TRUE (garbage.getParentDirectory().createDirectory());
    juce::MemoryBlock random (2048);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    juce::Random (7).fillBitsRandomly (random.getData(), random.getSize());
    ASSERT_TRUE (garbage.replaceWithData (random.getData(), random.getSize()));

    for (const auto& path : { presetFile ("Absent").getFullPathName(), garbage.getFullPathName(), juce::String ("relative.zephrinpreset") })
    {
        EXPECT_FALSE (presets->LoadPreset (path, false, false)) << path;
        // The two built-in panels and the GainModule: a load that cleared the rack before it found
        // the file unreadable would leave 2.
        EXPECT_EQ (rack->NumModules (true), 3) << path;
    }
}
} // namespace
