#include "support/TestFolders.h"

#include "XDesktop.h"

#include <cstdlib>
#include <functional>

#include <unistd.h>
#include <thread>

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
