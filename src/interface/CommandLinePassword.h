#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Reads the password that "-pass" announces, on a thread of its own, so that the window shows
    while the user types it. On a terminal it asks with a prompt and without echo; from a pipe or a
    file it reads the first line. The answer reaches the message thread through whenRead. */
class CommandLinePassword : private juce::Thread
{
public:
    /** Reads the password for the user; may block until a line comes or the thread should exit. */
    using Source = std::function<juce::String (const juce::String& user)>;

    CommandLinePassword (const juce::String& user, Source source, std::function<void (juce::String)> whenRead);
    ~CommandLinePassword() override;

    /** The prompt shown on a terminal. */
    static juce::String promptFor (const juce::String& user);

    /** Reads standard input: prompt and no echo on a terminal, a plain line otherwise; gives up
        when the calling thread is asked to exit. */
    static juce::String readFromStandardInput (const juce::String& user);

private:
    void run() override;

    const juce::String user;
    const Source source;
    const std::function<void (juce::String)> whenRead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLinePassword)
};
