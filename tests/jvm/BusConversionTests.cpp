/*
 * Tests turning a bus into cables: which buses qualify, how many cables come out, and what undo
 * and redo bring back. The fixture loads three copies of one module and puts a MIDI bus on channel
 * 5; the tests assign jacks to it and then convert or query it. Results are read from the cable
 * list, the jacks' own channel and the manager's record, where channel -99 means that no bus is
 * there.
 */
#include "jvm/support/BusTest.h"

#include "rack/Module.h"

// Replacing a bus by cables: every input member to every output member, as one undo step.

namespace
{
class BusConversion : public BusTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp only leaves that function, so without this wrapper
        // the modules would be loaded into an unfinished fixture.
        ASSERT_NO_FATAL_FAILURE (BusTest::SetUp());

        for (int i = 0; i < 3; ++i)
            modules.push_back (load ("MidiModule"));

        ASSERT_TRUE (addBus (BusManager::MIDI, 5, "Notes", colour));
    }

    // i must be 0 to 2, as the vector's operator[] checks no bounds.
    ZephrinMultiJack* in (int i)   { return multiJack (modules[(size_t) i], "MIDI In"); }
    ZephrinMultiJack* out (int i)  { return multiJack (modules[(size_t) i], "MIDI Out"); }

    static constexpr juce::uint32 colour = 0xff60205d;
    std::vector<JavaModule*> modules;
};

TEST_F (BusConversion, TwoOutputsAndThreeInputsBecomeSixCablesInOneUndoStep)
{
    for (int i = 0; i < 2; ++i)
        out (i)->SetBusAssignment (5, false);

    for (int i = 0; i < 3; ++i)
        in (i)->SetBusAssignment (5, false);

    ASSERT_TRUE (buses->CanConvertBusToCables (BusManager::MIDI, 5));
    // Empties the history so that canUndo being false after one undo shows that the conversion
    // made a single step.
    rack->undoManager.clearUndoHistory();
    buses->ConvertBusToCables (BusManager::MIDI, 5);

    // Each of the 2 outputs is joined to each of the 3 inputs, 2 x 3 = 6, so an output holds 3
    // cables and an input 2.
    ASSERT_EQ (cables->cables.size(), 6);

    for (auto* cable : cables->cables)
        EXPECT_EQ (cable->GetColor().getARGB(), colour);

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (out (i)->CountCabledJacks(), 3) << "output " << i;

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (in (i)->CountCabledJacks(), 2) << "input " << i;

    EXPECT_EQ (busInfo (BusManager::MIDI, 5).channel, -99);
    EXPECT_TRUE (buses->GetJacksOfType (BusManager::MIDI, 5).isEmpty());
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Convert Buss To Cables");

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
    EXPECT_EQ (cables->cables.size(), 0);
    const auto bus = busInfo (BusManager::MIDI, 5);
    EXPECT_EQ (bus.channel, 5);
    EXPECT_EQ (bus.numJacks, 5);
    EXPECT_EQ (bus.color.getARGB(), colour);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (in (i)->busChannel, 5);

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (cables->cables.size(), 6);
    EXPECT_EQ (busInfo (BusManager::MIDI, 5).channel, -99);
}

// No output means 0 x 3 = 0 cables. The conversion still runs when CanConvertBusToCables says no,
// and it still takes the members off the bus.
TEST_F (BusConversion, InputsOnlyMakeNoCableAndRemoveTheBus)
{
    for (int i = 0; i < 3; ++i)
        in (i)->SetBusAssignment (5, false);

    EXPECT_FALSE (buses->CanConvertBusToCables (BusManager::MIDI, 5));
    buses->ConvertBusToCables (BusManager::MIDI, 5);

    EXPECT_EQ (cables->cables.size(), 0);
    EXPECT_EQ (busInfo (BusManager::MIDI, 5).channel, -99);
    EXPECT_EQ (in (0)->busChannel, 0);
}

TEST_F (BusConversion, AJackWithoutAFreeSubJackSkipsItsPairsWithALogLine)
{
    out (0)->SetBusAssignment (5, false);
    in (0)->SetBusAssignment (5, false);
    in (1)->SetBusAssignment (5, false);

    // A multi-jack whose Java side gives no further sub-jack.
    auto* full = in (1);
    // Each removal shifts the list, so the id of jack 0 is read again on every pass.
    while (full->GetNumJacks() > 0)
        full->RemoveJack (full->GetJack (0)->zephrinID, false);
    full->addJackMethod = nullptr;

    buses->ConvertBusToCables (BusManager::MIDI, 5);

    ASSERT_EQ (cables->cables.size(), 1) << "only the pair with two free sub-jacks";
    EXPECT_NE (cables->cables[0]->getJack1 (false), nullptr);
    EXPECT_NE (cables->cables[0]->getJack2 (false), nullptr);
    EXPECT_EQ (full->busChannel, 0);
    EXPECT_EQ (busInfo (BusManager::MIDI, 5).channel, -99);
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("no free jack"));
}

TEST_F (BusConversion, MembersOfBothDirectionsMakeTheBusConvertible)
{
    out (0)->SetBusAssignment (5, false);
    in (1)->SetBusAssignment (5, false);
    EXPECT_TRUE (buses->BusHasInputAndOutputJacks (BusManager::MIDI, 5));
    EXPECT_FALSE (buses->BusHasInputAndOutputJacks (BusManager::MIDI, 6));
    // Java counts a jack's channel from 0, so 5 arrives as 4, but the highest channel is sent
    // unshifted.
    EXPECT_EQ (javaChannel (in (1)), 4);
    EXPECT_EQ (javaHighest (BusManager::MIDI), 5);
}
} // namespace
