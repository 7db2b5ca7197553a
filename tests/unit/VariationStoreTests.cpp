/*
 * Checks what survives when variations go into a preset node and come back: names, ids, data, the
 * active index and, through a node of their own, the mappings. The variation and snapshots
 * functions build such nodes by hand, complete or damaged; LoadPresetSnapshots reads them, and the
 * tests then look at the list, the I/O panel and the mappings. Ids tie these together, as a
 * control's name is a prefix plus its id and a stored mapping refers to its control by that name.
 * Variations must therefore be loaded before the mappings that point at them.
 */
#include "RackFixture.h"
#include "TestControl.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "routing/IOModule.h"
#include "routing/PerformPanel.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <functional>

// The variations of a patch written into its preset and read back; the preset's node is outside
// input.

namespace
{
/** One variation's node as a preset stores it; its data is tagged with its name. */
juce::ValueTree variation (const juce::String& name, int id, bool withData = true)
{
    // The type carries no index, unlike the snapshot_1 that a save writes. Such nodes load all the
    // same, so a load goes by a child's place and not by its type.
    juce::ValueTree node ("snapshot_x");
    node.setProperty ("name", name, nullptr);
    node.setProperty ("id", id, nullptr);

    // Without the data child the node is incomplete, and a load passes over it.
    if (withData)
    {
        juce::ValueTree data ("snapshot");
        data.setProperty ("numModule", 0, nullptr);
        data.setProperty ("tag", name, nullptr);
        node.appendChild (data, nullptr);
    }

    return node;
}

// Puts the nodes under one parent. A void count or active index leaves the property out
// altogether, which is a different case from a stored 0 or -1, and the count is free to disagree
// with the number of children.
juce::ValueTree snapshots (const juce::var& count, const juce::var& active, std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree node ("snapshots");

    if (! count.isVoid())
        node.setProperty ("num-snaps", count, nullptr);

    if (! active.isVoid())
        node.setProperty ("active-snapshot", active, nullptr);

    // A tree has one parent at a time, so the children should be newly made for each call.
    for (const auto& child : children)
        node.appendChild (child, nullptr);

    return node;
}

/** A rack with its built-in panels and a user module with one control. */
class VariationStore : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        io = rack->ioModule.get();
        ASSERT_NE (io, nullptr);
        module = put (addCabinet(), 0, 200);
        // The fixture owns this control although it sits on the module, so the module has to exist
        // first.
        level = addTestControl (controls, *module, &objects, "level", "Level");
        ASSERT_NE (rack->performModule.get(), nullptr);
        // The tests' mappings refer to this control by its name, PerformKnob1.
        performKnob = addTestControl (controls, *rack->performModule, &objects, "PerformKnob1", "Knob 1");
    }

    void TearDown() override
    {
        // The order matters: the variations go while the rack is whole, then the test controls
        // while the modules they sit on still exist, and the rack last.
        variations().DeleteAllSnapshots (false);
        controls.clear();
        RackTest::TearDown();
    }

    SnapshotManager& variations()         { return *rack->snapshotManager; }
    ControlMappingManager& mappings()     { return *rack->controlMappingManager; }

    /** An id well above every id handed out so far, so that no widget has it. */
    static int freeID (int offset = 0)  { return (int) ZephrinComponent::idGenerator.load() + 500 + offset; }

    /** The number of live widgets of the rack with that id. */
    int widgetsWithID (unsigned int id)
    {
        int found = 0;

        // The I/O panel has to be among the modules visited, since the variations' controls are
        // listed there; otherwise their ids would count as 0.
        for (int m = 0; m < rack->NumModules (true); ++m)
            if (auto* each = rack->GetModuleByIndex (m))
                for (auto* widget : each->ListedWidgets())
                    found += widget->zephrinID == id ? 1 : 0;

        return found;
    }

    IOModule* io = nullptr;
    TestModule* module = nullptr;
    TestControl* level = nullptr;
    TestControl* performKnob = nullptr;
    juce::OwnedArray<TestControl> controls;
};
}

//==============================================================================
TEST_F (VariationStore, SavedVariationsComeBackWithTheirNamesIdsDataAndActiveIndex)
{
    // Both ids are worked out before anything is loaded, because loading moves the generator on
    // and a later call would start from a higher number.
    const int first = freeID(), second = freeID (1);
    variations().LoadPresetSnapshots (snapshots (2, 1, { variation ("Intro", first), variation ("Verse", second) }));

    ASSERT_EQ (variations().GetSnapshotList(), juce::StringArray ("Intro", "Verse"));
    EXPECT_EQ (variations().GetActiveIndex(), 1);
    EXPECT_EQ (variations().GetPresetActiveIndex(), 1);

    auto* verse = variations().GetSnapShotComponent (1);
    ASSERT_NE (verse, nullptr);
    EXPECT_EQ (verse->zephrinID, (unsigned int) second);
    EXPECT_EQ (verse->name, SNAP_PREFIX + juce::String (second));
    EXPECT_EQ (verse->displayName, "Verse");
    EXPECT_EQ (io->GetZephrinComponentByName (verse->name), verse) << "a control of the I/O panel";
    // The stored id lies about 500 above the generator. Had the load not pushed the generator past
    // it, a widget made later would in time be given the same id.
    EXPECT_GT (ZephrinComponent::idGenerator.load(), (unsigned int) second) << "later widgets get higher ids";

    juce::ValueTree saved ("snapshots");
    variations().SavePresetSnapshots (saved);
    EXPECT_EQ ((int) saved["num-snaps"], 2);
    EXPECT_EQ ((int) saved["active-snapshot"], 1);
    ASSERT_EQ (saved.getNumChildren(), 2);
    // The save numbers the children by place from 0, whatever type they had when they were loaded.
    EXPECT_EQ (saved.getChild (1).getType().toString(), "snapshot_1");
    EXPECT_EQ (saved.getChild (1)["name"].toString(), "Verse");
    EXPECT_EQ ((int) saved.getChild (1)["id"], second);
    EXPECT_EQ (saved.getChild (1).getChild (0)["tag"].toString(), "Verse");

    // Saved twice, each preset holds data of its own: a tree has one parent.
    juce::ValueTree again ("snapshots");
    variations().SavePresetSnapshots (again);
    EXPECT_TRUE (saved.getChild (1).getChild (0).isValid());
    EXPECT_TRUE (again.isEquivalentTo (saved));
}

//==============================================================================
struct LoadCase
{
    const char* name;
    // A function and not a finished tree: the cases are built before any test runs, while a free
    // id is known only once the fixture has made its widgets.
    std::function<juce::ValueTree (int id)> node;
    // The expected names in list order, joined by commas, as in "A,B".
    const char* names;
    int active;
};

// googletest finds this overload and prints the case's name in a failure message, not the raw
// bytes of the struct.
void PrintTo (const LoadCase& c, std::ostream* os)  { *os << c.name; }

// Joins the rack fixture to the case parameter, so each case gets a new rack.
class VariationNodes : public VariationStore, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P (VariationNodes, LoadWhatTheNodeHolds)
{
    const auto& c = GetParam();
    // The id is asked for here, after SetUp, so it lies above those of the widgets already made.
    variations().LoadPresetSnapshots (c.node (freeID()));

    EXPECT_EQ (variations().GetSnapshotList().joinIntoString (","), juce::String (c.names));
    EXPECT_EQ (variations().GetActiveIndex(), c.active);
    EXPECT_EQ (variations().GetPresetActiveIndex(), c.active);
}

// num-snaps is an upper limit, not a promise: 2 with one child loads one, 1 with two loads the
// first, a billion with two loads both, and -3 or no count loads none. The active index holds only
// if it is a place in the loaded list: with A and B, 1 is kept and 2 becomes -1.
INSTANTIATE_TEST_SUITE_P (Cases, VariationNodes, ::testing::Values (
    LoadCase { "two variations, the second active",
               [] (int id) { return snapshots (2, 1, { variation ("A", id), variation ("B", id + 1) }); },
               "A,B", 1 },
    LoadCase { "num-snaps 2 whose second node has no data loads one",
               [] (int id) { return snapshots (2, 0, { variation ("A", id), variation ("B", id + 1, false) }); },
               "A", 0 },
    LoadCase { "num-snaps 2 with one node loads one",
               [] (int id) { return snapshots (2, 0, { variation ("A", id) }); },
               "A", 0 },
    LoadCase { "num-snaps 1 with two nodes loads the first",
               [] (int id) { return snapshots (1, 0, { variation ("A", id), variation ("B", id + 1) }); },
               "A", 0 },
    LoadCase { "num-snaps of a billion visits only the nodes there",
               [] (int id) { return snapshots (1000000000, 0, { variation ("A", id), variation ("B", id + 1) }); },
               "A,B", 0 },
    LoadCase { "negative num-snaps loads none",
               [] (int id) { return snapshots (-3, 0, { variation ("A", id) }); },
               "", -1 },
    LoadCase { "no num-snaps loads none",
               [] (int id) { return snapshots ({}, 0, { variation ("A", id) }); },
               "", -1 },
    LoadCase { "active -1 is none",
               [] (int id) { return snapshots (2, -1, { variation ("A", id), variation ("B", id + 1) }); },
               "A,B", -1 },
    LoadCase { "an active index past the list is none",
               [] (int id) { return snapshots (2, 2, { variation ("A", id), variation ("B", id + 1) }); },
               "A,B", -1 },
    LoadCase { "no active index is none",
               [] (int id) { return snapshots (1, {}, { variation ("A", id) }); },
               "A", -1 },
    LoadCase { "a variation without a name has an empty one",
               [] (int id) { auto node = variation ("A", id); node.removeProperty ("name", nullptr); return snapshots (1, 0, { node }); },
               "", 0 }), CaseName());

//==============================================================================
TEST_F (VariationStore, AStoredIdThatALiveWidgetHoldsGivesAFreshOneAndTheMappingsStoredForItFollow)
{
    const auto taken = level->zephrinID;
    const int freeId = freeID();
    // The three ids cover three outcomes. The first belongs to a live widget, the second is free,
    // and the third was free until the second variation took it a moment before.
    variations().LoadPresetSnapshots (snapshots (3, 0, { variation ("Taken", (int) taken), variation ("Free", freeId), variation ("Twice", freeId) }));

    ASSERT_EQ (variations().GetNumSnapshots(), 3);
    auto* moved = variations().GetSnapShotComponent (0);
    auto* kept = variations().GetSnapShotComponent (1);
    auto* twice = variations().GetSnapShotComponent (2);
    EXPECT_NE (moved->zephrinID, taken);
    EXPECT_EQ (kept->zephrinID, (unsigned int) freeId);
    EXPECT_NE (twice->zephrinID, (unsigned int) freeId) << "two variations of one id: the second takes a fresh one";

    // Four different ids, each with exactly one owner: the first still belongs to the test
    // control, the rest to the three variations.
    for (auto id : { taken, moved->zephrinID, kept->zephrinID, twice->zephrinID })
        EXPECT_EQ (widgetsWithID (id), 1) << "no two widgets share id " << id;

    // The preset's mappings name the variations' controls by their stored ids.
    juce::ValueTree stored ("controllerMappings");

    // The number of children is read before each append, so the stored id that was taken goes with
    // c_0 and PerformKnob1, and the free one with c_1 and PerformKnob2.
    for (const auto id : { (int) taken, freeId })
    {
        juce::ValueTree child ("c_" + juce::String (stored.getNumChildren()));
        child.setProperty ("moduleUUID", io->uuid.toString(), nullptr);
        child.setProperty ("controlName", SNAP_PREFIX + juce::String (id), nullptr);
        child.setProperty ("controlType", ZephrinMapping::performKind, nullptr);
        child.setProperty ("perfControllerName", "PerformKnob" + juce::String (stored.getNumChildren() + 1), nullptr);
        stored.appendChild (child, nullptr);
    }

    // The mappings are read after the variations, when it is known which stored id was given a
    // fresh one.
    mappings().Load (stored, false);

    ASSERT_NE (mappings().GetMappingForSnapshot (moved->zephrinID), nullptr) << "found under its fresh id";
    EXPECT_EQ (mappings().GetMappingForSnapshot (moved->zephrinID)->data.performControlName, "PerformKnob1");
    ASSERT_NE (mappings().GetMappingForSnapshot (kept->zephrinID), nullptr);
    EXPECT_EQ (mappings().GetMappingForSnapshot (kept->zephrinID)->data.performControlName, "PerformKnob2");
    // Two variations claimed this stored id. The mapping goes to the one that kept it and is not
    // copied to the other.
    EXPECT_EQ (mappings().GetMappingForSnapshot (twice->zephrinID), nullptr);
    EXPECT_EQ (mappings().MappedToPerformanceControlIndex (level), -1) << "the widget that held the id keeps none";
}

// The preset manager's order: the variations are gone before the patch is rebuilt and come back
// before the mappings are read.
TEST_F (VariationStore, AVariationKeepsItsMappingThroughAPresetSaveAndLoad)
{
    const int id = freeID();
    variations().LoadPresetSnapshots (snapshots (1, 0, { variation ("Intro", id) }));
    mappings().MapToPerformanceControl (variations().GetSnapShotComponent (0), "PerformKnob1");
    ASSERT_NE (mappings().GetMappingForSnapshot ((unsigned int) id), nullptr);

    juce::ValueTree savedVariations ("snapshots"), savedMappings ("controllerMappings");
    // Both nodes are written while the variation and its mapping are live, since the removal below
    // takes the two away together.
    variations().SavePresetSnapshots (savedVariations);
    mappings().Save (savedMappings);
    ASSERT_EQ (savedMappings.getNumChildren(), 1) << "a variation's mapping goes with the preset";

    rack->undoManager.clearUndoHistory();
    // Passing false has to keep the lost mapping out of the history as well as the variation,
    // which the canUndo check confirms.
    variations().DeleteAllSnapshots (false);
    EXPECT_EQ (mappings().GetNumMappings(), 0) << "the variations' mappings go with them";
    EXPECT_EQ (io->GetZephrinComponentByName (SNAP_PREFIX + juce::String (id)), nullptr);
    EXPECT_FALSE (rack->undoManager.canUndo());

    // Read the other way round, the mapping would name a control that is not on the panel yet.
    variations().LoadPresetSnapshots (savedVariations);
    mappings().Load (savedMappings, false);

    auto* mapping = mappings().GetMappingForSnapshot ((unsigned int) id);
    ASSERT_NE (mapping, nullptr);
    EXPECT_EQ (mapping->data.performControlName, "PerformKnob1");
    // The mapping must point at the control made by this load, not at the one deleted before it.
    EXPECT_EQ (mapping->GetZephrinComponent(), variations().GetSnapShotComponent (0));
}

TEST_F (VariationStore, RemovingAllIsOneUndoStepThatBringsEveryVariationBackInItsPlace)
{
    const int id = freeID();
    // B is active and C is mapped, so the removal has to clear an active index that is not 0 and a
    // mapping that is not on the first row.
    variations().LoadPresetSnapshots (snapshots (3, 1, { variation ("A", id), variation ("B", id + 1), variation ("C", id + 2) }));
    mappings().MapToPerformanceControl (variations().GetSnapShotComponent (2), "PerformKnob1");
    rack->undoManager.clearUndoHistory();

    variations().DeleteAllSnapshots (true);
    EXPECT_EQ (variations().GetNumSnapshots(), 0);
    // With the list empty, no index is valid, so the active one falls back to -1.
    EXPECT_EQ (variations().GetActiveIndex(), -1);
    EXPECT_EQ (io->GetZephrinComponentByName (SNAP_PREFIX + juce::String (id + 1)), nullptr);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove All Variations");
    EXPECT_EQ (mappings().GetMappingForSnapshot ((unsigned int) id + 2), nullptr) << "unlearned, the removal recorded with the step";

    ASSERT_TRUE (rack->undoManager.undo());
    // All three return with a single undo and in their old order, not reversed as they might be if
    // put back one by one at the front.
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ("A", "B", "C"));
    EXPECT_NE (io->GetZephrinComponentByName (SNAP_PREFIX + juce::String (id + 1)), nullptr);
    auto* mapping = mappings().GetMappingForSnapshot ((unsigned int) id + 2);
    ASSERT_NE (mapping, nullptr) << "the undo brings its mapping back";
    EXPECT_EQ (mapping->GetZephrinComponent(), variations().GetSnapShotComponent (2)) << "its mapping works again";

    // The undo brought the mapping back, so the redo has to take it away again along with the
    // variations.
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (variations().GetNumSnapshots(), 0);
    EXPECT_EQ (mappings().GetMappingForSnapshot ((unsigned int) id + 2), nullptr);
}
