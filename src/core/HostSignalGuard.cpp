#include "core/HostSignalGuard.h"

#include <cstdlib>
#include <string>

namespace
{
// The runtime reads the signal it suspends threads with from this variable as it starts.
constexpr auto suspendSignalVariable = "_JAVA_SR_SIGNUM";

bool hasHandler (const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL;
}
}

const std::vector<int>& HostSignalGuard::keptSignals()
{
    static const std::vector<int> signals { SIGPIPE, SIGXFSZ, SIGUSR2 };
    return signals;
}

HostSignalGuard::HostSignalGuard()
{
    for (const auto signal : keptSignals())
    {
        struct sigaction action {};

        if (sigaction (signal, nullptr, &action) != 0)
            continue;

        // With the default action the runtime's handler stays: it only ignores what would
        // otherwise end the process.
        if (hasHandler (action))
        {
            saved.push_back ({ signal, action });

            if (signal == SIGUSR2)
                moveSuspendSignal();
        }
    }
}

HostSignalGuard::~HostSignalGuard()
{
    for (const auto& s : saved)
        sigaction (s.signal, &s.action, nullptr);

    if (runtimeSuspendSignal != SIGUSR2)
        unsetenv (suspendSignalVariable);
}

void HostSignalGuard::moveSuspendSignal()
{
    // A host that chose the runtime's signal itself keeps its choice.
    if (std::getenv (suspendSignalVariable) != nullptr)
        return;

    for (int signal = SIGRTMAX; signal >= SIGRTMIN; --signal)
    {
        struct sigaction action {};

        if (sigaction (signal, nullptr, &action) != 0 || hasHandler (action))
            continue;

        setenv (suspendSignalVariable, std::to_string (signal).c_str(), 1);
        runtimeSuspendSignal = signal;
        return;
    }
}
