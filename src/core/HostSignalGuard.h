#pragma once

#include <csignal>
#include <vector>

/** Keeps the host's handlers of the signals that the Java runtime takes over without needing
    them: what the host had installed before the runtime started is put back when the guard
    goes. The runtime's fault signals are left to it, since it relies on them. */
class HostSignalGuard
{
public:
    HostSignalGuard();
    ~HostSignalGuard();

    /** The signals whose host handlers are kept: broken pipes, file-size limits and the
        runtime's suspend signal. Start-up options keep the shutdown signals away from it. */
    static const std::vector<int>& keptSignals();

    /** The signal the runtime suspends its threads with while this guard lives: its own
        SIGUSR2 unless the host handles that, then a free real-time signal, so that neither
        loses the other's handler. */
    int suspendSignal() const noexcept  { return runtimeSuspendSignal; }

private:
    struct Saved
    {
        int signal;
        struct sigaction action;
    };

    std::vector<Saved> saved;
    int runtimeSuspendSignal = SIGUSR2;

    void moveSuspendSignal();
};
