#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

/** A disabled case of this test program run in a process of its own, with variables handed down
    to it: a case that changes what its whole process may do, such as the size its files may grow
    to, runs there and leaves the test that starts it untouched. */
struct ChildTestRun
{
    int exitCode = -1;
    juce::String output;

    /** Whether the child ran its one case and that case passed. */
    bool passed() const;

    /** Runs "Suite.DISABLED_Name" with the variables set for the child and waits for its end. */
    static ChildTestRun run (const juce::String& testName, const std::map<juce::String, juce::String>& variables, int timeoutMs = 240000);

    /** In the child: the variable the parent handed down, or empty. */
    static juce::String handedDown (const juce::String& name);

    /** The variable that hands down the room a child's files may grow by. */
    static constexpr const char* roomVariable = "ZEPHRIN_TEST_ROOM";

    /** Runs the case with the room its files may grow by handed down (roomHandedDown). */
    static ChildTestRun withRoom (const juce::String& testName, int room);

    /** In the child: the room the parent handed down, 0 when none was. */
    static int roomHandedDown();

    /** Names the cases of a test over rooms: "RoomFor40Bytes". */
    struct RoomName
    {
        std::string operator() (const ::testing::TestParamInfo<int>& info) const
        {
            return "RoomFor" + std::to_string (info.param) + "Bytes";
        }
    };
};
