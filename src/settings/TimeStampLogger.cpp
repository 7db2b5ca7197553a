#include "settings/TimeStampLogger.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>

namespace
{
constexpr int logsKeptBeforeNewOne = 19;

/** Installed as JUCE's logger while logging is on. It never goes away while installed, and it
    hands each line to the current file logger through a shared pointer, so a logger switched
    off mid-line is deleted only after that line is written. */
class ProcessLog : public juce::Logger
{
public:
    ~ProcessLog() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (nullptr);
    }

    void setTarget (std::shared_ptr<TimeStampLogger> newTarget)
    {
        std::shared_ptr<TimeStampLogger> old;

        {
            const juce::SpinLock::ScopedLockType sl (lock);
            old = std::exchange (target, std::move (newTarget));
        }
    }

    std::shared_ptr<TimeStampLogger> getTarget() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return target;
    }

    void logMessage (const juce::String& message) override
    {
        if (auto current = getTarget())
            current->logMessage (message);
        else
            std::cerr << message << std::endl;
    }

private:
    mutable juce::SpinLock lock;
    std::shared_ptr<TimeStampLogger> target;
};

ProcessLog& processLog()
{
    static ProcessLog log;
    return log;
}
}

TimeStampLogger::TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage, 0)
{
}

TimeStampLogger::~TimeStampLogger() = default;

juce::String TimeStampLogger::formatLine (juce::Time time, const juce::String& message)
{
    return time.formatted ("%H:%M:%S") + "." + juce::String (time.getMilliseconds()).paddedLeft ('0', 3)
           + " " + message;
}

void TimeStampLogger::logMessage (const juce::String& message)
{
    const auto line = formatLine (juce::Time::getCurrentTime(), message);
    const juce::ScopedLock sl (streamLock);

    if (stream == nullptr || ! getLogFile().existsAsFile())
    {
        stream.reset();
        // Unbuffered: each line reaches the system in one write of its own.
        stream = std::make_unique<juce::FileOutputStream> (getLogFile(), 0);
    }

    // Handed to the system at once, so a crash of the process loses no line; not forced to the
    // disk, which costs milliseconds a line where the instance starts and on any logging thread.
    if (stream->openedOk())
        *stream << (line + juce::newLine);
    else
    {
        stream.reset();
    }
}

void TimeStampLogger::removeOldLogs (const juce::File& folder)
{
    auto logs = folder.findChildFiles (juce::File::findFiles, false, "*.txt");

    if (logs.size() <= logsKeptBeforeNewOne)
        return;

    // Creation time on Linux is the inode change time, which renames and copies disturb.
    std::sort (logs.begin(), logs.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto timeA = a.getLastModificationTime().toMilliseconds();
        const auto timeB = b.getLastModificationTime().toMilliseconds();

        if (timeA != timeB)
            return timeA > timeB;

        return a.getFileName() > b.getFileName();
    });

    for (int i = logsKeptBeforeNewOne; i < logs.size(); ++i)
        logs.getReference (i).deleteFile();
}

juce::File TimeStampLogger::getNewLogFile (const juce::File& folder, juce::Time startTime)
{
    return folder.getNonexistentChildFile ("Log" + startTime.formatted ("%Y-%m-%d_%H-%M-%S"), ".txt", true);
}

void TimeStampLogger::startProcessLog (const juce::File& folder)
{
    removeOldLogs (folder);

    const auto file = getNewLogFile (folder, juce::Time::getCurrentTime());
    processLog().setTarget (std::make_shared<TimeStampLogger> (file, "Zephrin firing up - caution!"));
    juce::Logger::setCurrentLogger (&processLog());
}

void TimeStampLogger::stopProcessLog()
{
    if (juce::Logger::getCurrentLogger() != &processLog())
        return;

    juce::Logger::setCurrentLogger (nullptr);
    processLog().setTarget (nullptr);
}

bool TimeStampLogger::isProcessLogRunning()
{
    return juce::Logger::getCurrentLogger() == &processLog();
}

juce::File TimeStampLogger::getProcessLogFile()
{
    if (auto current = processLog().getTarget(); current != nullptr && isProcessLogRunning())
        return current->getLogFile();

    return {};
}
