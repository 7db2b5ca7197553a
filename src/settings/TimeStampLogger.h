#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The usage log: a file logger that puts the time of day to the millisecond in front of each
    line. Any thread may log; the base class's lock keeps every line whole.

    The process logger that ZephrinPrefs::EnableLogging switches is a small permanent forwarder
    holding the current TimeStampLogger, so that switching logging off cannot delete a logger
    while another thread is still writing through it.
*/
class TimeStampLogger : public juce::FileLogger
{
public:
    /** Creates the file afresh (an existing file of that name is replaced) with the welcome block. */
    TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage);
    ~TimeStampLogger() override;

    void logMessage (const juce::String& message) override;

    /** The line as written: "HH:MM:SS.mmm " followed by the message. */
    static juce::String formatLine (juce::Time time, const juce::String& message);

    /** When the folder holds 20 or more ".txt" files, deletes all but the 19 newest (by
        modification time, then by name). */
    static void removeOldLogs (const juce::File& folder);

    /** "Log" + the start time + ".txt", or the next free name numbered "(2)", "(3)", ... */
    static juce::File getNewLogFile (const juce::File& folder, juce::Time startTime);

    /** Prunes the folder, creates a new log file there and makes it the process logger. */
    static void startProcessLog (const juce::File& folder);

    /** Removes the process logger; later lines go to standard error. The file stays. */
    static void stopProcessLog();

    /** True while a log started here is the process logger. */
    static bool isProcessLogRunning();

    /** The file the process logger writes to, or none. */
    static juce::File getProcessLogFile();

private:
    // Opened once at the first line, not per line; reopened when the file has gone.
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::FileOutputStream> stream;

    JUCE_DECLARE_NON_COPYABLE (TimeStampLogger)
};
