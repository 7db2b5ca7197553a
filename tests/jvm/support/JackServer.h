#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <sys/types.h>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

/** A JACK server of the test's own with the dummy driver (no sound card needed), under the name
    of this build's test servers, which JACK clients of this process then join: started with
    jackd --no-realtime, waited for with jack_wait -w, stopped by its process id. */
class JackServer
{
public:
    explicit JackServer (int sampleRate = 48000, int periodSize = 256);
    ~JackServer();

    /** Whether the server answered; a test without it has nothing to test. */
    bool isRunning() const noexcept  { return running; }

    /** Ends the server, as a user stops it; its clients are left behind. */
    void stop();

    /** Starts it again under the same name; whether it answered. */
    bool restart();

    juce::String name;

private:
    bool start();

    /** Waits until the dummy driver's two capture and two playback ports are there. */
    bool waitForDriverPorts();

    const int sampleRate, periodSize;
    pid_t pid = -1;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (JackServer)
};

/** Ends a child process: asked to stop, then killed when it has not within half a minute. */
void stopProcess (pid_t pid);

/** A JACK client of the test that records what reaches its one input port while something is
    connected to it: a loaded machine can take seconds to connect, which must not use up the room. */
class JackRecorder
{
public:
    explicit JackRecorder (int capacity);
    ~JackRecorder();

    bool isActive() const noexcept  { return client != nullptr; }

    /** Connects a port of another client (such as "Zephrin:out_1") to the input. */
    bool connectFrom (const juce::String& sourcePort);

    /** The names of the server's ports whose names match the pattern (a regular expression). */
    juce::StringArray ports (const juce::String& pattern) const;

    /** Samples recorded so far, and process cycles seen. */
    std::vector<float> recorded() const;
    int cycles() const noexcept  { return cycleCount.load(); }

private:
    static int process (unsigned int frames, void* self);

    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    std::vector<float> samples;
    std::atomic<int> written { 0 };
    std::atomic<int> cycleCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (JackRecorder)
};
