#pragma once

/** While one lives on a thread, the program's own code (JUCE's included) starts no child process
    on that thread: a fork there fails as if the system had no room for another process.

    JUCE makes its desktop with a look at the display's settings daemon, and when none answers it
    starts `gsettings` twice (theme and scale) and waits for each; an instance starting under such
    a display pays for two processes. Made inside a guard, the desktop takes JUCE's own fallbacks
    instead: no dark theme, the scale of the screen's resolution (which only a standalone program
    uses; plug-in windows take 1.0 either way).

    The program's links route `fork` through this class (the linker's --wrap), so nothing of
    JUCE is changed. */
class ChildProcessGuard
{
public:
    ChildProcessGuard() noexcept;
    ~ChildProcessGuard();

    ChildProcessGuard (const ChildProcessGuard&) = delete;
    ChildProcessGuard& operator= (const ChildProcessGuard&) = delete;

    /** Whether a guard lives on the calling thread. */
    static bool isActive() noexcept;

    /** Makes JUCE's desktop, once, inside a guard. */
    static void makeDesktop();
};
