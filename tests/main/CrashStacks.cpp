// A test program that ends in std::terminate says where: the name and stack of the thread that
// called it and, when gdb is installed, the stack of every thread. The library threads that
// tests run (JACK's, Java's, JUCE's) leave nothing else behind when they end the program, and
// a crash seen once under load is otherwise seen no better next time.
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Made before anything can fail: the handler may run where allocating would wait for good (a
// thread stopped inside the allocator).
std::array<char, 32> pidText {};
std::atomic<bool> ending { false };

void writeText (const char* text)
{
    [[maybe_unused]] const auto written = write (STDERR_FILENO, text, std::strlen (text));
}

void stacksOfEveryThread()
{
    char gdbPath[] = "/usr/bin/gdb";

    if (access (gdbPath, X_OK) != 0)
    {
        writeText ("(no stacks of the other threads: gdb is not installed)\n");
        return;
    }

    char batch[] = "-batch", p[] = "-p", ex[] = "-ex", command[] = "thread apply all bt 40";
    char* arguments[] = { gdbPath, batch, p, pidText.data(), ex, command, nullptr };
    pid_t debugger = -1;

    // The debugger writes to this program's standard error, which the test runner reads; this
    // program, stopped meanwhile, reads nothing.
    if (posix_spawn (&debugger, gdbPath, nullptr, nullptr, arguments, environ) != 0)
        return;

    for (int i = 0; i < 1200; ++i)
    {
        if (waitpid (debugger, nullptr, WNOHANG) == debugger)
            return;

        usleep (50000);
    }

    kill (debugger, SIGKILL);
    waitpid (debugger, nullptr, 0);
}

[[noreturn]] void onTerminate()
{
    // A second thread ending the same way waits for the first to finish the report.
    if (ending.exchange (true))
        for (;;)
            pause();

    std::array<char, 32> name {};
    pthread_getname_np (pthread_self(), name.data(), name.size());

    writeText ("\nstd::terminate on thread \"");
    writeText (name.data());
    writeText ("\", whose stack is:\n");

    std::array<void*, 64> frames {};
    backtrace_symbols_fd (frames.data(), backtrace (frames.data(), (int) frames.size()), STDERR_FILENO);

    writeText ("The stacks of every thread:\n");
    stacksOfEveryThread();
    std::abort();
}

[[maybe_unused]] const bool installed = []
{
    std::snprintf (pidText.data(), pidText.size(), "%d", (int) getpid());

    // The first call loads the unwinder, which allocates.
    std::array<void*, 4> frames {};
    backtrace (frames.data(), (int) frames.size());

    std::set_terminate (onTerminate);
    return true;
}();
}
