/*
 * Checks how buses and jack assignments are written to preset trees and read back. The bus node
 * carries a count and a child node for each type in use, and a multi-jack stores its channel under
 * its own name plus a suffix. Loading takes no more than both the count and the children allow,
 * and a jack whose channel has no bus yet creates one. Channels outside 1 to 32 are skipped and
 * logged before they reach Java, which the tests confirm by reading the Java side as well.
 */
#include "jvm/support/BusTest.h"

#include "presets/PresetManager.h"
#include "rack/Module.h"
#include "support/CaseName.h"

// The "busManager" preset node and the multi-jacks' "-busAssignment" keys; a preset is outside input.

namespace
{
using BusPresets = BusTest;

TEST_F (BusPresets, SavedNodeHoldsCountsAndChildrenOfTheTypesInUseOnly)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 4, "Kick", 0xff464646));
    // The colour's top digit is 0, so its hex text has seven digits, and reading it back must
    // still give alpha 0x0f.
    ASSERT_TRUE (addBus (BusManager::Mono, 2, "Snare", 0x0f0000ff));
    ASSERT_TRUE (addBus (BusManager::MIDI, 9, "Keys", 0xfff79621));

    juce::ValueTree node ("busManager");
    buses->SaveToPresetTree (node);

    EXPECT_EQ (node.getNumProperties(), 2);
    // The number in a key is the bus type: 0 is Mono, 1 Poly and 2 MIDI. Poly has no bus, so it
    // gets neither a count nor a child.
    EXPECT_EQ ((int) node["buscount0"], 2);
    EXPECT_EQ ((int) node["buscount2"], 1);
    EXPECT_FALSE (node.hasProperty ("buscount1"));
    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (node.getChild (0).getType().toString(), "bustype0");
    EXPECT_EQ (node.getChild (1).getType().toString(), "bustype2");
    EXPECT_FALSE (node.getChildWithName ("bustype1").isValid());

    const auto mono = node.getChildWithName ("bustype0");
    ASSERT_EQ (mono.getNumChildren(), 2);
    // Children are named by position, so Kick on channel 4 is "0".
    EXPECT_EQ (mono.getChild (0).getType().toString(), "0");
    EXPECT_EQ (mono.getChild (1).getType().toString(), "1");
    EXPECT_EQ ((int) mono.getChild (0)["channel"], 4);
    EXPECT_EQ (mono.getChild (0)["color"].toString(), "ff464646");
    EXPECT_EQ (mono.getChild (1)["color"].toString(), "f0000ff") << "no leading zeros";
    EXPECT_EQ (mono.getChild (1)["name"].toString(), "Snare");
    EXPECT_EQ (node.getChildWithName ("bustype2").getChild (0).getType().toString(), "0");

    // The manager still holds the three buses, so a total of 3 rather than 6 shows that loading
    // replaces them.
    buses->LoadFromPresetTree (node);
    ASSERT_EQ (buses->GetAllUsedBuses().size(), 3);
    EXPECT_EQ (busInfo (BusManager::Mono, 2).color.getARGB(), 0x0f0000ffu);
    EXPECT_EQ (busInfo (BusManager::MIDI, 9).name, "Keys");
}

// children and channels pair up by index: one node name and its channel. count is what the preset
// claims, and expected is how many buses may come out of it.
struct LoadCase
{
    const char* description;
    int count;
    juce::StringArray children;
    juce::Array<int> channels;
    int expected;
};

class BusPresetLoading : public BusTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P (BusPresetLoading, TakesTheChildrenPresentWithinTheCount)
{
    const auto& c = GetParam();
    load ("GainModule");
    juce::ValueTree node ("busManager");
    node.setProperty ("buscount0", c.count, nullptr);
    juce::ValueTree type ("bustype0");
    node.appendChild (type, nullptr);

    for (int i = 0; i < c.children.size(); ++i)
    {
        juce::ValueTree child { juce::Identifier (c.children[i]) };
        child.setProperty ("channel", c.channels[i], nullptr);
        child.setProperty ("name", "Bus " + c.children[i], nullptr);
        type.appendChild (child, nullptr);
    }

    // A loader that stepped through a count of 2147483647 would take far longer than the second
    // allowed, so the time shows that the work depends on the children present.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    buses->LoadFromPresetTree (node);

    EXPECT_EQ (buses->GetAllUsedBuses().size(), c.expected);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << "the children bound the work";
    EXPECT_LE (javaHighest (BusManager::Mono), 32);
}

// A child is taken when its name is a plain number below the count and its channel is 1 to 32. In
// the gap case "0" and "2" are both below 3, giving 2. With count 1, "1" is too high, giving 1. Of
// the odd names only "3" fits, as "00" is not how 0 is written. Of the channels 0, 33, -5 and 32
// only the last is in range.
INSTANTIATE_TEST_SUITE_P (Cases, BusPresetLoading, ::testing::Values (
    LoadCase { "GapInTheChildren", 3, { "0", "2" }, { 1, 2 }, 2 },
    LoadCase { "CountBelowTheChildren", 1, { "0", "1" }, { 1, 2 }, 1 },
    LoadCase { "HugeCountFewChildren", 2147483647, { "0", "1", "7" }, { 1, 2, 3 }, 3 },
    LoadCase { "HugeCountOddNames", 2147483647, { "x", "00", "-1", "3" }, { 1, 2, 3, 4 }, 1 },
    LoadCase { "ChannelsOutsideOneToThirtyTwo", 4, { "0", "1", "2", "3" }, { 0, 33, -5, 32 }, 1 }),
    [] (const auto& info) { return CaseName::from (info.param.description); });

TEST_F (BusPresets, ChannelsOutsideTheRangeAreSkippedWithALogLine)
{
    load ("GainModule");
    juce::ValueTree node ("busManager");
    node.setProperty ("buscount0", 2, nullptr);
    juce::ValueTree type ("bustype0");
    node.appendChild (type, nullptr);

    // The bad channel comes first, so a loader that gave up at the first bad child would miss
    // channel 12.
    for (auto [name, channel] : { std::pair<const char*, int> { "0", 100000 }, { "1", 12 } })
    {
        juce::ValueTree child { juce::Identifier (name) };
        child.setProperty ("channel", channel, nullptr);
        type.appendChild (child, nullptr);
    }

    buses->LoadFromPresetTree (node);
    ASSERT_EQ (buses->GetAllUsedBuses().size(), 1);
    EXPECT_EQ (javaHighest (BusManager::Mono), 12) << "Java never hears the channel outside the range";
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("100000"));
}

TEST_F (BusPresets, AnAssignmentWithoutABusMakesAGreenBusNamedAfterTheJack)
{
    auto* gain = load ("GainModule");
    auto* jack = multiJack (gain, "In");
    juce::ValueTree state ("state");
    state.setProperty ("In-busAssignment", 5, nullptr);

    // No bus exists on channel 5 yet, so the jack has to create it, join it and be counted as its
    // first member.
    jack->LoadFromPresetTree (state);
    EXPECT_EQ (jack->busChannel, 5);
    EXPECT_EQ (javaChannel (jack), 4);
    const auto bus = busInfo (BusManager::Mono, 5);
    EXPECT_EQ (bus.name, "In");
    EXPECT_EQ (bus.color.getARGB(), 0xff008000u);
    EXPECT_EQ (bus.numJacks, 1);

    // An existing bus is joined as it is.
    auto* other = multiJack (load ("GainModule"), "In");
    // Both jacks are called "In", so the same state fits the second one. It raises the member
    // count to 2 and adds no bus.
    other->LoadFromPresetTree (state);
    EXPECT_EQ (busInfo (BusManager::Mono, 5).numJacks, 2);
    EXPECT_EQ (buses->GetAllUsedBuses().size(), 1);
}

TEST_F (BusPresets, AssignmentsOutsideTheRangeAreSkipped)
{
    auto* jack = multiJack (load ("GainModule"), "In");

    // 33 is just past the limit, 1000000 far past it, and 0 and -3 lie below it. One jack serves
    // all four, and it must stay off any bus throughout.
    for (int channel : { 33, 1000000, 0, -3 })
    {
        juce::ValueTree state ("state");
        state.setProperty ("In-busAssignment", channel, nullptr);
        jack->LoadFromPresetTree (state);
        EXPECT_EQ (jack->busChannel, 0) << channel;
        EXPECT_EQ (javaChannel (jack), -1) << channel;
    }

    EXPECT_TRUE (buses->GetAllUsedBuses().isEmpty());
    EXPECT_EQ (javaHighest (BusManager::Mono), -1) << "Java heard of no bus";
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("1000000"));
}

TEST_F (BusPresets, TheKeyIsLeftOutWhileACabinetIsSavedOrAModulePresetLoads)
{
    auto* gain = load ("GainModule");
    auto* jack = multiJack (gain, "In");
    ASSERT_TRUE (addBus (BusManager::Mono, 6, "Six"));
    jack->SetBusAssignment (6, false);

    juce::ValueTree saved ("state");
    jack->SaveToPresetTree (saved);
    EXPECT_EQ ((int) saved["In-busAssignment"], 6);

    rack->bSaveBusAssignments = false;
    juce::ValueTree duringCabinetSave ("state");
    jack->SaveToPresetTree (duringCabinetSave);
    EXPECT_FALSE (duringCabinetSave.hasProperty ("In-busAssignment"));
    // Set back before the next check, or the key would be absent because of this flag and not
    // because of the module preset.
    rack->bSaveBusAssignments = true;

    gain->loadingModulePreset = true;
    juce::ValueTree duringModulePreset ("state");
    jack->SaveToPresetTree (duringModulePreset);
    EXPECT_FALSE (duringModulePreset.hasProperty ("In-busAssignment"));

    juce::ValueTree other ("state");
    // Channel 9 is in range, so only the loading flag can keep the jack on 6.
    other.setProperty ("In-busAssignment", 9, nullptr);
    jack->LoadFromPresetTree (other);
    EXPECT_EQ (jack->busChannel, 6) << "a module preset does not move the jack";
    gain->loadingModulePreset = false;

    // Both flags are back to normal here, so the key is left out only because the jack is on no
    // bus.
    jack->SetBusAssignment (0, false);
    juce::ValueTree offBus ("state");
    jack->SaveToPresetTree (offBus);
    EXPECT_FALSE (offBus.hasProperty ("In-busAssignment"));
}

TEST_F (BusPresets, LoadingAPatchBringsBackBusesAndMembers)
{
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Three"));
    auto* jack = multiJack (load ("GainModule"), "In");
    jack->SetBusAssignment (3, false);

    // Builds the patch by hand, with the bus node beside a list of cabinets. Channel 3 is thus
    // stored twice, in the bus record and in the jack's own key.
    juce::ValueTree preset ("presetInfo");
    juce::ValueTree node ("busManager");
    buses->SaveToPresetTree (node);
    preset.appendChild (node, nullptr);
    juce::ValueTree cabinetNode ("cabinet_0");
    cabinet->SaveToPresetTree (cabinetNode);
    juce::ValueTree cabinets ("cabinets");
    cabinets.appendChild (cabinetNode, nullptr);
    preset.appendChild (cabinets, nullptr);

    PresetManager presets (&objects);
    ASSERT_TRUE (presets.LoadPreset (preset, false));

    ASSERT_EQ (buses->GetAllUsedBuses().size(), 1);
    // A bus made from the jack's key alone would be called "In", so "Three" shows that the saved
    // record was used. The count of 1 shows that the jack joined it once.
    EXPECT_EQ (busInfo (BusManager::Mono, 3).name, "Three");
    EXPECT_EQ (busInfo (BusManager::Mono, 3).numJacks, 1);
}
} // namespace
