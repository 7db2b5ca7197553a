#include "jvm/support/ScreenPointer.h"
#include "support/ChildProcessCount.h"
#include "support/TestFolders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include "XDesktop.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// A newcomer's first session with the built standalone program, driven from outside as a person
// would drive it: the pointer and keys of the virtual screen, the program's sound through a JACK
// server of the test's own, and what the screen shows.

namespace
{
using Clock = std::chrono::steady_clock;

/** Polls the condition until it holds or the deadline passes; whether it held. */
bool waitFor (const std::function<bool()>& condition, int deadlineMs = 60000)
{
    const auto end = Clock::now() + std::chrono::milliseconds (deadlineMs);

    while (! condition())
    {
        if (Clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return true;
}

/** A program started with an argument list, in the test's environment; killed if still running
    when the object goes. */
class StartedProgram
{
public:
    explicit StartedProgram (const juce::StringArray& arguments)
    {
        std::vector<char*> argv;

        for (auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));

        argv.push_back (nullptr);

        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid = 0;
    }

    ~StartedProgram()
    {
        if (pid != 0 && ! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const  { return pid != 0; }
    pid_t id() const      { return pid; }

    bool isRunning()
    {
        if (pid == 0 || ended)
            return false;

        int status = 0;

        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            ended = true;
            exitStatus = status;
        }

        return ! ended;
    }

    /** Whether it ended within the deadline, by itself. */
    bool waitForExit (int deadlineMs)  { return waitFor ([this] { return ! isRunning(); }, deadlineMs); }

    bool exitedCleanly() const  { return ended && WIFEXITED (exitStatus) && WEXITSTATUS (exitStatus) == 0; }

    void terminate()
    {
        if (isRunning())
            ::kill (pid, SIGTERM);
    }

private:
    pid_t pid = 0;
    bool ended = false;
    int exitStatus = 0;
};

/** A client of the JACK server, opened at run time as JUCE opens it: it plays a steady tone into
    the ports it is connected to and measures what arrives at its input. */
class JackProbe
{
public:
    JackProbe()
    {
        library = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        clientOpen = (decltype (clientOpen)) dlsym (library, "jack_client_open");
        clientClose = (decltype (clientClose)) dlsym (library, "jack_client_close");
        portRegister = (decltype (portRegister)) dlsym (library, "jack_port_register");
        portGetBuffer = (decltype (portGetBuffer)) dlsym (library, "jack_port_get_buffer");
        portName = (decltype (portName)) dlsym (library, "jack_port_name");
        setProcess = (decltype (setProcess)) dlsym (library, "jack_set_process_callback");
        activate = (decltype (activate)) dlsym (library, "jack_activate");
        connect = (decltype (connect)) dlsym (library, "jack_connect");
        getPorts = (decltype (getPorts)) dlsym (library, "jack_get_ports");
        freeMemory = (decltype (freeMemory)) dlsym (library, "jack_free");
        sampleRate = (decltype (sampleRate)) dlsym (library, "jack_get_sample_rate");
    }

    ~JackProbe()
    {
        if (client != nullptr)
            clientClose (client);

        if (library != nullptr)
            dlclose (library);
    }

    bool loaded() const
    {
        return clientOpen != nullptr && clientClose != nullptr && portRegister != nullptr && portGetBuffer != nullptr
            && portName != nullptr && setProcess != nullptr && activate != nullptr && connect != nullptr
            && getPorts != nullptr && freeMemory != nullptr && sampleRate != nullptr;
    }

    /** Joins the running server; false while it is not there yet. */
    bool open()
    {
        if (client != nullptr)
            return true;

        jack_status_t status {};
        client = clientOpen ("newcomer-probe", JackNoStartServer, &status);

        if (client == nullptr)
            return false;

        tone = portRegister (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        heard = portRegister (client, "heard", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        rate = (double) sampleRate (client);
        setProcess (client, process, this);
        return tone != nullptr && heard != nullptr && activate (client) == 0;
    }

    /** The full names of the server's ports that match the pattern. */
    juce::StringArray ports (const char* pattern)
    {
        juce::StringArray names;

        if (const char** found = getPorts (client, pattern, nullptr, 0))
        {
            for (auto** p = found; *p != nullptr; ++p)
                names.add (*p);

            freeMemory (found);
        }

        return names;
    }

    bool playInto (const juce::String& port)     { return connect (client, portName (tone), port.toRawUTF8()) == 0; }
    bool listenTo (const juce::String& port)     { return connect (client, port.toRawUTF8(), portName (heard)) == 0; }

    /** Root mean square of the last whole block heard, once blocks arrive after the call. */
    float levelOfNextBlocks (int blocks = 8)
    {
        const auto start = blocksHeard.load();

        if (! waitFor ([&] { return blocksHeard.load() >= start + blocks; }))
            return -1.0f;

        return lastLevel.load();
    }

    /** The tone's amplitude, and its level as root mean square. */
    static constexpr float amplitude = 0.5f;
    static constexpr float toneLevel = 0.35355f;

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackProbe*> (arg);
        auto* out = static_cast<float*> (self.portGetBuffer (self.tone, frames));
        auto* in = static_cast<const float*> (self.portGetBuffer (self.heard, frames));
        const double step = 2.0 * juce::MathConstants<double>::pi * 1000.0 / self.rate;
        double sum = 0.0;

        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            out[i] = amplitude * (float) std::sin (self.phase);
            self.phase = std::fmod (self.phase + step, 2.0 * juce::MathConstants<double>::pi);
            sum += (double) in[i] * in[i];
        }

        self.lastLevel = frames > 0 ? (float) std::sqrt (sum / frames) : 0.0f;
        ++self.blocksHeard;
        return 0;
    }

    void* library = nullptr;
    jack_client_t* (*clientOpen) (const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*clientClose) (jack_client_t*) = nullptr;
    jack_port_t* (*portRegister) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    void* (*portGetBuffer) (jack_port_t*, jack_nframes_t) = nullptr;
    const char* (*portName) (const jack_port_t*) = nullptr;
    int (*setProcess) (jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*activate) (jack_client_t*) = nullptr;
    int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
    const char** (*getPorts) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    void (*freeMemory) (void*) = nullptr;
    jack_nframes_t (*sampleRate) (jack_client_t*) = nullptr;

    jack_client_t* client = nullptr;
    jack_port_t* tone = nullptr;
    jack_port_t* heard = nullptr;
    double rate = 48000.0;
    double phase = 0.0;
    std::atomic<float> lastLevel { 0.0f };
    std::atomic<juce::int64> blocksHeard { 0 };
};

/** The rows of the cabinets' one-pixel rails, which run across the module area of each cabinet:
    the modules of a cabinet start below its top rail, at the rail's left end. */
struct CabinetRail
{
    int y, left, right;
};

std::vector<CabinetRail> findCabinetRails (const juce::Image& shot)
{
    const auto rail = juce::Colours::whitesmoke;
    std::vector<CabinetRail> rails;

    for (int y = 0; y < shot.getHeight(); ++y)
    {
        int runStart = -1;

        for (int x = 0; x <= shot.getWidth(); ++x)
        {
            const bool on = x < shot.getWidth() && shot.getPixelAt (x, y).getARGB() == rail.getARGB();

            if (on && runStart < 0)
                runStart = x;

            if (! on && runStart >= 0)
            {
                if (x - runStart >= 300)
                    rails.push_back ({ y, runStart, x });

                runStart = -1;
            }
        }
    }

    return rails;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

const juce::Colour emptyRackColour (0xff282828);
const juce::String windowTitle ("Zephrin Zaviviv");
const juce::String jackClient ("Zephrin");

class NewcomerSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (desktop.isOpen()) << "no X display";
        ASSERT_TRUE (pointer.usable()) << "no input-faking extension on the screen";
        ASSERT_TRUE (probe.loaded()) << "the JACK library is not installed";

        layOutJavaInstall (folders.commonRoot(), juce::File (ZEPHRIN_JAVA_HOME),
                           juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));

        // A server of this test's own, which the program finds by the same name.
        serverName = "newcomer-" + juce::String (::getpid());
        ::setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        server = std::make_unique<StartedProgram> (juce::StringArray { "jackd", "--no-realtime", "-n", serverName,
                                                                       "-d", "dummy", "-r", "48000", "-p", "256",
                                                                       "-C", "4", "-P", "8" });
        ASSERT_TRUE (server->started()) << "jackd is not installed";
        ASSERT_TRUE (waitFor ([this] { return probe.open() || ! server->isRunning(); })) << "the JACK server never answered";
        ASSERT_TRUE (server->isRunning()) << "the JACK server ended";

        writeStandaloneSettings();
    }

    void TearDown() override
    {
        program.reset();

        if (server != nullptr)
        {
            server->terminate();
            server->waitForExit (20000);
        }

        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    /** The program's own settings file: JACK's "system" device for input and output, its input
        not muted, as a user sets them once in the program's audio settings. */
    juce::File settingsFile() const
    {
        return folders.home().getChildFile (".config").getChildFile (windowTitle + ".settings");
    }

    void writeStandaloneSettings()
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        setup.setAttribute ("audioDeviceRate", 48000);
        setup.setAttribute ("audioDeviceBufferSize", 256);

        juce::PropertiesFile::Options options;
        options.applicationName = windowTitle;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile settings (settingsFile(), options);
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings.save());
    }

    /** Starts the program and waits for its window to show the rack. */
    void start()
    {
        program = std::make_unique<StartedProgram> (juce::StringArray { ZEPHRIN_STANDALONE });
        ASSERT_TRUE (program->started());

        ASSERT_TRUE (waitFor ([this]
        {
            window = desktop.findViewableWindow (windowTitle);
            return window != 0 || ! program->isRunning();
        })) << "the window never appeared";
        ASSERT_NE (window, 0u) << "the program ended before showing its window";

        ASSERT_TRUE (waitFor ([this]
        {
            shot = grab();
            return findCabinetRails (shot).size() >= 3;
        })) << "the rack with its two built-in cabinets never showed";
    }

    juce::Image grab()
    {
        bounds = desktop.screenBounds (window);
        return pointer.grab (bounds);
    }

    /** Saves what the window shows now under the step's name, for a person to look at. */
    void keep (const juce::String& name)
    {
        shot = grab();
        auto file = testArtefactsFolder().getChildFile ("newcomer-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    juce::Point<int> onScreen (juce::Point<int> inWindow) const  { return inWindow + bounds.getPosition(); }

    void click (juce::Point<int> inWindow, int button)
    {
        pointer.moveTo (onScreen (inWindow));
        pointer.button (button, true);
        pointer.button (button, false);
    }

    /** A right click that opens a menu; true once the menu shows around the point. */
    bool openMenuAt (juce::Point<int> inWindow)
    {
        const auto before = grab();
        click (inWindow, 3);
        const auto area = juce::Rectangle<int> (inWindow.x - 20, inWindow.y - 20, 120, 80);

        if (waitFor ([&] { return differingPixels (before, grab(), area) > 200; }))
            return true;

        keep ("no-menu");
        return false;
    }

    /** A point of the empty rack area below the cabinets, if the window shows one. */
    std::optional<juce::Point<int>> emptyRackPoint()
    {
        const auto rails = findCabinetRails (shot);

        if (rails.empty())
            return std::nullopt;

        const int x = (rails.front().left + rails.front().right) / 2;

        for (int y = shot.getHeight() - 40; y > rails.back().y; --y)
            if (shot.getPixelAt (x, y) == emptyRackColour && shot.getPixelAt (x, y - 30) == emptyRackColour)
                return juce::Point<int> (x, y - 15);

        return std::nullopt;
    }

    ScopedTestFolders folders;
    XDesktop desktop;
    ScreenPointer pointer;
    JackProbe probe;
    juce::String serverName;
    std::unique_ptr<StartedProgram> server, program;
    Window window = 0;
    juce::Rectangle<int> bounds;
    juce::Image shot;
};
}

TEST_F (NewcomerSession, RightClicksAddACabinetAndRemoveItAgain)
{
    ASSERT_NO_FATAL_FAILURE (start());
    pointer.quietErrors();
    ASSERT_NO_FATAL_FAILURE (keep ("1-started"));
    const auto atStart = shot;

    // The program is a JACK client with the ports of its buses.
    ASSERT_TRUE (waitFor ([this] { return probe.ports ((jackClient + ":out_").toRawUTF8()).size() >= 2
                                       && probe.ports ((jackClient + ":in_").toRawUTF8()).size() >= 2; }))
        << "the program never joined the JACK server";

    // Right click on the empty rack area: the rack menu; its last entry adds an empty cabinet.
    const auto empty = emptyRackPoint();
    ASSERT_TRUE (empty.has_value()) << "no empty rack area below the cabinets";
    const auto cabinetsBefore = findCabinetRails (shot);
    ASSERT_TRUE (openMenuAt (*empty)) << "no menu on a right click on the empty rack";
    ASSERT_NO_FATAL_FAILURE (keep ("2-rack-menu"));
    pointer.tap ("Up");
    pointer.tap ("Return");

    ASSERT_TRUE (waitFor ([&] { shot = grab(); return findCabinetRails (shot).size() > cabinetsBefore.size(); }))
        << "no cabinet was added";
    ASSERT_NO_FATAL_FAILURE (keep ("3-cabinet-added"));
    const auto withCabinet = findCabinetRails (shot);

    // Right click on the new cabinet: its menu; the last entry an empty cabinet offers removes it.
    const auto newCabinetTop = withCabinet[cabinetsBefore.size()].y;
    const juce::Point<int> inNewCabinet ((withCabinet.back().left + withCabinet.back().right) / 2,
                                         (newCabinetTop + withCabinet.back().y) / 2);
    ASSERT_TRUE (openMenuAt (inNewCabinet)) << "no menu on a right click on the new cabinet";
    ASSERT_NO_FATAL_FAILURE (keep ("4-cabinet-menu"));
    pointer.tap ("Up");
    pointer.tap ("Return");

    ASSERT_TRUE (waitFor ([&] { shot = grab(); return findCabinetRails (shot).size() == cabinetsBefore.size(); }))
        << "the cabinet was not removed";
    ASSERT_NO_FATAL_FAILURE (keep ("5-cabinet-removed"));
    // Between the cabinets' side strips, which show which cabinet is selected.
    const auto modulesAndBelow = juce::Rectangle<int>::leftTopRightBottom (cabinetsBefore.front().left, 0, cabinetsBefore.front().right, shot.getHeight());
    EXPECT_LT (differingPixels (atStart, shot, modulesAndBelow), 50) << "the rack is as it was, and no menu is left open";

    // Nothing is left of the program's children.
    const auto children = ChildProcessCount::of (program->id());
    EXPECT_EQ (children.zombies, 0);

    desktop.askToClose (window);
    EXPECT_TRUE (program->waitForExit (60000)) << "the program did not quit";
    EXPECT_TRUE (program->exitedCleanly());
}
