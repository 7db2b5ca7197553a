/*
 * Judges the plug-in bundles from outside, by the exit code, the output and the files that a
 * separate host process leaves behind. SetUp lays out a Java install in temporary folders;
 * `runHost` then starts the host with a mode word first (signals, crash, reload or save) in a
 * folder from `workingFolder`. Patch states pass between the processes as Base64 text files.
 */
#include "jvm/support/HostStateWriter.h"
#include "jvm/support/IoPanelPatchState.h"
#include "support/Lv2Bundles.h"
#include "support/TestFolders.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The LV2 bundles in a small host of plain C (tests/hosts), run as a child process with the
// installed Java runtime: what a plug-in must leave to its host, and a library that hosts unload
// and load again while the runtime lives on.

namespace
{
class Lv2HostTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
    }

    struct Result
    {
        // Stays -1 when the host does not start or outlasts the time limit, so a check for 0 fails
        // in both cases.
        int exitCode = -1;
        juce::String output;
    };

    /** Runs the host to its end, in the given working folder. */
    static Result runHost (juce::StringArray arguments, const juce::File& workingFolder)
    {
        arguments.insert (0, ZEPHRIN_LV2_TEST_HOST);

        // The child inherits this process's working folder, so it is switched before the start and
        // put back on either outcome.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        workingFolder.setAsCurrentWorkingDirectory();

        juce::ChildProcess host;
        Result result;

        if (host.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            // Reading comes before waiting: a host with much to print would otherwise stall on a
            // full pipe. This returns once the output ends, and the two minutes below count from
            // there.
            result.output = host.readAllProcessOutput();

            if (host.waitForProcessToFinish (120000))
                result.exitCode = (int) host.getExitCode();
        }

        previous.setAsCurrentWorkingDirectory();
        return result;
    }

    juce::File workingFolder (const char* name) const
    {
        auto folder = home().getChildFile (name);
        folder.createDirectory();
        return folder;
    }
};
}

TEST_F (Lv2HostTest, TheHostKeepsItsSignalHandlersAndItsInterruptHandlerRuns)
{
    for (const auto& bundle : lv2Bundles)
    {
        const auto result = runHost ({ "signals", bundle.folder }, workingFolder (bundle.name));
        // Expects rather than asserts, so a failing bundle does not keep the next from being
        // tried.
        EXPECT_EQ (result.exitCode, 0) << bundle.name << ":\n" << result.output;
    }
}

TEST_F (Lv2HostTest, AHostThatCrashesFindsNoRuntimeErrorFileInItsWorkingFolder)
{
    const auto folder = workingFolder ("crashing-host");
    const auto result = runHost ({ "crash", ZEPHRIN_EFFECT_LV2 }, folder);

    // The exit code is no guide when a crash is wanted; this word shows that the host got as far
    // as its own fault.
    EXPECT_TRUE (result.output.contains ("crashing")) << "the host crashed before its own fault:\n" << result.output;

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "hs_err*").size(), 0)
        << "a runtime error file in the host's working folder";

    const auto logFolder = home().getChildFile (".config/Zephrin/Logs");
    EXPECT_EQ (logFolder.findChildFiles (juce::File::findFiles, false, "hs_err_pid*.log").size(), 1)
        << "the runtime's report of the crash belongs in the log folder";
}

TEST_F (Lv2HostTest, ALibraryUnloadedAndLoadedAgainJoinsTheRunningRuntimeAndPassesAudio)
{
    const auto state = home().getChildFile ("patch-state.txt");
    // One cable from input to output, so there is a path for the audio the host checks.
    ASSERT_TRUE (state.replaceWithText (ioPanelPatchState ({ { "Input 1L", "Output 1L" } }).toBase64Encoding()));

    // The "3" goes with the "round 3" line looked for below.
    const auto result = runHost ({ "reload", ZEPHRIN_EFFECT_LV2, state.getFullPathName(), "3" }, workingFolder ("reloading-host"));

    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("round 3: passed audio and unloaded")) << result.output;
}

TEST_F (Lv2HostTest, AWholePatchWrittenByAnotherProcessIsRestoredAndHandedBackTheSame)
{
    WrittenHostState written;
    juce::String error;
    ASSERT_TRUE (runHostStateWriter (home().getChildFile ("host-state"), written, error)) << error;

    const auto encoded = written.state.toBase64Encoding();
    const auto state = home().getChildFile ("whole-patch.txt");
    const auto saved = home().getChildFile ("saved-patch.txt");
    ASSERT_TRUE (state.replaceWithText (encoded));

    // Once the patch plays, the host asks for the state on its own thread.
    const auto result = runHost ({ "save", ZEPHRIN_INSTRUMENT_LV2, state.getFullPathName(), saved.getFullPathName() },
                                 workingFolder ("saving-host"));
    // Stops here on failure, as the saved file means nothing unless the host finished its work.
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::MemoryBlock handedBack;
    ASSERT_TRUE (handedBack.fromBase64Encoding (saved.loadFileAsString().trim()));
    // Compares the patches in their comparable form, not the raw bytes of the two states.
    EXPECT_EQ (comparablePatch (handedBack), comparablePatch (written.state));
}
