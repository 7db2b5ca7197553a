#include "support/PrivateScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

pid_t PrivateScreen::server = 0;
pid_t PrivateScreen::windowManager = 0;
std::string PrivateScreen::windowManagerHome;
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

/** Starts a program with its output dropped and its home in the folder given; it ends with the
    test process. */
pid_t startQuietly (const char* const* args, const std::string& home)
{
    // Made before the fork: the child only execs.
    std::vector<std::string> settings;
    const char* const homeNames[] = { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" };

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string setting (*variable);
        const auto name = setting.substr (0, setting.find ('='));

        if (std::find (std::begin (homeNames), std::end (homeNames), name) == std::end (homeNames))
            settings.push_back (setting);
    }

    for (const auto* name : homeNames)
        settings.push_back (std::string (name) + "=" + home);

    std::vector<char*> environment;

    for (auto& setting : settings)
        environment.push_back (setting.data());

    environment.push_back (nullptr);

    const auto pid = fork();

    if (pid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, 1);
        dup2 (quiet, 2);
        execvpe (args[0], const_cast<char**> (args), environment.data());
        _exit (127);
    }

    return pid;
}

void stopProgram (pid_t& pid)
{
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);
    waitpid (pid, nullptr, 0);
    pid = 0;
}

/** Whether a window manager owns the screen's selection, waiting for one to take it. */
bool windowManagerOwnsTheScreen (pid_t manager)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto selection = XInternAtom (display, "WM_S0", False);
    bool owned = false;

    // A loaded machine can take seconds to start it; one that has ended will not take it.
    for (int tries = 0; tries < 3000 && ! owned; ++tries)
    {
        owned = XGetSelectionOwner (display, selection) != None;

        if (! owned)
        {
            if (waitpid (manager, nullptr, WNOHANG) == manager)
                break;

            usleep (10000);
        }
    }

    XCloseDisplay (display);
    return owned;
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

bool PrivateScreen::startForSuiteWithWindowManager()
{
    startForSuite();
    return server != 0 && startWindowManager();
}

bool PrivateScreen::startWindowManager()
{
    if (windowManager != 0)
        return true;

    // Its settings are the package's own, and what it writes goes to a folder of its own, never
    // into a user's home.
    char folder[] = "/tmp/zephrin-window-manager-XXXXXX";

    if (mkdtemp (folder) == nullptr)
        return false;

    windowManagerHome = folder;
    const char* args[] = { "openbox", "--sm-disable", nullptr };
    const auto pid = startQuietly (args, windowManagerHome);

    if (pid < 0)
        return false;

    if (! windowManagerOwnsTheScreen (pid))
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        return false;
    }

    windowManager = pid;
    return true;
}

void PrivateScreen::stop()
{
    stopProgram (windowManager);

    if (! windowManagerHome.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (windowManagerHome, ignored);
        windowManagerHome.clear();
    }

    if (server == 0)
        return;

    stopProgram (server);

    if (hadDisplay)
        setenv ("DISPLAY", previousDisplay, 1);
    else
        unsetenv ("DISPLAY");

    hadDisplay = false;
}
