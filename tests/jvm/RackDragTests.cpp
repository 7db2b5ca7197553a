/*
 * Plays library drops, module drags, cabinet drags and rubber-band selections by calling the
 * rack's own handlers with made-up pointer positions. A drag runs in the order start or enter,
 * move, then drop or exit, and the tests look at the plan in between and at the layout, selection
 * and undo history afterwards. Positions are in rack coordinates, so helpers convert from modules
 * and cabinets. Moves may be animated, so tests finish the animations before they read final
 * positions.
 */
#include "jvm/support/PatchTest.h"

#include "core/ZephrinConstants.h"
#include "rack/Module.h"
#include "store/Catalog.h"
#include "store/ColorComponent.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"

#include <iterator>

// Library drops, module and cabinet drags and the rubber band, on a rack with real modules.

namespace
{
/** A module that fills its whole cabinet, as the built-in panels do. */
class WholeCabinetModule : public Module
{
public:
    explicit WholeCabinetModule (ZephrinObjects* objects) : Module (objects, 200, 360) {}
    bool UsesEntireCabinet() override                        { return true; }
    juce::String GetTooltipText (ZephrinComponent*) override { return {}; }
};

class RackDrags : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        window.setSize (2000, 3000);
        // Rack and drag source become children of one window, which is what makes a drag count as
        // coming from the same window. otherWindow stays outside.
        window.addAndMakeVisible (*rack);
        window.addAndMakeVisible (source);
        // Set-up leaves no undo steps behind, so canUndo and the descriptions speak only of what
        // the test did.
        rack->undoManager.clearUndoHistory();
    }

    void TearDown() override
    {
        // The window only points to its children and does not own them, so they are detached
        // before the base class takes the rack down.
        window.removeAllChildren();
        PatchTest::TearDown();
    }

    /** A catalog item for a test module, as the library lists it. */
    TCatItem product (const juce::String& name, int revision = 1)
    {
        TCatItem item;
        auto& catalog = *ZephrinWeb::getInstance()->catalog;

        // A negative result means the catalog has no such entry yet. If it has one, that entry is
        // returned as it is and the revision passed in is ignored.
        if (catalog.GetItemByID (name, item) < 0)
        {
            item.productID = name;
            item.name = name;
            item.productType = "modules";
            item.fullyQualifiedPackage = "zephrintest/" + name;
            item.filePath = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile (name + ".module").getFullPathName();
            item.bOwnedByUser = true;
            item.revisionNumber = revision;
            catalog.items.add (item);
        }

        return item;
    }

    // Without a component the drag comes from source, which shares the rack's window.
    juce::DragAndDropTarget::SourceDetails drag (const juce::String& description, juce::Point<int> pointer, juce::Component* from = nullptr)
    {
        return { description, from != nullptr ? from : &source, pointer };
    }

    // Converts through all parents, so it works for a cabinet as well as for a module deep inside
    // one.
    juce::Rectangle<int> inRack (juce::Component& c) { return rack->getLocalArea (&c, c.getLocalBounds()); }

    /** The point of a module's area in rack coordinates, at the given offset. */
    juce::Point<int> areaPoint (Cabinet* c, int x, int y) { return rack->getLocalPoint (&c->background, juce::Point<int> (x, y)); }

    juce::Component window, source, otherWindow;
};

TEST_F (RackDrags, LibraryDragsAreTakenOnlyForInstalledModulesFromTheSameWindow)
{
    product ("GainModule");
    // Revision 0 makes this the listed module that must still be refused.
    product ("SourceModule", 0);

    struct Case
    {
        const char* description;
        bool sameWindow;
        bool taken;
    };

    // Each refused case breaks one condition of the first: another window, another kind of drag,
    // revision 0, or a name the catalog does not have.
    const Case cases[] = { { "library-module GainModule", true, true },
                           { "library-module GainModule", false, false },
                           { "cabinet GainModule", true, false },
                           { "library-module SourceModule", true, false },
                           { "library-module NoSuchModule", true, false } };

    for (const auto& c : cases)
        EXPECT_EQ (rack->isInterestedInDragSource (drag (c.description, {}, c.sameWindow ? &source : &otherWindow)), c.taken)
            << c.description << (c.sameWindow ? " from this window" : " from another window");
}

TEST_F (RackDrags, LibraryDragSizeComesFromTheCheckedInfoOfTheModuleFile)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drag-info-" + juce::Uuid().toString());
    folder.createDirectory();

    auto write = [&folder] (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file.getFullPathName();
    };

    auto treeBytes = [] (int width, int height)
    {
        juce::ValueTree root ("module");
        juce::ValueTree info ("info");
        info.setProperty ("width", width, nullptr);
        info.setProperty ("height", height, nullptr);
        root.appendChild (info, nullptr);
        juce::MemoryOutputStream out;
        root.writeToStream (out);
        return out.getMemoryBlock();
    };

    auto forged = treeBytes (200, 0);
    forged.setSize (forged.getSize() - 3);  // a child count that the bytes do not back

    struct Case
    {
        juce::String path;
        juce::Point<int> size;
    };

    // A height of 0 is replaced by 360 while the width stays, valid sizes are taken as they are,
    // and a broken or absent file gives an empty size. The files are written while this table is
    // built.
    const Case cases[] = { { write ("zero-height.module", treeBytes (200, 0)), { 200, 360 } },
                           { write ("sized.module", treeBytes (144, 300)), { 144, 300 } },
                           { write ("forged.module", forged), { 0, 0 } },
                           { folder.getChildFile ("missing.module").getFullPathName(), { 0, 0 } } };

    auto& catalog = *ZephrinWeb::getInstance()->catalog;

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        TCatItem item;
        // Each case gets an id of its own, info0 to info3, so that no lookup finds an earlier
        // entry.
        item.productID = "info" + juce::String (i);
        item.name = item.productID;
        item.filePath = cases[i].path;
        item.revisionNumber = 1;
        catalog.items.add (item);

        const auto details = drag ("library-module " + item.productID, { 300, 10 });
        rack->itemDragEnter (details);
        EXPECT_EQ (rack->libraryDragSize, cases[i].size) << cases[i].path;
        // Leaving ends the drag, so the next case reads its size from a fresh enter.
        rack->itemDragExit (details);
        EXPECT_FALSE (rack->bDraggingModules);
    }

    folder.deleteRecursively();
}

TEST_F (RackDrags, ClosestCabinetPrefersTheUpperOnTiesSkipsBuiltInsAndAimsBelowTheLast)
{
    auto* lower = rack->Add (-1, false);
    const auto upperBounds = inRack (*cabinet);
    const auto lowerBounds = inRack (*lower);
    // The two cabinets must touch, since the heights below are split at their common border.
    ASSERT_EQ (upperBounds.getBottom(), lowerBounds.getY());

    // Across the border, as much in each.
    EXPECT_EQ (rack->GetClosestCabinetForDrag ({ 0, upperBounds.getBottom() - 50, 100, 100 }), cabinet);
    // With the top 50 above the border, a height of 100 lies 50 to 50 and the upper one wins. At
    // 49 it is 49 to 51, and the lower one has more.
    EXPECT_EQ (rack->GetClosestCabinetForDrag ({ 0, upperBounds.getBottom() - 49, 100, 100 }), lower);

    // Over the I/O panel's cabinet: the first user cabinet, never the built-in one.
    const auto ioBounds = inRack (*io->GetCabinet());
    EXPECT_EQ (rack->GetClosestCabinetForDrag ({ 0, ioBounds.getY() + 10, 100, 100 }), cabinet);

    // Under the last cabinet's top, overlapping it by less than a third of its height.
    const int third = lowerBounds.getHeight() / 3;
    // The overlap is third - 1 here and exactly third on the next line. For a height of 360 that
    // is 119, which asks for a new cabinet, against 120, which still takes the last one.
    EXPECT_EQ (rack->GetClosestCabinetForDrag ({ 0, lowerBounds.getBottom() - third + 1, 100, 360 }), nullptr);
    EXPECT_EQ (rack->GetClosestCabinetForDrag ({ 0, lowerBounds.getBottom() - third, 100, 360 }), lower);

    // The library shows where a new cabinet would hold the module.
    product ("GainModule");
    // Ten pixels above the last cabinet's bottom is too little overlap, so the drag plans a new
    // cabinet.
    const auto details = drag ("library-module GainModule", { 400, lowerBounds.getBottom() - 10 });
    rack->itemDragEnter (details);
    rack->itemDragMove (details);
    EXPECT_TRUE (rack->bShowNewCabinetRects);
    ASSERT_EQ (rack->newCabinetRects.size(), 1);
    // The planned cabinet's module starts one pixel below the present content.
    EXPECT_EQ (rack->newCabinetRects[0].getY(), rack->contentHeight + 1);
    EXPECT_EQ (rack->newCabinetRects[0].getHeight(), 360);
    rack->itemDragExit (details);
    EXPECT_FALSE (rack->bShowNewCabinetRects);
}

TEST_F (RackDrags, LibraryDropBelowTheRackAddsCabinetAndModuleAsOneSelectedStep)
{
    // The pass with the panel has to come first, because the other one clears the rack's pointer
    // and does not put it back.
    for (const bool withIOPanel : { true, false })
    {
        SCOPED_TRACE (withIOPanel ? "with the I/O panel" : "without the I/O panel");
        // The previous pass ended with an undo, which leaves a step that could be redone; each
        // pass starts with an empty history.
        rack->undoManager.clearUndoHistory();

        if (! withIOPanel)
            rack->ioModule = nullptr;

        const auto item = product ("GainModule");
        const int cabinetsBefore = rack->cabinetList.size();
        // Five pixels above the last cabinet's bottom, where the overlap is too small for that
        // cabinet to take the module.
        const auto pointer = juce::Point<int> (500, inRack (*rack->cabinetList.getLast()).getBottom() - 5);
        const auto details = drag ("library-module GainModule", pointer);
        CapturingLogger log;

        ASSERT_TRUE (rack->isInterestedInDragSource (details));
        rack->itemDragEnter (details);
        rack->itemDragMove (details);
        ASSERT_EQ (rack->newCabinetRects.size(), 1);
        // Read before the drop, because the plan is no longer shown once the drop has ended the
        // drag.
        const int rectX = rack->newCabinetRects[0].getX();
        rack->itemDropped (details);

        ASSERT_EQ (rack->cabinetList.size(), cabinetsBefore + 1);
        auto* made = rack->cabinetList.getLast();
        ASSERT_EQ (made->getNumModules(), 1);
        auto* added = made->getModule (0);
        // The undo below takes the module away, so its uuid is copied while the module exists.
        const auto addedUuid = added->uuid.toString();
        const int margin = rack->cabinetList[0]->background.getX();
        // The planned rectangle is in rack coordinates, the module's position in those of its
        // cabinet's background. With a margin of 20, a rectangle at 320 means a module at 300.
        EXPECT_EQ (added->getX(), rectX - margin);
        EXPECT_TRUE (added->selected);
        EXPECT_TRUE (rack->selectedModuleIDs.contains (added->zephrinID));
        EXPECT_TRUE (log.lines().contains ("CabinetMgr::itemDropped :GainModule ID:GainModule Build=1\r\n"));
        EXPECT_FALSE (rack->bDraggingModules);
        EXPECT_FALSE (rack->bShowNewCabinetRects);

        EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add " + item.name);
        // A single undo has to take back both the module and the cabinet made for it.
        ASSERT_TRUE (rack->undoManager.undo());
        EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore) << "one step took the cabinet";
        EXPECT_EQ (rack->findModuleByUuid (addedUuid), nullptr) << "and the module";
    }
}

TEST_F (RackDrags, LibraryDropIntoACabinetPutsTheModuleWhereThePlanShowed)
{
    product ("GainModule");
    const auto pointer = areaPoint (cabinet, 400, 5);
    const auto details = drag ("library-module GainModule", pointer);

    rack->itemDragEnter (details);
    rack->itemDragMove (details);
    EXPECT_TRUE (cabinet->showDropRects);
    // The plan's position is kept before the drop, which hides the rectangles and puts the module
    // there.
    const int planned = cabinet->dropX;
    rack->itemDropped (details);

    ASSERT_EQ (cabinet->getNumModules(), 1);
    EXPECT_EQ (cabinet->getModule (0)->getX(), planned);
    EXPECT_FALSE (cabinet->showDropRects);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add GainModule");
}

class ModuleDrags : public RackDrags
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RackDrags::SetUp());
        ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (first, second));
        // The modules stand at 0 and 200 in one cabinet, the numbers that the expected positions
        // below start from.
        Cabinet::MoveModuleToPosition (first, 0);
        Cabinet::MoveModuleToPosition (second, 200);
        rack->undoManager.clearUndoHistory();
    }

    /** Grabs the module at (10, 10) and drags it by delta. */
    void dragBy (Module* grabbed, juce::Point<int> delta)
    {
        // The grab point is given twice: relative to the module and, converted here, in rack
        // coordinates. The later calls take rack coordinates only.
        const auto down = rack->getLocalPoint (grabbed, juce::Point<int> (10, 10));
        rack->OnStartDrag_Module (grabbed, { 10, 10 }, down);
        rack->OnContinueDrag_Module (down + delta);
        rack->OnEndDrag_Module (down + delta);
        // Passing true sends animated components to their final positions at once, so a caller can
        // read them without waiting.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    }

    JavaModule* first = nullptr;
    JavaModule* second = nullptr;
};

TEST_F (ModuleDrags, DroppingBackRecordsNothingAndMovesAreNamedByCount)
{
    // The last argument drops the earlier selection when true; with false, as further down, the
    // module is added to it.
    rack->SelectModule (second->zephrinID, true, true);
    dragBy (second, {});
    EXPECT_EQ (second->getX(), 200);
    EXPECT_FALSE (rack->undoManager.canUndo()) << "dropped where it was";

    dragBy (second, { 100, 0 });
    EXPECT_EQ (second->getX(), 300);
    EXPECT_EQ (second->cabinet, cabinet);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Move Module");

    // Both modules are now selected, so the drag carries two and the step's name changes to the
    // plural.
    rack->SelectModule (first->zephrinID, true, false);
    dragBy (second, { 50, 0 });
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Move Modules");
    EXPECT_EQ (second->getX(), first->getRight() + 1) << "side by side, one pixel apart";

    // Only the second move is undone, so the module returns to 300 and not to its first place at
    // 200.
    ASSERT_TRUE (rack->undoManager.undo());
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    EXPECT_EQ (first->getX(), 0);
    EXPECT_EQ (second->getX(), 300);
}

TEST_F (ModuleDrags, SeveralModulesTravelSideBySideInRackOrder)
{
    // Selected from right to left on purpose, so that the order found in the container cannot come
    // from the selection.
    rack->SelectModule (second->zephrinID, true, true);
    rack->SelectModule (first->zephrinID, true, false);
    const auto down = rack->getLocalPoint (second, juce::Point<int> (10, 10));
    rack->OnStartDrag_Module (second, { 10, 10 }, down);

    // A reference to the container's own list, so the check after the drop sees it emptied.
    auto& entries = rack->dragModContainer.draggedModules;
    ASSERT_EQ (entries.size(), 2);
    EXPECT_EQ (entries[0].module, first) << "rack order, whatever the selection order";
    EXPECT_EQ (entries[1].module, second);
    EXPECT_EQ (first->getBounds().getPosition(), juce::Point<int> (0, 0));
    // Inside the container the modules are packed with a one-pixel gap, whatever space lay between
    // them: a first module 100 wide puts the second at 101.
    EXPECT_EQ (second->getX(), first->getWidth() + 1);
    EXPECT_EQ (rack->dragModContainer.getWidth(), first->getWidth() + 1 + second->getWidth());
    EXPECT_TRUE (first->dragging && second->dragging);
    EXPECT_EQ (first->GetCabinet(), cabinet) << "a dragged module still names where it came from";
    // The grab is measured from the container's corner. The second module was held at x = 10, so a
    // first module 100 wide makes that 111.
    EXPECT_EQ (rack->moduleDragGrab, juce::Point<int> (10 + first->getWidth() + 1, 10));

    rack->OnEndDrag_Module (down);
    EXPECT_TRUE (entries.isEmpty());
    EXPECT_FALSE (first->dragging || second->dragging);
    EXPECT_EQ (first->cabinet, cabinet);
}

TEST_F (ModuleDrags, TheContainerSnapsToTheModuleAreaAndStaysInsideIt)
{
    rack->SelectModule (second->zephrinID, true, true);
    const auto down = rack->getLocalPoint (second, juce::Point<int> (10, 10));
    rack->OnStartDrag_Module (second, { 10, 10 }, down);
    // Where the module area begins in rack coordinates; subtracting it makes the container's
    // position comparable with a module's x.
    const auto area = areaPoint (cabinet, 0, 0);

    struct Case
    {
        juce::Point<int> delta;
        juce::Point<int> expected;  // relative to the module area, INT_MIN: the unsnapped value
    };

    const int unsnapped = std::numeric_limits<int>::min();
    // The furthest left edge in rack coordinates, with the right margin as wide as the left. A
    // cabinet 1000 wide, a margin of 20 and a module of 200 give 780, and 760 once the area's 20
    // is subtracted.
    const int rightLimit = cabinet->getWidth() - cabinet->background.getX() - second->getWidth();
    // Vertically, 19 pixels off still snaps to the area's top and 20 does not, in which case the
    // container keeps the pointer's offset. Sideways it is held at the edges, however far the
    // pointer goes.
    const Case cases[] = { { { 0, 19 }, { 200, 0 } },
                           { { 0, -19 }, { 200, 0 } },
                           { { 0, 20 }, { 200, unsnapped } },
                           { { 5000, 0 }, { rightLimit - area.x, 0 } },
                           { { -5000, 0 }, { 0, 0 } } };

    for (const auto& c : cases)
    {
        // Each pointer position counts from the start of the drag, so the cases do not add up.
        rack->OnContinueDrag_Module (down + c.delta);
        const auto at = rack->dragModContainer.getPosition() - area;
        const auto expectedY = c.expected.y == unsnapped ? c.delta.y : c.expected.y;
        EXPECT_EQ (at, juce::Point<int> (c.expected.x, expectedY)) << c.delta.toString();
    }

    rack->OnEndDrag_Module (down);
}

TEST_F (ModuleDrags, DroppingBelowTheLastCabinetAddsACabinetHoldingTheMoves)
{
    rack->SelectModule (second->zephrinID, true, true);
    const int cabinetsBefore = rack->cabinetList.size();
    // Puts the module's top 20 pixels below the cabinet's bottom: with the bottom at 900 and the
    // module at 540, the distance is 900 - 540 + 20 = 380.
    dragBy (second, { 0, inRack (*cabinet).getBottom() - rack->getLocalPoint (second, juce::Point<int>()).y + 20 });

    ASSERT_EQ (rack->cabinetList.size(), cabinetsBefore + 1);
    EXPECT_EQ (second->cabinet, rack->cabinetList.getLast());
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Cabinet");
    EXPECT_TRUE (rack->selectedCabinetIDs.contains (second->cabinet->zephrinID));

    // One undo must take the new cabinet away and bring the module back, although the step is
    // named after the cabinet alone.
    ASSERT_TRUE (rack->undoManager.undo());
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore);
    auto* back = rack->findModuleByUuid (second->uuid.toString());
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->GetCabinet(), cabinet);
}

TEST_F (ModuleDrags, AModuleThatFillsItsCabinetIsNeverCarried)
{
    auto* whole = rack->Add (-1, false)->Add (std::make_unique<WholeCabinetModule> (&objects), { 0, 0 }, true);
    rack->SelectModule (whole->zephrinID, true, true);
    // The module can be selected, so the refusal below has nothing to do with the selection.
    ASSERT_TRUE (whole->selected);

    rack->OnStartDrag_Module (whole, { 10, 10 }, rack->getLocalPoint (whole, juce::Point<int> (10, 10)));
    EXPECT_TRUE (rack->dragModContainer.draggedModules.isEmpty());
    EXPECT_FALSE (rack->bDraggingModules);
    EXPECT_FALSE (whole->dragging);
    // Ending a drag that never began must leave the module in its cabinet.
    rack->OnEndDrag_Module ({ 0, 0 });
    EXPECT_NE (whole->cabinet, nullptr);
}

TEST_F (ModuleDrags, CableEndsFollowAndOnlyMovingCablesUseTheDragLayer)
{
    for (const bool hide : { true, false })
    {
        SCOPED_TRACE (hide ? "cables hidden during drags" : "cables shown during drags");
        cables->localCableSettings.HideCablesDuringModuleDrag = hide;
        auto* extra = load ("GainModule");
        // This cable joins a module that is not dragged to the I/O panel, so it has to stay out of
        // the drag.
        auto* outside = connect (subJack (extra, "Out"), subJack (io, "Output 1L"));
        ASSERT_NE (outside, nullptr);
        rack->SelectModule (second->zephrinID, true, true);

        const auto down = rack->getLocalPoint (second, juce::Point<int> (10, 10));
        rack->OnStartDrag_Module (second, { 10, 10 }, down);
        rack->OnContinueDrag_Module (down + juce::Point<int> (60, 0));

        // A jack may be null or belong to something that is no module; both give null and so never
        // equal the dragged module.
        auto ownerOf = [] (ZephrinJack* jack) { return jack != nullptr ? dynamic_cast<Module*> (jack->owner.get()) : nullptr; };

        for (auto* cable : cables->cables)
        {
            // One end on the dragged module is enough to make the cable move.
            const bool onDragged = ownerOf (cable->getJack1 (false)) == second || ownerOf (cable->getJack2 (false)) == second;
            EXPECT_EQ (cables->MovesWithDrag (*cable), onDragged);
        }

        EXPECT_FALSE (cables->MovesWithDrag (*outside));
        EXPECT_EQ (cables->dragModeDrawer != nullptr, ! hide) << "a drag layer only while cables stay shown";

        rack->OnEndDrag_Module (down + juce::Point<int> (60, 0));
        // The drop may still be moving modules, and the ends are compared with the jacks at their
        // final places.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);

        for (auto* cable : cables->cables)
        {
            EXPECT_EQ (cable->end1Point, cable->getJack1 (true)->CentreInCableMgr().toFloat());
            EXPECT_EQ (cable->end2Point, cable->getJack2 (true)->CentreInCableMgr().toFloat());
        }

        // Removes the extra module, so that the second pass begins with the same patch.
        cabinet->Remove (extra, true, false);
    }
}

//==============================================================================
class CabinetDrags : public RackDrags
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RackDrags::SetUp());
        // Both are appended, so the rack order of the user cabinets is a, b, c from top to bottom.
        b = rack->Add (-1, false);
        c = rack->Add (-1, false);
        a = cabinet;
        rack->undoManager.clearUndoHistory();
    }

    juce::MouseEvent event (juce::Point<int> down, juce::Point<int> now)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto time = juce::Time::getCurrentTime();
        // The rack is both the receiving and the original component, so the positions are read in
        // rack coordinates. The final true marks the event as a drag and not a click.
        return juce::MouseEvent (mouse, now.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, rack.get(), rack.get(), time,
                                 down.toFloat(), time, 1, true);
    }

    // A copy of the pointers in rack order, which can be kept and compared after the rack has
    // changed.
    juce::Array<Cabinet*> order()
    {
        juce::Array<Cabinet*> list;

        for (auto* cab : rack->cabinetList)
            list.add (cab);

        return list;
    }

    Cabinet* a = nullptr;
    Cabinet* b = nullptr;
    Cabinet* c = nullptr;
};

TEST_F (CabinetDrags, TheGapFollowsTheBottomGoingDownAndTheTopGoingUp)
{
    rack->SelectCabinet (a->zephrinID, true, true, false);
    const auto grab = juce::Point<int> (5, 20);
    const auto down = rack->getLocalPoint (a, grab);
    rack->OnStartDrag_Cabinet (a, grab, down, event (down, down));
    EXPECT_EQ (rack->dragCabinetContainer.cabinets, juce::Array<Cabinet*> { a });
    const int h = a->getHeight();
    // Positions are remembered from right after the start of the drag, when the gap is still at
    // the dragged cabinet's own place.
    const int bTop = b->getY();

    // Going down, the block's bottom edge passes b's bottom only after moving b's height.
    auto stepTo = [&] (int dy)
    {
        // The distance counts from where the drag began, so the later calls do not add to the
        // earlier ones.
        const auto now = down + juce::Point<int> (0, dy);
        rack->OnContinueDrag_Cabinet (now, event (down, now));
    };

    stepTo (-10);
    EXPECT_EQ (b->getY(), bTop) << "going up a little, the top edge keeps the gap at a's place";
    stepTo (10);
    // The cabinet moves up by the height of the dragged one, which means that the gap is now below
    // it.
    EXPECT_EQ (b->getY(), bTop - h) << "going down, the bottom edge has passed b's bottom";

    // The built-in cabinet at index 1. When the gap opens above it, it is pushed down by the
    // dragged cabinet's height.
    auto* perform = rack->cabinetList[1];
    const int performTop = perform->getY();
    stepTo (-(rack->railHeight + 30));
    EXPECT_EQ (perform->getY(), performTop + h) << "going up past the perform cabinet's bottom, the gap is above it";

    // Dropping at the starting point puts the gap back, so the order is the old one and no step
    // may be recorded.
    rack->OnEndDrag_Cabinet (down, event (down, down));
    EXPECT_EQ (order().indexOf (a) + 1, order().indexOf (b)) << "order unchanged";
    EXPECT_FALSE (rack->undoManager.canUndo()) << "nothing recorded";
    EXPECT_TRUE (rack->dragCabinetContainer.cabinets.isEmpty());
    EXPECT_EQ (rack->dragCabinetContainer.getBounds().getWidth(), 0);
}

TEST_F (CabinetDrags, DroppingReordersSelectsTheLastAndUndoRestores)
{
    juce::Viewport viewport;
    window.removeChildComponent (rack.get());
    // The rack moves into a viewport so that its scroll position can be checked. The false means
    // the viewport does not own the rack, which the fixture still needs.
    viewport.setViewedComponent (rack.get(), false);
    viewport.setSize (400, 300);
    window.addAndMakeVisible (viewport);
    const auto before = order();

    struct Case
    {
        juce::Array<Cabinet*> selected;
        const char* name;
    };

    // The second case selects b before a, so a result in selection order would end with a instead
    // of b.
    const Case cases[] = { { { a }, "Move Cabinets" }, { { b, a }, "Move Cabinets" } };

    for (const auto& cs : cases)
    {
        viewport.setViewPosition (0, 120);
        ASSERT_EQ (viewport.getViewPositionY(), 120);
        // The first call clears what the previous case selected. The loop then adds every cabinet
        // of the case, the first one once more without effect.
        rack->SelectCabinet (cs.selected[0]->zephrinID, true, true, false);

        for (auto* extra : cs.selected)
            rack->SelectCabinet (extra->zephrinID, true, false, false);

        const auto grab = juce::Point<int> (5, 20);
        auto* grabbed = cs.selected[0];
        const auto down = rack->getLocalPoint (grabbed, grab);
        // Far below the rack's end, so the gap lies after the last cabinet.
        const auto now = juce::Point<int> (down.x, rack->getHeight() + 400);
        rack->OnStartDrag_Cabinet (grabbed, grab, down, event (down, down));
        rack->OnContinueDrag_Cabinet (now, event (down, now));
        rack->OnEndDrag_Cabinet (now, event (down, now));

        const auto after = order();
        // Starting from a, b, c, dropping a alone gives b, c, a, and dropping both gives c, a, b.
        EXPECT_EQ (after.getLast(), cs.selected.size() == 1 ? a : b) << "dropped at the bottom, in rack order";
        EXPECT_EQ (rack->selectedCabinetIDs.size(), 1) << "only the last one handled";
        EXPECT_EQ (rack->selectedCabinetIDs[0], after.getLast()->zephrinID);
        EXPECT_EQ (rack->undoManager.getUndoDescription(), cs.name);
        EXPECT_EQ (viewport.getViewPositionY(), 120) << "the view stays, " << cs.selected.size() << " cabinet(s)";

        // One undo restores the whole order, also when two cabinets were moved, and readies the
        // rack for the next case.
        ASSERT_TRUE (rack->undoManager.undo());
        EXPECT_EQ (order(), before);
    }

    // Detaches the rack before the local viewport is destroyed.
    viewport.setViewedComponent (nullptr, false);
}

TEST_F (CabinetDrags, OneCabinetDroppedOneDownIsNamedForItsMoves)
{
    const auto before = order();
    rack->SelectCabinet (c->zephrinID, true, true, false);
    const auto grab = juce::Point<int> (5, 5);
    const auto down = rack->getLocalPoint (c, grab);
    // Going up by the height of b and 5 pixels more carries the dragged cabinet's top past the one
    // above it.
    const auto now = down - juce::Point<int> (0, b->getHeight() + 5);
    rack->OnStartDrag_Cabinet (c, grab, down, event (down, down));
    rack->OnContinueDrag_Cabinet (now, event (down, now));
    rack->OnEndDrag_Cabinet (now, event (down, now));

    auto after = order();
    // The dragged cabinet now stands directly above its former upper neighbour.
    EXPECT_EQ (after.indexOf (c) + 1, after.indexOf (b));
    EXPECT_TRUE (rack->undoManager.getUndoDescription() == "Move Cabinets" || rack->undoManager.getUndoDescription() == "Move Cabinet");
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (order(), before);
}

//==============================================================================
TEST_F (RackDrags, RubberBandSelectsWhatItTouchesAndUnselectsOnlyThat)
{
    auto* left = load ("SourceModule");
    auto* right = load ("GainModule");
    // Placed at 0 and 300 to leave free space between them, where a band can start without
    // touching either.
    Cabinet::MoveModuleToPosition (left, 0);
    Cabinet::MoveModuleToPosition (right, 300);
    const auto leftCentre = inRack (*left).getCentre();
    const auto rightCentre = inRack (*right).getCentre();
    const auto ioCentre = inRack (*io).getCentre();

    // A click alone: one pixel square.
    rack->DrawSelectionRect (0, leftCentre, leftCentre, {});
    ASSERT_NE (rack->lassoComponent, nullptr);
    // Start and end are the same point, yet the band is 1 by 1 and not empty, so a click still
    // touches the module under it.
    EXPECT_EQ (rack->lassoComponent->getBounds(), juce::Rectangle<int> (leftCentre.x, leftCentre.y, 1, 1));
    EXPECT_TRUE (left->selected);
    rack->HideSelectionRect (0);
    EXPECT_EQ (rack->lassoComponent, nullptr);
    // The value -1 says that no mouse source owns a band.
    EXPECT_EQ (rack->lassoMouseSource, -1);
    EXPECT_TRUE (left->selected) << "the selection made stays";

    // Without Ctrl the first step unselects every module; with Ctrl it stays.
    for (const bool ctrl : { false, true })
    {
        // Selects the left module alone, so each pass begins with one selection made before the
        // band.
        rack->SelectModule (left->zephrinID, true, true);
        const juce::ModifierKeys mods (ctrl ? juce::ModifierKeys::ctrlModifier : 0);
        // Half-way between the modules: if the left one ends at 200 and the right one starts at
        // 300, the band starts at 250 and reaches only the right one.
        const juce::Point<int> gap ((inRack (*left).getRight() + inRack (*right).getX()) / 2, rightCentre.y);
        rack->DrawSelectionRect (0, gap, rightCentre, mods);
        EXPECT_EQ (left->selected, ctrl) << (ctrl ? "with Ctrl" : "without Ctrl");
        EXPECT_TRUE (right->selected);

        // Drawn back, the band unselects what it selected, never what was selected before.
        rack->DrawSelectionRect (0, gap, gap + juce::Point<int> (2, 3), mods);
        EXPECT_FALSE (right->selected);
        EXPECT_EQ (left->selected, ctrl);
        rack->HideSelectionRect (0);
    }

    // The built-in panels are never selected; another mouse source neither moves nor ends the band.
    rack->DrawSelectionRect (0, ioCentre, ioCentre + juce::Point<int> (5, 5), {});
    EXPECT_FALSE (io->selected);
    // Source 0 owns the band, so this call from source 1 must change neither its corner nor the
    // selection, although its line crosses both modules.
    rack->DrawSelectionRect (1, leftCentre, rightCentre, {});
    EXPECT_FALSE (left->selected || right->selected);
    EXPECT_EQ (rack->lassoComponent->getBounds().getTopLeft(), ioCentre);
    // Hiding is tied to the owner as well: source 1 leaves the band alone, and only source 0
    // removes it.
    rack->HideSelectionRect (1);
    EXPECT_NE (rack->lassoComponent, nullptr);
    rack->HideSelectionRect (0);
    EXPECT_EQ (rack->lassoComponent, nullptr);
}
} // namespace
