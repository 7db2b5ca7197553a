#pragma once

#include <juce_events/juce_events.h>

#include <sys/types.h>

#include <vector>

/** Opens web pages and reveals files with the desktop's opener, never through a shell: the
    opener program is started with an argument list, and only http and https addresses are
    accepted. Production starts "xdg-open"; a test installs its own launcher with
    ScopedUrlOpener and records what would have been started.

    A started opener is reaped when it ends. When the opener is not installed, cannot start or
    ends in failure, the user is told in a message box, with the address or folder to open by hand. */
class UrlOpener : private juce::Timer
{
public:
    UrlOpener() = default;
    ~UrlOpener() override;

    /** Starts the program with the arguments, the program first; true when it started. A program
        that is not installed starts nothing. */
    virtual bool launch (const juce::StringArray& arguments);

    /** Opens the address in the user's browser; false, and nothing started, for anything but a
        well-formed http or https address. */
    static bool OpenUrl (const juce::String& url);

    /** Shows the file's folder in the file manager; false when the file does not exist. */
    static bool RevealFile (const juce::File& file);

    /** Whether OpenUrl would accept the address. */
    static bool IsOpenableUrl (const juce::String& url);

    /** The launcher in use: the installed one, or the production one. */
    static UrlOpener& get();

    /** Installs a launcher (null restores production's); the caller keeps ownership. */
    static void install (UrlOpener* opener);

    /** Started programs that have not been reaped yet. */
    int NumRunning() const noexcept  { return (int) running.size(); }

    /** How often ended programs are looked for while any runs. */
    static constexpr int kReapIntervalMs = 200;

private:
    struct Started
    {
        pid_t pid;
        juce::String target;
    };

    void timerCallback() override;

    /** Tells the user that the target could not be opened; started says whether the opener ran. */
    static void TellUser (const juce::String& target, bool started);

    std::vector<Started> running;
};

/** Installs a launcher for its lifetime and restores the previous one afterwards. */
class ScopedUrlOpener
{
public:
    explicit ScopedUrlOpener (UrlOpener& opener);
    ~ScopedUrlOpener();

private:
    UrlOpener* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUrlOpener)
};
