/*
 * Starts this same program again with a filter for one disabled case and gathers its output and
 * exit code. Values travel through the environment: run sets them in the parent, the child
 * inherits them and reads them with handedDown. withRoom and roomHandedDown are the two ends of
 * that path for a single number.
 */
#include "support/ChildTestRun.h"

#include <cstdlib>

bool ChildTestRun::passed() const
{
    // The exit code alone is not enough: a filter that matches no case also ends with 0.
    return exitCode == 0 && output.contains ("[  PASSED  ] 1 test");
}

ChildTestRun ChildTestRun::run (const juce::String& testName, const std::map<juce::String, juce::String>& variables, int timeoutMs)
{
    // Set in the parent before the start, because the child takes over the parent's environment.
    for (const auto& [name, value] : variables)
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);

    ChildTestRun result;
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const bool started = child.start (juce::StringArray { self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName },
                                      juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    // Removed whether or not the start succeeded, so that later children do not inherit them.
    for (const auto& variable : variables)
        ::unsetenv (variable.first.toRawUTF8());

    if (! started)
    {
        result.output = "the child could not be started";
        return result;
    }

    result.output = child.readAllProcessOutput();

    // exitCode keeps its -1 on this path, so passed() is false whatever the output says.
    if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        result.output << "\n(the child did not end in time)";
        return result;
    }

    result.exitCode = (int) child.getExitCode();
    return result;
}

juce::String ChildTestRun::handedDown (const juce::String& name)
{
    const auto* value = std::getenv (name.toRawUTF8());
    return value != nullptr ? juce::String (juce::CharPointer_UTF8 (value)) : juce::String();
}

ChildTestRun ChildTestRun::withRoom (const juce::String& testName, int room)
{
    return run (testName, { { roomVariable, juce::String (room) } });
}

int ChildTestRun::roomHandedDown()
{
    return handedDown (roomVariable).getIntValue();
}
