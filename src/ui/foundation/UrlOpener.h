#pragma once

#include <juce_core/juce_core.h>

/** Opens web pages and reveals files with the desktop's opener, never through a shell: the
    opener program is started with an argument list, and only http and https addresses are
    accepted. Production starts "xdg-open"; a test installs its own launcher with
    ScopedUrlOpener and records what would have been started. */
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    /** Starts the program with the arguments, the program first; true when it started. */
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

private:
    /** Started openers, kept until they have ended so that none is left unreaped. */
    juce::OwnedArray<juce::ChildProcess> running;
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
