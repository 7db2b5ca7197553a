/*
 * Tests drive a live rack through the cable manager and compare several views of the result: the
 * C++ objects, the node written for presets, the log and, for sub-jack counts, the Java twins. The
 * base fixture brings up the rack and the io module; the one here adds a source and a gain module
 * whose sub-jacks the tests connect. Refused pairs run from a table. A multi-jack can grow or
 * shrink as cables come and go, so a test that counts sub-jacks has to mind whether auto-sizing is
 * on.
 */
#include "jvm/support/PatchTest.h"

#include "rack/CableUndo.h"
#include "routing/MultiJackUndo.h"
#include "support/CaseName.h"

// The cable manager: connecting, refusing, storing and restoring cables, and their undo records.

namespace
{
class CableManager : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        source = load ("SourceModule");
        gain = load ("GainModule");
        // Fixed colours keep the stored "color" text predictable: the node test expects ffffb300.
        cables->randomCableColor = false;
    }

    // Asks the Java object for its own count, so that a test can tell when a sub-jack was added or
    // removed on one side alone.
    int javaJackCount (ZephrinMultiJack* holder)
    {
        auto* type = e->GetObjectClass (holder->javaTwin);
        return e->CallIntMethod (holder->javaTwin, e->GetMethodID (type, "GetNumJacks", "()I"));
    }

    juce::Array<unsigned int> idsOf (ZephrinMultiJack* holder)
    {
        juce::Array<unsigned int> ids;

        for (int i = 0; i < holder->GetNumJacks(); ++i)
            ids.add (holder->GetJack (i)->zephrinID);

        return ids;
    }

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
};

/** A stored cable between two sub-jacks, as the node holds it. */
juce::ValueTree storedCable (const juce::String& mod1, const juce::String& name1, int index1,
                             const juce::String& mod2, const juce::String& name2, int index2)
{
    juce::ValueTree child ("cable_0");
    child.setProperty ("j1mod", mod1, nullptr);
    child.setProperty ("mj1name", name1, nullptr);
    child.setProperty ("j1mjindex", index1, nullptr);
    child.setProperty ("j2mod", mod2, nullptr);
    child.setProperty ("mj2name", name2, nullptr);
    child.setProperty ("j2mjindex", index2, nullptr);
    child.setProperty ("color", "ff0000ff", nullptr);
    return child;
}

struct RefusedPair
{
    const char* description;
    const char* first;      // "source Out", "gain In", "gain Out", "io MIDI In"
    const char* second;     // the same, "unknown" or "none"
};

void PrintTo (const RefusedPair& c, std::ostream* os)  { *os << c.description; }

class CableManagerRefusals : public CableManager,
                             public ::testing::WithParamInterface<RefusedPair>
{
protected:
    // The text up to the first space picks the module and the rest names the sub-jack: "gain In"
    // is In on the gain module. A start other than source or gain falls through to io, so "io MIDI
    // In" gives MIDI In there.
    unsigned int idOf (const std::string& what)
    {
        if (what == "unknown")
            return 4000000000u;

        if (what == "none")
            return 0;

        auto* module = what.rfind ("source", 0) == 0 ? (Module*) source : what.rfind ("gain", 0) == 0 ? (Module*) gain : (Module*) io;
        auto name = juce::String (what).fromFirstOccurrenceOf (" ", false, false);
        auto* jack = subJack (module, name);
        return jack != nullptr ? jack->zephrinID : 0;
    }
};

TEST_P (CableManagerRefusals, CreateNothingAndRecordNothing)
{
    const auto& c = GetParam();
    const auto first = idOf (c.first);
    ASSERT_NE (first, 0u);
    rack->undoManager.clearUndoHistory();

    EXPECT_EQ (cables->AddAndConnectCable (first, idOf (c.second), true, nullptr), nullptr);
    EXPECT_TRUE (cables->cables.isEmpty());
    EXPECT_FALSE (rack->undoManager.canUndo());
    EXPECT_EQ (cables->GetJack (first)->cableId, 0u);
}

// Directions are seen from the cables: on io, "Output 2L" takes a cable as an input and "MIDI In"
// gives one as an output. That is why "gain In" with "io Output 2L" counts as two inputs.
INSTANTIATE_TEST_SUITE_P (Cases, CableManagerRefusals, ::testing::Values (
    RefusedPair { "an unknown second id", "source Out", "unknown" },
    RefusedPair { "a zero second id", "source Out", "none" },
    RefusedPair { "two outputs", "source Out", "gain Out" },
    RefusedPair { "two inputs", "gain In", "io Output 2L" },
    RefusedPair { "audio output to MIDI output", "source Out", "io MIDI In" },
    RefusedPair { "MIDI output to audio input", "io MIDI In", "gain In" }), CaseName());

TEST_F (CableManager, SetJacksTakesOnlyAnInputAndAnOutputOfOneKind)
{
    // In the table two types are accepted when they share type / 2 and differ in the last bit: 3
    // and 2 both halve to 1 and pass, 1 and 2 halve to 0 and 1 and fail.
    struct Case
    {
        int type1, type2;
        bool accepted;
    };

    const Case cases[] = { { 0, 1, true }, { 1, 0, true }, { 3, 2, true }, { 5, 4, true },
                           { 0, 0, false }, { 1, 1, false }, { 0, 3, false }, { 1, 2, false },
                           { 4, 1, false }, { 5, 2, false } };

    for (const auto& c : cases)
    {
        ZephrinJack a (gain, c.type1), b (gain, c.type2);
        auto* cable = cables->AddCable (CableType::audio);

        EXPECT_EQ (cable->setJacks (a.zephrinID, b.zephrinID, false), c.accepted) << c.type1 << "-" << c.type2;
        EXPECT_EQ (a.cableId != 0, c.accepted) << c.type1 << "-" << c.type2;
        EXPECT_EQ (b.cableId != 0, c.accepted) << c.type1 << "-" << c.type2;
        EXPECT_EQ (cable->jack1Id != 0, c.accepted) << c.type1 << "-" << c.type2;

        cables->DeleteCable (cable->zephrinID, false);
    }
}

// An idle rack without cables wakes the message thread for nothing: the timers that move cables
// and signal dots run only while a cable exists.
TEST_F (CableManager, TheTimersRunOnlyWhileThereAreCables)
{
    // Joins the names of the running timers into one text. The space belongs to the name, so the
    // frame timer alone reads "frame " with a trailing space.
    const auto running = [this]
    {
        return juce::String (cables->isTimerRunning (CableMgr::frameTimer) ? "frame " : "")
             + (cables->isTimerRunning (CableMgr::signalStepTimer) ? "step " : "")
             + (cables->isTimerRunning (CableMgr::signalSpawnTimer) ? "spawn" : "");
    };

    cables->DeleteAll();
    EXPECT_EQ (running(), "") << "no cable";

    // The dot setting is kept even though no timer may start yet; the connection below then starts
    // the three timers without another call.
    cables->UpdateAntensity (0.8, false);
    EXPECT_EQ (running(), "") << "dots turned up without a cable";

    auto* first = connect (subJack (source, "Out", 0), subJack (gain, "In", 0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (running(), "frame step spawn") << "one cable";

    auto* second = connect (subJack (gain, "Out", 0), subJack (io, "Output 2L", 0));
    ASSERT_NE (second, nullptr);
    cables->DeleteCable (first->zephrinID, false);
    EXPECT_EQ (running(), "frame step spawn") << "one of two cables deleted";

    // Zero stops the two dot timers but not the frame timer, since the second cable is still there
    // to be moved.
    cables->UpdateAntensity (0.0, false);
    EXPECT_EQ (running(), "frame ") << "dots turned off";

    cables->UpdateAntensity (0.5, false);
    EXPECT_EQ (running(), "frame step spawn") << "dots turned on again";

    cables->DeleteCable (second->zephrinID, false);
    EXPECT_EQ (running(), "") << "the last cable deleted";

    ASSERT_NE (connect (subJack (source, "Out", 0), subJack (gain, "In", 0)), nullptr);
    EXPECT_EQ (running(), "frame step spawn") << "a cable again";
}

TEST_F (CableManager, TheCablesNodeNamesEndsByModuleMultiJackAndIndex)
{
    auto* cable = connect (subJack (source, "Out", 0), subJack (gain, "In", 2));
    ASSERT_NE (cable, nullptr);

    juce::ValueTree node ("cables");
    cables->SaveToPresetTree (node, nullptr, nullptr);

    ASSERT_EQ (node.getNumChildren(), 1);
    const auto child = node.getChild (0);
    EXPECT_EQ (child.getType().toString(), "cable_0");
    // A nullptr marks a value known only at run time, the module uuids, which are compared after
    // the loop. The rows follow the order of the properties in the node.
    const char* expected[][2] = { { "j1mod", nullptr }, { "mj1name", "Out" }, { "j1mjindex", "0" },
                                  { "j2mod", nullptr }, { "mj2name", "In" }, { "j2mjindex", "2" }, { "color", "ffffb300" } };
    ASSERT_EQ (child.getNumProperties(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (child.getPropertyName (i).toString(), expected[i][0]);

        if (expected[i][1] != nullptr)
            EXPECT_EQ (child[child.getPropertyName (i)].toString(), expected[i][1]) << expected[i][0];
    }

    EXPECT_EQ (child["j1mod"].toString(), source->uuid.toString());
    EXPECT_EQ (child["j2mod"].toString(), gain->uuid.toString());
}

TEST_F (CableManager, ACabinetFilterKeepsTheCablesInsideIt)
{
    // Source, gain and inner stay in the first cabinet while outside moves to the second. Of the
    // four cables, 0 and 3 have both ends in the first cabinet; 1 and 2 leave it.
    auto* other = rack->Add (-1, false);
    auto* outside = load ("GainModule");
    cabinet->Remove (outside, false, false);
    other->Add (outside, { -1, 0 }, false);
    auto* inner = load ("GainModule");

    ASSERT_NE (connect (subJack (source, "Out", 0), subJack (gain, "In", 0)), nullptr);
    ASSERT_NE (connect (subJack (source, "Out", 1), subJack (outside, "In", 0)), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out", 0), subJack (outside, "In", 1)), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out", 1), subJack (inner, "In", 0)), nullptr);

    juce::ValueTree node ("cables");
    cables->SaveToPresetTree (node, cabinet, nullptr);

    ASSERT_EQ (node.getNumChildren(), 2);
    // The names keep the position among all cables of the rack, not among the stored ones, so a
    // gap from 0 to 3 is expected.
    EXPECT_EQ (node.getChild (0).getType().toString(), "cable_0");
    EXPECT_EQ (node.getChild (1).getType().toString(), "cable_3");
}

TEST_F (CableManager, LoadingReconnectsThroughTheIdMapAndLogsWhatItCannot)
{
    juce::StringPairArray idMap;
    idMap.set ("saved-source", source->uuid.toString());
    idMap.set ("saved-gain", gain->uuid.toString());

    const auto cable = storedCable;
    const auto g = "saved-gain";

    struct Case
    {
        const char* description;
        juce::ValueTree child;
        juce::StringArray lines;
        int cablesAfter;
    };

    // The cases build on one another: the first makes the cable, and a count of 1 afterwards
    // proves that the others add none. "already cabled" uses the free Out 1 but finds In 0 taken
    // by the first case. The message for a module outside the map shows the stored ids, those for
    // the unknown multi-jack the mapped ones.
    const Case cases[] = {
        { "mapped id", cable ("saved-source", "Out", 0, g, "In", 0), {}, 1 },
        { "already cabled", cable ("saved-source", "Out", 1, g, "In", 0), { "Jacks already have a cable." }, 1 },
        { "module outside the map", cable ("nowhere", "Out", 0, g, "In", 1),
          { "Dropped a cable to a module outside the saved cabinet: nowhere (Out) to saved-gain (In)." }, 1 },
        { "unknown multi-jack", cable ("saved-source", "Nope", 0, g, "In", 1),
          { "Could not find multijack Nope on module " + source->uuid.toString(),
            "Failed to connect cable from " + source->uuid.toString() + " (Nope) to " + gain->uuid.toString() + " (In)." }, 1 },
        { "two outputs", cable ("saved-source", "Out", 2, g, "Out", 0), { "Jacks input/outputs don't match!" }, 1 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree node ("cables");
        // A tree node can have one parent, so a copy goes into the node and the case keeps its own
        // child unattached.
        node.appendChild (c.child.createCopy(), nullptr);
        const auto before = logLines().size();

        cables->LoadFromPresetTree (node, &idMap, false);

        juce::StringArray lines;

        for (int i = before; i < logLines().size(); ++i)
            lines.add (logLines()[i]);

        EXPECT_EQ (lines, c.lines) << c.description;
        EXPECT_EQ (cables->cables.size(), c.cablesAfter) << c.description;
    }

    ASSERT_EQ (cables->cables.size(), 1);
    EXPECT_EQ (cables->cables[0]->GetColor(), juce::Colour (0xff0000ff));
}

TEST_F (CableManager, AStoredIndexFarBeyondTheCablesIsRefusedWithoutGrowing)
{
    auto* holder = multiJack (gain, "In");
    juce::ValueTree node ("cables");

    for (const auto index : { 1000000000, 9, 8 })
        node.appendChild (storedCable (source->uuid.toString(), "Out", index, gain->uuid.toString(), "In", 0), nullptr);

    cables->LoadFromPresetTree (node, nullptr, false);

    // Three children allow indexes up to 10: the huge one is refused, 9 and 8 grow the multi-jack.
    EXPECT_TRUE (logLines().contains ("Refused sub-jack index 1000000000 of multijack Out"));
    auto* sourceOut = multiJack (source, "Out");
    // Index 9 needs the sub-jacks 0 to 9, hence ten on the C++ side and ten on the Java side.
    EXPECT_EQ (sourceOut->GetNumJacks(), 10);
    EXPECT_EQ (javaJackCount (sourceOut), 10);
    EXPECT_EQ (cables->cables.size(), 1) << "the 9 cabled In 0; 8 found it taken";
    EXPECT_EQ (holder->GetNumJacks(), 6);
}

TEST_F (CableManager, AMultiJackShrinksOnlyWhenTwoSubJacksWouldBeFree)
{
    // Both rounds start from seven sub-jacks. With six cabled one is free, and a leaving cable
    // makes it two, so one is removed and six remain. With seven cabled a leaving cable frees just
    // one, and seven stay.
    struct Case
    {
        int cabled;
        int countAfterOneLeaves;
    };

    for (const auto c : { Case { 6, 6 }, Case { 7, 7 } })
    {
        auto* freshSource = load ("SourceModule");
        auto* freshGain = load ("GainModule");
        auto* holder = multiJack (freshGain, "In");
        // Auto-sizing stays off while the cables are made, because cabling the last free sub-jack
        // would add another; it is turned on again just before the deletion that is tested.
        cables->multiJacksAutoSizeOn = false;
        holder->AddNewJack (false);
        multiJack (freshSource, "Out")->AddNewJack (false);
        ASSERT_EQ (holder->GetNumJacks(), 7);

        juce::Array<Cable*> made;

        for (int i = 0; i < c.cabled; ++i)
            made.add (connect (subJack (freshSource, "Out", i), holder->GetJack (i)));

        cables->multiJacksAutoSizeOn = true;
        cables->DeleteCable (made.getLast()->zephrinID, false);

        EXPECT_EQ (holder->GetNumJacks(), c.countAfterOneLeaves) << c.cabled << " cabled";
        EXPECT_EQ (javaJackCount (holder), c.countAfterOneLeaves) << c.cabled << " cabled";
    }
}

TEST_F (CableManager, TheLastFreeSubJackCabledGrowsTheMultiJack)
{
    auto* holder = multiJack (gain, "In");

    // The sixth cable, at i = 5, takes the last free sub-jack on both modules, and a seventh
    // appears on both multi-jacks.
    for (int i = 0; i < 6; ++i)
        ASSERT_NE (connect (subJack (source, "Out", i), holder->GetJack (i)), nullptr);

    EXPECT_EQ (holder->GetNumJacks(), 7);
    EXPECT_EQ (multiJack (source, "Out")->GetNumJacks(), 7);
}

TEST_F (CableManager, UndoOfARemovedSubJackGivesBackItsIdAndIndex)
{
    auto* holder = multiJack (gain, "In");
    holder->AddNewJack (false);
    holder->AddNewJack (false);
    ASSERT_EQ (holder->GetNumJacks(), 8);
    const auto before = idsOf (holder);

    rack->undoManager.beginNewTransaction();
    holder->RemoveJack (before[3], true);
    ASSERT_EQ (holder->GetNumJacks(), 7);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (idsOf (holder), before);
    // Cables name their jacks by id, so the restored sub-jack must be found under its old id
    // again.
    EXPECT_EQ (cables->GetJack (before[3]), holder->GetJack (3));

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (holder->GetNumJacks(), 7);
    EXPECT_FALSE (idsOf (holder).contains (before[3]));
}

TEST_F (CableManager, AFreshMultiJackRecordChangesNothingAndAMissingModuleFails)
{
    auto* holder = multiJack (gain, "In");
    // JUCE's UndoManager calls perform() as soon as a record is handed over, so a record of a
    // removal already made must not remove again on that call.
    MultiJackUndo record (&objects, MultiJackUndo::kRemoveJack, holder->GetJack (1));

    EXPECT_TRUE (record.perform());
    EXPECT_EQ (holder->GetNumJacks(), 6) << "the first perform only clears its flag";

    // A random id belongs to no module. With the flag already cleared, both directions now really
    // look for the module and report failure instead of touching another one.
    record.moduleUuid = juce::Uuid().toString();
    EXPECT_FALSE (record.perform());
    EXPECT_FALSE (record.undo());
    EXPECT_EQ (holder->GetNumJacks(), 6);
}

TEST_F (CableManager, ARecolourAppliesAtItsFirstPerform)
{
    auto* cable = connect (subJack (source, "Out"), subJack (gain, "In"));
    ASSERT_NE (cable, nullptr);
    const auto old = cable->GetColor();

    rack->undoManager.beginNewTransaction();
    // Unlike the multi-jack record, this one makes the change itself when it is handed over: the
    // cable is not recoloured beforehand.
    rack->PerformUndoable (std::make_unique<CableUndo> (&objects, CableUndo::colourChange, *cable, juce::Colours::red));
    EXPECT_EQ (cable->GetColor(), juce::Colours::red);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cables->cables[0]->GetColor(), old);
}

TEST_F (CableManager, RandomColoursAreBright)
{
    cables->randomCableColor = true;

    for (int i = 0; i < 200; ++i)
        EXPECT_GE (cables->CableColor().getBrightness(), 0.7f - 1.0e-6f);
}
} // namespace
