#pragma once

#include <sys/types.h>

#include <string>

/** A virtual screen of the test process's own. Window tests that take the server's keyboard focus
    or move its pointer would otherwise share them with every other test process on the screen,
    and a window opened by another test takes the focus between a click and a key.

    Started from a suite's set-up, before the toolkit opens its display connection, and only when
    the process runs nothing but that suite (as each test process does under ctest); a run of the
    whole program keeps the current screen, which the toolkit may have opened already. */
class PrivateScreen
{
public:
    /** Starts a screen for the suite being set up and points DISPLAY at it, when the process runs
        only that suite and the server program is there. */
    static void startForSuite();

    /** The same, with a window manager on the screen as a user's desktop has one (openbox, with
        its own settings): it places, decorates and focuses windows, and its own connection acts
        on ours. True once it owns the screen's window-manager selection; false when the process
        runs more than the suite, or the server or the manager could not start. */
    static bool startForSuiteWithWindowManager();

    /** Stops the screen started for the suite (and its window manager) and puts DISPLAY back. */
    static void stop();

private:
    static bool startWindowManager();

    static pid_t server;
    static pid_t windowManager;
    static std::string windowManagerHome;
    static char previousDisplay[256];
    static bool hadDisplay;
};
