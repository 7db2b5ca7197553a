/*
 * Exercises the bus manager together with multi-jacks: adding, moving, renaming, removing and
 * colouring buses, and the sound that passes through them. A bus is identified by type and channel
 * together. Its state lives in several places that have to agree after each edit, undo and redo:
 * the manager's record with its member count, the channel held by each jack, and the channels told
 * to Java. The audio tests check the result from the outside by mixing blocks and looking for the
 * source's ramp or for silence.
 */
#include "jvm/support/BusTest.h"

#include <set>

// Buses join multi-jacks of one kind and channel without cables; the Java twins carry the signal.

namespace
{
using Buses = BusTest;

TEST_F (Buses, JavaHearsTheHighestChannelOfEachType)
{
    load ("GainModule");
    ASSERT_NE (objects.javaZephrinObjects, nullptr);

    ASSERT_TRUE (addBus (BusManager::Mono, 5, "Five"));
    EXPECT_EQ (javaHighest (BusManager::Mono), 5);
    // The value goes 5, 0, 5, so it has to follow removals and be sent again for a channel that
    // was in use before; a maximum that only grows would fail.
    buses->RemoveBus (BusManager::Mono, 5, false, true);
    EXPECT_EQ (javaHighest (BusManager::Mono), 0);
    ASSERT_TRUE (addBus (BusManager::Mono, 5, "Five"));
    EXPECT_EQ (javaHighest (BusManager::Mono), 5);

    ASSERT_TRUE (addBus (BusManager::MIDI, 9, "Nine"));
    EXPECT_EQ (javaHighest (BusManager::MIDI), 9);
    // -1 means that Java was told nothing about the type, while 0 means that its last bus has
    // gone.
    EXPECT_EQ (javaHighest (BusManager::Poly), -1) << "nothing to tell of Poly";

    rack->DeleteAll (true);
    EXPECT_EQ (buses->GetAllUsedBuses().size(), 0) << "deleting the whole rack clears the buses";
    EXPECT_EQ (javaHighest (BusManager::Mono), 0);
    EXPECT_EQ (javaHighest (BusManager::MIDI), 0);
}

TEST_F (Buses, MovingTheOnlyBusMovesItsMembersWithTheirCount)
{
    auto* first = multiJack (load ("GainModule"), "In");
    auto* second = multiJack (load ("GainModule"), "In");
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Lead"));
    first->SetBusAssignment (3, false);
    second->SetBusAssignment (3, false);
    ASSERT_EQ (busInfo (BusManager::Mono, 3).numJacks, 2);

    auto moved = record (7, "Lead");
    ASSERT_TRUE (buses->EditBus (BusManager::Mono, 3, moved, true));
    EXPECT_EQ (first->busChannel, 7);
    EXPECT_EQ (second->busChannel, 7);
    // Jack channels are zero based in Java, so bus 7 is 6 there.
    EXPECT_EQ (javaChannel (first), 6);
    EXPECT_EQ (busInfo (BusManager::Mono, 7).numJacks, 2);
    EXPECT_EQ (busInfo (BusManager::Mono, 3).channel, -99) << "no bus is left on 3";
    EXPECT_EQ (javaHighest (BusManager::Mono), 7);

    // Moving down checks the other direction: the highest channel must fall from 7 to 3, not stay
    // at the old peak.
    auto back = record (3, "Lead");
    ASSERT_TRUE (buses->EditBus (BusManager::Mono, 7, back, true));
    EXPECT_EQ (javaHighest (BusManager::Mono), 3);
    EXPECT_EQ (first->busChannel, 3);
    EXPECT_EQ (busInfo (BusManager::Mono, 3).numJacks, 2);
}

TEST_F (Buses, AnEditThatChangesNothingIsRefusedAndANameChangeKeepsTheMembers)
{
    auto* jack = multiJack (load ("GainModule"), "In");
    ASSERT_TRUE (addBus (BusManager::Mono, 2, "Drums", 0xff26b6ea));
    jack->SetBusAssignment (2, false);
    // Taken while the bus already holds its colour, so a rename that keeps the colour must leave
    // this count as it is.
    const auto colours = buses->unusedColors.size();

    // With an empty history, a single recorded action would already make canUndo true.
    rack->undoManager.clearUndoHistory();
    rack->undoManager.beginNewTransaction();
    auto same = record (2, "Drums", 0xff26b6ea);
    EXPECT_FALSE (buses->EditBus (BusManager::Mono, 2, same, true));
    EXPECT_FALSE (rack->undoManager.canUndo()) << "no undo step for an edit that changes nothing";

    auto renamed = record (2, "Beats", 0xff26b6ea);
    EXPECT_TRUE (buses->EditBus (BusManager::Mono, 2, renamed, true));
    EXPECT_EQ (busInfo (BusManager::Mono, 2).name, "Beats");
    EXPECT_EQ (busInfo (BusManager::Mono, 2).numJacks, 1);
    EXPECT_EQ (jack->busChannel, 2);
    EXPECT_EQ (buses->unusedColors.size(), colours);

    // Undo puts the old record back, and the member must be neither lost nor counted twice.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (busInfo (BusManager::Mono, 2).name, "Drums");
    EXPECT_EQ (busInfo (BusManager::Mono, 2).numJacks, 1);
}

TEST_F (Buses, SixtyFourBusesTakeDistinctPaletteColoursAndTheNextARandomOne)
{
    std::set<juce::uint32> palette (std::begin (BusManager::colorPaletteVals), std::end (BusManager::colorPaletteVals));
    std::set<juce::uint32> taken;

    // A removed bus keeps its colour out of the list until Clear.
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "Gone", BusManager::colorPaletteVals[0]));
    buses->RemoveBus (BusManager::Mono, 1, false, false);
    EXPECT_FALSE (buses->unusedColors.contains (juce::Colour (BusManager::colorPaletteVals[0])));
    // Clear has to return the first colour to the list, or the loop below would run out one bus
    // early.
    buses->Clear();

    for (int i = 0; i < 64; ++i)
    {
        const auto colour = buses->GetUnusedRandomColor().getARGB();
        EXPECT_TRUE (palette.count (colour)) << "bus " << i;
        EXPECT_TRUE (taken.insert (colour).second) << "bus " << i << " repeats a colour";
        // A type has 32 channels, so 64 buses need two types: i = 31 gives Mono 32 and i = 32
        // gives Poly 1. Adding the bus is what takes its colour off the unused list.
        ASSERT_TRUE (addBus (i < 32 ? BusManager::Mono : BusManager::Poly, i % 32 + 1, "Bus", colour));
    }

    EXPECT_TRUE (buses->unusedColors.isEmpty());
    // With the unused list empty the colour has to come from the whole palette, so from here on
    // colours repeat.
    EXPECT_TRUE (palette.count (buses->GetUnusedRandomColor().getARGB())) << "the 65th bus still gets a palette colour";
}

TEST_F (Buses, AnUndoneRemovalPutsTheBusLast)
{
    for (int channel : { 1, 2, 3 })
        ASSERT_TRUE (addBus (BusManager::Mono, channel, "Bus " + juce::String (channel)));

    rack->undoManager.beginNewTransaction();
    buses->RemoveBus (BusManager::Mono, 1, true, true);
    // The undo appends the bus instead of putting it back in its old place.
    ASSERT_TRUE (rack->undoManager.undo());

    juce::StringArray order;

    for (const auto& bus : buses->GetAllUsedBuses())
        order.add (bus.name);

    EXPECT_EQ (order.joinIntoString (","), "Bus 2,Bus 3,Bus 1");

    juce::ValueTree node ("busManager");
    buses->SaveToPresetTree (node);
    // Saved children are named by position, not by channel: Bus 2 is "0", Bus 3 is "1" and the
    // restored Bus 1 is "2".
    EXPECT_EQ (node.getChildWithName ("bustype0").getChildWithName ("2")["name"].toString(), "Bus 1");
}

TEST_F (Buses, AJackOnAChannelWithoutABusIsCountedOnceAnEditMovesABusThere)
{
    auto* waiting = multiJack (load ("GainModule"), "In");
    // A jack can hold a channel that has no bus. GetJacksOfType then finds it by its channel,
    // while GetAllBusJacks leaves it out.
    waiting->SetBusAssignment (7, false);
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Lead"));

    EXPECT_EQ (buses->GetJacksOfType (BusManager::Mono, 7).size(), 1);
    EXPECT_TRUE (buses->GetAllBusJacks().isEmpty());

    rack->undoManager.beginNewTransaction();
    auto moved = record (7, "Lead");
    ASSERT_TRUE (buses->EditBus (BusManager::Mono, 3, moved, true));
    EXPECT_EQ (busInfo (BusManager::Mono, 7).numJacks, 0) << "the edit itself moves only the bus's own members";

    ASSERT_TRUE (rack->undoManager.undo());
    // Redo counts the jacks it finds on channel 7, so the waiting one is included and the count
    // goes from 0 to 1.
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (busInfo (BusManager::Mono, 7).numJacks, 1);
    ASSERT_EQ (buses->GetAllBusJacks().size(), 1);
    EXPECT_EQ (buses->GetAllBusJacks()[0].get(), waiting);
}

TEST_F (Buses, ASourceOnABusReachesTheOutputAndStaysThereWhenConvertedToCables)
{
    auto* source = load ("SourceModule");
    auto* gain = load ("GainModule");
    // The signal path is source, bus, gain, cable, output. Only the bus part is absent here, so
    // the silence below shows that no sound gets through without it.
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
    EXPECT_TRUE (isSilent (mix (256)));

    ASSERT_TRUE (addBus (BusManager::Mono, 4, "Ramp"));
    multiJack (source, "Out")->SetBusAssignment (4, true);
    multiJack (gain, "In")->SetBusAssignment (4, true);

    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE (carriesHalfRamp (mix (256))) << "block " << block;

    buses->ConvertBusToCables (BusManager::Mono, 4);
    EXPECT_EQ (buses->GetAllUsedBuses().size(), 0);
    // One cable is the gain's link to the output made above, the other is the 1 x 1 pair from the
    // conversion.
    EXPECT_EQ (cables->cables.size(), 2);
    EXPECT_EQ (multiJack (gain, "In")->busChannel, 0);

    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE (carriesHalfRamp (mix (256))) << "block " << block << " after the conversion";

    // Channel 0 means no bus. Setting it after the bus has gone must raise no exception in Java.
    multiJack (source, "Out")->SetBusAssignment (0, false);
    EXPECT_EQ (takeException(), "");
}

TEST_F (Buses, LeavingTheBusSilencesTheInput)
{
    auto* source = load ("SourceModule");
    auto* gain = load ("GainModule");
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "Ramp"));
    multiJack (source, "Out")->SetBusAssignment (1, false);
    multiJack (gain, "In")->SetBusAssignment (1, false);
    ASSERT_TRUE (carriesHalfRamp (mix (128)));

    multiJack (gain, "In")->SetBusAssignment (0, false);
    EXPECT_TRUE (isSilent (mix (128)));

    // Another kind on the same channel is another bus.
    multiJack (gain, "In")->SetBusAssignment (1, false);
    ASSERT_TRUE (addBus (BusManager::MIDI, 1, "Notes"));
    EXPECT_TRUE (carriesHalfRamp (mix (128)));
    // The gain stays on channel 1 while the source moves to 2, so they no longer share a bus.
    multiJack (source, "Out")->SetBusAssignment (2, false);
    EXPECT_TRUE (isSilent (mix (128))) << "channel 2 is another bus";
}
} // namespace
