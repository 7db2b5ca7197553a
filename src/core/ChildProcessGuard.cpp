/*
 * Counts the live guards of each thread, and makes the wrapped fork fail while the calling
 * thread's count is above zero.
 */
#include "core/ChildProcessGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <sys/types.h>

namespace
{
// A count, not a flag, so the end of a nested guard leaves the outer one in force.
thread_local int guardDepth = 0;
}

extern "C" pid_t __real_fork();

extern "C" pid_t __wrap_fork()
{
    if (guardDepth > 0)
    {
        errno = EAGAIN;
        return -1;
    }

    return __real_fork();
}

ChildProcessGuard::ChildProcessGuard() noexcept
{
    ++guardDepth;
}

ChildProcessGuard::~ChildProcessGuard()
{
    --guardDepth;
}

bool ChildProcessGuard::isActive() noexcept
{
    return guardDepth > 0;
}

void ChildProcessGuard::makeDesktop()
{
    const ChildProcessGuard guard;
    juce::Desktop::getInstance();
}
