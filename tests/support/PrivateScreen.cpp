#include "support/PrivateScreen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

pid_t PrivateScreen::server = 0;
char PrivateScreen::previousDisplay[256] {};
bool PrivateScreen::hadDisplay = false;

namespace
{
/** Reads the display number the server writes once it accepts connections. */
int readDisplayNumber (int fd)
{
    std::string text;

    for (;;)
    {
        pollfd p { fd, POLLIN, 0 };

        // A loaded machine can take seconds to start the server.
        if (poll (&p, 1, 30000) <= 0)
            return -1;

        char c = 0;
        const auto n = read (fd, &c, 1);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return -1;

        if (c == '\n')
            break;

        text += c;
    }

    return text.empty() ? -1 : std::atoi (text.c_str());
}
}

void PrivateScreen::startForSuite()
{
    auto* unit = ::testing::UnitTest::GetInstance();
    const auto* suite = unit->current_test_suite();

    if (server != 0 || suite == nullptr || suite->test_to_run_count() != unit->test_to_run_count())
        return;

    int fds[2];

    if (pipe (fds) != 0)
        return;

    const auto fdText = std::to_string (fds[1]);
    const char* args[] = { "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1920x1080x24",
                           "-noreset", "-nolisten", "tcp", nullptr };

    const auto pid = fork();

    if (pid == 0)
    {
        // A test process that dies takes its screen with it.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (fds[0]);
        // The server's chatter about missing fonts and keymaps is not the test's.
        const auto quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, 2);
        execvp ("Xvfb", const_cast<char**> (args));
        _exit (127);
    }

    close (fds[1]);

    if (pid < 0)
    {
        close (fds[0]);
        return;
    }

    const auto number = readDisplayNumber (fds[0]);
    close (fds[0]);

    if (number < 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        return;
    }

    server = pid;

    if (const auto* current = std::getenv ("DISPLAY"))
    {
        hadDisplay = true;
        std::snprintf (previousDisplay, sizeof (previousDisplay), "%s", current);
    }

    setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);
}

void PrivateScreen::stop()
{
    if (server == 0)
        return;

    kill (server, SIGTERM);
    waitpid (server, nullptr, 0);
    server = 0;

    if (hadDisplay)
        setenv ("DISPLAY", previousDisplay, 1);
    else
        unsetenv ("DISPLAY");

    hadDisplay = false;
}
