/*
 * Runs a private jackd with the dummy driver and records what is played into one of its ports.
 * JackServer points the process's JACK clients at its server through the environment, starts it
 * and reports it as running only once the driver's ports are there. JackRecorder joins as a
 * client, and its process callback fills a buffer of fixed size that recorded() copies out. The
 * server has to be running before a recorder is made, since the recorder's client starts none.
 */
#include "jvm/support/JackServer.h"
#include "support/JackServerName.h"
#include "support/TiedToTheTest.h"

#include <jack/jack.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
pid_t spawn (const juce::StringArray& arguments)
{
    const auto command = TiedToTheTest::command (arguments);
    std::vector<char*> argv;

    // The pointers borrow the text of command, which therefore has to outlive the posix_spawnp
    // call.
    for (auto& argument : command)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    argv.push_back (nullptr);

    // The server's chatter goes nowhere; its errors (a client it shut down, say) reach the test's log.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;

    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

// Reaps the child and gives its exit code, or -1 when a signal ended it or it cannot be waited
// for. A wait that a signal interrupts is taken up again.
int waitFor (pid_t pid)
{
    int status = 0;

    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
}

//==============================================================================
JackServer::JackServer (int rate, int period)
    : name (JackServerName::forThisBuild ("zephrin-test-")),
      sampleRate (rate),
      periodSize (period)
{
    // Every JACK client of the process, JUCE's included, joins this server and starts none.
    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    start();
}

bool JackServer::start()
{
    pid = spawn ({ "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", juce::String (sampleRate),
                   "-p", juce::String (periodSize) });

    if (pid <= 0)
        return false;

    // Generous: a loaded machine starts the server slowly.
    const auto waiter = spawn ({ "jack_wait", "-w", "-s", name, "-t", "120" });
    // Each step runs only if the one before succeeded. After a failure here pid stays set, so
    // stop() or the destructor still ends the server.
    running = waiter > 0 && waitFor (waiter) == 0 && waitForDriverPorts();
    return running;
}

void JackServer::stop()
{
    stopProcess (pid);
    // Forgotten once reaped, so that the destructor does not signal a process that has since been
    // given the same number.
    pid = -1;
    running = false;
}

bool JackServer::restart()
{
    stop();
    return start();
}

bool JackServer::waitForDriverPorts()
{
    // The server may answer before its driver has registered every port of "system".
    jack_status_t status {};
    auto* probe = jack_client_open ("zephrin-probe", JackNoStartServer, &status);

    if (probe == nullptr)
        return false;

    bool complete = false;

    for (int attempt = 0; attempt < 2400 && ! complete; ++attempt)
    {
        int count = 0;

        if (const char** found = jack_get_ports (probe, "^system:", nullptr, 0))
        {
            for (auto** p = found; *p != nullptr; ++p)
                ++count;

            jack_free (found);
        }

        // The dummy driver has two capture and two playback ports by default. With 2400 tries 50
        // ms apart, the wait gives up after about 120 seconds.
        complete = count >= 4;

        if (! complete)
            juce::Thread::sleep (50);
    }

    jack_client_close (probe);
    return complete;
}

JackServer::~JackServer()
{
    stopProcess (pid);
}

void stopProcess (pid_t pid)
{
    // kill() takes 0 and negative numbers as groups of processes, so a failed spawn's -1 must not
    // reach it.
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);

    // Ends within moments; killed outright when it does not.
    for (int i = 0; i < 600; ++i)
    {
        // With WNOHANG the call gives 0 while the process still runs, and its pid once it has
        // ended and been reaped. The loop allows about 30 seconds.
        if (waitpid (pid, nullptr, WNOHANG) == pid)
            return;

        juce::Thread::sleep (50);
    }

    kill (pid, SIGKILL);
    // Waits once more so that the killed process does not stay behind as a zombie.
    waitFor (pid);
}

//==============================================================================
JackRecorder::JackRecorder (int capacity)
    : samples ((size_t) capacity)
{
    jack_status_t status {};
    client = jack_client_open ("zephrin-recorder", JackNoStartServer, &status);

    if (client == nullptr)
        return;

    input = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Set before jack_activate, since JACK takes callbacks only from an inactive client.
    jack_set_process_callback (client, &JackRecorder::process, this);

    if (input == nullptr || jack_activate (client) != 0)
    {
        jack_client_close (client);
        // A null client marks a recorder that could not be set up; connectFrom, ports and the
        // destructor test for it.
        client = nullptr;
    }
}

JackRecorder::~JackRecorder()
{
    if (client != nullptr)
    {
        // Ends the callbacks before the buffer they write to is destroyed.
        jack_deactivate (client);
        jack_client_close (client);
    }
}

// Called by JACK on its own thread for each cycle. Cycles are counted even while nothing is
// connected, but samples are taken only from a connected port, so silence before the connection is
// not recorded.
int JackRecorder::process (unsigned int frames, void* self)
{
    auto& recorder = *static_cast<JackRecorder*> (self);
    ++recorder.cycleCount;

    if (jack_port_connected (recorder.input) == 0)
        return 0;

    const auto* data = static_cast<const float*> (jack_port_get_buffer (recorder.input, frames));
    int at = recorder.written.load();
    const int room = (int) recorder.samples.size() - at;
    // What no longer fits is dropped: with room for 1000 samples and cycles of 256, the fourth
    // cycle adds 232 and later ones nothing.
    const int count = juce::jmin (room, (int) frames);

    if (count > 0)
    {
        std::copy (data, data + count, recorder.samples.begin() + at);
        // Moved on only after the copy, so a reader of written finds that many finished samples.
        recorder.written.store (at + count);
    }

    return 0;
}

bool JackRecorder::connectFrom (const juce::String& sourcePort)
{
    // False also when the two ports are already connected, which jack_connect reports as an error.
    return client != nullptr && jack_connect (client, sourcePort.toRawUTF8(), jack_port_name (input)) == 0;
}

juce::StringArray JackRecorder::ports (const juce::String& pattern) const
{
    juce::StringArray names;

    if (client == nullptr)
        return names;

    if (const char** found = jack_get_ports (client, pattern.toRawUTF8(), nullptr, 0))
    {
        for (auto** p = found; *p != nullptr; ++p)
            names.add (*p);

        jack_free (found);
    }

    return names;
}

std::vector<float> JackRecorder::recorded() const
{
    // Copies just the filled part. Recording may go on meanwhile, as the callback writes only
    // beyond the count read here.
    return std::vector<float> (samples.begin(), samples.begin() + written.load());
}
