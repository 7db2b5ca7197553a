/*
 * Changes a rack through CabinetMgr, then undoes and redoes the change and compares the rack with
 * what it was before and after. State is compared through Snapshot values looked up by uuid,
 * because undoing a deletion or redoing an addition re-creates the module and pointers taken
 * earlier no longer serve. Moves go through a shared position record: PrepareForMove, the change
 * itself, MoveIsFinished, then a copy of the record is given to the undo manager. Many tests clear
 * the history once their set-up is done, so that the step under test is the one that undo()
 * reaches.
 */
#include "RackFixture.h"

#include "rack/CabinetPosition.h"
#include "rack/ModulePosition.h"
#include "rack/ZephrinComponentUndo.h"
#include "support/CapturingLogger.h"

namespace
{
/** What identifies a module's place and state in the rack. */
struct Snapshot
{
    // Kept as text, so it stays usable after the module it names has been deleted.
    juce::String uuid;
    unsigned int cabinetID = 0;
    int x = 0;
    bool variationsAffect = true;

    // Lets EXPECT_EQ compare a module's whole state in one step. A module that came back at the
    // right x but in another cabinet, or with its flag reset, counts as different.
    bool operator== (const Snapshot& o) const
    {
        return uuid == o.uuid && cabinetID == o.cabinetID && x == o.x && variationsAffect == o.variationsAffect;
    }
};

class RackUndo : public RackTest
{
protected:
    // The base set-up must come first: installing the product writes into the test's home folder
    // and adds to the catalog. The product's modules are 200 pixels wide, from which the x values
    // in these tests follow.
    void SetUp() override
    {
        RackTest::SetUp();
        className = installModuleProduct ("test/Oscillator", "1001", "Oscillator");
    }

    // Slides are ended first, because a module still being animated reports an x somewhere between
    // its old and new place. A uuid that is not in the rack gives a default Snapshot, and a module
    // outside any cabinet gives cabinet id 0.
    Snapshot snapshotOf (const juce::String& uuid)
    {
        finishSlides();
        auto* module = rack->findModuleByUuid (uuid);

        if (module == nullptr)
            return {};

        return { uuid, module->cabinet != nullptr ? module->cabinet->zephrinID : 0u, module->getX(), module->variationsAffectThisModule };
    }

    // The result is stored before the slides are ended, so a caller gets the undo manager's answer
    // and can read final positions straight away.
    bool undo()  { auto done = rack->undoManager.undo(); finishSlides(); return done; }
    bool redo()  { auto done = rack->undoManager.redo(); finishSlides(); return done; }

    juce::String className;
};

TEST_F (RackUndo, LibraryAdditionIsUndoneAndRedoneWithTheSameIdentity)
{
    auto* cabinet = addCabinet();
    put (cabinet, 0, 100);
    rack->undoManager.clearUndoHistory();

    rack->AddModule ("1001");
    finishSlides();

    ASSERT_EQ (cabinet->getNumModules(), 2);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Oscillator");
    auto* added = cabinet->getModule (1);
    const auto uuid = added->uuid.toString();
    const auto before = snapshotOf (uuid);
    // The first module covers 0 to 100 and one pixel is left between neighbours: 0 + 100 + 1 =
    // 101.
    EXPECT_EQ (before.x, 101);
    EXPECT_TRUE (added->selected) << "a module from the library is selected alone";

    ASSERT_TRUE (undo());
    EXPECT_EQ (rack->findModuleByUuid (uuid), nullptr);
    EXPECT_EQ (cabinet->getNumModules(), 1);

    ASSERT_TRUE (redo());
    EXPECT_EQ (snapshotOf (uuid), before) << "redo re-creates the module that later records name";
}

TEST_F (RackUndo, UnknownProductAddsNothingAndRecordsNothing)
{
    addCabinet();
    rack->undoManager.clearUndoHistory();

    // SetUp put just product 1001 into the catalog, so this id cannot be found. The test expects a
    // lookup that fails to leave no empty undo step behind.
    rack->AddModule ("424242");

    EXPECT_EQ (rack->NumModules (true), 0);
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (RackUndo, DeletionRestoresUuidStateCabinetAndPositionAndNeighboursMoveBack)
{
    auto* cabinet = addCabinet();
    cabinet->autoAlign = true;
    auto* first = putJava (cabinet, 0, className);
    // Modules 200 pixels wide with a one-pixel gap sit at 0, 201 and 402, so the cabinet is packed
    // before the deletion and auto-align has nothing to correct yet.
    auto* victim = putJava (cabinet, 201, className);
    auto* last = putJava (cabinet, 402, className);
    // Set before the snapshot is taken, so the undo has to bring back this flag as well as the
    // place.
    victim->variationsAffectThisModule = false;
    // The uuids are copied now because the removal below ends the victim, after which its pointer
    // must not be used.
    const auto victimUuid = victim->uuid.toString();
    const auto lastUuid = last->uuid.toString();
    const auto victimBefore = snapshotOf (victimUuid);
    rack->undoManager.clearUndoHistory();

    rack->SelectModule (victim->zephrinID, true, true);
    rack->RemoveSelectedModules();
    finishSlides();

    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove Module");
    EXPECT_EQ (rack->findModuleByUuid (victimUuid), nullptr);
    EXPECT_EQ (snapshotOf (lastUuid).x, 201) << "the auto-aligned cabinet closed the gap";
    EXPECT_TRUE (rack->selectedModuleIDs.isEmpty());

    ASSERT_TRUE (undo());
    // The whole snapshot is compared, so the re-created module needs its old uuid, cabinet, x of
    // 201 and flag. The neighbour's slide back from 201 to 402 belongs to the same undo step.
    EXPECT_EQ (snapshotOf (victimUuid), victimBefore);
    EXPECT_EQ (snapshotOf (lastUuid).x, 402) << "the neighbour moved back";
    EXPECT_EQ (first->getX(), 0);

    ASSERT_TRUE (redo());
    EXPECT_EQ (rack->findModuleByUuid (victimUuid), nullptr);
    EXPECT_EQ (snapshotOf (lastUuid).x, 201);
}

TEST_F (RackUndo, RemovingTwoModulesIsOneNamedStep)
{
    auto* cabinet = addCabinet();
    auto* a = putJava (cabinet, 0, className);
    auto* b = putJava (cabinet, 300, className);
    const auto uuidA = a->uuid.toString(), uuidB = b->uuid.toString();
    rack->SelectModule (a->zephrinID, true, true);
    // The last argument is false here, which keeps the first module selected; with true, as in the
    // call above, the new selection replaces the old one.
    rack->SelectModule (b->zephrinID, true, false);
    rack->undoManager.clearUndoHistory();

    rack->RemoveSelectedModules();

    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Remove Modules");
    EXPECT_EQ (cabinet->getNumModules(), 0);

    // A single undo has to bring both modules back. The second returns to 300 rather than 201, so
    // the free space between the two is restored too.
    ASSERT_TRUE (undo());
    EXPECT_EQ (snapshotOf (uuidA).x, 0);
    EXPECT_EQ (snapshotOf (uuidB).x, 300);
}

TEST_F (RackUndo, MoveWithinACabinetIsUndoneAndRedone)
{
    auto* cabinet = addCabinet();
    auto* module = putJava (cabinet, 0, className);
    const auto uuid = module->uuid.toString();

    // PrepareForMove must run before the module is touched and MoveIsFinished after it, since the
    // record holds the difference between the two moments. One module changed place, hence one
    // move.
    rack->modulePositionRecord->PrepareForMove();
    Cabinet::MoveModuleToPosition (module, 300);
    rack->modulePositionRecord->MoveIsFinished();
    ASSERT_EQ (rack->modulePositionRecord->GetNumMoves(), 1);
    rack->undoManager.beginNewTransaction ("Move Module");
    // The undo manager owns the action it is given, so it gets a released copy while the rack
    // keeps its own record for the next gesture. It also calls perform at once, when the module is
    // already at 300, so that first call has to leave things as they are.
    rack->undoManager.perform (std::make_unique<ModulePosition> (*rack->modulePositionRecord).release());
    EXPECT_EQ (snapshotOf (uuid).x, 300) << "the copy's first perform changes nothing";

    ASSERT_TRUE (undo());
    EXPECT_EQ (snapshotOf (uuid).x, 0);
    ASSERT_TRUE (redo());
    EXPECT_EQ (snapshotOf (uuid).x, 300);
}

TEST_F (RackUndo, AGestureThatMovesNothingRecordsNothing)
{
    auto* cabinet = addCabinet();
    putJava (cabinet, 0, className);

    rack->modulePositionRecord->PrepareForMove();
    rack->modulePositionRecord->MoveIsFinished();

    EXPECT_EQ (rack->modulePositionRecord->GetNumMoves(), 0);
}

TEST_F (RackUndo, MoveAcrossCabinetsReturnsToTheOldCabinetAndX)
{
    auto* from = addCabinet();
    auto* to = addCabinet();
    auto* module = putJava (from, 150, className);
    const auto uuid = module->uuid.toString();
    const auto before = snapshotOf (uuid);

    rack->modulePositionRecord->PrepareForMove();
    // Passing false as the second argument takes the module out of the cabinet without deleting
    // it, so the same object can be added to the other cabinet on the next line.
    from->Remove (module, false, false);
    to->Add (module, { 40, 0 }, true);
    rack->modulePositionRecord->MoveIsFinished();
    rack->undoManager.beginNewTransaction ("Move Module");
    rack->undoManager.perform (std::make_unique<ModulePosition> (*rack->modulePositionRecord).release());
    const auto after = snapshotOf (uuid);
    EXPECT_EQ (after.cabinetID, to->zephrinID);

    ASSERT_TRUE (undo());
    // Comparing with the first snapshot checks both the old cabinet and x 150, not the 40 the
    // module had in the second cabinet.
    EXPECT_EQ (snapshotOf (uuid), before);
    EXPECT_EQ (to->getNumModules(), 0);
    EXPECT_EQ (module->originalPosition.x, 150) << "the rest position follows, so a later move is recorded right";

    ASSERT_TRUE (redo());
    EXPECT_EQ (snapshotOf (uuid), after);
    EXPECT_EQ (from->getNumModules(), 0);
}

TEST_F (RackUndo, CabinetAdditionComesBackWithItsIdAtItsIndex)
{
    addCabinet();
    rack->undoManager.clearUndoHistory();

    rack->undoManager.beginNewTransaction ("Add Cabinet");
    // Index 0 puts the new cabinet above the existing one, and true asks for an undo record,
    // unlike the fixture's addCabinet. The id is kept because the redo is looked up by id, not
    // through this pointer.
    auto* added = rack->Add (0, true);
    const auto id = added->zephrinID;

    ASSERT_TRUE (undo());
    EXPECT_EQ (rack->GetCabinet (id), nullptr);
    EXPECT_EQ (rack->cabinetList.size(), 1);

    ASSERT_TRUE (redo());
    ASSERT_NE (rack->GetCabinet (id), nullptr);
    EXPECT_EQ (rack->cabinetList.indexOf (rack->GetCabinet (id)), 0);
}

TEST_F (RackUndo, CabinetRemovalRestoresTheCabinetAndItsModules)
{
    addCabinet();
    // Placed between two others, so a cabinet restored at the start or at the end of the list
    // would fail the index check below.
    auto* cabinet = addCabinet();
    addCabinet();
    auto* a = putJava (cabinet, 0, className);
    auto* b = putJava (cabinet, 250, className);
    b->variationsAffectThisModule = false;
    const auto id = cabinet->zephrinID;
    const auto snapA = snapshotOf (a->uuid.toString());
    const auto snapB = snapshotOf (b->uuid.toString());
    rack->SelectCabinet (id, true, true, false);
    rack->undoManager.clearUndoHistory();

    rack->undoManager.beginNewTransaction ("Remove Cabinet");
    rack->Remove (cabinet, true, true);
    EXPECT_EQ (rack->cabinetList.size(), 2);
    EXPECT_EQ (rack->NumModules (true), 0);

    ASSERT_TRUE (undo());
    auto* restored = rack->GetCabinet (id);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (rack->cabinetList.indexOf (restored), 1);
    EXPECT_EQ (snapshotOf (snapA.uuid), snapA);
    EXPECT_EQ (snapshotOf (snapB.uuid), snapB);
    EXPECT_TRUE (restored->selected);
    EXPECT_TRUE (rack->selectedCabinetIDs.contains (id)) << "the selection names the restored id";
    // The restored cabinet takes back its old id, so the generator has to stay above it; otherwise
    // a component created later could get the same id.
    EXPECT_GT (ZephrinComponent::idGenerator.load(), id);

    ASSERT_TRUE (redo());
    EXPECT_EQ (rack->GetCabinet (id), nullptr);
    EXPECT_EQ (rack->findModuleByUuid (snapA.uuid), nullptr);
}

TEST_F (RackUndo, CabinetMovesAreReinsertedAtTheirOldIndexes)
{
    auto* c0 = addCabinet();
    auto* c1 = addCabinet();
    auto* c2 = addCabinet();
    auto* c3 = addCabinet();
    // Cabinets are compared by pointer, which works here because they are taken out and put back
    // without being deleted.
    auto order = [this] { juce::Array<Cabinet*> list; for (auto* c : rack->cabinetList) list.add (c); return list; };

    rack->cabinetPositionRecord->PrepareForMove();
    // From c0 c1 c2 c3, moving the last to index 0 gives c3 c0 c1 c2. Taking c0 out and adding it
    // at -1, which means the end, gives c3 c1 c2 c0.
    rack->Remove (c3, false, false);
    rack->Add (c3, 0, false);
    rack->Remove (c0, false, false);
    rack->Add (c0, -1, false);
    rack->cabinetPositionRecord->MoveIsFinished();
    const auto moved = order();
    EXPECT_EQ (moved, juce::Array<Cabinet*> ({ c3, c1, c2, c0 }));
    rack->undoManager.beginNewTransaction ("Move Cabinets");
    rack->undoManager.perform (std::make_unique<CabinetPosition> (*rack->cabinetPositionRecord).release());

    ASSERT_TRUE (undo());
    EXPECT_EQ (order(), juce::Array<Cabinet*> ({ c0, c1, c2, c3 }));
    ASSERT_TRUE (redo());
    EXPECT_EQ (order(), moved);
}

TEST_F (RackUndo, ARecordWhoseCabinetIsGoneClearsTheHistory)
{
    auto* cabinet = addCabinet();
    auto* module = putJava (cabinet, 0, className);
    rack->SelectModule (module->zephrinID, true, true);
    rack->RemoveSelectedModules();
    ASSERT_TRUE (rack->undoManager.canUndo());

    rack->Remove (cabinet, true, false);  // gone without a record

    // JUCE drops the whole history when an action's undo reports failure, so neither undo nor redo
    // is left. Here the record names a cabinet to put the module into, and that cabinet no longer
    // exists.
    rack->undoManager.undo();
    EXPECT_FALSE (rack->undoManager.canUndo());
    EXPECT_FALSE (rack->undoManager.canRedo());
}

TEST_F (RackUndo, AMoveIntoAVanishedCabinetLeavesTheModuleWhereItIs)
{
    auto* from = addCabinet();
    auto* to = addCabinet();
    auto* module = putJava (from, 100, className);
    const auto uuid = module->uuid.toString();

    rack->modulePositionRecord->PrepareForMove();
    from->Remove (module, false, false);
    to->Add (module, { 0, 0 }, true);
    rack->modulePositionRecord->MoveIsFinished();
    rack->undoManager.perform (std::make_unique<ModulePosition> (*rack->modulePositionRecord).release());

    // The old cabinet goes without a record, so the undo has no place to return the module to. It
    // must find this out before taking the module from its present cabinet.
    rack->Remove (from, true, false);
    rack->undoManager.undo();

    EXPECT_EQ (snapshotOf (uuid).cabinetID, to->zephrinID) << "the module is neither lost nor stranded";
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (RackUndo, AControlOfADeletedModuleIsUndoneAsNothing)
{
    auto* cabinet = addCabinet();
    auto* module = putJava (cabinet, 0, className);

    // A control that just stores what it is given, so the test can read which value an undo or
    // redo has set.
    struct Knob : public ZephrinComponent
    {
        using ZephrinComponent::ZephrinComponent;
        void SetComponentValue (double v, bool, bool) override  { value = v; }
        double value = 0.0;
    };

    // Declared before the knob, so it is destroyed after it and outlives the control that refers
    // to it.
    juce::Component wrapped;
    Knob knob (&objects, &wrapped);
    knob.name = "Gain";
    module->AddZephrinComponent (&knob);

    rack->undoManager.beginNewTransaction ("Set Gain");
    rack->undoManager.perform (std::make_unique<ZephrinComponentUndo> (&objects, &knob, 0.2, 0.7, true).release());
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_DOUBLE_EQ (knob.value, 0.2);
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_DOUBLE_EQ (knob.value, 0.7);

    // The knob is a local of this test, so it is detached before its module is deleted.
    module->RemoveZephrinComponent (&knob);
    cabinet->Remove (module, true, false);

    // JUCE's undo() returns true when there was a step to undo, even if that step failed. The
    // canRedo check below is what shows that the missing control did not clear the history.
    EXPECT_TRUE (rack->undoManager.undo());
    EXPECT_TRUE (rack->undoManager.canRedo()) << "the history stays";
}

TEST_F (RackUndo, DuplicatedCabinetSitsBelowItsSourceSelectedAlone)
{
    auto* source = addCabinet();
    // A second cabinet below the source makes the expected index meaningful: the copy has to go
    // between them at 1, not at the end at 2.
    addCabinet();
    auto* original = putJava (source, 120, className);
    original->variationsAffectThisModule = false;
    rack->undoManager.clearUndoHistory();

    rack->undoManager.beginNewTransaction ("Duplicate Cabinet");
    auto* copy = rack->Duplicate (source, false, false);
    finishSlides();

    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (rack->cabinetList.indexOf (copy), 1);
    EXPECT_EQ (rack->selectedCabinetIDs, juce::Array<unsigned int> ({ copy->zephrinID }));
    ASSERT_EQ (copy->getNumModules(), 1);
    auto* duplicate = copy->getModule (0);
    EXPECT_NE (duplicate->uuid, original->uuid);
    EXPECT_EQ (duplicate->getX(), 120);
    EXPECT_FALSE (duplicate->variationsAffectThisModule) << "the copy carries its source's state";

    ASSERT_TRUE (undo());
    EXPECT_EQ (rack->cabinetList.size(), 2);
    EXPECT_EQ (rack->NumModules (true), 1);

    EXPECT_EQ (rack->Duplicate (rack->cabinetList[0], false, false) != nullptr, true);
    // The fixture's rack starts without the built-in cabinets, so they are added here to show that
    // the one named by ioCabinetID cannot be duplicated.
    rack->AddDefaultObjects();
    EXPECT_EQ (rack->Duplicate (rack->GetCabinet (rack->ioCabinetID), false, false), nullptr);
}

TEST_F (RackUndo, DuplicatingTwoModulesPutsEachCopyAfterTheLastModule)
{
    auto* cabinet = addCabinet();
    auto* a = putJava (cabinet, 0, className);
    auto* b = putJava (cabinet, 201, className);
    // Selected in the reverse of their order in the cabinet. The copies still follow the cabinet's
    // order: the copy of the left module comes first, although it was selected last.
    rack->SelectModule (b->zephrinID, true, true);
    rack->SelectModule (a->zephrinID, true, false);
    rack->undoManager.clearUndoHistory();

    auto* copyOfB = rack->DuplicateSelectedModules (true, true, b, true);
    finishSlides();

    ASSERT_EQ (cabinet->getNumModules(), 4);
    // The last module ends at 201 + 200 = 401, so the first copy starts at 402 and the second at
    // 402 + 200 + 1 = 603. The call returns the copy of the module passed as its third argument,
    // here the one at 603.
    EXPECT_EQ (cabinet->getModule (2)->getX(), 402);
    EXPECT_EQ (cabinet->getModule (3)->getX(), 603) << "the second copy lands after the first";
    EXPECT_EQ (copyOfB, cabinet->getModule (3));
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Duplicate Modules");
    EXPECT_EQ (rack->selectedModuleIDs.size(), 2);
    EXPECT_TRUE (cabinet->getModule (2)->selected && cabinet->getModule (3)->selected);

    ASSERT_TRUE (undo());
    EXPECT_EQ (cabinet->getNumModules(), 2);
}
}
