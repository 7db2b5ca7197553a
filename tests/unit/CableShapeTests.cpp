/*
 * Checks the geometry, movement and signal dots of cables, then the timers and paint layers of
 * their manager. Tests create jacks on a module, connect them, and often overwrite the cable's
 * ends or control point to get exact numbers. Time does not have to pass: timer callbacks and
 * frame updates are called directly, and the new state is read afterwards. Layers are painted into
 * clear images, so a pixel with alpha means something was drawn. Many single rules sit in one
 * table of lambdas that receive the fixture, while the rest are separate tests or small value
 * tables.
 */
#include "unit/RackFixture.h"

#include "routing/Cable.h"
#include "routing/CableMgr.h"
#include "routing/CableMgrCableDrawer.h"
#include "routing/CableMgrSignalDrawer.h"
#include "support/CaseName.h"
#include "widgets/ZephrinJack.h"

#include <functional>

// A cable's shape, motion and dots, and the cable manager's timers and layers, without Java.

namespace
{
// The members are public because the lambdas in the edge case table reach them from outside
// through a reference to the fixture.
class CableShape : public RackTest
{
public:
    void SetUp() override
    {
        RackTest::SetUp();
        cables = rack->cableMgr.get();
        cables->randomCableColor = false;
        rack->setSize (900, 600);
        cables->setBounds (0, 0, 900, 600);
        cabinet = rack->Add (-1, false);
        module = put (cabinet, 0, 560);
        // A flat cable without shadow leaves only its own body on the layer, which keeps the pixel
        // checks simple.
        settings().b3DCables = false;
        settings().CableShadows = false;
    }

    // Cables are removed while the jacks they refer to are alive, then the jacks, then what the
    // base class set up.
    void TearDown() override
    {
        cables->DeleteAll();
        jacks.clear();
        RackTest::TearDown();
    }

    CableSettings& settings()  { return cables->localCableSettings; }
    CabinetMgr& theRack()      { return *rack; }

    // A null owner means the shared module. Pass another one when a test needs cables that belong
    // to a module of their own.
    ZephrinJack* jackAt (int type, int x, int y, int size = 24, Module* owner = nullptr)
    {
        owner = owner != nullptr ? owner : module;
        auto jack = std::make_unique<ZephrinJack> (owner, type);
        jack->setBounds (x, y, size, size);
        owner->addAndMakeVisible (*jack);
        jacks.push_back (std::move (jack));
        return jacks.back().get();
    }

    /** A cable from an audio output at (x1, y1) to an audio input at (x2, y2), by jack origin. */
    Cable* cableBetween (int x1, int y1, int x2, int y2, juce::Colour colour = juce::Colours::white)
    {
        auto* out = jackAt (ZephrinJack::audioOutput, x1, y1);
        auto* in = jackAt (ZephrinJack::audioInput, x2, y2);
        return cables->AddAndConnectCable (out->zephrinID, in->zephrinID, false, &colour);
    }

    /** An attached cable whose ends are then put at exactly these points. */
    Cable* cableWithEnds (juce::Point<float> a, juce::Point<float> b)
    {
        auto* cable = cableBetween (0, 0, 200, 0);
        // The jacks stay at x = 0 and 200; just the cable's end points are overwritten. The full
        // sag factor and the path update then give a shape that depends on a and b alone.
        cable->end1Point = a;
        cable->end2Point = b;
        cable->sagFactor = 1.0f;
        cable->UpdatePath (false);
        return cable;
    }

    static juce::Image paint (juce::Component& layer)
    {
        juce::Image image (juce::Image::ARGB, 900, 600, true);
        juce::Graphics g (image);
        layer.paint (g);
        return image;
    }

    // Stops at the first pixel that is not fully clear, so even a faint trace counts as drawn.
    static bool anyPixel (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;

        return false;
    }

    CableMgr* cables = nullptr;
    Cabinet* cabinet = nullptr;
    Module* module = nullptr;
    std::vector<std::unique_ptr<ZephrinJack>> jacks;
};

//==============================================================================
struct EdgeCase
{
    const char* description;
    // A failed ASSERT inside the lambda leaves the lambda only, which is enough because the test
    // body does nothing after the call.
    std::function<void (CableShape&)> check;
};

void PrintTo (const EdgeCase& c, std::ostream* os)  { *os << c.description; }

class CableEdgeCase : public CableShape,
                      public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P (CableEdgeCase, Holds)
{
    GetParam().check (*this);
}

// The ends are 300 across and 400 down, so the span is exactly 500 and the sag values come out as
// whole numbers.
const juce::Point<float> sagEnd1 { 0.0f, 0.0f }, sagEnd2 { 300.0f, 400.0f };

INSTANTIATE_TEST_SUITE_P (Cases, CableEdgeCase, ::testing::Values (
    EdgeCase { "an audio output and input attach as an audio cable", [] (CableShape& t)
    {
        auto* out = t.jackAt (ZephrinJack::audioOutput, 0, 0);
        auto* in = t.jackAt (ZephrinJack::audioInput, 100, 0);
        // Created as MIDI on purpose, so that the audio kind seen afterwards can only come from
        // the jacks.
        auto* cable = t.cables->AddCable (CableType::midi);
        EXPECT_TRUE (cable->setJacks (out->zephrinID, in->zephrinID, false));
        EXPECT_EQ (cable->kind, CableType::audio) << "the kind follows the jacks, not the twin";
        EXPECT_EQ (out->cableId, cable->zephrinID);
        EXPECT_EQ (in->cableId, cable->zephrinID);
        EXPECT_EQ (cable->lastJack1Id, out->zephrinID);
    } },
    EdgeCase { "two audio inputs are refused", [] (CableShape& t)
    {
        auto* a = t.jackAt (ZephrinJack::audioInput, 0, 0);
        auto* b = t.jackAt (ZephrinJack::audioInput, 100, 0);
        auto* cable = t.cables->AddCable (CableType::audio);
        // A refusal must leave no half-made link: the cable keeps 0 for both jacks and neither
        // jack takes the cable's id.
        EXPECT_FALSE (cable->setJacks (a->zephrinID, b->zephrinID, false));
        EXPECT_EQ (cable->jack1Id, 0u);
        EXPECT_EQ (cable->jack2Id, 0u);
        EXPECT_EQ (a->cableId, 0u);
        EXPECT_EQ (b->cableId, 0u);
    } },
    EdgeCase { "freeing an end unplugs both and plugs the kept jack again without moving the ends", [] (CableShape& t)
    {
        auto* cable = t.cableBetween (0, 0, 200, 0);
        // The ends are copied before the change, since an id of 0 frees the second jack while the
        // loose end should stay where it was.
        const auto end1 = cable->end1Point, end2 = cable->end2Point;
        auto* out = cable->getJack1 (false);
        auto* in = cable->getJack2 (false);
        EXPECT_TRUE (cable->setJacks (out->zephrinID, 0, false));
        EXPECT_EQ (out->cableId, cable->zephrinID);
        EXPECT_EQ (in->cableId, 0u);
        EXPECT_EQ (cable->end1Point, end1);
        EXPECT_EQ (cable->end2Point, end2);
    } },
    EdgeCase { "the sag point hangs a fifth of the span below the lower end", [] (CableShape& t)
    {
        auto* cable = t.cableWithEnds (sagEnd1, sagEnd2);
        // The x is the middle of 0 and 300. The y is the lower end at 400 plus 500 / 5, which
        // makes 500.
        EXPECT_EQ (cable->restControlPoint, juce::Point<float> (150.0f, 500.0f));
        EXPECT_EQ (cable->controlPoint, cable->restControlPoint) << "an attached cable outside drags takes it at once";
    } },
    EdgeCase { "a stretched cable sags a fiftieth of its span", [] (CableShape& t)
    {
        auto* cable = t.cableWithEnds (sagEnd1, sagEnd2);
        // Set after the helper, which resets the factor to 1. The sag shrinks from 100 to 100 *
        // 0.1 = 10, giving y = 410.
        cable->sagFactor = 0.1f;
        cable->UpdatePath (false);
        EXPECT_EQ (cable->restControlPoint, juce::Point<float> (150.0f, 410.0f));
    } },
    EdgeCase { "a control point 100 pixels short moves to 85 in one frame and snaps within 2", [] (CableShape& t)
    {
        auto* cable = t.cableWithEnds (sagEnd1, sagEnd2);
        // One frame covers 15 percent of the remaining way, so 100 becomes 85. Such steps alone
        // would never quite arrive, hence the snap tested with a distance of 2.
        cable->controlPoint = cable->targetControlPoint + juce::Point<float> (100.0f, 0.0f);
        cable->UpdateAnimation (false);
        EXPECT_NEAR (cable->controlPoint.getDistanceFrom (cable->targetControlPoint), 85.0f, 1.0e-3f);
        cable->controlPoint = cable->targetControlPoint + juce::Point<float> (0.0f, 2.0f);
        cable->UpdateAnimation (false);
        EXPECT_EQ (cable->controlPoint, cable->targetControlPoint);
    } },
    EdgeCase { "held frames wait before the control point moves unless forced", [] (CableShape& t)
    {
        auto* cable = t.cableWithEnds (sagEnd1, sagEnd2);
        const auto start = cable->targetControlPoint + juce::Point<float> (100.0f, 0.0f);
        cable->controlPoint = start;
        // Two held frames absorb two updates. The count is then set to 2 again to show that a
        // forced update moves the point despite it.
        cable->holdFrames = 2;
        cable->UpdateAnimation (false);
        cable->UpdateAnimation (false);
        EXPECT_EQ (cable->controlPoint, start);
        cable->holdFrames = 2;
        cable->UpdateAnimation (true);
        EXPECT_NE (cable->controlPoint, start);
    } },
    EdgeCase { "a vertical cable counts as steep and steps 100 pixels sideways", [] (CableShape& t)
    {
        t.settings().CablesMoveAway = true;
        // Both ends have x = 300, so the cable has no width to measure its slope by. The mouse at
        // 305 is on the right, and the target goes left to 300 - 100 = 200.
        auto* cable = t.cableWithEnds ({ 300.0f, 100.0f }, { 300.0f, 400.0f });
        cable->HandleAvoidMouseAt ({ 305, 250 });
        ASSERT_TRUE (cable->avoiding);
        EXPECT_FALSE (cable->avoidToRight) << "the mouse is right of the cable";
        EXPECT_EQ (cable->targetControlPoint.x, 200.0f);
        EXPECT_EQ (cable->targetControlPoint.y, cable->nearestPoint.y);
        // The dodge starts with ten held frames, so the cable does not jump away the moment the
        // mouse touches it.
        EXPECT_EQ (cable->holdFrames, 10);
    } },
    EdgeCase { "a horizontal cable steps 100 pixels up", [] (CableShape& t)
    {
        t.settings().CablesMoveAway = true;
        auto* cable = t.cableWithEnds ({ 100.0f, 300.0f }, { 400.0f, 300.0f });
        // The mouse is put on the middle of the resting curve, as close as it can get. The target
        // height counts from the ends, 300 - 100 = 200, not from the sagging curve below them.
        cable->HandleAvoidMouseAt (cable->restPath.getPointAlongPath (cable->restPath.getLength() * 0.5f).roundToInt());
        ASSERT_TRUE (cable->avoiding);
        EXPECT_EQ (cable->targetControlPoint.y, 200.0f);
        EXPECT_EQ (cable->targetControlPoint.x, cable->nearestPoint.x);
    } },
    EdgeCase { "a slanted cable mirrors its sag upward", [] (CableShape& t)
    {
        t.settings().CablesMoveAway = true;
        auto* cable = t.cableWithEnds ({ 100.0f, 100.0f }, { 400.0f, 400.0f });
        cable->HandleAvoidMouseAt (cable->restPath.getPointAlongPath (cable->restPath.getLength() * 0.5f).roundToInt());
        ASSERT_TRUE (cable->avoiding);
        // The span is about 424.3, so the sag is 84.9 and the resting point lies at y = 484.9.
        // Mirrored between the ends' heights it becomes 500 - 484.9, about 15.1.
        EXPECT_EQ (cable->targetControlPoint.y, 100.0f + 400.0f - cable->restControlPoint.y);
    } },
    EdgeCase { "the mouse within 10 pixels of an end never makes the cable step aside", [] (CableShape& t)
    {
        t.settings().CablesMoveAway = true;
        auto* cable = t.cableWithEnds ({ 100.0f, 300.0f }, { 400.0f, 300.0f });
        // This point is about 4.5 px from the end at (100, 300), well within the 10 px zone around
        // a plug.
        cable->HandleAvoidMouseAt ({ 104, 302 });
        EXPECT_FALSE (cable->avoiding);
        EXPECT_EQ (cable->targetControlPoint, cable->restControlPoint);
    } },
    EdgeCase { "without animation a cable steps aside in the next frame and back when the mouse leaves", [] (CableShape& t)
    {
        t.settings().CablesMoveAway = true;
        t.settings().AnimateCables = false;
        auto* cable = t.cableWithEnds ({ 100.0f, 300.0f }, { 400.0f, 300.0f });
        cable->HandleAvoidMouseAt (cable->restPath.getPointAlongPath (cable->restPath.getLength() * 0.5f).roundToInt());
        // Clears the frames held by the dodge, so that the next update may move the point. With
        // animation off it then covers the whole way at once.
        cable->holdFrames = 0;
        cable->UpdateAnimation (false);
        EXPECT_EQ (cable->controlPoint, cable->targetControlPoint);
        EXPECT_EQ (cable->controlPoint.y, 200.0f);

        // The mouse is now 300 px below the ends, which ends the dodge. The hold is cleared again
        // before the frame that brings the cable back.
        cable->HandleAvoidMouseAt ({ 250, 600 });
        EXPECT_FALSE (cable->avoiding);
        cable->holdFrames = 0;
        cable->UpdateAnimation (false);
        EXPECT_EQ (cable->controlPoint, cable->restControlPoint);
    } },
    EdgeCase { "a cable with a free end has no dots and advances none", [] (CableShape& t)
    {
        auto* cable = t.cableBetween (0, 0, 200, 0);
        // The dot is added while both ends are plugged in, so it is still in the list after one
        // end is freed and could move or be painted.
        cable->ants.add (std::make_unique<Cable::TAntOnALog>());
        cable->setJacks (cable->jack1Id, 0, false);
        cable->UpdateSignalAnimation (true);
        EXPECT_EQ (cable->ants.getFirst()->distance, 0.0f);
        juce::Image image (juce::Image::ARGB, 900, 600, true);
        juce::Graphics g (image);
        cable->paintSignal (g);
        EXPECT_FALSE (CableShape::anyPixel (image));
    } },
    EdgeCase { "while modules are dragged no cable is painted or invalidated with hiding on", [] (CableShape& t)
    {
        auto* cable = t.cableBetween (40, 40, 240, 40);
        t.theRack().bDraggingModules = true;
        // The bounds are emptied first, because an invalidation would fill them in again.
        cable->lastBounds = {};
        cable->Invalidate();
        EXPECT_TRUE (cable->lastBounds.isEmpty()) << "not invalidated";
        // The large bounds cover the whole layer, so the empty picture is due to the drag and not
        // to the bounds emptied above. Painting again with the flag cleared confirms it.
        cable->lastBounds = { 0, 0, 10000000, 10000000 };
        EXPECT_FALSE (CableShape::anyPixel (CableShape::paint (*t.cables->cableDrawer)));
        t.theRack().bDraggingModules = false;
        EXPECT_TRUE (CableShape::anyPixel (CableShape::paint (*t.cables->cableDrawer)));
    } },
    EdgeCase { "a hidden cable is not painted but its plugs are", [] (CableShape& t)
    {
        auto* cable = t.cableBetween (40, 40, 240, 40);
        cable->hidden = true;
        EXPECT_FALSE (CableShape::anyPixel (CableShape::paint (*t.cables->cableDrawer)));
        juce::Image image (juce::Image::ARGB, 900, 600, true);
        juce::Graphics g (image);
        // Plugs are painted by a separate call that does not look at the hidden flag.
        cable->paintPlugEnds (g, true, true, false);
        EXPECT_TRUE (CableShape::anyPixel (image));
    } }), CaseName());

//==============================================================================
struct PlugCase
{
    int jackWidth;
    double thickness;
    float plugSize;
};

void PrintTo (const PlugCase& c, std::ostream* os)
{
    *os << "a jack " << c.jackWidth << " wide at thickness " << c.thickness << " gives " << c.plugSize;
}

class CablePlugSize : public CableShape,
                      public ::testing::WithParamInterface<PlugCase>
{
};

TEST_P (CablePlugSize, IsAQuarterOfTheJackWidthWithin1To16)
{
    const auto& c = GetParam();
    // The thickness has to be set before the cable is connected, as the plug size is read with no
    // further update in between.
    settings().CableThickness = c.thickness;
    auto* out = jackAt (ZephrinJack::audioOutput, 0, 0, c.jackWidth);
    auto* in = jackAt (ZephrinJack::audioInput, 200, 0, c.jackWidth);
    auto* cable = cables->AddAndConnectCable (out->zephrinID, in->zephrinID, false, nullptr);
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->plugSize, c.plugSize);
}

// 64 / 4 meets the upper limit of 16 exactly, and 100 / 4 = 25 is cut to it. 2 / 4 = 0.5 is raised
// to 1. 40 / 4 * 0.5 gives 5, so the thickness scales the quarter.
INSTANTIATE_TEST_SUITE_P (Cases, CablePlugSize, ::testing::Values (
    PlugCase { 64, 1.0, 16.0f }, PlugCase { 100, 1.0, 16.0f }, PlugCase { 2, 1.0, 1.0f }, PlugCase { 40, 0.5, 5.0f }), CaseName());

//==============================================================================
TEST_F (CableShape, ASignalStepMovesTheDotsOfTheModuleUnderTheMouseOnly)
{
    auto* cable = cableBetween (40, 40, 440, 40);
    ASSERT_NE (cable, nullptr);
    // Half intensity sets the dot speed to 152 px a second, the number the step below is checked
    // against.
    cables->UpdateAntensity (0.5, false);
    cable->ants.add (std::make_unique<Cable::TAntOnALog>());

    cables->timerCallback (CableMgr::signalStepTimer);
    EXPECT_EQ (cable->ants.getFirst()->distance, 0.0f) << "no module under the mouse";

    cables->moduleUnderMouseId = module->zephrinID;
    cables->timerCallback (CableMgr::signalStepTimer);
    // One step stands for 0.15 seconds, so the dot moves 152 * 0.15 = 22.8 px. Its position must
    // be brought up to date in the same step.
    EXPECT_NEAR (cable->ants.getFirst()->distance, 152.0f * 0.15f, 1.0e-3f);
    EXPECT_EQ (cable->ants.getFirst()->position, Cable::pointAlongPath (cable->drawnPath, cable->ants.getFirst()->distance));

    // The dot runs off the far end and dies there.
    for (int i = 0; i < 100 && ! cable->ants.isEmpty(); ++i)
        cables->timerCallback (CableMgr::signalStepTimer);

    // The loop's limit allows 100 * 22.8 = 2280 px, far beyond the end of this cable, and keeps a
    // dot that never dies from hanging the test.
    EXPECT_TRUE (cable->ants.isEmpty());
}

TEST_F (CableShape, ASpawnTickTakesTheDotsOfCablesNotEmphasised)
{
    auto* cable = cableBetween (40, 40, 440, 40);
    cable->ants.add (std::make_unique<Cable::TAntOnALog>());
    // The module stays under the mouse for both ticks, so the hovered jack alone makes the
    // difference between keeping and losing the dots.
    cables->moduleUnderMouseId = module->zephrinID;
    cables->hoverJackId = cable->jack1Id;
    cables->timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_EQ (cable->ants.size(), 1) << "the hovered jack's cable keeps its dots";

    cables->hoverJackId = 0;
    cables->timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_TRUE (cable->ants.isEmpty());
}

TEST_F (CableShape, TheFrameTickMovesEveryCableTowardItsShape)
{
    auto* a = cableBetween (40, 40, 440, 40);
    auto* b = cableBetween (40, 140, 440, 140);

    for (auto* cable : { a, b })
        cable->controlPoint = cable->targetControlPoint + juce::Point<float> (0.0f, 100.0f);

    cables->timerCallback (CableMgr::frameTimer);

    for (auto* cable : { a, b })
        EXPECT_NEAR (cable->controlPoint.getDistanceFrom (cable->targetControlPoint), 85.0f, 1.0e-3f);
}

TEST_F (CableShape, IntensityStartsAndStopsTheDotTimers)
{
    // Without a cable the dot timers sleep whatever the intensity.
    cables->UpdateAntensity (1.0, false);
    EXPECT_FALSE (cables->isTimerRunning (CableMgr::signalStepTimer));
    EXPECT_FALSE (cables->isTimerRunning (CableMgr::signalSpawnTimer));
    cableBetween (40, 40, 440, 40);

    // Now there is a cable, so the timers stay off because of the low intensity and not for lack
    // of cables.
    cables->UpdateAntensity (0.005, false);
    EXPECT_FALSE (cables->isTimerRunning (CableMgr::signalStepTimer));
    EXPECT_FALSE (cables->isTimerRunning (CableMgr::signalSpawnTimer));
    EXPECT_FALSE (cables->GetCableSettings().bSignalAnimationOn);

    cables->UpdateAntensity (-1.0, true);
    EXPECT_EQ (cables->GetCableSettings().Antensity, 0.0);

    // 2.0 is stored as 1.0, which gives the shortest interval of 489 ms. The step timer has its
    // own period of 150 ms.
    cables->UpdateAntensity (2.0, true);
    EXPECT_EQ (cables->GetCableSettings().Antensity, 1.0);
    EXPECT_EQ (cables->GetCableSettings().signalSpawnIntervalMs, 489);
    EXPECT_TRUE (cables->isTimerRunning (CableMgr::signalStepTimer));
    EXPECT_EQ (cables->getTimerInterval (CableMgr::signalStepTimer), 150);
    EXPECT_EQ (cables->getTimerInterval (CableMgr::signalSpawnTimer), 489);

    // A running spawn timer keeps its period until its next tick.
    cables->UpdateAntensity (0.5, false);
    EXPECT_TRUE (cables->antTimerRestartPending);
    EXPECT_EQ (cables->getTimerInterval (CableMgr::signalSpawnTimer), 489);
    // The tick applies the waiting change: it clears the pending flag and restarts the timer with
    // the 1290 ms that belong to 0.5.
    cables->timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_FALSE (cables->antTimerRestartPending);
    EXPECT_EQ (cables->getTimerInterval (CableMgr::signalSpawnTimer), 1290);
}

TEST_F (CableShape, TheThicknessStaysWithinATenthAndOne)
{
    for (const auto [asked, stored] : { std::pair { 0.05, 0.1 }, std::pair { 3.0, 1.0 }, std::pair { 0.5, 0.5 } })
    {
        cables->SetCableThicknessModifer (asked);
        // Going through float matches the precision of the stored value. Without it 0.1 would fail
        // the exact comparison.
        EXPECT_EQ (cables->GetCableSettings().CableThickness, (double) (float) stored) << asked;
    }
}

TEST_F (CableShape, RandomColoursReadAtLeastTheMinimumBrightness)
{
    cables->randomCableColor = true;
    // A fixed seed makes JUCE's shared generator repeat the same draws from run to run.
    juce::Random::getSystemRandom().setSeed (19);
    int lifted = 0;

    for (int i = 0; i < 500; ++i)
    {
        const auto c = cables->CableColor();
        const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        const auto perceived = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);

        // A lifted colour can still read dark, because lifting sets the brightness and not the
        // weighted value. Pure blue at byte 179 reads about 0.18. That byte is 0.7 * 255 = 178.5,
        // rounded up.
        if (perceived < 0.7f)
        {
            // A dark draw is lifted to the minimum brightness byte, never below it.
            EXPECT_EQ (c.getBrightness(), 179.0f / 255.0f) << c.toString();
            ++lifted;
        }
    }

    // Without at least one dark draw the check in the loop would never have run.
    EXPECT_GT (lifted, 0) << "the draws include dark colours";

    cables->randomCableColor = false;
    cables->cableColor = juce::Colours::teal;
    EXPECT_EQ (cables->CableColor(), juce::Colours::teal);
    // Asked twice, because a fixed colour must not change from one cable to the next.
    EXPECT_EQ (cables->CableColor(), juce::Colours::teal);
}

//==============================================================================
// The layers.

TEST_F (CableShape, OnlyTheDragLayerDrawsTheDraggedCable)
{
    auto* cable = cableBetween (40, 40, 240, 40);
    // Marking the cable as dragged takes it off the main layer. It appears on the drag layer only
    // after it is added there.
    cables->draggedCable = cable;
    EXPECT_FALSE (anyPixel (paint (*cables->cableDrawer)));

    cables->dragCableDrawer.AddCable (cable);
    EXPECT_TRUE (anyPixel (paint (cables->dragCableDrawer)));

    cables->DeleteCable (cable->zephrinID, false);
    EXPECT_FALSE (anyPixel (paint (cables->dragCableDrawer))) << "a deleted cable drops out";
}

TEST_F (CableShape, DuringAModuleDragTheMovingCablesGoToTheirOwnLayer)
{
    // With hiding on, the main layer would be empty during the drag and there would be no split to
    // test.
    settings().HideCablesDuringModuleDrag = false;
    auto* other = put (cabinet, 300, 200);
    auto* moving = cableBetween (40, 40, 240, 40);
    auto* out = jackAt (ZephrinJack::audioOutput, 20, 200, 24, other);
    auto* in = jackAt (ZephrinJack::audioInput, 120, 200, 24, other);
    auto* still = cables->AddAndConnectCable (out->zephrinID, in->zephrinID, false, nullptr);
    ASSERT_NE (still, nullptr);
    auto* lost = cableBetween (40, 300, 240, 300);
    // Destroys the jack made last, which is the input of the cable just created. That cable is
    // left with the id of a jack that can no longer be found, so this must directly follow its
    // creation.
    jacks.pop_back();

    // The selected module counts as the one being moved; the other is not selected, so its cable
    // stays on the main layer. Selection and drag flag are set before drag mode starts.
    module->selected = true;
    rack->bDraggingModules = true;
    cables->SetDragMode (true, nullptr);
    ASSERT_NE (cables->dragModeDrawer, nullptr);
    EXPECT_EQ (cables->dragModeDrawer->getParentComponent(), cables->cableDrawer.get());

    const auto alphaOn = [] (const juce::Image& image, Cable& cable)
    {
        const auto middle = cable.drawnPath.getPointAlongPath (cable.drawnPath.getLength() * 0.5f).roundToInt();
        return image.getPixelAt (middle.x, middle.y).getAlpha();
    };

    // Painting a component directly leaves out its children, so the main image does not contain
    // the drag layer although that is its child.
    const auto main = paint (*cables->cableDrawer);
    const auto drag = paint (*cables->dragModeDrawer);
    EXPECT_EQ (alphaOn (main, *moving), 0);
    EXPECT_GT (alphaOn (drag, *moving), 0);
    EXPECT_GT (alphaOn (main, *still), 0);
    EXPECT_EQ (alphaOn (drag, *still), 0);
    EXPECT_GT (alphaOn (main, *lost), 0) << "a cable whose jack has gone is drawn on every layer";
    EXPECT_GT (alphaOn (drag, *lost), 0);

    cables->SetDragMode (false, nullptr);
    rack->bDraggingModules = false;
    // Leaving drag mode only detaches the layer from its parent; the object remains.
    EXPECT_EQ (cables->dragModeDrawer->getParentComponent(), nullptr) << "kept for the next drag";
}

TEST_F (CableShape, NoSignalDotsAreDrawnWhileModulesAreDragged)
{
    auto* cable = cableBetween (40, 40, 440, 40);
    auto ant = std::make_unique<Cable::TAntOnALog>();
    ant->distance = 100.0f;
    ant->position = Cable::pointAlongPath (cable->drawnPath, 100.0f);
    cable->ants.add (std::move (ant));

    EXPECT_TRUE (anyPixel (paint (*cables->signalDrawer)));
    // The same dot is painted before and during the drag, so the flag is the one thing that
    // changed.
    rack->bDraggingModules = true;
    EXPECT_FALSE (anyPixel (paint (*cables->signalDrawer)));
    rack->bDraggingModules = false;
}

TEST_F (CableShape, TheBufferedLayerShowsANewOpacityOnceTheLayersAreRepainted)
{
    auto* cable = cableBetween (40, 40, 440, 40);
    ASSERT_NE (cable->getJack1 (false), nullptr);
    // Without a buffer the new opacity would show even if nothing were repainted, and the test
    // would prove nothing.
    ASSERT_NE (cables->cableDrawer->getCachedComponentImage(), nullptr);
    const auto middle = cable->drawnPath.getPointAlongPath (cable->pathLength * 0.5f).roundToInt();

    const auto alphaShown = [this, middle]
    {
        juce::Image image (juce::Image::ARGB, cables->getWidth(), cables->getHeight(), true);
        juce::Graphics g (image);
        // Unlike a direct call to paint, this draws the children through their cached images, so
        // it returns what the buffer holds.
        cables->paintEntireComponent (g, false);
        return image.getPixelAt (middle.x, middle.y).getFloatAlpha();
    };

    EXPECT_NEAR (alphaShown(), 0.3f, 0.02f);
    cables->transparencyLevel = 0.6f;
    // Changing the level does not touch the buffered picture. The repaint marks it as out of date,
    // so the next drawing shows 0.6.
    cables->RepaintLayers();
    EXPECT_NEAR (alphaShown(), 0.6f, 0.02f);
}

//==============================================================================
struct ScaleCase
{
    int zoomPercent;
    double displayScale;
    bool buffered;
};

void PrintTo (const ScaleCase& c, std::ostream* os)
{
    *os << "zoom " << c.zoomPercent << " on a display scaled " << c.displayScale << (c.buffered ? " buffers" : " draws live");
}

class CableCacheRule : public CableShape,
                       public ::testing::WithParamInterface<ScaleCase>
{
protected:
    void TearDown() override
    {
        // The display scale function is shared by the whole program, so it is put back before the
        // base tear-down, or later tests would run with this case's scale.
        StateImage::mainDisplayScale = saved;
        CableShape::TearDown();
    }

    // Taken when the fixture is built, before the test body replaces the function.
    std::function<double()> saved = StateImage::mainDisplayScale;
};

TEST_P (CableCacheRule, BuffersTheMainLayerOnlyAtScaleOneOrBelow)
{
    const auto& c = GetParam();
    StateImage::mainDisplayScale = [c] { return c.displayScale; };
    cables->zoomPercent = c.zoomPercent;
    // Switching the cache off and on again makes the manager decide anew with the zoom and display
    // scale just set.
    cables->EnableCableDrawingCacheMode (false);
    cables->EnableCableDrawingCacheMode (true);
    EXPECT_EQ (cables->cableDrawer->getCachedComponentImage() != nullptr, c.buffered);

    // A newly built manager is expected to follow the rule at 100 percent zoom, so only those
    // cases can be compared with it.
    if (c.zoomPercent == 100)
    {
        CableMgr fresh (nullptr, nullptr);
        EXPECT_EQ (fresh.cableDrawer->getCachedComponentImage() != nullptr, c.buffered) << "as built";
    }
}

// Zoom times display scale decides: 50 percent on a display scaled 2.0 gives 1.0 and is buffered,
// while 150 percent at 1.0 gives 1.5 and is drawn live.
INSTANTIATE_TEST_SUITE_P (Cases, CableCacheRule, ::testing::Values (
    ScaleCase { 100, 1.0, true }, ScaleCase { 100, 2.0, false }, ScaleCase { 50, 2.0, true }, ScaleCase { 150, 1.0, false }), CaseName());
} // namespace
