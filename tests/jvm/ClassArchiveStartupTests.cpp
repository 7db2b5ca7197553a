/*
 * Starts the engine once for each state the class archive next to the jar can be in, and checks
 * that neither the engine's log lines nor the process's own output change with it. A case first
 * prepares the archive file, then asks JavaStartOptions whether it would choose that file, and
 * then starts the engine while descriptors 1 and 2 point at a file. The archive has to be in place
 * before the start, since that is when it can take effect.
 */
#include "jvm/support/JavaEngineTest.h"
#include "core/JavaStartOptions.h"
#include "core/ZephrinConstants.h"
#include "support/CaseName.h"

#include <fcntl.h>
#include <unistd.h>

#include <ostream>

namespace
{
enum class ArchiveState
{
    missing,
    madeForTheJar,
    olderThanTheJar,
    unreadable
};

struct ArchiveCase
{
    const char* description;
    ArchiveState state;
    // True for the unreadable file as well: being newer than the jar is enough to be chosen, and
    // its contents do not count at that point.
    bool handedToTheRuntime;
};

// GoogleTest prints a failing parameter through this operator, so the report shows the description
// in place of raw bytes.
std::ostream& operator<< (std::ostream& stream, const ArchiveCase& c)
{
    return stream << c.description;
}

/** Everything the process writes to its standard output and error while it lives; the runtime
    writes its own warnings there. */
class CapturedOutput
{
public:
    explicit CapturedOutput (const juce::File& file)
        : target (file)
    {
        // Text still buffered from earlier would otherwise be flushed into the file later and be
        // taken for output of the start.
        std::fflush (stdout);
        std::fflush (stderr);
        // These copies keep the original targets open for restore(). Redirecting the descriptors
        // themselves also catches native code that writes without going through stdout or stderr.
        savedOut = ::dup (1);
        savedErr = ::dup (2);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 1);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    ~CapturedOutput()  { restore(); }

    juce::String text()
    {
        // Flushes the buffers into the file before it is read. The destructor's later call then
        // finds savedOut at -1 and returns at once.
        restore();
        return target.loadFileAsString();
    }

private:
    void restore()
    {
        if (savedOut < 0)
            return;

        std::fflush (stdout);
        std::fflush (stderr);
        ::dup2 (savedOut, 1);
        ::dup2 (savedErr, 2);
        ::close (savedOut);
        ::close (savedErr);
        savedOut = savedErr = -1;
    }

    juce::File target;
    int savedOut = -1, savedErr = -1;
};
}

class ClassArchiveStartup : public JavaEngineTest, public ::testing::WithParamInterface<ArchiveCase>
{
protected:
    juce::File archive() const  { return productFolder().getChildFile (CLASS_ARCHIVE_FILE_NAME); }

    void makeArchive()
    {
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (juce::StringArray { ZEPHRIN_CLASS_ARCHIVE_TOOL, ZEPHRIN_JAVA_HOME,
                                                     productFolder().getChildFile ("zephrin.jar").getFullPathName(),
                                                     archive().getFullPathName() }, 0));
        ASSERT_TRUE (tool.waitForProcessToFinish (60000));
        ASSERT_EQ (tool.getExitCode(), 0u);
        ASSERT_TRUE (archive().existsAsFile());
    }
};

// Whatever the archive's state, the engine starts as it always did: the same lines in the same
// order, and nothing of the runtime's own on the process's output.
TEST_P (ClassArchiveStartup, EngineStartsWithTheSameLinesAndTheRuntimeSaysNothing)
{
    layOutWorking();

    switch (GetParam().state)
    {
        case ArchiveState::missing:
            break;
        case ArchiveState::madeForTheJar:
            makeArchive();
            break;
        case ArchiveState::olderThanTheJar:
            makeArchive();
            // Months count from 0 in juce::Time, so this is 1 January 2000.
            ASSERT_TRUE (archive().setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));
            break;
        case ArchiveState::unreadable:
            ASSERT_TRUE (archive().replaceWithText ("not an archive"));
            break;
    }

    EXPECT_EQ (JavaStartOptions::findClassArchive() == archive(), GetParam().handedToTheRuntime);

    CapturedOutput output (home().getChildFile ("runtime-output.txt"));
    auto& engine = startEngine();
    // Ends the capture before the checks below, so that their failure messages reach the real
    // output.
    const auto printed = output.text();

    ASSERT_TRUE (engine.IsEngineOK());
    EXPECT_EQ (printed, "");

    EXPECT_EQ (logLines().joinIntoString ("\n"), workingStartLines().joinIntoString ("\n"));

    // The classes of the jar work as before, archived or not.
    auto* e = env();
    ASSERT_NE (e, nullptr);
    JniLocalRef<jclass> system (e, e->FindClass ("zephrin/core/ZephrinSystem"));
    EXPECT_TRUE (system);
    EXPECT_EQ (takeException(), "");
}

INSTANTIATE_TEST_SUITE_P (Archives, ClassArchiveStartup,
    ::testing::Values (ArchiveCase { "no archive", ArchiveState::missing, false },
                       ArchiveCase { "archive made for the jar", ArchiveState::madeForTheJar, true },
                       ArchiveCase { "archive older than the jar", ArchiveState::olderThanTheJar, false },
                       ArchiveCase { "unreadable archive newer than the jar", ArchiveState::unreadable, true }),
    CaseName());
