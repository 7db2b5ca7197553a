#pragma once

#include <juce_core/juce_core.h>

/** The command that starts a program which the kernel stops when this test program ends, however
    it ends. Left behind, a program holding the test runner's pipe open would make the runner wait
    out its timeout instead of reporting a crash. The signal follows the thread that starts the
    program: start it from one that lives as long as the test program (the test's own). */
struct TiedToTheTest
{
    static juce::StringArray command (const juce::StringArray& arguments)
    {
        juce::StringArray command { "setpriv", "--pdeathsig", "TERM", "--" };
        command.addArray (arguments);
        return command;
    }
};
