#include "core/HostSignalGuard.h"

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
        const bool installed = (action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL;

        if (installed)
            saved.push_back ({ signal, action });
    }
}

HostSignalGuard::~HostSignalGuard()
{
    for (const auto& s : saved)
        sigaction (s.signal, &s.action, nullptr);
}
