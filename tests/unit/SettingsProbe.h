#pragma once

#include <juce_core/juce_core.h>

/** Runs the settings probe, a second process, with the arguments and returns what it printed;
    exitCode is -1 when it could not start. Only the unit-test suite knows the probe's path. */
inline juce::String runProbe (const juce::StringArray& arguments, int& exitCode)
{
    juce::StringArray command { ZEPHRIN_SETTINGS_PROBE };
    command.addArray (arguments);

    juce::ChildProcess probe;

    if (! probe.start (command, juce::ChildProcess::wantStdOut))
    {
        exitCode = -1;
        return {};
    }

    const auto output = probe.readAllProcessOutput();
    probe.waitForProcessToFinish (60000);
    exitCode = (int) probe.getExitCode();
    return output;
}
