#include "jvm/support/HostStateWriter.h"
#include "jvm/support/JackServer.h"
#include "support/TestFolders.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// The built instrument's LV2 bundle in a host of another maker's (jalv), on a JACK server of the
// test's own: the host restores a saved state holding a note learned on a gain knob, a sequencer
// plays that note, and the recorded output switches with it. The mapping came through the
// plug-in's LV2 state.

namespace
{
constexpr const char* pluginUri = "https://www.ravodizarid.example/plugins/ZephrinModular";
constexpr int sampleRate = 48000;

/** A child program with its standard input held open (the host reads commands from it and ends
    at its end) and its output in a file; stopped by its process id. */
class HeldProgram
{
public:
    HeldProgram (const juce::StringArray& arguments, const juce::File& log)
    {
        int input[2] = { -1, -1 };

        if (pipe (input) != 0)
            return;

        std::vector<juce::String> texts (arguments.begin(), arguments.end());
        std::vector<char*> argv;

        for (auto& text : texts)
            argv.push_back (const_cast<char*> (text.toRawUTF8()));

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose (&actions, input[1]);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        close (input[0]);
        held = input[1];
    }

    ~HeldProgram()
    {
        if (held >= 0)
            close (held);

        stopProcess (pid);
    }

    bool started() const  { return pid > 0; }

    /** Still running: it has not ended on its own. */
    bool running() const  { return pid > 0 && waitpid (pid, nullptr, WNOHANG) == 0; }

private:
    pid_t pid = -1;
    int held = -1;
};

/** Runs a program to its end; its exit code, or -1. */
int runToEnd (const juce::StringArray& arguments)
{
    juce::ChildProcess child;

    if (! child.start (arguments, 0) || ! child.waitForProcessToFinish (60000))
        return -1;

    return (int) child.getExitCode();
}

/** Waits, polling, until the condition holds or the deadline passes. */
bool waitUntil (std::function<bool()> condition, int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return false;

        juce::Thread::sleep (100);
    }

    return true;
}

/** A state folder as LV2 hosts save one: the plug-in's whole state in its one string property. */
void writeStateFolder (const juce::File& folder, const juce::MemoryBlock& state)
{
    folder.createDirectory();
    const juce::String prefixes ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n");
    const juce::String uri (pluginUri);

    folder.getChildFile ("manifest.ttl").replaceWithText (prefixes + "<state.ttl>\n    a pset:Preset ;\n    lv2:appliesTo <" + uri
                                                          + "> ;\n    rdfs:seeAlso <state.ttl> .\n");
    folder.getChildFile ("state.ttl").replaceWithText (prefixes + "<>\n    a pset:Preset ;\n    lv2:appliesTo <" + uri + "> ;\n"
                                                       + "    state:state [\n        <" + uri + ":StateString> \""
                                                       + state.toBase64Encoding() + "\"\n    ] .\n");
}

/** Blocks of the recording that are silent, and that carry a signal. */
void countBlocks (const std::vector<float>& samples, int blockLength, int& silent, int& sounding)
{
    silent = sounding = 0;

    for (size_t start = 0; start + (size_t) blockLength <= samples.size(); start += (size_t) blockLength)
    {
        float peak = 0.0f;

        for (size_t i = start; i < start + (size_t) blockLength; ++i)
            peak = juce::jmax (peak, std::abs (samples[i]));

        if (peak == 0.0f)
            ++silent;
        else if (peak > 0.5f)
            ++sounding;
    }
}

class Lv2JalvState : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();

        if (! juce::File ("/usr/bin/jalv").existsAsFile())
            GTEST_SKIP() << "jalv is not installed (tools/install-deps.sh installs it)";

       #if defined (__SANITIZE_ADDRESS__)
        // The host is not sanitized: it refuses to load a plug-in built with the address sanitizer
        // unless the sanitizer's runtime comes first in the process.
        GTEST_SKIP() << "an unsanitized host cannot load the sanitized plug-in";
       #endif

        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
    }
};
}

TEST_F (Lv2JalvState, ANoteLearnedInTheSavedStateSwitchesTheLevelInJalv)
{
    WrittenHostState written;
    juce::String error;
    ASSERT_TRUE (runHostStateWriter (home().getChildFile ("learned-note"), written, error,
                                     "HostedLearnPatchWriter.DISABLED_WritesAGainPatchWithALearnedNote")) << error;

    const auto stateFolder = home().getChildFile ("jalv-state");
    writeStateFolder (stateFolder, written.state);

    JackServer server (sampleRate, 256);
    ASSERT_TRUE (server.isRunning()) << "the JACK server did not start";

    // The host finds the bundle through LV2_PATH and its plug-in through the state.
    const auto client = "zm-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    setenv ("LV2_PATH", juce::File (ZEPHRIN_INSTRUMENT_LV2).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    const auto hostLog = home().getChildFile ("jalv.log");
    HeldProgram host ({ "jalv", "-x", "-n", client, "-l", stateFolder.getFullPathName(), pluginUri }, hostLog);
    ASSERT_TRUE (host.started());

    // A minute of room: the patch comes up once the runtime has started inside the host.
    JackRecorder recorder (sampleRate * 60);
    ASSERT_TRUE (recorder.isActive());
    const auto output = client + ":audio_out_3";
    const auto midiIn = client + ":in";
    ASSERT_TRUE (waitUntil ([&] { return ! host.running() || recorder.ports ("^" + client + ":").contains (midiIn); }, 180000))
        << hostLog.loadFileAsString();
    ASSERT_TRUE (host.running()) << "the host ended:\n" << hostLog.loadFileAsString();

    // Note 60 held for a quarter of a second in every half second, over and over.
    const auto sequencer = "zs-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    HeldProgram notes ({ "jack_midiseq", sequencer, juce::String (sampleRate / 2), "0", "60", juce::String (sampleRate / 4) },
                       home().getChildFile ("midiseq.log"));
    ASSERT_TRUE (notes.started());
    ASSERT_TRUE (waitUntil ([&] { return ! recorder.ports ("^" + sequencer + ":").isEmpty(); }, 60000));
    ASSERT_EQ (runToEnd ({ "jack_connect", recorder.ports ("^" + sequencer + ":")[0], midiIn }), 0);
    ASSERT_TRUE (recorder.connectFrom (output)) << output;

    // Two seconds from the first block that sounds: the level follows the note, on and off.
    const int blockLength = 256;
    std::vector<float> heard;
    const bool recorded = waitUntil ([&]
    {
        const auto samples = recorder.recorded();
        size_t first = 0;

        while (first + (size_t) blockLength <= samples.size() && std::abs (samples[first]) <= 0.5f)
            ++first;

        if (samples.size() < first + (size_t) (2 * sampleRate))
            return ! host.running();

        heard.assign (samples.begin() + (long) first, samples.begin() + (long) first + 2 * sampleRate);
        return true;
    }, 180000);

    ASSERT_TRUE (recorded) << "nothing sounded within the recording";
    ASSERT_FALSE (heard.empty()) << "the host ended:\n" << hostLog.loadFileAsString();

    int silent = 0, sounding = 0;
    countBlocks (heard, blockLength, silent, sounding);
    EXPECT_GE (sounding, 40) << "while the note is held, the knob is at its max";
    EXPECT_GE (silent, 40) << "while it is not, at its min";
}
