/*
 * Checks where a cabinet puts modules: on adding, while one is dragged over it, on aligning, and
 * in its width and order bookkeeping. Each test fills a cabinet through the fixture's put(), makes
 * one layout call and compares x positions. Adding and dragging only set a slide target, read with
 * target(); getX() catches up after finishSlides(). originalPosition is the rest place that a drag
 * leaves alone and to which modules return. The expected numbers rest on a 570 pixel background
 * and one-pixel gaps between neighbours.
 */
#include "RackFixture.h"
#include "support/CaseName.h"

#include "rack/DragModContainer.h"

namespace
{
struct PlacementCase
{
    const char* name;
    std::vector<std::pair<int, int>> existing;  // x, width
    int requestedX;
    int expectedX;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlacementCase. Without it a failing row would be printed as raw bytes.
void PrintTo (const PlacementCase& c, std::ostream* os)  { *os << c.name; }

class CabinetPlacement : public RackTest, public ::testing::WithParamInterface<PlacementCase>
{
};

TEST_P (CabinetPlacement, NewModuleLandsWhereTheTableSays)
{
    const auto& c = GetParam();
    auto* cabinet = addCabinet();
    std::vector<Module*> before;

    for (auto [x, w] : c.existing)
        before.push_back (put (cabinet, x, w));

    // release() ends the test's ownership before Add, and nothing here deletes the module
    // afterwards.
    auto* added = std::make_unique<TestModule> (&objects, 100).release();
    cabinet->Add (added, { c.requestedX, 0 }, false);

    // Checked before finishSlides(), so this is the planned place and not yet the drawn one.
    EXPECT_EQ (target (added).getX(), c.expectedX) << c.name;
    EXPECT_EQ (added->originalPosition.x, c.expectedX) << c.name << ": the place is also the rest position";

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (target (before[i]).getX(), c.existing[i].first) << c.name << ": neighbours stay";

    finishSlides();
    EXPECT_EQ (added->getX(), c.expectedX) << c.name;
}

// With modules at 0 to 100 and 300 to 400, a 100 wide module at 50 goes to 100 + 1 = 101. At 350,
// in the left half of the second module, it goes to 300 - 1 - 100 = 199. At 380 it is nearer the
// right edge, and the search starts again from the left, giving 101. With modules at 0 and 101 no
// gap fits, so it lands behind the last one at 201 + 1 = 202.
INSTANTIATE_TEST_SUITE_P (Table, CabinetPlacement, ::testing::Values (
    PlacementCase { "empty cabinet", {}, 50, 50 },
    PlacementCase { "negative x slides to 0", {}, -30, 0 },
    PlacementCase { "free gap at the requested x", { { 0, 100 }, { 300, 100 } }, 150, 150 },
    PlacementCase { "over the first module: first gap right of it", { { 0, 100 }, { 300, 100 } }, 50, 101 },
    PlacementCase { "left half of a module with room on both sides: left of it", { { 0, 100 }, { 300, 100 } }, 350, 199 },
    PlacementCase { "nearer the right edge: first free gap from the left", { { 0, 100 }, { 300, 100 } }, 380, 101 },
    PlacementCase { "negative x over the first module", { { 0, 100 }, { 300, 100 } }, -40, 101 },
    PlacementCase { "past the last module", { { 0, 100 }, { 300, 100 } }, 450, 450 },
    PlacementCase { "no gap wide enough: after the last module", { { 0, 100 }, { 101, 100 } }, 50, 202 },
    PlacementCase { "no gap wide enough, requested x further right", { { 0, 100 }, { 101, 100 } }, 400, 400 }),
    CaseName());

//==============================================================================
class CabinetDrag : public RackTest
{
protected:
    // The base SetUp comes first because addCabinet() needs its rack. The width is asserted
    // because the room to the right in the drag tests is counted from 570.
    void SetUp() override
    {
        RackTest::SetUp();
        cabinet = addCabinet();
        ASSERT_EQ (cabinet->background.getWidth(), 570);
    }

    Cabinet* cabinet = nullptr;
};

// The pointer at 80 is past the middle of a (50), so the drop goes right of it. It would fill 101
// to 201, well short of b at 300, so both neighbours keep their targets.
TEST_F (CabinetDrag, OverTheRightHalfOfAModuleWithRoomPushesNothing)
{
    auto* a = put (cabinet, 0, 100);
    auto* b = put (cabinet, 300, 100);

    cabinet->OnModuleDrag4 ({ 60, 0, 100, 360 }, { 80, 10 });

    EXPECT_EQ (cabinet->dropX, 101);
    EXPECT_EQ (target (a).getX(), 0);
    EXPECT_EQ (target (b).getX(), 300);
    ASSERT_EQ (cabinet->dropRects.size(), 1);
    EXPECT_EQ (cabinet->dropRects[0], juce::Rectangle<int> (101, 0, 100, 360)) << "a library drag plans one rectangle";
}

// The 100 wide module needs 102 pixels with its two gaps, and 50 are free, so 52 are missing. b
// can give 570 - 540 = 30, and a gives the other 22 by moving from 30 to 8. The drop then starts
// at 108 + 1 = 109.
TEST_F (CabinetDrag, IntoANarrowGapPushesRightFirstAndTakesTheRestFromTheLeft)
{
    auto* a = put (cabinet, 30, 100);   // 50 pixels free between a and b
    auto* b = put (cabinet, 180, 360);  // 30 pixels free right of b

    cabinet->OnModuleDrag4 ({ 130, 0, 100, 360 }, { 170, 10 });

    EXPECT_EQ (target (b).getX(), 210) << "all 30 pixels of room on the right are used";
    EXPECT_EQ (target (a).getX(), 8) << "the remaining 22 come from the left";
    EXPECT_EQ (cabinet->dropX, 109);
    EXPECT_EQ (a->originalPosition.x, 30) << "a drag step never changes rest positions";
    EXPECT_EQ (b->originalPosition.x, 180);

    finishSlides();
    EXPECT_EQ (a->getRight() + 1, cabinet->dropX) << "one-pixel gap on the left";
    EXPECT_EQ (cabinet->dropX + 100 + 1, b->getX()) << "one-pixel gap on the right";
}

// a already sits at 0 and b ends at 570, so neither side has room. The drop takes 101 to 201 and b
// goes to 202, ending at 671, beyond the background.
TEST_F (CabinetDrag, WithoutRoomTheRightHandModulesArePushedPastTheEnd)
{
    auto* a = put (cabinet, 0, 100);
    auto* b = put (cabinet, 101, 469);  // ends at the background's right edge

    cabinet->OnModuleDrag4 ({ 120, 0, 100, 360 }, { 150, 10 });

    EXPECT_EQ (target (a).getX(), 0);
    EXPECT_EQ (target (b).getX(), 202);
    EXPECT_GT (target (b).getRight(), cabinet->background.getWidth());
    EXPECT_EQ (cabinet->dropX, 101);
    EXPECT_EQ (cabinet->getWidth(), 600) << "the drag itself does not widen the cabinet";
}

TEST_F (CabinetDrag, OverAnEmptyCabinetLandsAtTheClampedXOneAfterTheOther)
{
    auto* first = std::make_unique<TestModule> (&objects, 100).release();
    auto* second = std::make_unique<TestModule> (&objects, 150).release();
    // These modules are never added to a cabinet, so the test owns them. The owners are declared
    // before the container and thus outlive its raw pointers.
    std::unique_ptr<Module> own1 (first), own2 (second);

    DragModContainer container;
    container.draggedModules.add ({ nullptr, first, {} });
    container.draggedModules.add ({ nullptr, second, {} });
    cabinet->dropContainer = &container;

    // The width 251 is 100 + 1 + 150, both modules with the gap between them. The start at -20 is
    // raised to 0, which puts the second module at 101.
    cabinet->OnModuleDrag4 ({ -20, 0, 251, 360 }, { 5, 10 });

    EXPECT_EQ (cabinet->dropX, 0);
    EXPECT_EQ (container.draggedModules[0].dropRect, juce::Rectangle<int> (0, 0, 100, 360));
    EXPECT_EQ (container.draggedModules[1].dropRect, juce::Rectangle<int> (101, 0, 150, 360));
    EXPECT_EQ (cabinet->dropRects.size(), 2);
    // The cabinet outlives the local container, so the pointer must be cleared before the
    // container goes out of scope.
    cabinet->dropContainer = nullptr;
}

// Same layout as the narrow gap test, so the drag has sent a towards 8 and b towards 210 before
// the reset.
TEST_F (CabinetDrag, LeavingSlidesEveryModuleBackToItsRestPosition)
{
    auto* a = put (cabinet, 30, 100);
    auto* b = put (cabinet, 180, 360);

    cabinet->OnModuleDrag4 ({ 130, 0, 100, 360 }, { 170, 10 });
    cabinet->ResetModules (false, 0, -1);
    finishSlides();

    EXPECT_EQ (a->getX(), 30);
    EXPECT_EQ (b->getX(), 180);
}

//==============================================================================
class CabinetAlign : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        cabinet = addCabinet();
        modules = { put (cabinet, 10, 100), put (cabinet, 200, 50), put (cabinet, 300, 80) };
    }

    // Reads the current positions, not the slide targets. The align tests call it without
    // finishSlides(), so they expect the modules to be in place when AlignModules returns.
    std::vector<int> xs() const
    {
        std::vector<int> result;

        for (auto* m : modules)
            result.push_back (m->getX());

        return result;
    }

    Cabinet* cabinet = nullptr;
    std::vector<Module*> modules;
};

TEST_F (CabinetAlign, LeftPacksWithOnePixelGapsAsOneUndoStep)
{
    cabinet->AlignModules (Cabinet::left, true);

    EXPECT_EQ (xs(), (std::vector<int> { 0, 101, 152 }));
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Align Modules");

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (xs(), (std::vector<int> { 10, 200, 300 }));
}

// Worked out from the right: 570 - 80 = 490, then 490 - 1 - 50 = 439, then 439 - 1 - 100 = 338.
TEST_F (CabinetAlign, RightEndsAtTheBackgroundEdgeWithOnePixelGaps)
{
    cabinet->AlignModules (Cabinet::right, true);

    EXPECT_EQ (xs(), (std::vector<int> { 338, 439, 490 }));
    EXPECT_EQ (modules.back()->getRight(), cabinet->background.getWidth());
}

// The second call finds each module in place already, so it must not leave an empty step that the
// user would have to undo.
TEST_F (CabinetAlign, AnAlignedCabinetRecordsNothing)
{
    cabinet->AlignModules (Cabinet::left, true);
    const int steps = rack->undoManager.getUndoDescriptions().size();

    cabinet->AlignModules (Cabinet::left, true);

    EXPECT_EQ (rack->undoManager.getUndoDescriptions().size(), steps);
    EXPECT_EQ (xs(), (std::vector<int> { 0, 101, 152 }));
}

TEST_F (CabinetAlign, OneMovedModuleNamesTheStepInTheSingular)
{
    auto* single = addCabinet();
    auto* m = put (single, 40, 100);

    single->AlignModules (Cabinet::left, true);

    EXPECT_EQ (m->getX(), 0);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Align Module");
}

//==============================================================================
using CabinetLayout = RackTest;

// The 30 pixels are the two side strips, and they remain in an empty cabinet. The width follows
// the right edge of the last module, so leaving out the dragged one falls back to the module
// ending at 100.
TEST_F (CabinetLayout, MinimumWidthHoldsEveryModuleAndBothSideStrips)
{
    auto* cabinet = addCabinet();
    EXPECT_EQ (cabinet->GetMinWidth (false), 30);

    put (cabinet, 0, 100);
    auto* far = put (cabinet, 400, 120);
    EXPECT_EQ (cabinet->GetMinWidth (false), 400 + 120 + 30);

    far->dragging = true;
    EXPECT_EQ (cabinet->GetMinWidth (true), 100 + 30) << "a dragged module is left out on request";
    far->dragging = false;
}

// Added in the order 300, 0, 150, so the index has to come from the position and not from the
// order of adding.
TEST_F (CabinetLayout, ModulesStaySortedByTheirTargetX)
{
    auto* cabinet = addCabinet();
    auto* right = put (cabinet, 300, 100);
    auto* left = put (cabinet, 0, 100);
    auto* middle = put (cabinet, 150, 100);

    EXPECT_EQ (cabinet->getModule (0), left);
    EXPECT_EQ (cabinet->getModule (1), middle);
    EXPECT_EQ (cabinet->getModule (2), right);
}
}
