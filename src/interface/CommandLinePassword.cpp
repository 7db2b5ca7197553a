/*
 * Reads one password line on a background thread and hands it to a callback. The constructor
 * starts the thread, run calls the source, and readFromStandardInput is a source that handles both
 * terminals and redirected input. Waiting is done in short polls so that the destructor can end
 * it.
 */
#include "interface/CommandLinePassword.h"

#include <juce_events/juce_events.h>

#include <cstring>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{
/** Turns the terminal's echo off for its life, and back on after. */
class NoEcho
{
public:
    explicit NoEcho (int fd) : fd (fd)
    {
        // If the descriptor is not a terminal this fails, changed stays false and the destructor
        // restores nothing.
        if (::tcgetattr (fd, &before) == 0)
        {
            auto quiet = before;
            quiet.c_lflag &= (tcflag_t) ~ECHO;
            changed = ::tcsetattr (fd, TCSAFLUSH, &quiet) == 0;
        }
    }

    ~NoEcho()
    {
        if (changed)
            ::tcsetattr (fd, TCSAFLUSH, &before);
    }

private:
    int fd;
    termios before {};
    bool changed = false;
};

/** One line of the descriptor, without its end; empty at its end or when the thread should exit. */
juce::String readLine (int fd)
{
    std::string line;

    while (! juce::Thread::currentThreadShouldExit())
    {
        pollfd p { fd, POLLIN, 0 };

        // A timeout and an error both lead back to the exit check.
        if (::poll (&p, 1, 100) <= 0)
            continue;

        char c = 0;

        // Reading single bytes leaves whatever follows the newline unread. End of input or a
        // failed read returns what has been gathered so far.
        if (::read (fd, &c, 1) != 1 || c == '\n')
            break;

        line.push_back (c);
    }

    // Decoded only once complete, since a UTF-8 character may span several reads.
    return juce::String::fromUTF8 (line.data(), (int) line.size()).trimCharactersAtEnd ("\r");
}

void writeText (int fd, const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    [[maybe_unused]] const auto written = ::write (fd, bytes, std::strlen (bytes));
}
}

CommandLinePassword::CommandLinePassword (const juce::String& userName, Source sourceToUse, std::function<void (juce::String)> callback)
    : juce::Thread ("Password Reader"), user (userName), source (std::move (sourceToUse)), whenRead (std::move (callback))
{
    startThread();
}

CommandLinePassword::~CommandLinePassword()
{
    // The read looks for the request every 100 ms.
    stopThread (5000);
}

juce::String CommandLinePassword::promptFor (const juce::String& name)
{
    return "Password for " + name + ": ";
}

juce::String CommandLinePassword::readFromStandardInput (const juce::String& name)
{
    if (! ::isatty (STDIN_FILENO))
        return readLine (STDIN_FILENO);

    // The prompt goes to standard error, keeping standard output free of it.
    writeText (STDERR_FILENO, promptFor (name));
    juce::String password;

    {
        const NoEcho noEcho (STDIN_FILENO);
        password = readLine (STDIN_FILENO);
    }

    // The user's Return was not echoed.
    writeText (STDERR_FILENO, "\n");
    return password;
}

void CommandLinePassword::run()
{
    const auto password = source != nullptr ? source (user) : juce::String();

    // Runs on this reader thread, so the callback itself must pass the password on to the message
    // thread. After an exit request it is not called.
    if (! threadShouldExit() && whenRead != nullptr)
        whenRead (password);
}
