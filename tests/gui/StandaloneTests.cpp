#include "settings/ZephrinPrefs.h"
#include "support/StoreStandIn.h"
#include "support/TestFolders.h"

#include "XDesktop.h"

#include <cstdlib>
#include <functional>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int countDistinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

/** The command line of this process's child, read from /proc, or empty. */
juce::String childCommandLine()
{
    const auto self = juce::String ((int) ::getpid());

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

        if (fields.size() > 2 && fields[2] == self)
        {
            juce::MemoryBlock bytes;
            entry.getFile().getChildFile ("cmdline").loadFileAsData (bytes);

            // The arguments are separated by NUL characters.
            for (size_t i = 0; i < bytes.getSize(); ++i)
                if (bytes[i] == 0)
                    bytes[i] = ' ';

            return bytes.toString().trimEnd();
        }
    }

    return {};
}

/** Starts the standalone program, waits for its window, leaves a screenshot under the given
    name, runs whileShown, then asks the window to close and expects a clean exit. */
void runStandalone (const juce::String& screenshotName, juce::StringArray arguments = {},
                    std::function<void()> whileShown = {})
{
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen()) << "no X display";

    juce::ChildProcess program;
    arguments.insert (0, ZEPHRIN_STANDALONE);
    ASSERT_TRUE (program.start (arguments, 0));

    // The deadlines are for a loaded machine; each wait ends as soon as what it waits for is there.
    Window window = 0;
    for (const auto end = juce::Time::getMillisecondCounter() + 120000;
         window == 0 && program.isRunning() && juce::Time::getMillisecondCounter() < end;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        window = desktop.findViewableWindow ("Zephrin Zaviviv");
    }
    ASSERT_NE (window, 0u) << "the window never appeared";

    // Let it paint before taking the picture.
    juce::Image shot;
    for (const auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        shot = desktop.capture (window);
        if (shot.isValid() && countDistinctColours (shot) > 2)
            break;
    }

    ASSERT_TRUE (shot.isValid());
    EXPECT_GE (shot.getWidth(), 650);
    EXPECT_GE (shot.getHeight(), 500);
    EXPECT_GT (countDistinctColours (shot), 2) << "the window shows nothing";

    auto file = testArtefactsFolder().getChildFile (screenshotName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (shot, out);
    out.flush();

    if (whileShown)
        whileShown();

    desktop.askToClose (window);
    ASSERT_TRUE (program.waitForProcessToFinish (120000)) << "the program did not quit";
    EXPECT_EQ (program.getExitCode(), 0u);
}
}

TEST (Standalone, ShowsItsWindowAndQuitsWhenAskedToClose)
{
    ScopedTestFolders folders;

    layOutJavaInstall (folders.commonRoot(), juce::File (ZEPHRIN_JAVA_HOME),
                       juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));

   #if defined (__SANITIZE_ADDRESS__)
    // The virtual machine handles SIGSEGV itself and keeps memory to the end: the program runs
    // with the settings every Java test of a sanitized build runs with.
    ::setenv ("ASAN_OPTIONS", "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0", 1);
   #endif

    runStandalone ("standalone-window.png");
}

TEST (Standalone, WithoutTheJavaRuntimeShowsTheErrorAndStillQuitsCleanly)
{
    ScopedTestFolders folders;
    runStandalone ("standalone-window-no-java.png");
}

namespace
{
void useJava (ScopedTestFolders& folders)
{
    layOutJavaInstall (folders.commonRoot(), juce::File (ZEPHRIN_JAVA_HOME),
                       juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));

   #if defined (__SANITIZE_ADDRESS__)
    ::setenv ("ASAN_OPTIONS", "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0", 1);
   #endif
}

/** A preset file of an empty rack under the given name, in the home folder. */
juce::File writeEmptyPreset (ScopedTestFolders& folders, const juce::String& name)
{
    juce::ValueTree preset ("main");
    preset.setProperty ("presetName", name, nullptr);
    preset.appendChild (juce::ValueTree ("cabinets"), nullptr);
    const auto file = folders.home().getChildFile (name + ".zephrinpreset");
    juce::FileOutputStream out (file);

    if (out.openedOk())
        preset.writeToStream (out);

    return file;
}

/** Every line of the program's log files. */
juce::String programLog (ScopedTestFolders& folders)
{
    juce::String all;

    for (const auto& entry : juce::RangedDirectoryIterator (folders.home().getChildFile (".config/Zephrin/Logs"), false, "Log*"))
        all << entry.getFile().loadFileAsString();

    return all;
}
}

TEST (Standalone, OpensThePresetFileNamedOnItsCommandLine)
{
    ScopedTestFolders folders;
    useJava (folders);

    const auto file = writeEmptyPreset (folders, "Argument Preset");
    ASSERT_TRUE (file.existsAsFile());

    runStandalone ("standalone-preset-argument.png", { file.getFullPathName() });
    EXPECT_TRUE (programLog (folders).contains ("Loading preset with name Argument Preset"));
}

TEST (Standalone, TheNextStartWithoutAFileOpensThePatchItQuitWith)
{
    ScopedTestFolders folders;
    useJava (folders);

    const auto file = writeEmptyPreset (folders, "Kept Preset");
    ASSERT_TRUE (file.existsAsFile());

    runStandalone ("standalone-last-session-1.png", { file.getFullPathName() });
    const auto kept = folders.home().getChildFile (".config/Zephrin/Cache/LastSession.zephrinpreset");
    ASSERT_TRUE (kept.existsAsFile()) << "the program kept no patch when it quit";

    runStandalone ("standalone-last-session-2.png");
    const auto log = programLog (folders);
    EXPECT_TRUE (log.contains ("Loading preset file " + kept.getFullPathName())) << "the second start did not open the kept patch";

    const juce::String loaded ("Loading preset with name Kept Preset");
    EXPECT_EQ (log.length() - log.replace (loaded, {}).length(), 2 * loaded.length()) << "once from the argument, once kept";
}

TEST (Standalone, APasswordNeverAppearsOnItsCommandLine)
{
    ScopedTestFolders folders;
    useJava (folders);
    const juce::String password ("pw-7f3a9c");
    ::setenv ("ZEPHRIN_PASSWORD", password.toRawUTF8(), 1);

    juce::String seen;
    runStandalone ("standalone-login-arguments.png", { "-user", "ann", "-pass" }, [&seen] { seen = childCommandLine(); });
    ::unsetenv ("ZEPHRIN_PASSWORD");

    EXPECT_TRUE (seen.contains ("-user ann -pass")) << seen;
    EXPECT_FALSE (seen.contains (password)) << seen;
    EXPECT_TRUE (programLog (folders).contains ("Using username and pass from command line. User=ann"));
}

namespace
{
/** Waits for the condition, checking every 50 ms and running idle between checks. */
bool waitUntil (std::function<bool()> condition, int timeoutMs, std::function<void()> idle = {})
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
    {
        if (idle)
            idle();

        if (condition())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return condition();
}

/** The store's address and a time-out, in the settings file where the next program of these
    folders reads them (the program only reads these keys). */
void pointSettingsAtStore (const juce::String& baseURL)
{
    auto* prefs = ZephrinPrefs::addInstanceReference();

    if (auto* file = prefs->appProperties->getUserSettings())
    {
        file->setValue ("StoreServiceURL", baseURL);
        file->setValue ("StoreStagingServiceURL", baseURL);
        file->setValue ("StoreTimeoutMs", 20000);
    }

    ZephrinPrefs::releaseInstanceReference();
}

/** Starts the standalone program as an installer runs it, against the store: the session joins
    the store as the first user, with the password from the environment, and the program ends
    once the downloads are done. */
bool startInstallerRun (juce::ChildProcess& program, const StoreStandIn& store, int streamFlags)
{
    pointSettingsAtStore (store.baseURL());
    ::unsetenv ("ZEPHRIN_NO_STORE_SESSION");
    ::setenv ("ZEPHRIN_PASSWORD", "secret-one", 1);
    const auto started = program.start (juce::StringArray { ZEPHRIN_STANDALONE, "-user", "ana@example.com", "-pass", "-finish_install" },
                                        streamFlags);
    ::unsetenv ("ZEPHRIN_PASSWORD");
    return started;
}
}

TEST (Standalone, APasswordIsAskedForOnItsTerminalWhileItsWindowShows)
{
    ScopedTestFolders folders;
    useJava (folders);
    ::unsetenv ("ZEPHRIN_PASSWORD");

    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen()) << "no X display";

    int terminal = -1;
    const pid_t pid = ::forkpty (&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE (pid, 0);

    if (pid == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        ::execl (ZEPHRIN_STANDALONE, ZEPHRIN_STANDALONE, "-user", "ann", "-pass", (char*) nullptr);
        ::_exit (127);
    }

    // What the program writes to its terminal; read all along, so that it never waits on a full one.
    juce::String shown;
    const auto readTerminal = [&shown, terminal]
    {
        char buffer[4096];
        pollfd p { terminal, POLLIN, 0 };

        while (::poll (&p, 1, 0) > 0 && (p.revents & POLLIN) != 0)
        {
            const auto n = ::read (terminal, buffer, sizeof (buffer));

            if (n <= 0)
                break;

            shown += juce::String::fromUTF8 (buffer, (int) n);
        }
    };

    const auto running = [pid] { return ::kill (pid, 0) == 0 && ::waitpid (pid, nullptr, WNOHANG) == 0; };

    EXPECT_TRUE (waitUntil ([&shown] { return shown.contains ("Password for ann: "); }, 120000, readTerminal))
        << "no prompt on the terminal: " << shown;

    // The window is there while the question waits for its answer.
    Window window = 0;
    EXPECT_TRUE (waitUntil ([&] { window = desktop.findViewableWindow ("Zephrin Zaviviv"); return window != 0; }, 120000, readTerminal))
        << "the window waited for the password";

    const juce::String password ("pw-on-a-terminal");
    const auto typed = password + "\n";
    EXPECT_EQ (::write (terminal, typed.toRawUTF8(), (size_t) typed.getNumBytesAsUTF8()), (ssize_t) typed.getNumBytesAsUTF8());

    EXPECT_TRUE (waitUntil ([&folders] { return programLog (folders).contains ("Using username and pass from command line. User=ann"); },
                            120000, readTerminal))
        << "the typed password was not taken";

    if (window != 0)
        desktop.askToClose (window);

    const auto ended = waitUntil ([&running] { return ! running(); }, 120000, readTerminal);

    if (! ended)
        ::kill (pid, SIGKILL);

    ::waitpid (pid, nullptr, 0);
    ::close (terminal);

    EXPECT_TRUE (ended) << "the program did not quit";
    EXPECT_FALSE (shown.contains (password)) << "the password was shown as it was typed";
}

TEST (Standalone, FinishInstallEndsTheProgramOnceTheDownloadsAreDone)
{
    ScopedTestFolders folders;
    useJava (folders);

    // The user owns one module, which this machine lacks.
    const auto packed = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile ("SourceModule.module");
    ASSERT_TRUE (packed.existsAsFile());
    const auto data = StoreStandIn::ownedModuleData (packed);

    StoreStandIn store (folders.home().getChildFile ("store"), data);
    ASSERT_TRUE (store.isRunning());
    juce::ChildProcess program;
    ASSERT_TRUE (startInstallerRun (program, store, 0));

    const auto ended = program.waitForProcessToFinish (240000);

    if (! ended)
        program.kill();

    ASSERT_TRUE (ended) << "the program went on after the downloads:\n" << programLog (folders);
    EXPECT_EQ (program.getExitCode(), 0u);

    EXPECT_EQ (store.requestsTo ("/api/products/501/builds/2/download").size(), 1) << "the module was fetched once";
    const auto log = programLog (folders);
    EXPECT_TRUE (log.contains ("All product downloads are done")) << log;

    bool installed = false;

    for (const auto& file : juce::RangedDirectoryIterator (folders.home(), true, "*.module"))
        installed = installed || file.getFile().loadFileAsString() == packed.loadFileAsString();

    EXPECT_TRUE (installed) << "the module was not installed before the program ended";
}

TEST (Standalone, FinishInstallEndsWithAFailureThatNamesARefusedProduct)
{
    ScopedTestFolders folders;
    useJava (folders);

    // The store lists another checksum than its build has: the module is refused.
    const auto packed = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile ("SourceModule.module");
    ASSERT_TRUE (packed.existsAsFile());
    auto data = StoreStandIn::ownedModuleData (packed);
    data["library"]["ana@example.com"][0].getDynamicObject()->setProperty ("sha256", juce::String::repeatedString ("0", 64));

    StoreStandIn store (folders.home().getChildFile ("store"), data);
    ASSERT_TRUE (store.isRunning());
    juce::ChildProcess program;
    ASSERT_TRUE (startInstallerRun (program, store, juce::ChildProcess::wantStdErr));

    // What it tells its terminal, read all along; the pipe ends with the program.
    juce::String told;
    std::thread reader ([&program, &told] { told = program.readAllProcessOutput(); });
    const auto ended = program.waitForProcessToFinish (240000);

    if (! ended)
        program.kill();

    reader.join();
    ASSERT_TRUE (ended) << "the program went on after the downloads:\n" << programLog (folders);
    EXPECT_EQ (store.requestsTo ("/api/products/501/builds/2/download").size(), 1);
    EXPECT_NE (program.getExitCode(), 0u) << "a run that installed nothing ended as a success";
    EXPECT_TRUE (told.contains ("Source (501) was not installed: the file does not match the store's checksum")) << told;
}
