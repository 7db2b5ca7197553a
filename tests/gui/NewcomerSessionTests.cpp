#include "core/ZephrinConstants.h"
#include "jvm/support/IoPanelPatchState.h"
#include "jvm/support/ScreenPointer.h"
#include "media/JackLibrary.h"
#include "support/CabinetRails.h"
#include "support/ChildProcessCount.h"
#include "support/JackServerName.h"
#include "support/TestFolders.h"
#include "support/TiedToTheTest.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include "XDesktop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <iostream>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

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
    when the object goes, or when the test program ends. */
class StartedProgram
{
public:
    /** The program is found on the test's path; a search path given here is the program's own. */
    explicit StartedProgram (const juce::StringArray& arguments, const juce::String& programPath = {})
    {
        const auto command = TiedToTheTest::command (arguments);
        std::vector<char*> argv;

        for (auto& argument : command)
            argv.push_back (const_cast<char*> (argument.toRawUTF8()));

        argv.push_back (nullptr);

        juce::StringArray environment;

        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (programPath.isEmpty() || ! juce::String (*variable).startsWith ("PATH="))
                environment.add (*variable);

        if (programPath.isNotEmpty())
            environment.add ("PATH=" + programPath);

        std::vector<char*> envp;

        for (auto& variable : environment)
            envp.push_back (const_cast<char*> (variable.toRawUTF8()));

        envp.push_back (nullptr);

        if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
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

    juce::String howItEnded() const
    {
        if (! ended)
            return "still running";

        return WIFSIGNALED (exitStatus) ? "signal " + juce::String (WTERMSIG (exitStatus))
                                        : "exit status " + juce::String (WEXITSTATUS (exitStatus));
    }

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

/** A client of the JACK server, through the library as the program loads it: it plays steady
    tones of four levels into the ports it is connected to, measures what arrives at its eight
    inputs, sends MIDI from its MIDI output and keeps what reaches its MIDI input. */
class JackProbe
{
public:
    static constexpr int numTones = 4;
    static constexpr int numEars = 8;
    static constexpr int midiCapacity = 256;

    ~JackProbe()
    {
        close();
    }

    void close()
    {
        if (client != nullptr)
            jack->client_close (client);

        client = nullptr;
    }

    bool loaded() const  { return jack != nullptr; }

    /** Joins the running server; false while it is not there yet. */
    bool open()
    {
        if (client != nullptr)
            return true;

        jack_status_t status {};
        client = jack->client_open ("newcomer-probe", JackNoStartServer, &status);

        if (client == nullptr)
            return false;

        bool registered = true;

        for (int i = 0; i < numTones; ++i)
            registered = (tones[(size_t) i] = jack->port_register (client, (i == 0 ? juce::String ("tone") : "tone_" + juce::String (i + 1)).toRawUTF8(),
                                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)) != nullptr && registered;

        for (int i = 0; i < numEars; ++i)
            registered = (ears[(size_t) i] = jack->port_register (client, (i == 0 ? juce::String ("heard") : "heard_" + juce::String (i + 1)).toRawUTF8(),
                                                                  JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)) != nullptr && registered;

        midiOut = jack->port_register (client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        midiIn = jack->port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        rate = (double) jack->get_sample_rate (client);
        jack->set_process_callback (client, process, this);
        return registered && midiOut != nullptr && midiIn != nullptr && jack->activate (client) == 0;
    }

    /** The full names of the server's ports that match the pattern. */
    juce::StringArray ports (const char* pattern)
    {
        juce::StringArray names;

        if (const char** found = jack->get_ports (client, pattern, nullptr, 0))
        {
            for (auto** p = found; *p != nullptr; ++p)
                names.add (*p);

            jack->free (found);
        }

        return names;
    }

    bool playInto (const juce::String& port, int tone = 0)  { return jack->connect (client, jack->port_name (tones[(size_t) tone]), port.toRawUTF8()) == 0; }
    bool listenTo (const juce::String& port, int ear = 0)   { return jack->connect (client, port.toRawUTF8(), jack->port_name (ears[(size_t) ear])) == 0; }
    bool sendMidiTo (const juce::String& port)              { return jack->connect (client, jack->port_name (midiOut), port.toRawUTF8()) == 0; }
    bool takeMidiFrom (const juce::String& port)            { return jack->connect (client, port.toRawUTF8(), jack->port_name (midiIn)) == 0; }

    /** Root mean square of the last whole block an input heard, once blocks arrive after the call. */
    float levelOfNextBlocks (int blocks = 8, int ear = 0)
    {
        const auto start = blocksHeard.load();

        if (! waitFor ([&] { return blocksHeard.load() >= start + blocks; }))
            return -1.0f;

        return lastLevels[(size_t) ear].load();
    }

    /** Queues a message of up to three bytes for the next block of the MIDI output. */
    void send (const juce::MidiMessage& message)
    {
        const auto index = queued.load();
        ASSERT_LT (index, midiCapacity);
        auto& slot = outgoing[(size_t) index];
        slot.size = juce::jmin (3, message.getRawDataSize());
        std::copy_n (message.getRawData(), slot.size, slot.bytes.begin());
        queued.store (index + 1);
    }

    /** The messages that reached the MIDI input so far. */
    std::vector<juce::MidiMessage> midiHeard() const
    {
        std::vector<juce::MidiMessage> messages;

        for (int i = 0; i < received.load(); ++i)
            messages.emplace_back (incoming[(size_t) i].bytes.data(), incoming[(size_t) i].size);

        return messages;
    }

    /** The tones' amplitudes, and the first one's level as root mean square. */
    static constexpr float amplitude = 0.5f;
    static constexpr float toneLevel = 0.35355f;
    static float levelOfTone (int tone)  { return toneLevel * (float) (numTones - tone) / (float) numTones; }

private:
    struct Message
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
    };

    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<JackProbe*> (arg);
        const double step = 2.0 * juce::MathConstants<double>::pi * 1000.0 / self.rate;

        for (int t = 0; t < numTones; ++t)
        {
            auto* out = static_cast<float*> (self.jack->port_get_buffer (self.tones[(size_t) t], frames));
            const auto scale = amplitude * (float) (numTones - t) / (float) numTones;

            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = scale * (float) std::sin (self.phase + step * i);
        }

        self.phase = std::fmod (self.phase + step * frames, 2.0 * juce::MathConstants<double>::pi);

        for (int e = 0; e < numEars; ++e)
        {
            auto* in = static_cast<const float*> (self.jack->port_get_buffer (self.ears[(size_t) e], frames));
            double sum = 0.0;

            for (jack_nframes_t i = 0; i < frames; ++i)
                sum += (double) in[i] * in[i];

            self.lastLevels[(size_t) e] = frames > 0 ? (float) std::sqrt (sum / frames) : 0.0f;
        }

        auto* midiOutBuffer = self.jack->port_get_buffer (self.midiOut, frames);
        self.jack->midi_clear_buffer (midiOutBuffer);

        for (const auto end = self.queued.load(); self.sent < end; ++self.sent)
        {
            const auto& message = self.outgoing[(size_t) self.sent];
            self.jack->midi_event_write (midiOutBuffer, 0, message.bytes.data(), (size_t) message.size);
        }

        auto* midiInBuffer = self.jack->port_get_buffer (self.midiIn, frames);

        for (juce::uint32 i = 0, count = self.jack->midi_get_event_count (midiInBuffer); i < count; ++i)
        {
            jack_midi_event_t event {};
            const auto index = self.received.load();

            if (self.jack->midi_event_get (&event, midiInBuffer, i) == 0 && event.size > 0 && event.size <= 3 && index < midiCapacity)
            {
                auto& slot = self.incoming[(size_t) index];
                std::copy_n (event.buffer, event.size, slot.bytes.begin());
                slot.size = (int) event.size;
                self.received.store (index + 1);
            }
        }

        ++self.blocksHeard;
        return 0;
    }

    const JackLibrary* jack = JackLibrary::get();
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, numTones> tones {};
    std::array<jack_port_t*, numEars> ears {};
    jack_port_t* midiOut = nullptr;
    jack_port_t* midiIn = nullptr;
    double rate = 48000.0;
    double phase = 0.0;
    std::array<std::atomic<float>, numEars> lastLevels {};
    std::atomic<juce::int64> blocksHeard { 0 };
    std::array<Message, midiCapacity> outgoing, incoming;
    std::atomic<int> queued { 0 }, received { 0 };
    int sent = 0;
};

/** The stacks of the program's threads, for the report of a program that stalled; empty where
    no debugger is installed or may attach. */
juce::String stacksOf (pid_t pid)
{
    juce::ChildProcess gdb;

    if (pid == 0 || ! gdb.start (juce::StringArray { "gdb", "-p", juce::String (pid), "-batch", "-nx",
                                                     "-ex", "thread apply all bt 40" }))
        return {};

    const auto output = gdb.readAllProcessOutput();
    return output.contains ("Thread ") ? "\nThe program's threads:\n" + output : juce::String();
}

int distinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return (int) colours.size();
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

/** The title bar of the settings dialog: the rows of the picture mostly in its colour. */
juce::Rectangle<int> settingsTitleBar (const juce::Image& image)
{
    const juce::Colour title (0xfffee600);
    juce::Rectangle<int> bar;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        int first = -1, count = 0, last = -1;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y) == title)
            {
                first = first < 0 ? x : first;
                last = x;
                ++count;
            }
        }

        if (count > 300)
            bar = bar.isEmpty() ? juce::Rectangle<int> (first, y, last + 1 - first, 1) : bar.getUnion ({ first, y, last + 1 - first, 1 });
    }

    return bar;
}

// Where the default toolbar puts the Settings button; where the settings dialog puts, below its
// title bar, the Audio/MIDI page's button (the sixth of 64 pixels) and the page; where the page
// puts the device type's and the output device's lists, and where a list shows its entries.
const juce::Point<int> settingsButton (596, 18);
const juce::Point<int> audioPageButtonBelowTitle (5 * 64 + 33, 32);
constexpr int pageBelowTitle = 70;
const juce::Point<int> deviceTypeListInPage (326, 28);
const juce::Point<int> outputListInPage (326, 70);
const juce::Point<int> inputListInPage (300, 100);
constexpr int listFirstEntryBelow = 25;
constexpr int listEntryHeight = 22;
constexpr int menuIgnoresClicksFor = 300;
// The toolbar's preset name, left of its "EDITED" mark; the fill of the browser's row that it names.
const juce::Rectangle<int> presetNameInToolbar (150, 8, 190, 20);
const juce::Colour markedPresetRow (0xfffde718);
// The browser's rows of presets, right of its categories, below the toolbar.
const juce::Rectangle<int> presetRowsInWindow (300, 40, 600, 400);

const juce::Colour emptyRackColour (0xff282828);

// Where the built-in panels place what a newcomer uses first, in the panels' own coordinates.
const juce::Point<int> hostInput1Left (38, 77);
const juce::Point<int> hostOutput1Left (232, 77);
const juce::Rectangle<int> performKnob1 (28, 24, 40, 40);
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

        ASSERT_NO_FATAL_FAILURE (startServer());
        writeStandaloneSettings ("JACK", "system");
    }

    void TearDown() override
    {
        program.reset();
        stopServer();
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    void startServer()
    {
        // A server of this test's own, which the program finds by the same name, with the two
        // capture and two playback ports of a stereo sound card.
        serverName = JackServerName::forThisBuild ("newcomer-");
        ::setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
        ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        server = std::make_unique<StartedProgram> (juce::StringArray { "jackd", "--no-realtime", "-n", serverName,
                                                                       "-d", "dummy", "-r", "48000", "-p", "256",
                                                                       "-C", "2", "-P", "2" });
        ASSERT_TRUE (server->started()) << "jackd is not installed";
        ASSERT_TRUE (waitFor ([this] { return probe.open() || ! server->isRunning(); })) << "the JACK server never answered";
        ASSERT_TRUE (server->isRunning()) << "the JACK server ended";
    }

    /** Ends the server; the probe leaves it first. */
    void stopServer()
    {
        probe.close();

        if (server != nullptr)
        {
            server->terminate();
            server->waitForExit (20000);
        }

        server.reset();
    }

    /** The program's own settings file, with a device for input and output, as a user sets them
        once in the program's audio settings. */
    juce::File settingsFile() const
    {
        return folders.home().getChildFile (".config/Zephrin/Settings").getChildFile (windowTitle + ".settings");
    }

    /** With channel bits (as the page keeps them, the first channel last), only those are active. */
    void writeStandaloneSettings (const juce::String& deviceType, const juce::String& device,
                                  const juce::String& inputChannels = {}, const juce::String& outputChannels = {})
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", deviceType);
        setup.setAttribute ("audioOutputDeviceName", device);
        setup.setAttribute ("audioInputDeviceName", device);
        setup.setAttribute ("audioDeviceRate", 48000);
        setup.setAttribute ("audioDeviceBufferSize", 256);

        if (inputChannels.isNotEmpty())
            setup.setAttribute ("audioDeviceInChans", inputChannels);

        if (outputChannels.isNotEmpty())
            setup.setAttribute ("audioDeviceOutChans", outputChannels);

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        juce::PropertiesFile settings (settingsFile(), options);
        settings.setValue ("audioDeviceSettings", &setup);
        ASSERT_TRUE (settings.save());
    }

    /** The device setup the program keeps in its settings file, or nullptr. */
    std::unique_ptr<juce::XmlElement> keptDeviceSetup() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (settingsFile(), options);
        return settings.getXmlValue ("audioDeviceSettings");
    }

    /** A patch file of the I/O panel alone with the cables between its jacks, in the user's
        preset folder: one from elsewhere is offered a place there in a dialog. */
    juce::File writePatch (const juce::String& name, std::initializer_list<std::pair<const char*, const char*>> cables,
                           const juce::String& category = {})
    {
        juce::ValueTree preset ("main");
        preset.setProperty ("presetName", name, nullptr);
        preset.appendChild (juce::ValueTree ("cabinets"), nullptr);
        preset.appendChild (ioPanelCables (cables), nullptr);
        auto folder = folders.home().getChildFile (".config/Zephrin/Presets/User Presets");

        if (category.isNotEmpty())
            folder = folder.getChildFile (category);

        const auto file = folder.getChildFile (name + ".zephrinpreset");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);

        if (out.openedOk())
            preset.writeToStream (out);

        return file;
    }

    /** Starts the program and waits for its window to show the rack. */
    void start (const juce::StringArray& arguments = {})
    {
        // A desktop without the web opener: on the program's path nothing but an empty folder.
        const auto emptyBin = folders.home().getChildFile ("empty-bin");
        ASSERT_TRUE (emptyBin.createDirectory());
        desktop.watchShownWindows();
        juce::StringArray command { ZEPHRIN_STANDALONE };
        command.addArray (arguments);
        program = std::make_unique<StartedProgram> (command, emptyBin.getFullPathName());
        ASSERT_TRUE (program->started());

        ASSERT_TRUE (waitFor ([this]
        {
            window = desktop.findViewableWindow (windowTitle);
            return window != 0 || ! program->isRunning();
        })) << "the window never appeared";
        ASSERT_NE (window, 0u) << "the program ended before showing its window";

        if (! waitFor ([this]
            {
                shot = grab();
                return CabinetRail::find (shot).size() >= 3;
            }))
        {
            const auto found = desktop.findViewableWindow (windowTitle);
            const auto running = program->isRunning();
            keepScreen ("no-rack");
            FAIL() << "the rack with its two built-in cabinets never showed; window " << (juce::int64) window
                   << " at " << desktop.screenBounds (window).toString() << ", now found " << (juce::int64) found
                   << ", the program " << (running ? juce::String ("runs") : "ended: " + program->howItEnded())
                   << stacksOf (running ? program->id() : 0);
        }

        // The window shows once, where it stays: no empty window comes and goes before it.
        EXPECT_EQ (desktop.shownWindows(), std::vector<Window> { window }) << "windows shown before the rack";
    }

    /** Saves the whole screen under the name, when the window cannot be found. */
    void keepScreen (const juce::String& name)
    {
        save (name, pointer.grab (desktop.wholeScreen()));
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
        ASSERT_TRUE (save (name, shot)) << "could not keep the picture " << name;
    }

    /** Writes the picture among the test's artefacts; whether it could. */
    static bool save (const juce::String& name, const juce::Image& image)
    {
        auto file = testArtefactsFolder().getChildFile ("newcomer-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::Point<int> onScreen (juce::Point<int> inWindow) const  { return inWindow + bounds.getPosition(); }

    void click (juce::Point<int> inWindow, int button)
    {
        pointer.moveTo (onScreen (inWindow));
        pointer.button (button, true);
        pointer.button (button, false);
    }

    /** A right click that opens a menu below and to the right of the point, where the pointer
        rests on the menu's first entry; true once the menu shows and, when that entry can be
        chosen, is highlighted. Keys then move from it, as a keyboard user moves from the entry
        under the pointer; an entry that cannot be chosen is passed over by keys and pointer. */
    bool openMenuAt (juce::Point<int> inWindow, bool firstEntryChoosable)
    {
        beforeMenu = grab();
        click (inWindow, 3);
        const auto firstEntry = juce::Rectangle<int> (inWindow.x - 10, inWindow.y - 10, 230, 40);

        if (waitFor ([&] { return differingPixels (beforeMenu, grab(), firstEntry) > 200; })
            && (! firstEntryChoosable || waitFor ([&] { return highlightedPixels (grab(), firstEntry) > 50; })))
            return true;

        keep ("no-menu");
        return false;
    }

    /** Waits until the submenu of the highlighted first entry of a menu opened at the point shows. */
    bool waitForSubmenuOf (juce::Point<int> inWindow)
    {
        const auto beside = juce::Rectangle<int> (inWindow.x + 230, inWindow.y - 10, 150, 50);
        return waitFor ([&] { return differingPixels (beforeMenu, grab(), beside) > 200; });
    }

    void tapKeys (std::initializer_list<const char*> keys)
    {
        for (auto* key : keys)
            pointer.tap (key);
    }

    /** Pixels in the colour of a highlighted menu entry. */
    static int highlightedPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        return pixelsOfColour (image, area, juce::Colour (0xfffee600));
    }

    static int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        area = area.getIntersection (image.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) == colour)
                    ++count;

        return count;
    }

    /** A point of the empty rack area just below the cabinets, near the left, if the window
        shows one: a menu opened there has room below and to the right. */
    std::optional<juce::Point<int>> emptyRackPoint()
    {
        const auto rails = CabinetRail::find (shot);

        if (rails.empty())
            return std::nullopt;

        const int x = rails.front().left + 100;

        for (int y = rails.back().y; y < shot.getHeight() - 40; ++y)
            if (shot.getPixelAt (x, y) == emptyRackColour && shot.getPixelAt (x, y + 30) == emptyRackColour)
                return juce::Point<int> (x, y + 10);

        return std::nullopt;
    }

    /** A point of a module, given in the module's own coordinates, on the window. */
    static juce::Point<int> inModule (const CabinetRail& topRail, juce::Point<int> p)
    {
        return topRail.inModule (p);
    }

    /** Pixels that changed in the area, apart from those inside the excluded rectangle. */
    int changedAround (const juce::Image& before, juce::Rectangle<int> area, juce::Rectangle<int> excluded)
    {
        const auto now = grab();
        return differingPixels (before, now, area) - differingPixels (before, now, excluded.getIntersection (area));
    }

    /** The patch the program kept when it closed, for its next start. */
    juce::ValueTree savedPatch() const
    {
        juce::MemoryBlock bytes;

        if (! folders.home().getChildFile (".config/Zephrin/Cache/LastSession.zephrinpreset").loadFileAsData (bytes) || bytes.isEmpty())
            return {};

        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }

    /** Adds a cabinet through the menu of the empty rack below the cabinets, keeping the open
        menu's picture under the name; the cabinets the window shows after it. */
    void addCabinetFromTheRackMenu (const juce::String& menuPicture, size_t& cabinetsAfter)
    {
        const auto cabinetsBefore = CabinetRail::find (shot).size();
        const auto empty = emptyRackPoint();
        ASSERT_TRUE (empty.has_value()) << "no empty rack area below the cabinets";
        ASSERT_TRUE (openMenuAt (*empty, false)) << "no menu on a right click on the empty rack";
        ASSERT_NO_FATAL_FAILURE (keep (menuPicture));
        tapKeys ({ "Down", "Return" });
        ASSERT_TRUE (waitFor ([&] { shot = grab(); return CabinetRail::find (shot).size() > cabinetsBefore; })) << "no cabinet was added";
        cabinetsAfter = CabinetRail::find (shot).size();
    }

    /** How often the program has shown a question of the title so far, by its logs. */
    int questionsShown (const juce::String& title) const
    {
        int count = 0;

        for (const auto& log : folders.home().getChildFile (".config/Zephrin/Logs").findChildFiles (juce::File::findFiles, true))
        {
            juce::StringArray lines;
            lines.addLines (log.loadFileAsString());

            for (const auto& line : lines)
                if (line.contains ("MsgDlg: " + title + ". Body => "))
                    ++count;
        }

        return count;
    }

    /** Settings, from the toolbar, and its Audio/MIDI page, whose place it keeps; the dialog's
        picture is kept under the name. */
    void openAudioPage (const juce::String& picture)
    {
        click (settingsButton, 1);
        ASSERT_TRUE (waitFor ([&] { settingsTitle = settingsTitleBar (grab()); return settingsTitle.getWidth() > 400; })) << "no settings dialog";
        ASSERT_NO_FATAL_FAILURE (keep (picture));
        const auto withSettings = shot;
        audioPage = juce::Rectangle<int> (settingsTitle.getX(), settingsTitle.getBottom() + pageBelowTitle, settingsTitle.getWidth(), 420);
        click (settingsTitle.getBottomLeft() + audioPageButtonBelowTitle, 1);
        ASSERT_TRUE (waitFor ([&] { return differingPixels (withSettings, grab(), audioPage) > 2000; })) << "no Audio/MIDI page";
    }

    /** A list's entries show below it, one a row; one is chosen by a click on it, as a person
        chooses: the pointer goes to the entry, which lights up, and then clicks. The open list's
        picture is kept under the name. Unless the entry is the one the list shows already, the
        list then shows another. */
    void chooseFromList (juce::Point<int> list, int entry, const juce::String& picture, bool shownAlready = false)
    {
        const auto before = grab();
        const auto entries = juce::Rectangle<int> (list.x - 100, list.y + 15, 200, 20 * (entry + 1));
        click (list, 1);
        ASSERT_TRUE (waitFor ([&] { return differingPixels (before, grab(), entries) > 500; })) << "the list does not open";
        const auto opened = juce::Time::getMillisecondCounter();
        ASSERT_NO_FATAL_FAILURE (keep (picture));
        const auto open = shot;
        const auto shown = juce::Rectangle<int> (list, list).expanded (140, 8);
        const auto entryPoint = list + juce::Point<int> (0, listFirstEntryBelow + entry * listEntryHeight);
        pointer.moveTo (onScreen (entryPoint));
        const auto row = juce::Rectangle<int> (entryPoint.x - 60, entryPoint.y - 5, 120, 10);
        ASSERT_TRUE (waitFor ([&] { return highlightedPixels (grab(), row) > 50; })) << "the entry under the pointer does not light up";

        // A person reads the list before choosing; the toolkit's menu takes a click in its first
        // quarter second for the release of the press that opened it, and ignores it.
        if (const auto since = (int) (juce::Time::getMillisecondCounter() - opened); since < menuIgnoresClicksFor)
            juce::Thread::sleep (menuIgnoresClicksFor - since);

        click (entryPoint, 1);
        ASSERT_TRUE (waitFor ([&]
        {
            const auto now = grab();
            return differingPixels (open, now, entries) > 500 && (shownAlready || differingPixels (open, now, shown) > 50);
        })) << "the list stays open, or shows what it showed";
    }

    /** Starts with the patch, on JACK, a tone of its own into each of the program's input ports
        and an ear on each of its output ports. */
    void startWithEveryPortProbed (const juce::File& patch)
    {
        ASSERT_NO_FATAL_FAILURE (start ({ patch.getFullPathName() }));
        pointer.quietErrors();

        // The sound card has two ports of each; the program's two stereo inputs and four stereo
        // outputs are all JACK ports all the same.
        ASSERT_TRUE (waitFor ([this] { return probe.ports ((jackClient + ":out_").toRawUTF8()).size() == 8
                                           && probe.ports ((jackClient + ":in_").toRawUTF8()).size() == 4; }))
            << "the program's ports: " << probe.ports ((jackClient + ":").toRawUTF8()).joinIntoString (", ");

        for (int i = 0; i < JackProbe::numTones; ++i)
            ASSERT_TRUE (probe.playInto (jackClient + ":in_" + juce::String (i + 1), i));

        for (int i = 0; i < JackProbe::numEars; ++i)
            ASSERT_TRUE (probe.listenTo (jackClient + ":out_" + juce::String (i + 1), i));
    }

    /** Waits until the area of the window shows what is wanted and stays so for a while: the
        window is drawn anew only once the program's message thread is free again. */
    bool waitForStill (juce::Rectangle<int> area, const std::function<bool (const juce::Image&)>& wanted = {})
    {
        juce::Image lastLook;
        int stillLooks = 0;

        return waitFor ([&]
        {
            const auto now = grab();
            stillLooks = lastLook.isValid() && differingPixels (lastLook, now, area) == 0 && (! wanted || wanted (now)) ? stillLooks + 1 : 0;
            lastLook = now;
            return stillLooks >= 10;
        });
    }

    /** Sends the program change from the test's MIDI port until the toolbar names another
        preset: the preset scan ends some time after the start, and what comes before is lost. */
    void loadByProgramChange (int programNumber)
    {
        ASSERT_TRUE (probe.sendMidiTo (jackClient + ":midi_in"));
        const auto named = grab();
        bool loaded = false;

        for (int round = 0; round < 30 && ! loaded; ++round)
        {
            probe.send (juce::MidiMessage::programChange (1, programNumber));
            loaded = waitFor ([&] { return differingPixels (named, grab(), presetNameInToolbar) > 10; }, 2000);
        }

        ASSERT_TRUE (loaded) << "program " << programNumber << " loaded no other patch";
    }

    /** With audio, a tone runs through the patch when the server stops; the Audio/MIDI page is
        touched while the server is away, or only once it is back. */
    void serverStopsAndIsChosenAgain (const juce::String& name, bool withAudio, bool pageOnceBack);

    ScopedTestFolders folders;
    XDesktop desktop;
    ScreenPointer pointer;
    JackProbe probe;
    juce::String serverName;
    std::unique_ptr<StartedProgram> server, program;
    Window window = 0;
    juce::Rectangle<int> bounds, settingsTitle, audioPage;
    juce::Image shot, beforeMenu;
};
}

TEST_F (NewcomerSession, AddsACabinetPatchesTheHostInputToTheOutputAndTurnsAPerformKnob)
{
    ASSERT_NO_FATAL_FAILURE (start());
    pointer.quietErrors();
    ASSERT_NO_FATAL_FAILURE (keep ("1-started"));
    const auto atStart = shot;

    // The program is a JACK client with the ports of its buses.
    ASSERT_TRUE (waitFor ([this] { return probe.ports ((jackClient + ":out_").toRawUTF8()).size() >= 2
                                       && probe.ports ((jackClient + ":in_").toRawUTF8()).size() >= 2; }))
        << "the program never joined the JACK server";

    // Right click on the empty rack area: the rack menu; the entry after the add-module submenu
    // (empty: no module is installed) adds an empty cabinet.
    const auto empty = emptyRackPoint();
    ASSERT_TRUE (empty.has_value()) << "no empty rack area below the cabinets";
    const auto cabinetsBefore = CabinetRail::find (shot);
    ASSERT_TRUE (openMenuAt (*empty, false)) << "no menu on a right click on the empty rack";
    ASSERT_NO_FATAL_FAILURE (keep ("2-rack-menu"));
    tapKeys ({ "Down", "Return" });

    ASSERT_TRUE (waitFor ([&] { shot = grab(); return CabinetRail::find (shot).size() > cabinetsBefore.size(); }))
        << "no cabinet was added";
    ASSERT_NO_FATAL_FAILURE (keep ("3-cabinet-added"));
    const auto withCabinet = CabinetRail::find (shot);
    const auto withCabinetShot = shot;

    // A rubber band drawn over the new cabinet is a see-through yellow: the cabinet shows through.
    const auto newCabinetTop = withCabinet[cabinetsBefore.size()].y;
    const juce::Point<int> bandStart (withCabinet.back().left + 100, newCabinetTop + 40);
    const auto bandEnd = bandStart + juce::Point<int> (240, 120);
    const auto band = juce::Rectangle<int> (bandStart, bandEnd).reduced (4);
    pointer.moveTo (onScreen (bandStart));
    pointer.button (1, true);

    for (int step = 1; step <= 4; ++step)
        pointer.moveTo (onScreen (bandStart + (bandEnd - bandStart) * step / 4));

    EXPECT_TRUE (waitFor ([&] { return differingPixels (shot, grab(), band) > band.getWidth() * band.getHeight() * 9 / 10; }))
        << "no rubber band";
    ASSERT_NO_FATAL_FAILURE (keep ("3b-rubber-band"));
    EXPECT_GT (distinctColours (shot, band), 10) << "the rubber band hides the cabinet under it";
    pointer.button (1, false);
    EXPECT_TRUE (waitFor ([&] { shot = grab(); return differingPixels (shot, withCabinetShot, band) < 50; })) << "the rubber band stays";

    // Right click on the new cabinet: its menu, whose third entry an empty cabinet offers
    // removes it (the ones to save or duplicate it wait for modules).
    const juce::Point<int> inNewCabinet (withCabinet.back().left + 100, newCabinetTop + 20);
    ASSERT_TRUE (openMenuAt (inNewCabinet, false)) << "no menu on a right click on the new cabinet";
    ASSERT_NO_FATAL_FAILURE (keep ("4-cabinet-menu"));
    tapKeys ({ "Down", "Down", "Return" });

    ASSERT_TRUE (waitFor ([&] { shot = grab(); return CabinetRail::find (shot).size() == cabinetsBefore.size(); }))
        << "the cabinet was not removed";
    ASSERT_NO_FATAL_FAILURE (keep ("5-cabinet-removed"));
    // Between the cabinets' side strips, which show which cabinet is selected, and below the
    // toolbar, whose Undo button and preset display now tell of the edits.
    const int belowToolbar = 37;
    const auto modulesAndBelow = juce::Rectangle<int>::leftTopRightBottom (cabinetsBefore.front().left, belowToolbar, cabinetsBefore.front().right, shot.getHeight());
    EXPECT_LT (differingPixels (atStart, shot, modulesAndBelow), 50) << "the rack is as it was, and no menu is left open";

    // A cable from the I/O panel's host input 1 to its output 1: the tone played into the
    // program's first input comes back from its first output.
    const auto rails = CabinetRail::find (shot);
    ASSERT_GE (rails.size(), 3u);
    const auto& ioRail = rails[0];
    const auto& performRail = rails[2];
    ASSERT_TRUE (probe.playInto (jackClient + ":in_1"));
    ASSERT_TRUE (probe.playInto (jackClient + ":in_2"));
    ASSERT_TRUE (probe.listenTo (jackClient + ":out_1"));
    const float levelBefore = probe.levelOfNextBlocks();
    EXPECT_LT (levelBefore, 0.01f) << "the output sounds before anything is patched";

    const auto from = inModule (ioRail, hostInput1Left);
    const auto to = inModule (ioRail, hostOutput1Left);
    const auto beforeDrag = grab();
    pointer.moveTo (onScreen (from));
    pointer.button (1, true);
    pointer.moveTo (onScreen (from + juce::Point<int> (20, 0)));
    const auto path = juce::Rectangle<int> (from, to).expanded (0, 40);
    EXPECT_TRUE (waitFor ([&] { return changedAround (beforeDrag, path, {}) > 20; })) << "no cable follows the pointer";
    pointer.moveTo (onScreen ((from + to) / 2));
    pointer.moveTo (onScreen (to));
    EXPECT_TRUE (waitFor ([&] { return changedAround (beforeDrag, juce::Rectangle<int> (to, to).expanded (8), {}) > 10; }))
        << "the held cable never reached the output";
    ASSERT_NO_FATAL_FAILURE (keep ("6-cable-held"));
    pointer.button (1, false);

    float heard = 0.0f;
    EXPECT_TRUE (waitFor ([&] { heard = probe.levelOfNextBlocks(); return heard > 0.5f * JackProbe::toneLevel; }))
        << "the input is not heard at the output; level " << heard;
    EXPECT_NEAR (heard, JackProbe::toneLevel, 0.1f * JackProbe::toneLevel) << "the output carries the input unchanged";
    std::cout << "Output 1 level: " << levelBefore << " before the cable, " << heard << " after (tone " << JackProbe::toneLevel << ")\n";
    ASSERT_NO_FATAL_FAILURE (keep ("7-cable-patched"));

    // Turning the first perform knob shows its value bubble while the button is down.
    const auto knob = performKnob1 + inModule (performRail, {});
    const auto beforeTurn = grab();
    pointer.moveTo (onScreen (knob.getCentre()));
    pointer.button (1, true);

    for (int step = 1; step <= 6; ++step)
        pointer.moveTo (onScreen (knob.getCentre() - juce::Point<int> (0, 6 * step)));

    const auto performCabinet = juce::Rectangle<int>::leftTopRightBottom (performRail.left, performRail.y + 1, performRail.right, rails[3].y);
    const auto aroundKnob = knob.expanded (120, 60).getIntersection (performCabinet);
    EXPECT_TRUE (waitFor ([&] { return changedAround (beforeTurn, aroundKnob, knob) > 300; })) << "no value bubble by the knob";
    ASSERT_NO_FATAL_FAILURE (keep ("8-knob-turned"));
    EXPECT_GT (differingPixels (beforeTurn, shot, knob), 20) << "the knob does not show its new value";
    pointer.button (1, false);

    // "Edit Value", the first entry of the knob's menu, takes a typed 0.7.
    ASSERT_TRUE (openMenuAt (knob.getCentre(), true)) << "no menu on a right click on the knob";
    ASSERT_NO_FATAL_FAILURE (keep ("9-knob-menu"));
    const auto withKnobMenu = grab();
    pointer.tap ("Return");
    EXPECT_TRUE (waitFor ([&] { return differingPixels (withKnobMenu, grab(), aroundKnob) > 300; })) << "the menu stays";

    // Each typed key shows in the editor by the knob.
    for (auto* key : { "0", "period", "7" })
    {
        const auto beforeKey = grab();
        pointer.tap (key);
        EXPECT_TRUE (waitFor ([&] { return differingPixels (beforeKey, grab(), aroundKnob) > 5; })) << "the editor does not show " << key;
    }

    ASSERT_NO_FATAL_FAILURE (keep ("10-edit-value"));
    const auto typed = shot;
    pointer.tap ("Return");
    EXPECT_TRUE (waitFor ([&] { return differingPixels (typed, grab(), knob) > 20; })) << "the knob does not turn to the typed value";
    ASSERT_NO_FATAL_FAILURE (keep ("11-value-set"));

    // "Module Help" of the I/O panel, on a desktop without the web opener, says so in a message
    // box and leaves no child process behind.
    const auto beforeHelp = ChildProcessCount::of (program->id());
    // Its first entry holds the module presets, whose submenu the resting pointer opens. The
    // point is on the panel's plate left of its first well, so left of the screen's middle
    // wherever the side panel is: a menu there opens to the right of the pointer, under it.
    const auto onPanel = inModule (ioRail, { 6, 80 });
    ASSERT_TRUE (openMenuAt (onPanel, true)) << "no menu on a right click on the I/O panel";
    ASSERT_TRUE (waitForSubmenuOf (onPanel)) << "the module preset submenu does not open";
    ASSERT_NO_FATAL_FAILURE (keep ("12-panel-menu"));
    const auto withPanelMenu = grab();
    tapKeys ({ "Left", "Up", "Return" });
    const auto middle = juce::Rectangle<int> (bounds.getWidth() / 2 - 100, bounds.getHeight() / 2 - 50, 200, 100);
    EXPECT_TRUE (waitFor ([&] { return differingPixels (withPanelMenu, grab(), middle) > 2000; })) << "no message box";
    ASSERT_NO_FATAL_FAILURE (keep ("13-no-opener-message"));
    const auto afterHelp = ChildProcessCount::of (program->id());
    EXPECT_EQ (afterHelp.children, beforeHelp.children) << "a child process is left";
    EXPECT_EQ (afterHelp.zombies, 0);
    std::cout << "Children of the program: " << beforeHelp.children << " before Module Help, " << afterHelp.children
              << " after, " << afterHelp.zombies << " defunct\n";
    const auto withMessage = shot;
    pointer.tap ("Return");
    EXPECT_TRUE (waitFor ([&] { return differingPixels (withMessage, grab(), middle) > 2000; })) << "the message box does not close";

    desktop.askToClose (window);
    EXPECT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly());

    // The patch the program kept holds the typed knob value and the cable.
    const auto preset = savedPatch();
    ASSERT_TRUE (preset.isValid()) << "the program kept no patch";
    EXPECT_NEAR ((double) preset.getChildWithName ("performanceNames").getProperty ("knobText1-value", -1.0), 0.7, 1.0e-6);
    EXPECT_EQ (preset.getChildWithName ("cables").getNumChildren(), 1);
}

namespace
{
/** A patch of cables from the four host inputs, and the tone each of the eight outputs then
    carries (-1 where it should be silent). An input jack takes one cable: four outputs a patch. */
struct OutputPatch
{
    const char* name;
    std::initializer_list<std::pair<const char*, const char*>> cables;
    std::array<int, JackProbe::numEars> toneAt;
};
}

TEST_F (NewcomerSession, CablesToEveryOutputReachEightJackPortsOfTheirOwn)
{
    const OutputPatch patches[] = {
        { "Outputs 1 and 2", { { "Input 1L", "Output 1L" }, { "Input 1R", "Output 1R" }, { "Input 2L", "Output 2L" }, { "Input 2R", "Output 2R" } },
          { 0, 1, 2, 3, -1, -1, -1, -1 } },
        { "Outputs 3 and 4", { { "Input 1L", "Output 3L" }, { "Input 1R", "Output 3R" }, { "Input 2L", "Output 4L" }, { "Input 2R", "Output 4R" } },
          { -1, -1, -1, -1, 0, 1, 2, 3 } },
    };

    for (const auto& patch : patches)
    {
        SCOPED_TRACE (patch.name);
        ASSERT_NO_FATAL_FAILURE (startWithEveryPortProbed (writePatch (patch.name, patch.cables)));

        for (int i = 0; i < JackProbe::numEars; ++i)
        {
            const auto tone = patch.toneAt[(size_t) i];
            const auto expected = tone >= 0 ? JackProbe::levelOfTone (tone) : 0.0f;
            float heard = 0.0f;
            EXPECT_TRUE (waitFor ([&] { heard = probe.levelOfNextBlocks (8, i); return std::abs (heard - expected) <= 0.1f * JackProbe::levelOfTone (3); }))
                << "out_" << (i + 1) << " carries " << heard << ", not " << expected;
            std::cout << patch.name << ", out_" << (i + 1) << ": " << heard << " (expected " << expected << ")\n";
        }

        ASSERT_NO_FATAL_FAILURE (keep (juce::String (patch.name).replaceCharacter (' ', '-').toLowerCase()));
        desktop.askToClose (window);
        EXPECT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
        EXPECT_TRUE (program->exitedCleanly());
    }
}

TEST_F (NewcomerSession, ChoosesJackOnTheAudioMidiPagePlaysItsMidiAndFindsItChosenAtTheNextStart)
{
    // The program starts before JACK does, on ALSA, which has no device here.
    stopServer();
    writeStandaloneSettings ("ALSA", "hw:gone");

    // Four patches of the user's in the category the browser shows, each passing MIDI through; a
    // program change loads the fourth.
    juce::File patch;

    for (int i = 4; i >= 1; --i)
        patch = writePatch ("MIDI Through " + juce::String (i), { { "MIDI In", "MIDI Out" } }, "Through");

    ASSERT_NO_FATAL_FAILURE (start ({ patch.getFullPathName() }));
    pointer.quietErrors();
    ASSERT_NO_FATAL_FAILURE (keep ("audio-1-started"));
    ASSERT_NO_FATAL_FAILURE (startServer());
    EXPECT_TRUE (probe.ports ((jackClient + ":").toRawUTF8()).isEmpty()) << "on JACK before it was chosen";

    // Settings, from the toolbar, and its page of the audio and MIDI devices.
    ASSERT_NO_FATAL_FAILURE (openAudioPage ("audio-2-settings"));
    ASSERT_NO_FATAL_FAILURE (keep ("audio-3-audio-page"));
    const auto onAlsa = shot;
    const auto page = audioPage;

    // The device type's list holds ALSA, then JACK; JACK's output list the sound card first.
    ASSERT_NO_FATAL_FAILURE (chooseFromList (page.getPosition() + deviceTypeListInPage, 1, "audio-4-device-types"));
    ASSERT_NO_FATAL_FAILURE (chooseFromList (page.getPosition() + outputListInPage, 0, "audio-4-jack-outputs"));

    // Chosen, JACK's first device is the sound card, with the program's ports: its inputs too,
    // though only the output was chosen.
    ASSERT_TRUE (waitFor ([this] { return probe.ports ((jackClient + ":out_").toRawUTF8()).size() == 8
                                       && probe.ports ((jackClient + ":midi_in").toRawUTF8()).size() == 1; }))
        << "JACK was not chosen; the program's ports: " << probe.ports ((jackClient + ":").toRawUTF8()).joinIntoString (", ");
    EXPECT_TRUE (waitFor ([this] { return probe.ports ((jackClient + ":in_").toRawUTF8()).size() == 4; }))
        << "the inputs stay on \"<< none >>\"; the program's ports: " << probe.ports ((jackClient + ":").toRawUTF8()).joinIntoString (", ");
    // The page, once it shows the device's channels and stays as it is.
    ASSERT_TRUE (waitForStill (page, [&] (const juce::Image& now) { return differingPixels (onAlsa, now, page) > 3000; }))
        << "the page does not show JACK's channels";
    ASSERT_NO_FATAL_FAILURE (keep ("audio-5-jack-chosen"));
    const auto onJack = shot;

    // Notes from a MIDI port of the test's own come out of the patch, whose MIDI In is cabled to
    // its MIDI Out; a program change loads a preset, and so is the presets', not the patch's:
    // nothing of it comes out. What comes before the program's client runs, or its patch is
    // loaded, is lost: they are sent again until they come out.
    const auto namedAtStart = grab();
    const auto playThrough = [&] (int note, bool loadsAnother)
    {
        ASSERT_TRUE (probe.sendMidiTo (jackClient + ":midi_in"));
        ASSERT_TRUE (probe.takeMidiFrom (jackClient + ":midi_out"));
        const auto heardBefore = probe.midiHeard().size();

        const auto heardAll = [&]
        {
            const auto heard = probe.midiHeard();
            const auto any = [&] (auto&& matches) { return std::any_of (heard.begin() + (long) heardBefore, heard.end(), matches); };
            return any ([note] (const juce::MidiMessage& m) { return m.isNoteOn() && m.getNoteNumber() == note; })
                && any ([note] (const juce::MidiMessage& m) { return m.isNoteOff() && m.getNoteNumber() == note; })
                && (! loadsAnother || differingPixels (namedAtStart, grab(), presetNameInToolbar) > 10);
        };

        bool heard = false;

        for (int round = 0; round < 30 && ! heard; ++round)
        {
            probe.send (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
            probe.send (juce::MidiMessage::noteOff (1, note));
            probe.send (juce::MidiMessage::programChange (1, 3));
            heard = waitFor (heardAll, 2000);
        }

        EXPECT_TRUE (heard) << "the note and its end did not both come out of the patch"
                            << (loadsAnother ? ", or the program change loaded no other patch" : "");

        // A program change is sent with each pair of notes, in their block: once those blocks have
        // come back whole, any program change that the patch passed is among them.
        probe.levelOfNextBlocks (4);
        const auto out = probe.midiHeard();
        EXPECT_TRUE (std::none_of (out.begin(), out.end(), [] (const juce::MidiMessage& m) { return m.isProgramChange(); }))
            << "a program change that changes presets reached MIDI OUT";
    };

    playThrough (60, true);
    ASSERT_NO_FATAL_FAILURE (keep ("audio-5b-program-loaded"));

    // Quitting keeps the choice.
    desktop.askToClose (window);
    ASSERT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly());
    const auto kept = keptDeviceSetup();
    ASSERT_NE (kept, nullptr) << "no device setup kept";
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (kept->getStringAttribute ("audioInputDeviceName"), "system") << "the inputs of the chosen output's device";
    EXPECT_EQ (savedPatch()["presetName"].toString(), "MIDI Through 4") << "program 3 is the fourth patch";

    // The next start, with the last session's patch, is on JACK again, MIDI and all, and its page
    // shows the same choice.
    ASSERT_NO_FATAL_FAILURE (start());
    ASSERT_TRUE (waitFor ([this] { return probe.ports ((jackClient + ":out_").toRawUTF8()).size() == 8
                                       && probe.ports ((jackClient + ":midi_in").toRawUTF8()).size() == 1; }))
        << "the next start is not on JACK; the program's ports: " << probe.ports ((jackClient + ":").toRawUTF8()).joinIntoString (", ");
    playThrough (64, false);

    // The dialog opens on the page it showed last, this one; the click keeps it.
    ASSERT_NO_FATAL_FAILURE (openAudioPage ("audio-2-settings"));
    EXPECT_TRUE (waitFor ([&] { return differingPixels (onJack, grab(), page) < 50; })) << "the page shows another choice";
    ASSERT_NO_FATAL_FAILURE (keep ("audio-6-next-start"));

    desktop.askToClose (window);
    EXPECT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly());
}

TEST_F (NewcomerSession, ALogoutKeepsTheEditedPatchForTheNextStartAsAQuitDoes)
{
    const auto first = writePatch ("First", { { "MIDI In", "MIDI Out" } });
    ASSERT_NO_FATAL_FAILURE (start ({ first.getFullPathName() }));
    pointer.quietErrors();

    // An edit: a cabinet from the rack menu.
    size_t cabinetsEdited = 0;
    ASSERT_NO_FATAL_FAILURE (addCabinetFromTheRackMenu ("logout-0-rack-menu", cabinetsEdited));

    // A logout ends the program with SIGTERM: the session is kept as at a close.
    ASSERT_EQ (::kill (program->id(), SIGTERM), 0);
    ASSERT_TRUE (program->waitForExit (60000)) << "the program did not end at SIGTERM" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly()) << program->howItEnded();
    const auto kept = savedPatch();
    ASSERT_TRUE (kept.isValid()) << "the logout kept no session";

    // The next start shows the edited patch.
    ASSERT_NO_FATAL_FAILURE (start());
    ASSERT_TRUE (waitFor ([&] { shot = grab(); return CabinetRail::find (shot).size() == cabinetsEdited; }))
        << "the edit did not come back";
    ASSERT_NO_FATAL_FAILURE (keep ("logout-1-restored"));
    desktop.askToClose (window);
    EXPECT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly());
}

TEST_F (NewcomerSession, AnEditedPatchClosedAndReopenedAsksToSaveChangesBeforeTheNextPreset)
{
    writePatch ("Second", { { "MIDI In", "MIDI Out" } }, "Kept");
    const auto first = writePatch ("First", { { "MIDI In", "MIDI Out" } }, "Kept");
    ASSERT_NO_FATAL_FAILURE (start ({ first.getFullPathName() }));
    pointer.quietErrors();

    // An edit, not saved: a cabinet from the rack menu; then the window's close button.
    size_t cabinetsEdited = 0;
    ASSERT_NO_FATAL_FAILURE (addCabinetFromTheRackMenu ("kept-edit-0-rack-menu", cabinetsEdited));
    desktop.askToClose (window);
    ASSERT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);

    ASSERT_NO_FATAL_FAILURE (start());
    ASSERT_TRUE (waitFor ([&] { shot = grab(); return CabinetRail::find (shot).size() == cabinetsEdited; }))
        << "the edit did not come back";
    ASSERT_NO_FATAL_FAILURE (keep ("kept-edit-1-restored"));

    // The preset browser, from the toolbar's preset name, marks the preset the patch was kept
    // from, as when it was loaded: its row filled in the mark's yellow.
    const auto restored = shot;
    click (presetNameInToolbar.getCentre(), 1);
    ASSERT_TRUE (waitFor ([&] { return differingPixels (restored, grab(), restored.getBounds()) > 20000; })) << "no preset browser";
    EXPECT_TRUE (waitFor ([&] { return pixelsOfColour (grab(), presetRowsInWindow, markedPresetRow) > 1500; })) << "the browser marks no row";
    ASSERT_NO_FATAL_FAILURE (keep ("kept-edit-1b-browser"));

    // A click beside it closes it.
    click ({ restored.getWidth() - 100, restored.getHeight() / 2 }, 1);
    ASSERT_TRUE (waitFor ([&] { return differingPixels (restored, grab(), presetRowsInWindow) < 500; })) << "the browser stays";

    const auto asked = questionsShown ("Save Changes?");

    // The next preset, by its keys (Ctrl and the right arrow), after a click on the new cabinet's
    // empty face gives the window the keys.
    click ({ shot.getWidth() * 2 / 3, shot.getHeight() - 150 }, 1);
    pointer.key ("Control_L", true);
    pointer.tap ("Right");
    pointer.key ("Control_L", false);
    ASSERT_TRUE (waitFor ([&]
    {
        shot = grab();
        return questionsShown ("Save Changes?") > asked || CabinetRail::find (shot).size() != cabinetsEdited;
    })) << "neither a question nor another preset";
    ASSERT_NO_FATAL_FAILURE (keep ("kept-edit-2-next-preset"));
    EXPECT_GT (questionsShown ("Save Changes?"), asked) << "the edited patch went without a question";

    // Escape answers Cancel: the edited patch stays.
    pointer.tap ("Escape");
    EXPECT_TRUE (waitFor ([&] { shot = grab(); return CabinetRail::find (shot).size() == cabinetsEdited; }))
        << "the edit went, or the question stayed";
    ASSERT_NO_FATAL_FAILURE (keep ("kept-edit-3-cancelled"));
}

namespace
{
/** Which of the Audio/MIDI page's stereo pairs are ticked: the inputs in_1 to in_4 and the outputs
    out_1 to out_8 of the program's JACK client, a pair each, as the page keeps them. */
struct TickedPairs
{
    const char* name;
    std::array<bool, 2> inputs;
    std::array<bool, 4> outputs;

    static juce::String bits (const bool* pairs, int count)
    {
        juce::BigInteger set;

        for (int i = 0; i < count; ++i)
            set.setRange (2 * i, 2, pairs[i]);

        return set.toString (2);
    }

    /** The tone each port out_1 to out_8 carries, -1 for silence, with host input 1 cabled to the
        output pair outputPairOf[0] and input 2 to outputPairOf[1]: each bus channel has the port
        of its own number, or none. */
    int toneAt (int port, std::array<int, 2> outputPairOf) const
    {
        for (int pair = 0; pair < 2; ++pair)
            if (outputPairOf[(size_t) pair] == port / 2)
                return outputs[(size_t) port / 2] && inputs[(size_t) pair] ? 2 * pair + port % 2 : -1;

        return -1;
    }
};
}

class NewcomerSessionPairs : public NewcomerSession,
                             public ::testing::WithParamInterface<TickedPairs>
{
};

// Each case a program start of its own: two patches played through JACK ports at each.
TEST_P (NewcomerSessionPairs, EachBusChannelReachesThePortOfItsOwnNumber)
{
    const auto& c = GetParam();

    // Two patches in the browser's category: the host inputs to the first two outputs, and the
    // first input to the last output, the second to the second; a program change loads the
    // second. (Each channel moved by the same number of places at both ends would pass the first.)
    writePatch ("Pairs 2", { { "Input 1L", "Output 4L" }, { "Input 1R", "Output 4R" }, { "Input 2L", "Output 2L" }, { "Input 2R", "Output 2R" } }, "Pairs");
    const auto first = writePatch ("Pairs 1", { { "Input 1L", "Output 1L" }, { "Input 1R", "Output 1R" },
                                                { "Input 2L", "Output 2L" }, { "Input 2R", "Output 2R" } }, "Pairs");

    writeStandaloneSettings ("JACK", "system", TickedPairs::bits (c.inputs.data(), 2), TickedPairs::bits (c.outputs.data(), 4));
    ASSERT_NO_FATAL_FAILURE (startWithEveryPortProbed (first));

    for (const std::array<int, 2> outputPairOf : { std::array<int, 2> { 0, 1 }, std::array<int, 2> { 3, 1 } })
    {
        SCOPED_TRACE ("the inputs cabled to outputs " + juce::String (outputPairOf[0] + 1) + " and " + juce::String (outputPairOf[1] + 1));

        if (outputPairOf[0] > 0)
            ASSERT_NO_FATAL_FAILURE (loadByProgramChange (1));

        // All ports at once: a wrong one is waited for once, not once a port.
        std::array<float, JackProbe::numEars> expected {}, heard {};

        for (int port = 0; port < JackProbe::numEars; ++port)
            expected[(size_t) port] = c.toneAt (port, outputPairOf) >= 0 ? JackProbe::levelOfTone (c.toneAt (port, outputPairOf)) : 0.0f;

        const auto asExpected = [&]
        {
            probe.levelOfNextBlocks (8);
            bool all = true;

            for (int port = 0; port < JackProbe::numEars; ++port)
            {
                heard[(size_t) port] = probe.levelOfNextBlocks (0, port);
                all = std::abs (heard[(size_t) port] - expected[(size_t) port]) <= 0.1f * JackProbe::levelOfTone (3) && all;
            }

            return all;
        };

        if (! waitFor (asExpected))
            for (int port = 0; port < JackProbe::numEars; ++port)
                EXPECT_NEAR (heard[(size_t) port], expected[(size_t) port], 0.1f * JackProbe::levelOfTone (3)) << "out_" << (port + 1);
    }

    ASSERT_NO_FATAL_FAILURE (keep ("pairs-" + juce::String (c.name)));
    desktop.askToClose (window);
    EXPECT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly());
}

INSTANTIATE_TEST_SUITE_P (TickedPairs, NewcomerSessionPairs,
                          ::testing::Values (TickedPairs { "AllTicked",                  { true, true },  { true, true, true, true } },
                                             TickedPairs { "FirstOutputPairUnticked",    { true, true },  { false, true, true, true } },
                                             TickedPairs { "FirstInputPairUnticked",     { false, true }, { true, true, true, true } },
                                             TickedPairs { "FirstInputAndOutputUnticked", { false, true }, { false, true, true, true } }),
                          [] (const ::testing::TestParamInfo<TickedPairs>& info) { return std::string (info.param.name); });

// A JACK server that stops under the program: it says so and runs on, whatever the user then
// does on the Audio/MIDI page, while the server is away or once it is back (when a client left
// by the server was closed, the program crashed), and choosing JACK again plays again.
void NewcomerSession::serverStopsAndIsChosenAgain (const juce::String& name, bool withAudio, bool pageOnceBack)
{
    const auto through = writePatch ("Through", { { "Input 1L", "Output 1L" } });
    ASSERT_NO_FATAL_FAILURE (start ({ through.getFullPathName() }));
    pointer.quietErrors();

    const auto onJack = [this]
    {
        return probe.ports ((jackClient + ":out_").toRawUTF8()).size() == 8 && probe.ports ((jackClient + ":in_").toRawUTF8()).size() == 4;
    };

    // Joined again while it is not heard: a device that opens its inputs after its outputs is
    // the server's client anew, with new ports.
    const auto toneComesThrough = [this]
    {
        float heard = 0.0f;
        EXPECT_TRUE (waitFor ([&]
        {
            probe.playInto (jackClient + ":in_1");
            probe.listenTo (jackClient + ":out_1");
            heard = probe.levelOfNextBlocks();
            return std::abs (heard - JackProbe::toneLevel) < 0.1f * JackProbe::toneLevel;
        })) << "the tone does not come through the patch; level " << heard;
    };

    const auto running = [this] { return program->isRunning() ? juce::String ("runs") : "ended: " + program->howItEnded(); };

    ASSERT_TRUE (waitFor (onJack)) << "the program's ports: " << probe.ports ((jackClient + ":").toRawUTF8()).joinIntoString (", ");

    if (withAudio)
        toneComesThrough();

    const auto told = questionsShown (JACK_SERVER_STOPPED_TITLE);
    const auto beforeStop = grab();
    stopServer();

    // In a message box of its own, over the window's middle.
    const auto middle = juce::Rectangle<int> (bounds.getWidth() / 2 - 100, bounds.getHeight() / 2 - 50, 200, 100);
    ASSERT_TRUE (waitFor ([&] { return questionsShown (JACK_SERVER_STOPPED_TITLE) > told; }))
        << "nothing tells that the server stopped; the program " << running();
    ASSERT_TRUE (waitFor ([&] { return differingPixels (beforeStop, grab(), middle) > 2000; })) << "no message box";
    ASSERT_NO_FATAL_FAILURE (keep (name + "-1-server-stopped"));
    const auto withMessage = shot;
    pointer.tap ("Return");
    ASSERT_TRUE (waitFor ([&] { return differingPixels (withMessage, grab(), middle) > 2000; })) << "the message box does not close";

    if (pageOnceBack)
    {
        // The page, opened once the server is back, lists its clients, the sound card and the
        // test's own, and "<< none >>" after them: the Output's and the Input's; then the sound
        // card, as output.
        ASSERT_NO_FATAL_FAILURE (startServer());
        ASSERT_NO_FATAL_FAILURE (openAudioPage (name + "-2-settings"));
        ASSERT_NO_FATAL_FAILURE (keep (name + "-3-page-once-back"));
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + outputListInPage, 2, name + "-4-outputs-once-back", true));
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + inputListInPage, 2, name + "-5-inputs-once-back", true));
        ASSERT_TRUE (program->isRunning()) << program->howItEnded();
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + outputListInPage, 0, name + "-7-jack-again"));
    }
    else
    {
        // The page without a server: the output's "<< none >>" (its only entry now), the
        // input's, and another device type; the server back, JACK again.
        ASSERT_NO_FATAL_FAILURE (openAudioPage (name + "-2-settings"));
        ASSERT_NO_FATAL_FAILURE (keep (name + "-3-page-without-server"));
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + outputListInPage, 0, name + "-4-outputs-without-server", true));
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + inputListInPage, 0, name + "-5-inputs-without-server", true));
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + deviceTypeListInPage, 0, name + "-6-alsa"));
        ASSERT_TRUE (program->isRunning()) << program->howItEnded();
        ASSERT_NO_FATAL_FAILURE (startServer());
        ASSERT_NO_FATAL_FAILURE (chooseFromList (audioPage.getPosition() + deviceTypeListInPage, 1, name + "-7-jack-again"));
    }

    // The program is the server's client as before, its inputs with its outputs, and plays.
    ASSERT_TRUE (waitFor (onJack)) << "JACK chosen again does not open; the program's ports: "
                                   << probe.ports ((jackClient + ":").toRawUTF8()).joinIntoString (", ") << "; the program " << running();
    EXPECT_TRUE (waitForStill (audioPage)) << "the page does not settle";
    ASSERT_NO_FATAL_FAILURE (keep (name + "-8-on-jack-again"));
    toneComesThrough();

    desktop.askToClose (window);
    ASSERT_TRUE (program->waitForExit (60000)) << "the program did not quit" << stacksOf (program->isRunning() ? program->id() : 0);
    EXPECT_TRUE (program->exitedCleanly()) << program->howItEnded();
    const auto kept = keptDeviceSetup();
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (kept->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (kept->getStringAttribute ("audioInputDeviceName"), "system");
}

TEST_F (NewcomerSession, AJackServerThatStopsIsToldAndChosenAgainOnceBack)
{
    serverStopsAndIsChosenAgain ("server-stops", false, false);
}

TEST_F (NewcomerSession, AJackServerThatStopsWhileAudioRunsIsToldAndItsDeviceChosenOnceBack)
{
    serverStopsAndIsChosenAgain ("server-stops-in-audio", true, true);
}
