/*
 * Checks how a host's bus layout is turned into a place for each fixed role, and that samples
 * follow those places both ways. Host channels are counted straight through the buses, inputs and
 * outputs separately, and a role without a channel is negative. The first test calls update and
 * compares the result as text; the second goes on with prepare, gather and scatter on one buffer
 * that serves as input and output.
 */
#include "core/HostChannelMap.h"

#include <gtest/gtest.h>

using Set = juce::AudioChannelSet;

namespace
{
// The order of the vectors is the bus order, so a disabled bus has to be listed to keep later
// buses in their place.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs)  layout.inputBuses.add (s);
    for (auto& s : outputs) layout.outputBuses.add (s);
    return layout;
}

/** The host channel of each role, "-" for none: inputs, then outputs. */
juce::String placesOf (const HostChannelMap& map)
{
    juce::StringArray in, out;

    for (int role = 0; role < HostChannelMap::inputRoles; ++role)
        in.add (map.hostInput (role) < 0 ? "-" : juce::String (map.hostInput (role)));

    for (int role = 0; role < HostChannelMap::outputRoles; ++role)
        out.add (map.hostOutput (role) < 0 ? "-" : juce::String (map.hostOutput (role)));

    return in.joinIntoString (" ") + " | " + out.joinIntoString (" ");
}

const auto stereo4 = std::vector<Set> (4, Set::stereo());
}

TEST (HostChannelMap, RolesArePlacedByBusAndChannelType)
{
    struct Case { const char* what; std::vector<Set> in, out; bool direct; const char* places; };

    // The direct flag is true in just those rows where the placed roles sit on the channel of
    // their own number. A 5.1 main input takes channels 0 to 5 but fills two roles, so the second
    // input starts at 6. A mono second output leaves role 3 empty and moves role 4 to channel 3.
    const Case cases[] =
    {
        { "all stereo",                      { Set::stereo(), Set::stereo() }, stereo4, true,
          "0 1 2 3 | 0 1 2 3 4 5 6 7" },
        { "mono main buses alone",           { Set::mono(), Set::disabled() }, { Set::mono(), Set::disabled(), Set::disabled(), Set::disabled() }, true,
          "0 - - - | 0 - - - - - - -" },
        { "mono main buses, stereo aux",     { Set::mono(), Set::stereo() }, { Set::mono(), Set::stereo(), Set::stereo(), Set::stereo() }, false,
          "0 - 1 2 | 0 - 1 2 3 4 5 6" },
        { "mono second output",              { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::mono(), Set::stereo(), Set::stereo() }, false,
          "0 1 2 3 | 0 1 2 - 3 4 5 6" },
        { "second output disabled",          { Set::stereo(), Set::stereo() }, { Set::stereo(), Set::disabled(), Set::stereo(), Set::stereo() }, false,
          "0 1 2 3 | 0 1 - - 2 3 4 5" },
        { "second input disabled",           { Set::stereo(), Set::disabled() }, stereo4, true,
          "0 1 - - | 0 1 2 3 4 5 6 7" },
        { "5.1 main input",                  { Set::create5point1(), Set::stereo() }, stereo4, false,
          "0 1 6 7 | 0 1 2 3 4 5 6 7" },
        { "mono main output only",           { Set::stereo(), Set::stereo() }, { Set::mono() }, true,
          "0 1 2 3 | 0 - - - - - - -" },
    };

    for (const auto& c : cases)
    {
        HostChannelMap map;
        map.update (layoutOf (c.in, c.out));

        EXPECT_EQ (map.isDirect(), c.direct) << c.what;
        EXPECT_EQ (placesOf (map), c.places) << c.what;
    }
}

TEST (HostChannelMap, GatherAndScatterCarryEachRoleBetweenItsHostChannels)
{
    HostChannelMap map;
    map.update (layoutOf ({ Set::mono(), Set::stereo() }, { Set::mono(), Set::stereo(), Set::stereo(), Set::stereo() }));
    map.prepare (16);

    // Seven host channels: mono input 1 and stereo input 2 in the first three.
    juce::AudioBuffer<float> host (7, 16);
    host.clear();
    // Sample 5 of a channel holds its number plus one, so a gathered value tells which channel it
    // came from.
    for (int channel = 0; channel < 7; ++channel)
        host.setSample (channel, 5, (float) (channel + 1));

    auto& roles = map.gather (host);
    ASSERT_EQ (roles.getNumChannels(), 8);
    ASSERT_EQ (roles.getNumSamples(), 16);

    // Role 1 has no channel because the first input is mono, and roles 4 to 7 lie past the inputs.
    // They must be silent rather than carry the 4 to 7 waiting in host channels 3 to 6.
    const float gathered[] = { 1.0f, 0.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int role = 0; role < 8; ++role)
        EXPECT_EQ (roles.getSample (role, 5), gathered[role]) << "role " << role;

    // gather returned a reference, so these writes land in the buffer scatter reads.
    for (int role = 0; role < 8; ++role)
        roles.setSample (role, 5, 10.0f + (float) role);

    map.scatter (host);

    // Output 1 is mono and takes the left role; the right one has no host channel.
    const float scattered[] = { 10.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f };
    for (int channel = 0; channel < 7; ++channel)
        EXPECT_EQ (host.getSample (channel, 5), scattered[channel]) << "host channel " << channel;
}
