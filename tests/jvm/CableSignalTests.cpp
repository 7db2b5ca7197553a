/*
 * Tests connect an output to an input, write the level straight into the cable's Java twin and
 * then run the dot code by hand: adding a dot, moving it one step, or calling the spawn timer's
 * callback, so nothing has to wait for a real timer. The checks read the number of dots, their
 * distance and their position from the cable. The last test instead paints the cable layer into an
 * image and reads one pixel to learn which cables are emphasised.
 */
#include "jvm/support/PatchTest.h"

#include "routing/CableMgrCableDrawer.h"
#include "settings/ZephrinPrefs.h"
#include "support/CaseName.h"

// Signal dots: a cable shows them while its Java twin reports a level that is not zero as a
// float, born at the output end and running toward the input.

namespace
{
class CableSignal : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        source = load ("SourceModule");
        gain = load ("GainModule");
        out = subJack (source, "Out");
        in = subJack (gain, "In");
        ASSERT_NE (out, nullptr);
        ASSERT_NE (in, nullptr);
    }

    /** Sets the level the twin reports, as its last block would. */
    void setHighValue (Cable& cable, double value)
    {
        // The field is looked up by name and by signature D, a Java double; if the two sides stop
        // matching, GetFieldID returns null with a Java exception pending.
        auto* type = e->GetObjectClass (cable.javaTwin);
        e->SetDoubleField (cable.javaTwin, e->GetFieldID (type, "highValue", "D"), value);
        e->DeleteLocalRef (type);
    }

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ZephrinJack* out = nullptr;
    ZephrinJack* in = nullptr;
};

struct LevelCase
{
    const char* description;
    double level;
    bool dot;
};

void PrintTo (const LevelCase& c, std::ostream* os)  { *os << c.description; }

// Kept apart from CableSignal so that the plain tests on that fixture need no parameter.
class CableSignalLevel : public CableSignal,
                         public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P (CableSignalLevel, AddsADotOnlyForALevelThatIsNotZeroAsAFloat)
{
    auto* cable = connect (out, in);
    ASSERT_NE (cable, nullptr);
    setHighValue (*cable, GetParam().level);
    cable->AddAntSignalIfNecessary();
    EXPECT_EQ (cable->ants.size(), GetParam().dot ? 1 : 0);
    EXPECT_EQ (takeException(), "");
}

// The smallest positive float is about 1.4e-45, so 1e-50 turns into 0 on conversion. The negative
// level shows that a dot does not depend on the sign.
INSTANTIATE_TEST_SUITE_P (Cases, CableSignalLevel, ::testing::Values (
    LevelCase { "1e-50 is zero as a float", 1.0e-50, false },
    LevelCase { "minus a half shows", -0.5, true },
    LevelCase { "zero shows nothing", 0.0, false },
    LevelCase { "a quarter shows", 0.25, true }), CaseName());

TEST_F (CableSignal, DotsStartAtTheOutputEndAndRunToTheInput)
{
    struct Case
    {
        const char* description;
        bool outputFirst;
    };

    for (const auto c : { Case { "end 1 on the output", true }, Case { "end 1 on the input", false } })
    {
        cables->DeleteAll();
        auto* cable = cables->AddAndConnectCable (c.outputFirst ? out->zephrinID : in->zephrinID,
                                                  c.outputFirst ? in->zephrinID : out->zephrinID, false, nullptr);
        ASSERT_NE (cable, nullptr) << c.description;
        setHighValue (*cable, 0.5);
        cable->AddAntSignalIfNecessary();
        ASSERT_EQ (cable->ants.size(), 1) << c.description;

        // Distance is counted from end 1. With the output there the dot is born at 0 and its
        // distance grows; with the input there it is born at pathLength and its distance shrinks,
        // hence the sign change in the last check.
        const auto start = cable->ants.getFirst()->distance;
        EXPECT_EQ (start, c.outputFirst ? 0.0f : cable->pathLength) << c.description;
        EXPECT_EQ (cable->ants.getFirst()->position, c.outputFirst ? cable->end1Point : Cable::pointAlongPath (cable->drawnPath, cable->pathLength))
            << c.description;

        cable->UpdateSignalAnimation (true);
        ASSERT_EQ (cable->ants.size(), 1) << c.description;
        const auto moved = cable->ants.getFirst()->distance - start;
        EXPECT_GT (c.outputFirst ? moved : -moved, 0.0f) << c.description << ": toward the input";
    }
}

TEST_F (CableSignal, TheSpawnTickGivesTheHoveredJacksCableADot)
{
    auto* cable = connect (out, in);
    ASSERT_NE (cable, nullptr);
    setHighValue (*cable, 0.5);
    cables->moduleUnderMouseId = source->zephrinID;
    cables->hoverJackId = out->zephrinID;

    cables->timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_EQ (cable->ants.size(), 1);

    cables->moduleUnderMouseId = 0;
    cables->timerCallback (CableMgr::signalSpawnTimer);
    EXPECT_TRUE (cable->ants.isEmpty()) << "no module under the mouse: every cable loses its dots";
}
// The jack emphasis on multi-jacks: a closed multi-jack stands for all its sub-jacks' cables.
TEST_F (CableSignal, HoveringAClosedMultiJackEmphasisesAllItsCablesAnOpenOneOnlyTheHoveredSubJacks)
{
    // Shading and shadows would mix other colours into the cables, and the test compares exact
    // pixels; both the manager's copy and the shared preferences are switched.
    cables->localCableSettings.b3DCables = false;
    cables->localCableSettings.CableShadows = false;

    ZephrinPrefs::callIfAlive ([] (ZephrinPrefs& prefs)
    {
        prefs.settings.cables.b3DCables = false;
        prefs.settings.cables.CableShadows = false;
    });

    const auto blue = juce::Colour (0xff0000ff), red = juce::Colour (0xffff0000);
    auto* first = cables->AddAndConnectCable (out->zephrinID, in->zephrinID, false, &blue);
    auto* second = cables->AddAndConnectCable (subJack (source, "Out", 1)->zephrinID, subJack (gain, "In", 1)->zephrinID, false, &red);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    cables->hoverJackId = out->zephrinID;
    // A level below 1 sets cables without emphasis apart from emphasised ones, so a pixel in full
    // colour tells which cable is emphasised.
    cables->transparencyLevel = 0.3f;

    const auto topColour = [this, first]
    {
        // Painting into a cleared image on each call keeps the two samples independent; the pixel
        // lies halfway along the first cable.
        juce::Image image (juce::Image::ARGB, cables->getWidth(), cables->getHeight(), true);
        juce::Graphics g (image);
        cables->cableDrawer->paint (g);
        const auto middle = first->drawnPath.getPointAlongPath (first->pathLength * 0.5f).roundToInt();
        return image.getPixelAt (middle.x, middle.y);
    };

    // Both cables lie on one line: the one drawn last at full opacity shows on top.
    EXPECT_EQ (topColour(), red) << "closed: every sub-jack's cable, in sub-jack order";

    multiJack (source, "Out")->platterOpen = true;
    EXPECT_EQ (topColour(), blue) << "open: the hovered sub-jack's cable alone";
    multiJack (source, "Out")->platterOpen = false;
}
} // namespace
