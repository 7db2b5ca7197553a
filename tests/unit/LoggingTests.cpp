/*
 * Checks the process log through real files in a temporary home: which old logs survive a start,
 * how files are named, what the header and line stamps contain, and how switching behaves under
 * load. Most tests save settings with logging off, create the preferences, switch logging on, note
 * the log's path while it runs, switch it off and read the file back. The current juce::Logger is
 * shared by the whole process, so the fixture stops the process log after each test. File naming,
 * line format and the open file are tested on TimeStampLogger directly.
 */
#include "settings/TimeStampLogger.h"
#include "settings/ZephrinPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Group 1 is the message after the stamp and one space: "09:07:31.005 hello" yields "hello".
const std::regex stampedLine (R"(^\d\d:\d\d:\d\d\.\d{3} (.*)$)");

class LoggingTest : public TempFoldersTest
{
protected:
    // Stopping comes before the base teardown, so that no log is still running then, even when an
    // ASSERT has left the test early.
    void TearDown() override
    {
        TimeStampLogger::stopProcessLog();
        TempFoldersTest::TearDown();
    }

    juce::File logFolder() const  { return home().getChildFile (".config/Zephrin/Logs"); }

    /** Settings whose load leaves logging off, so each test switches it itself. */
    std::unique_ptr<ZephrinPrefs> makePrefsWithLoggingOff() const
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        // The file has to be saved before ZephrinPrefs is constructed, because the settings are
        // read during that construction. The negative delay above turns off timed saving, which
        // leaves the writing to the explicit save().
        juce::PropertiesFile file (home().getChildFile (".config/Zephrin/Settings/Zephrin Zaviviv.settings"), options);
        file.setValue ("LoggingOn", false);
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // function that returns one.
        EXPECT_TRUE (file.save());

        return std::make_unique<ZephrinPrefs>();
    }

    juce::Array<juce::File> logFiles() const
    {
        // The search takes files only and does not descend, so a folder named "archive.txt" is not
        // counted.
        return logFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    }

    /** The messages of the time-stamped lines of a log, in order. */
    static juce::StringArray stampedMessages (const juce::File& log)
    {
        juce::StringArray messages;

        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        {
            std::smatch match;
            // The match holds iterators into this string, so it must be a named local that lives
            // as long as the match is read.
            const auto text = line.toStdString();

            // Lines without a stamp, such as the welcome block, are skipped silently.
            if (std::regex_match (text, match, stampedLine))
                messages.add (juce::String (match[1].str()));
        }

        return messages;
    }

    // Destroyed after TearDown has run, so JUCE is still up while the log is being stopped.
    juce::ScopedJuceInitialiser_GUI gui;
};

/** Lines logged while no logger is installed go to standard error; this keeps them quiet. */
class ScopedQuietStandardError
{
public:
    ScopedQuietStandardError()
        : saved (::dup (STDERR_FILENO))
    {
        // Once dup2 has made standard error point to /dev/null, the extra descriptor is no longer
        // needed and is closed.
        const auto devNull = ::open ("/dev/null", O_WRONLY);
        ::dup2 (devNull, STDERR_FILENO);
        ::close (devNull);
    }

    ~ScopedQuietStandardError()
    {
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
    }

private:
    // Own duplicate of the original standard error; the destructor puts it back and then closes
    // it.
    int saved;
};
}

//==============================================================================
TEST_F (LoggingTest, StartingALogKeepsTheNineteenNewestOldLogs)
{
    struct Case
    {
        const char* what;
        int oldLogs;
        bool sameTime;          // every old log has the same modification time
        juce::StringArray kept;  // file names, besides the new log
    };

    const auto base = juce::Time (2020, 0, 1, 12, 0, 0);
    // Two digits make name order equal number order; unpadded, 10 would sort before 2.
    const auto name = [] (int i) { return "Log2020-01-01_00-00-" + juce::String (i).paddedLeft ('0', 2) + ".txt"; };

    // Older names get newer times, so the name order alone would keep the wrong ones.
    juce::StringArray newestByTime, allNineteen, newestByName;

    // With 25 logs, number i is dated 25 - i minutes after the base, so 0 is the newest at +25 and
    // 24 the oldest at +1. The 19 newest are therefore 0 to 18.
    for (int i = 0; i < 19; ++i)
        newestByTime.add (name (i));

    for (int i = 0; i < 19; ++i)
        allNineteen.add (name (i));

    // With equal times the lowest name is the one to go: of 0 to 19, number 0 is deleted and 1 to
    // 19 stay.
    for (int i = 1; i < 20; ++i)
        newestByName.add (name (i));

    const Case cases[] =
    {
        { "25 logs: the 19 with the newest times stay", 25, false, newestByTime },
        { "19 logs: all stay",                          19, false, allNineteen },
        { "20 logs of one time: the names decide",      20, true,  newestByName },
    };

    auto prefs = makePrefsWithLoggingOff();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs an empty folder, or the log started by the case before would count as an
        // old one.
        logFolder().deleteRecursively();
        logFolder().createDirectory();

        for (int i = 0; i < c.oldLogs; ++i)
        {
            const auto file = logFolder().getChildFile (name (i));
            ASSERT_TRUE (file.replaceWithText ("old log " + juce::String (i)));
            file.setLastModificationTime (c.sameTime ? base : base + juce::RelativeTime::minutes (c.oldLogs - i));
        }

        // Only ".txt" files directly in the folder count.
        logFolder().getChildFile ("notes.log").replaceWithText ("keep");
        // A folder whose name matches the pattern must be neither counted nor deleted.
        logFolder().getChildFile ("archive.txt").createDirectory();

        // Starting the log is what removes the surplus old ones, so the folder must be filled
        // before this call.
        prefs->EnableLogging (true, false);
        const auto newLog = TimeStampLogger::getProcessLogFile();
        prefs->EnableLogging (false, false);

        juce::StringArray remaining;

        for (const auto& file : logFiles())
            if (file != newLog)
                remaining.add (file.getFileName());

        // The folder listing has no promised order, so both sides are sorted before they are
        // compared.
        remaining.sort (false);
        auto expected = c.kept;
        expected.sort (false);

        EXPECT_EQ (remaining, expected);
        EXPECT_TRUE (newLog.existsAsFile());
        // Nineteen old logs and the new one: 20 files in every case.
        EXPECT_EQ (logFiles().size(), expected.size() + 1);
        EXPECT_TRUE (logFolder().getChildFile ("notes.log").existsAsFile());
        EXPECT_TRUE (logFolder().getChildFile ("archive.txt").isDirectory());
    }
}

TEST_F (LoggingTest, StartsInTheSameSecondGetNumberedNames)
{
    // Months count from zero in juce::Time, so 2 is March. The 250 milliseconds do not appear in
    // the file name.
    const auto start = juce::Time (2024, 2, 5, 9, 7, 30, 250);
    logFolder().createDirectory();

    const char* expected[] = { "Log2024-03-05_09-07-30.txt", "Log2024-03-05_09-07-30(2).txt",
                               "Log2024-03-05_09-07-30(3).txt" };

    for (const auto* fileName : expected)
    {
        const auto file = TimeStampLogger::getNewLogFile (logFolder(), start);
        EXPECT_EQ (file.getFileName(), fileName);
        // The file has to exist before the next call, since a taken name is what leads to the
        // "(2)" and then the "(3)".
        ASSERT_TRUE (file.create());
    }
}

TEST_F (LoggingTest, EveryStartWritesAFileOfItsOwn)
{
    auto prefs = makePrefsWithLoggingOff();

    prefs->EnableLogging (true, false);
    const auto first = TimeStampLogger::getProcessLogFile();
    juce::Logger::writeToLog ("first run");
    prefs->EnableLogging (false, false);

    prefs->EnableLogging (true, false);
    // This start may fall in the same second as the first, so the time alone would not keep the
    // two names apart.
    const auto second = TimeStampLogger::getProcessLogFile();
    juce::Logger::writeToLog ("second run");
    prefs->EnableLogging (false, false);

    EXPECT_NE (first, second);
    EXPECT_TRUE (stampedMessages (first).contains ("first run"));
    EXPECT_FALSE (stampedMessages (first).contains ("second run"));
    EXPECT_TRUE (stampedMessages (second).contains ("second run"));
}

TEST_F (LoggingTest, HeaderDescribesThisLinuxMachineInOrder)
{
    auto prefs = makePrefsWithLoggingOff();
    prefs->EnableLogging (true, false);
    const auto log = TimeStampLogger::getProcessLogFile();
    prefs->EnableLogging (false, false);

    ASSERT_TRUE (log.getFileName().startsWith ("Log"));
    const auto lines = juce::StringArray::fromLines (log.loadFileAsString());

    // The welcome block comes first and carries no time stamp.
    const auto stars = lines.indexOf (juce::String::repeatedString ("*", 58));
    // indexOf gives -1 when the row of stars is absent, and the next checks count from this index,
    // so the test stops here.
    ASSERT_GE (stars, 0);
    // An index beyond the end of a StringArray gives an empty string, so a log that is cut short
    // fails the comparison and does not read out of bounds.
    EXPECT_EQ (lines[stars + 1], "Zephrin firing up - caution!");
    EXPECT_TRUE (std::regex_match (lines[stars + 2].toStdString(),
                                   std::regex (R"(Log started: \d{1,2} \w{3} \d{4} \d{1,2}:\d\d:\d\d(am|pm))")))
        << lines[stars + 2];

    using Stats = juce::SystemStats;
    const auto messages = stampedMessages (log);

    // Each entry is a regular expression for one whole message, in header order. Values that JUCE
    // can report are built from the same SystemStats calls, and the rest are matched by shape. The
    // computer name is escaped first, because a dot in "my.host" would otherwise match any
    // character.
    const std::vector<std::string> expected =
    {
        "Zephrin Zaviviv version = 2\\.7\\.0",
        "O/S = Linux \\S+ \\(64 bits\\)",
        "Actual Computer Name = " + std::regex_replace (Stats::getComputerName().toStdString(), std::regex (R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"),
        "Clean Computer Name = .*",
        "Host Name = .*",
        "Display Language = .*",
        "Num CPUS = " + std::to_string (Stats::getNumCpus()) + " # Physical CPUS = " + std::to_string (Stats::getNumPhysicalCpus()),
        "CPU Speed = \\d+ MegaHz",
        "RAM = " + std::to_string (Stats::getMemorySizeInMegabytes()) + " MB",
        "CPU Model = .*",
        "CPU Vendor = .*",
        "SSE: (true|false), SSE2: (true|false), SSE3: (true|false), SSE41: (true|false), SSE42: (true|false), MMX: (true|false)",
        "Build = Linux x86-64",
    };

    ASSERT_GE (messages.size(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (std::regex_match (messages[(int) i].toStdString(), std::regex (expected[i])))
            << "line " << i << ": " << messages[(int) i];

    // Then two lines per display, if the machine has any.
    const auto displayLines = messages.size() - (int) expected.size();
    // Logging was switched off right after the header, so whatever follows the expected entries
    // must be display lines, in pairs.
    EXPECT_EQ (displayLines % 2, 0);

    for (int i = (int) expected.size(); i < messages.size(); i += 2)
    {
        // The 13 fixed entries come first, so message 13 gives display 0 and message 15 gives
        // display 1.
        const auto n = std::to_string ((i - (int) expected.size()) / 2);
        EXPECT_TRUE (std::regex_match (messages[i].toStdString(), std::regex ("Display " + n + " DPI = \\S+ & scale = \\S+")))
            << messages[i];
        // The first two numbers may be negative, as for a display left of or above the main one;
        // the last two may not.
        EXPECT_TRUE (std::regex_match (messages[i + 1].toStdString(),
                                       std::regex ("Display " + n + "  Size = -?\\d+ -?\\d+ \\d+ \\d+( \\(MAIN\\))?")))
            << messages[i + 1];
    }
}

TEST_F (LoggingTest, LinePrefixIsTheTimeOfDayToTheMillisecond)
{
    struct Case { juce::Time time; const char* expected; };

    // The cases cover zero padding (5 ms is ".005", 60 ms is ".060"), the 24-hour clock and both
    // ends of a day. The times are built as local time, so the expected text does not depend on
    // the machine's time zone.
    const Case cases[] =
    {
        { juce::Time (2024, 2, 5, 9, 7, 31, 5),     "09:07:31.005 hello" },
        { juce::Time (2024, 11, 31, 23, 59, 59, 999), "23:59:59.999 hello" },
        { juce::Time (2024, 0, 1, 0, 0, 0, 0),      "00:00:00.000 hello" },
        { juce::Time (2024, 5, 1, 13, 4, 5, 60),    "13:04:05.060 hello" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TimeStampLogger::formatLine (c.time, "hello"), c.expected);
}

TEST_F (LoggingTest, LinesFromEightThreadsArriveWhole)
{
    auto prefs = makePrefsWithLoggingOff();
    prefs->EnableLogging (true, false);
    const auto log = TimeStampLogger::getProcessLogFile();

    constexpr int threads = 8, linesPerThread = 200;
    // Long lines make it more likely that two threads' output would mix if writes were not kept
    // apart.
    const auto padding = juce::String::repeatedString ("x", 300);
    std::vector<std::thread> writers;

    // The thread number is captured by copy because the loop goes on changing it; the padding can
    // be a reference because the threads are joined before it goes away.
    for (int t = 0; t < threads; ++t)
        writers.emplace_back ([t, &padding]
        {
            for (int i = 0; i < linesPerThread; ++i)
                juce::Logger::writeToLog ("thread " + juce::String (t) + " line " + juce::String (i) + " " + padding);
        });

    // Joining comes before switching off, or late lines would miss the log and the count would
    // fall short.
    for (auto& writer : writers)
        writer.join();

    prefs->EnableLogging (false, false);

    std::set<juce::String> seen;
    int threadLines = 0;

    for (const auto& message : stampedMessages (log))
    {
        if (! message.startsWith ("thread "))
            continue;

        ++threadLines;
        // The complete padding at the end shows that the line was neither cut off nor broken into
        // by another one.
        EXPECT_TRUE (message.endsWith (" " + padding)) << message.substring (0, 40);
        seen.insert (message.upToLastOccurrenceOf (" " + padding, false, false));
    }

    // Count and set work together: 8 * 200 = 1600 lines in total and each of the 1600 keys present
    // means that none was lost or written twice.
    EXPECT_EQ (threadLines, threads * linesPerThread);

    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < linesPerThread; ++i)
            EXPECT_EQ (seen.count ("thread " + juce::String (t) + " line " + juce::String (i)), 1u) << t << "/" << i;
}

namespace
{
/** How many descriptors of this process are open on the file. */
int openDescriptorsOn (const juce::File& file)
{
    int count = 0;

    // Linux keeps one link per open descriptor in this folder, each pointing to what is open, so
    // two descriptors on one file count as two.
    for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        if (link.getLinkedTarget() == file)
            ++count;

    return count;
}
} // namespace

// A line costs a write, not an open and a close: the file stays open from the first line on, and
// a file deleted meanwhile is made again by the next line.
TEST_F (LoggingTest, TheLogFileIsOpenedOnceNotPerLine)
{
    const auto file = home().getChildFile ("once.txt");
    TimeStampLogger logger (file, "welcome");

    for (int i = 0; i < 100; ++i)
        logger.logMessage ("line " + juce::String (i));

    // The logger is still alive here; a count of 0 would mean that it closes the file after
    // writing.
    EXPECT_EQ (openDescriptorsOn (file), 1);
    const auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    EXPECT_TRUE (lines.contains ("welcome"));
    // The text ends with a line break, which leaves an empty last entry, so the last written line
    // is the one before it.
    EXPECT_TRUE (lines[lines.size() - 2].endsWith (" line 99")) << lines[lines.size() - 2];

    // On Linux an open descriptor goes on writing to a deleted file, so the logger has to notice
    // the loss for the next line to be found under this path.
    file.deleteFile();
    logger.logMessage ("after the delete");

    EXPECT_TRUE (file.loadFileAsString().trim().endsWith (" after the delete"));
}

TEST_F (LoggingTest, SwitchingLoggingFollowsTheRules)
{
    auto prefs = makePrefsWithLoggingOff();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    EXPECT_FALSE (logFolder().exists());

    // The setting is changed by hand because EnableLogging with false as its second argument
    // leaves it alone, as the check after switching off shows.
    prefs->settings.LoggingOn = true;
    prefs->EnableLogging (true, false);
    const auto log = TimeStampLogger::getProcessLogFile();
    ASSERT_TRUE (log.existsAsFile());

    // Switching on again keeps the file and writes no second header.
    prefs->EnableLogging (true, false);
    EXPECT_EQ (TimeStampLogger::getProcessLogFile(), log);
    const auto messages = stampedMessages (log);
    // The "Build" line belongs to the header, so finding it once proves there was no second
    // header.
    EXPECT_EQ (std::count (messages.begin(), messages.end(), juce::String ("Build = Linux x86-64")), 1);
    EXPECT_EQ (logFiles().size(), 1);

    prefs->EnableLogging (false, false);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    EXPECT_TRUE (prefs->settings.LoggingOn);
    EXPECT_TRUE (log.existsAsFile());

    // With true as second argument the setting follows the switch: it is true after this call and
    // false after the next pair.
    prefs->EnableLogging (true, true);
    EXPECT_TRUE (TimeStampLogger::isProcessLogRunning());
    EXPECT_TRUE (prefs->settings.LoggingOn);

    prefs->EnableLogging (false, true);
    EXPECT_FALSE (TimeStampLogger::isProcessLogRunning());
    EXPECT_FALSE (prefs->settings.LoggingOn);

    // Somebody else's logger is neither replaced nor removed.
    {
        // Nothing in this block installs the logger by hand, so the address checks rely on its
        // construction making it the current one.
        CapturingLogger other;
        prefs->EnableLogging (true, false);
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &other);
        prefs->EnableLogging (false, false);
        EXPECT_EQ (juce::Logger::getCurrentLogger(), &other);
    }
}

TEST_F (LoggingTest, SwitchingOffWhileOtherThreadsLogIsSafe)
{
    auto prefs = makePrefsWithLoggingOff();
    // The writers go on logging between rounds while no logger is installed. They are joined
    // before this object is destroyed, so their output stays hidden to the end.
    const ScopedQuietStandardError quiet;
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::vector<std::thread> writers;

    // The threads share the counters by reference and are joined at the end. Only EXPECT is used
    // until then, because an early return would destroy joinable threads and end the program.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&]
        {
            while (! stop)
            {
                juce::Logger::writeToLog ("busy");
                ++written;
            }
        });

    for (int round = 0; round < 20; ++round)
    {
        prefs->EnableLogging (true, false);

        // Waiting for 20 more calls makes sure that the writers are busy when logging is switched
        // off: from 137, for instance, it waits until 157.
        for (const auto target = written + 20; written < target;)
            std::this_thread::yield();

        prefs->EnableLogging (false, false);
    }

    // Must be set before the joins, as the writers loop until they see it.
    stop = true;

    for (auto& writer : writers)
        writer.join();

    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    // Each round leaves a file of its own. The twentieth start finds 19 old logs, just as many as
    // are kept, so none has been deleted yet.
    EXPECT_EQ (logFiles().size(), 20);
}
